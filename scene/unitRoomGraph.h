#pragma once

#include <QMatrix4x4>

class TGLCamera;
class TGLDummyCube;
class TGLHUDSprite;
class TGLLightSource;
class TGLMaterialLibrary;
class TGLPlane;
class TGLScene;
class TGLShadowVolume;
class TGLSpaceText;
class TGLSphere;

// The room's scene graph, in render order: the look-at point, two point lights in
// their spheres, the shadow volume over the six planes, the container of the items,
// the caption sprite, the turning web address, the frame-rate text, the axes and the
// camera. The objects belong to the scene they were built in.
struct TRoomGraph {
    TGLDummyCube* GL_Look = nullptr;
    TGLDummyCube* GL_Light = nullptr;
    TGLSphere* GL_LightSphere1 = nullptr;
    TGLLightSource* GL_LightSource1 = nullptr;
    TGLSphere* GL_LightSphere2 = nullptr;
    TGLLightSource* GL_LightSource2 = nullptr;
    TGLShadowVolume* GL_Shadow = nullptr;
    TGLPlane* GL_Floor_Top = nullptr;
    TGLPlane* GL_Floor_Bottom = nullptr;
    TGLPlane* GL_Floor_Left = nullptr;
    TGLPlane* GL_Floor_Right = nullptr;
    TGLPlane* GL_Floor_Front = nullptr;
    TGLPlane* GL_Floor_Back = nullptr;
    TGLDummyCube* GL_NewtonObjects = nullptr;
    TGLHUDSprite* GL_TitleSprite = nullptr;
    TGLDummyCube* GL_URLDummyCube = nullptr;
    TGLSpaceText* GL_URLText = nullptr;
    TGLSpaceText* GL_FPSText = nullptr;
    TGLDummyCube* GL_Flicuring = nullptr;
    TGLCamera* GL_Camera = nullptr;
};

// Builds the room into the scene's root. The bottom, side and back planes take their
// pictures from `walls` (the theme's material library, which must outlive the scene).
TRoomGraph BuildRoomGraph(TGLScene& scene, TGLMaterialLibrary* walls);

// The room camera's projection: 45 degrees, aspect 1, near 1, far 500, whatever the
// view's shape (the square view is stretched to the window).
void RoomCustomPerspective(QMatrix4x4& projection, int width, int height);
