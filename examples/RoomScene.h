#pragma once
// The desktop room built from the scene library: six planes, two lights, a stencil
// shadow volume over the planes, a fixed camera with a square projection, and boxes
// standing in for desktop items. Shared by the example program and the benchmark.

#include "render/GLCube.h"
#include "render/GLObjects.h"
#include "render/GLScene.h"
#include "render/GLShadowVolume.h"
#include "render/GLSprite.h"
#include "render/GLText.h"

#include <QImage>

// A box with a picture on the faces in Parts: the box in its own material, then squares
// of 94 % of each face lifted 0.01 off it in the picture's material.
class TRoomIcon : public TGLCube {
public:
    TGLMaterial IconMaterial;
    void BuildList(TGLRenderContext& context) override;
};

struct TRoomScene {
    TRoomScene();

    // A rectangle (0.1 thick, picture on top and bottom) or a cube, casting a shadow.
    TRoomIcon* AddIcon(const QImage& picture, float size, bool cube, const QVector3D& position);

    TGLScene Scene;
    TGLDummyCube* Look = nullptr;
    TGLSphere* LightSphere1 = nullptr;
    TGLLightSource* LightSource1 = nullptr;
    TGLLightSource* LightSource2 = nullptr;
    TGLShadowVolume* Shadow = nullptr;
    TGLPlane* FloorTop = nullptr;
    TGLPlane* FloorBottom = nullptr;
    TGLPlane* FloorLeft = nullptr;
    TGLPlane* FloorRight = nullptr;
    TGLPlane* FloorFront = nullptr;
    TGLPlane* FloorBack = nullptr;
    TGLDummyCube* NewtonObjects = nullptr;
    TGLHUDSprite* TitleSprite = nullptr;
    TGLDummyCube* URLDummyCube = nullptr;
    TGLSpaceText* URLText = nullptr;
    TGLSpaceText* FPSText = nullptr;
    TGLCamera* Camera = nullptr;
};

// A 128 x 128 picture with a transparent border, like an item's icon.
QImage MakeSampleIcon(int index);
