#pragma once
// Screen-space sprite: a Width x Height pixel rectangle whose centre is Position().x(),
// Position().y() in view pixels (origin top-left), drawn over the 3D picture with its
// material (usually textured). Rotation turns it in degrees, counter-clockwise.

#include "render/GLScene.h"

class TGLHUDSprite : public TGLSceneObject {
public:
    float Width = 16.0f;
    float Height = 16.0f;
    float Rotation = 0.0f;
    void BuildList(TGLRenderContext& context) override;
};
