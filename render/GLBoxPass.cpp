/*
 * Draws a batch of picture boxes by instancing. Initialize builds the mesh once and records the
 * layout of both buffers in the vertex array; Draw then only refills the instance buffer. A draw
 * finds each box's texture array and layer, gathers the arrays in use, and for each array packs
 * its boxes and issues one instanced call. Three things must agree: the float count per instance,
 * the attribute pointers and the order in which Draw packs the values. Initialize has to run
 * first, since Draw uses the buffers and the picture arrays it makes.
 */
#include "render/GLBoxPass.h"

#include "render/GLCube.h"
#include "render/GLRenderContext.h"
#include "render/GLShaders.h"

#include <algorithm>

namespace {
// Floats per box instance: the model matrix (columns), half extents and parts, the picture's
// fraction, lift, layer and brightness, the box's and the picture's diffuse colours.
constexpr int kInstanceFloats = 16 + 4 + 4 + 4 + 4;
} // namespace

void TGLBoxPass::Initialize(TGLFunctions* functions) {
    gl = functions;
    // The unit box (half extents 1): corners at the face's normal plus or minus its picture
    // axes, the kind 0 on the box's faces and the face's part bit on the picture's; the vertex
    // shader scales, shrinks and lifts them as BoxInstanceMesh does.
    TGLBoxInstance unit;
    unit.Half = QVector3D(1, 1, 1);
    // All six picture faces are asked for, because the loop below works out a face's part bit from
    // its position in the mesh; a face left out would shift the bits of those after it.
    unit.Parts = cpAll;
    std::vector<TGLVertex> corners;
    BoxInstanceMesh(unit, corners);
    std::vector<float> mesh;
    mesh.reserve(corners.size() * 9);
    for (size_t i = 0; i < corners.size(); ++i) {
        const TGLVertex& v = corners[i];
        // Six corners make a face, the box's six faces coming before the picture's. Corner 40 is
        // on face 6 and gets kind 1 (cpTop); corner 71 is on face 11 and gets kind 32 (cpRight).
        const size_t face = i / 6;
        const float kind = face < 6 ? 0.0f : static_cast<float>(1u << (face - 6));
        mesh.insert(mesh.end(), {v.X, v.Y, v.Z, v.NX, v.NY, v.NZ, v.U, v.V, kind});
    }
    meshVertices = static_cast<GLsizei>(corners.size());

    vao = GLVertexArray(gl);
    meshVbo = GLBuffer(gl);
    instanceVbo = GLBuffer(gl);
    gl->glBindVertexArray(vao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, meshVbo.Id());
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.size() * sizeof(float)),
                     mesh.data(), GL_STATIC_DRAW);
    const GLsizei meshStride = 9 * sizeof(float);
    const int meshSizes[4] = {3, 3, 2, 1};
    // The offset grows by the size of the attribute just set, before `a` moves on: 0, 3, 6 and 8
    // floats, which are bytes 0, 12, 24 and 32 of a 36-byte vertex.
    for (int a = 0, offset = 0; a < 4; offset += meshSizes[a], ++a) {
        gl->glEnableVertexAttribArray(static_cast<GLuint>(a));
        gl->glVertexAttribPointer(static_cast<GLuint>(a), meshSizes[a], GL_FLOAT, GL_FALSE,
                                  meshStride,
                                  reinterpret_cast<const void*>(offset * sizeof(float)));
    }
    // An attribute pointer takes the buffer bound at the time of the call, so this bind must come
    // before the loop. The buffer has no storage yet; Draw gives it some under the same name, and
    // the pointers stay good.
    gl->glBindBuffer(GL_ARRAY_BUFFER, instanceVbo.Id());
    const GLsizei stride = kInstanceFloats * sizeof(float);
    // Eight attributes of four floats cover the 32 floats of an instance: the first four are the
    // matrix columns, the rest the packed values in fours.
    for (int a = 0; a < 8; ++a) {
        const auto location = static_cast<GLuint>(kBoxInstanceLocation + a);
        gl->glEnableVertexAttribArray(location);
        gl->glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(a * 4 * sizeof(float)));
        // The attribute moves on once per instance instead of once per vertex.
        gl->glVertexAttribDivisor(location, 1);
    }
    gl->glBindVertexArray(0);
    pictures = std::make_unique<TGLPictureArrays>(gl);
}

int TGLBoxPass::Draw(std::span<const TGLBoxInstance> all, const std::vector<std::uint32_t>& boxes,
                     bool textured, GLint minFilter) {
    if (boxes.empty())
        return 0;
    if (textured) {
        // Room is made for the whole batch before any place is asked for. `places` then runs
        // parallel to `boxes`, not to `all`.
        pictures->ReserveFor(all, boxes);
        places.clear();
        for (const std::uint32_t i : boxes)
            places.push_back(pictures->PlaceOf(all[i].Picture));
    } else {
        places.assign(boxes.size(), TGLPicturePlace{});
    }
    // The instances of each array in the order given (all of them, when one array holds the
    // batch's pictures).
    int firstArray = -1;
    for (const TGLPicturePlace& place : places)
        if (place.Valid()) {
            firstArray = place.Array;
            break;
        }
    // The first entry goes in even when it is -1, so a batch in which no box has a valid place
    // still gets its one draw.
    arraysUsed.assign(1, firstArray);
    for (const TGLPicturePlace& place : places)
        if (place.Valid() &&
            std::find(arraysUsed.begin(), arraysUsed.end(), place.Array) == arraysUsed.end())
            arraysUsed.push_back(place.Array);

    int drawCalls = 0;
    gl->glEnable(GL_CULL_FACE);
    gl->glBindVertexArray(vao.Id());
    gl->glBindBuffer(GL_ARRAY_BUFFER, instanceVbo.Id());
    for (const int arrayIndex : arraysUsed) {
        instanceData.clear();
        for (size_t i = 0; i < boxes.size(); ++i) {
            const auto [array, layer] = places[i];
            // Boxes without a place join the first array's draw. With arrays 1, none, 0, 1 the
            // first draw takes boxes 0, 1 and 3, and the second takes box 2.
            const bool here = array == arrayIndex || (array < 0 && arrayIndex == firstArray);
            if (!here)
                continue;
            const TGLBoxInstance& b = all[boxes[i]];
            // Qt keeps the matrix column by column, which is how the first four instance
            // attributes read it.
            const float* m = b.Model.constData();
            instanceData.insert(instanceData.end(), m, m + 16);
            instanceData.insert(instanceData.end(),
                                {b.Half.x(), b.Half.y(), b.Half.z(), static_cast<float>(b.Parts),
                                 b.PictureFraction, b.PictureLift, static_cast<float>(layer),
                                 b.Brightness, b.BoxDiffuse.x(), b.BoxDiffuse.y(), b.BoxDiffuse.z(),
                                 b.BoxDiffuse.w(), b.PictureDiffuse.x(), b.PictureDiffuse.y(),
                                 b.PictureDiffuse.z(), b.PictureDiffuse.w()});
        }
        const auto count = static_cast<GLsizei>(instanceData.size() / kInstanceFloats);
        if (count == 0)
            continue;
        // The array goes on unit 1; unit 0 is made active again afterwards, as callers are
        // promised.
        gl->glActiveTexture(GL_TEXTURE1);
        if (arrayIndex >= 0) {
            gl->glBindTexture(GL_TEXTURE_2D_ARRAY, pictures->Texture(arrayIndex));
            gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, minFilter);
        }
        gl->glActiveTexture(GL_TEXTURE0);
        // The whole store is replaced for each array, so data that an earlier draw still reads is
        // not overwritten.
        gl->glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(instanceData.size() * sizeof(float)),
                         instanceData.data(), GL_STREAM_DRAW);
        ++drawCalls;
        gl->glDrawArraysInstanced(GL_TRIANGLES, 0, meshVertices, count);
    }
    return drawCalls;
}
