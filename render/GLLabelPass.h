#pragma once
// The labels' instanced draws (TGLLabelInstance); internal to the scene library. One unit square
// serves every label: each draw streams the labels (place, depth, size, picture layer) and the
// vertex shader lays the square on whole device pixels. The pictures are layers of texture
// arrays of their own (TGLPictureArrays), so that labels whose pictures share a size are one
// draw however many there are.
//
// Made, used and destroyed by the renderer with its context current.

#include "render/GLName.h"
#include "render/GLPictureArrays.h"

#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

struct TGLLabelInstance;

class TGLLabelPass {
public:
    // False when the label program cannot be built.
    bool Initialize(TGLFunctions* functions);

    // Draws the labels over what is drawn, farthest first, without testing or writing depth,
    // blended by their pictures' alpha. `viewSize` in view pixels. Uses its own program and
    // vertex array and texture unit 0; leaves blending off and depth testing on. The draw
    // calls it issued.
    int Draw(const std::vector<TGLLabelInstance>& labels, QSize viewSize, float pixelRatio);

    // Null before Initialize.
    TGLPictureArrays* Pictures() { return pictures.get(); }

private:
    TGLFunctions* gl = nullptr;
    GLProgram program;
    GLVertexArray vao;
    GLBuffer cornerVbo, instanceVbo;
    GLint viewSizeUniform = -1, pixelRatioUniform = -1, picturesUniform = -1;
    std::unique_ptr<TGLPictureArrays> pictures;
    // Kept from draw to draw so that their storage is made once.
    std::vector<std::uint32_t> order;
    std::vector<const TGLPicture*> reserving;
    std::vector<TGLPicturePlace> places;
    std::vector<int> arraysUsed;
    std::vector<float> instanceData;
};
