#pragma once
// Simple scene objects: the plane and the sphere.
//
//   auto* floor = scene.Objects().AddNewChild<TGLPlane>();
//   floor->Width = floor->Height = 20.2f;
//   floor->SetDirection(0, 1, 0);   // the side the plane faces
//   floor->SetUp(0, 0, -1);         // the picture's "up"
//   floor->XTiles = 4; floor->YTiles = 2;

#include "render/GLScene.h"

// A rectangle in the object's x-y plane, facing its local +z (Direction). The picture
// runs left to right along local x and bottom to top along local y, repeated XTiles
// times across and YTiles times up (counts below 1 draw it once). Zero sizes draw nothing.
class TGLPlane : public TGLSceneObject {
public:
    float Width = 1.0f;
    float Height = 1.0f;
    int XTiles = 1;
    int YTiles = 1;
    void BuildList(TGLRenderContext& context) override;
};

class TGLSphere : public TGLSceneObject {
public:
    float Radius = 0.5f;
    int Slices = 16;
    int Stacks = 16;
    void BuildList(TGLRenderContext& context) override;
    void BuildShadowMesh(std::vector<QVector3D>& triangles) const override;
};
