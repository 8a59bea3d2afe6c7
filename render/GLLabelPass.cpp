/*
 * Draws text labels as pictures laid over the finished view, one instanced draw per texture array.
 * Initialize builds the program, a unit square and the instance layout. Draw sorts the labels by
 * depth, finds each picture's array and layer, then packs and draws the labels array by array. The
 * sorted index list and the list of places run in parallel, so one position in both means the same
 * label.
 */
#include "render/GLLabelPass.h"

#include "render/GLProgramBuild.h"
#include "render/GLRenderContext.h"
#include "render/GLShaders.h"

#include <algorithm>
#include <numeric>

namespace {
// Floats per label: its top middle and depth, its size and layer.
constexpr int kLabelFloats = 6;
} // namespace

bool TGLLabelPass::Initialize(TGLFunctions* functions) {
    gl = functions;
    program = GLProgram(gl);
    // On failure the picture arrays are not made, and Draw takes their absence as the sign to do
    // nothing.
    if (!BuildProgram(gl, program, kLabelVertex, kLabelFragment))
        return false;
    viewSizeUniform = gl->glGetUniformLocation(program.Id(), "uViewSize");
    pixelRatioUniform = gl->glGetUniformLocation(program.Id(), "uPixelRatio");
    picturesUniform = gl->glGetUniformLocation(program.Id(), "uPictures");

    // Two triangles over the unit square, y down as the picture's rows run.
    const float corners[] = {0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0};
    vao = GLVertexArray(gl);
    cornerVbo = GLBuffer(gl);
    instanceVbo = GLBuffer(gl);
    gl->glBindVertexArray(vao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, cornerVbo.Id());
    gl->glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    gl->glEnableVertexAttribArray(0);
    gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    gl->glBindBuffer(GL_ARRAY_BUFFER, instanceVbo.Id());
    const GLsizei stride = kLabelFloats * sizeof(float);
    // Two attributes of three floats: location 1 at byte 0 holds x, y and depth, location 2 at
    // byte 12 holds width, height and layer. A label takes 24 bytes.
    for (int a = 1; a <= 2; ++a) {
        const auto location = static_cast<GLuint>(a);
        gl->glEnableVertexAttribArray(location);
        gl->glVertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>((a - 1) * 3 * sizeof(float)));
        gl->glVertexAttribDivisor(location, 1);
    }
    gl->glBindVertexArray(0);
    pictures = std::make_unique<TGLPictureArrays>(gl);
    return true;
}

int TGLLabelPass::Draw(const std::vector<TGLLabelInstance>& labels, QSize viewSize,
                       float pixelRatio) {
    if (labels.empty() || !pictures)
        return 0;
    // Farthest first: a nearer object's label lies over a farther one's.
    order.resize(labels.size());
    std::iota(order.begin(), order.end(), 0u);
    // A larger Depth is farther here, unlike the negative view-space z of the draw order. Labels
    // at equal depth keep the order given.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return labels[a].Depth > labels[b].Depth;
    });
    // Layers of names that went since the last frame are free before new ones take room:
    // otherwise a room whose names were all made again (another look) would spread them over
    // two arrays, and two draws, for good.
    pictures->FreeLayersOfGonePictures();
    reserving.clear();
    for (const TGLLabelInstance& label : labels)
        reserving.push_back(label.Picture.get());
    pictures->ReserveFor(reserving);
    places.clear();
    // Places are taken in sorted order, so places[k] belongs to labels[order[k]], not to
    // labels[k].
    for (const std::uint32_t i : order)
        places.push_back(pictures->PlaceOf(labels[i].Picture));
    arraysUsed.clear();
    for (const TGLPicturePlace& place : places)
        if (place.Valid() &&
            std::find(arraysUsed.begin(), arraysUsed.end(), place.Array) == arraysUsed.end())
            arraysUsed.push_back(place.Array);
    // Returns before any GL state is changed for drawing, so there is nothing to put back.
    if (arraysUsed.empty())
        return 0;

    gl->glUseProgram(program.Id());
    // A view with no width or height is passed as 1, so the shader is not given a zero size.
    gl->glUniform2f(viewSizeUniform, float(std::max(viewSize.width(), 1)),
                    float(std::max(viewSize.height(), 1)));
    gl->glUniform1f(pixelRatioUniform, pixelRatio);
    gl->glUniform1i(picturesUniform, 0);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDepthMask(GL_FALSE);
    gl->glDisable(GL_CULL_FACE);
    gl->glEnable(GL_BLEND);
    // Alpha has factors of its own so that an opaque picture stays opaque: a label at 0.5 over
    // alpha 1 gives 0.5 + 1 x 0.5 = 1, where the colour factors would give 0.75.
    gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl->glBindVertexArray(vao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, instanceVbo.Id());
    gl->glActiveTexture(GL_TEXTURE0);
    int drawCalls = 0;
    for (const int arrayIndex : arraysUsed) {
        instanceData.clear();
        for (size_t k = 0; k < order.size(); ++k) {
            // A label without a valid place matches none of the arrays and is left out. Those that
            // match stay farthest first within the array's draw.
            if (places[k].Array != arrayIndex)
                continue;
            const TGLLabelInstance& l = labels[order[k]];
            instanceData.insert(instanceData.end(),
                                {float(l.At.x()), float(l.At.y()), l.Depth, float(l.Size.width()),
                                 float(l.Size.height()), float(places[k].Layer)});
        }
        gl->glBindTexture(GL_TEXTURE_2D_ARRAY, pictures->Texture(arrayIndex));
        // Laid on pixel for pixel; a picture shown smaller than it was made is still smooth.
        gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(instanceData.size() * sizeof(float)),
                         instanceData.data(), GL_STREAM_DRAW);
        ++drawCalls;
        // Six corners per label; the number of labels is the float count divided by 6, so 18
        // floats draw three.
        gl->glDrawArraysInstanced(GL_TRIANGLES, 0, 6,
                                  static_cast<GLsizei>(instanceData.size() / kLabelFloats));
    }
    // Blending, depth writing and the depth test go back on leaving. Face culling stays off and
    // the vertex array stays bound, so later passes must set their own.
    gl->glDisable(GL_BLEND);
    gl->glDepthMask(GL_TRUE);
    gl->glEnable(GL_DEPTH_TEST);
    return drawCalls;
}
