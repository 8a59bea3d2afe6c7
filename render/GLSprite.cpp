#include "render/GLSprite.h"

#include "render/GLRenderContext.h"

void TGLHUDSprite::BuildList(TGLRenderContext& context) {
    if (!(Width > 0) || !(Height > 0))
        return;
    // Screen space: x right, y down, in view pixels. The picture's top row is at the top.
    QMatrix4x4 model;
    model.translate(Position().x(), Position().y(), 0);
    model.rotate(-Rotation, 0, 0, 1);
    context.BeginOverlay(model);
    const float hw = Width / 2, hh = Height / 2;
    const QVector3D n(0, 0, 1);
    context.AddQuad(TGLVertex({-hw, hh, 0}, n, {0, 0}), TGLVertex({hw, hh, 0}, n, {1, 0}),
                    TGLVertex({hw, -hh, 0}, n, {1, 1}), TGLVertex({-hw, -hh, 0}, n, {0, 1}));
}
