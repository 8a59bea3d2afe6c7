#pragma once
// The picture boxes' instanced draws (TGLBoxInstance); internal to the scene library. One unit
// box mesh serves every box: each draw streams the instances (matrix, extents, faces, colours,
// picture layer) and the vertex shader scales and places the mesh. The pictures are layers of
// texture arrays (TGLPictureArrays), so that a batch of boxes whose pictures share an array is
// one draw.
//
// Made, used and destroyed by the renderer with its context current.

#include "render/GLName.h"
#include "render/GLPictureArrays.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct TGLBoxInstance;

class TGLBoxPass {
public:
    void Initialize(TGLFunctions* functions);

    // Draws boxes of one batch (indices into `all`, in the order given) with as few instanced
    // draws as their pictures' arrays allow: one when they share an array; boxes without a
    // picture go with the first. The main program must be in use, set up for instances and
    // the batch's materials. With `textured`, the pictures are placed first (those new to the
    // GPU uploaded); the arrays are sampled on texture unit 1 with `minFilter`. Leaves the box
    // vertex array bound and texture unit 0 active. The draw calls it issued.
    int Draw(std::span<const TGLBoxInstance> all, const std::vector<std::uint32_t>& boxes,
             bool textured, GLint minFilter);

    // Null before Initialize.
    TGLPictureArrays* Pictures() { return pictures.get(); }

private:
    TGLFunctions* gl = nullptr;
    GLVertexArray vao;
    GLBuffer meshVbo, instanceVbo;
    GLsizei meshVertices = 0;
    std::unique_ptr<TGLPictureArrays> pictures;
    // Kept from draw to draw so that their storage is made once.
    std::vector<TGLPicturePlace> places;
    std::vector<int> arraysUsed;
    std::vector<float> instanceData;
};
