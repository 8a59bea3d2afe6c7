#pragma once
// TGLCube: a box of CubeWidth (x) x CubeHeight (y) x CubeDepth (z) centred on its origin,
// drawing the faces in Parts with its material.
//
//   auto* box = parent->AddNewChild<TGLCube>();
//   box->CubeWidth = 1.1f; box->CubeHeight = 0.1f; box->CubeDepth = 1.1f;
//   box->Parts = cpTop | cpBottom;
//
// Picture orientation on each face (left-to-right / bottom-to-top of the picture):
//   top    +y: +x / -z      bottom -y: +x / +z     front +z: +x / +y
//   back   -z: -x / +y      left   -x: +z / +y     right +x: -z / +y
// Derived classes may draw more over the faces with BuildFaces (see TGLCubeIcon).

#include "render/GLScene.h"

enum TGLCubePart : unsigned {
    cpTop = 1u << 0,
    cpBottom = 1u << 1,
    cpFront = 1u << 2,
    cpBack = 1u << 3,
    cpLeft = 1u << 4,
    cpRight = 1u << 5,
    cpAll = 0x3Fu
};

enum class TGLNormalDirection { Outside, Inside };

class TGLCube : public TGLSceneObject {
public:
    float CubeWidth = 1.0f;
    float CubeHeight = 1.0f;
    float CubeDepth = 1.0f;
    unsigned Parts = cpAll;
    TGLNormalDirection NormalDirection = TGLNormalDirection::Outside;

    void BuildList(TGLRenderContext& context) override;
    // The whole box, whatever Parts holds.
    void BuildShadowMesh(std::vector<QVector3D>& triangles) const override;

    // Emits the faces in `parts` with the current material: each a rectangle centred on
    // the face, reaching `fraction` of the face's width and height (1 = the whole face),
    // moved `lift` along the face's normal, with the picture laid as in the table above.
    // Degenerate faces (a zero extent) are skipped.
    void BuildFaces(TGLRenderContext& context, unsigned parts, float fraction = 1.0f,
                    float lift = 0.0f) const;

    // The whole box in its own material, and `picture`'s picture over the faces in `parts`
    // as BuildFaces lays it (with `brightness`, see TGLMaterialState::Brightness). Drawn with
    // all other such boxes of the frame in one instanced draw where it can be; face by face
    // otherwise (an inside normal direction, a textured own material ...), to the same picture.
    void BuildPictureBox(TGLRenderContext& context, const TGLMaterial& picture, unsigned parts,
                         float fraction, float lift, float brightness = 1.0f) const;

    // Copies extents, parts, normal direction, material, placement, visibility and
    // turn angle (not the children, name or tag).
    void Assign(const TGLCube& source);
};
