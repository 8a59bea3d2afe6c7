/*
 * Keeps pictures on the GPU as layers of array textures, one size per array. ReserveFor counts the
 * newcomers of each size so that room is asked for in one go; PlaceOf then finds a picture's layer
 * by serial, or takes one and fills it. Resize makes or enlarges an array's storage, carrying used
 * layers over. GiveBackPictures reads layers back into pictures that let their pixels go, so it
 * has to run while the textures and their context still exist.
 */
#include "render/GLPictureArrays.h"

#include "render/GLMaterial.h"
#include "render/GLRenderContext.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

namespace {
// Mipmap levels of a picture size, down to 1 x 1.
int LevelsFor(QSize size) {
    // The longer edge decides: 300 x 100 gives 300, 150, 75, 37, 18, 9, 4, 2, 1, which is 9
    // levels. Resize and HalfSize round down in the same way, so their sizes agree with this
    // count.
    int levels = 1;
    for (int edge = std::max(size.width(), size.height()); edge > 1; edge /= 2)
        ++levels;
    return levels;
}

// The next mipmap level of an RGBA8888 picture: each pixel the mean of the (up to) four below
// it, straight alpha, as glGenerateMipmap makes it.
QImage HalfSize(const QImage& image) {
    const int w = std::max(1, image.width() / 2), h = std::max(1, image.height() / 2);
    QImage out(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        // The clamp matters once an edge is down to 1: the second row or column is then the first
        // again and counts twice. With an odd edge above 1 the last one is not read, so 5 columns
        // become 2 from the first 4.
        const int y0 = std::min(2 * y, image.height() - 1),
                  y1 = std::min(2 * y + 1, image.height() - 1);
        const uchar* r0 = image.constScanLine(y0);
        const uchar* r1 = image.constScanLine(y1);
        uchar* o = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::min(2 * x, image.width() - 1) * 4;
            const int x1 = std::min(2 * x + 1, image.width() - 1) * 4;
            // Adding 2 rounds to nearest: 0, 0, 1, 1 gives 1 rather than 0. The sum is made in
            // int, so four times 255 does not overflow.
            for (int c = 0; c < 4; ++c)
                o[x * 4 + c] =
                    static_cast<uchar>((r0[x0 + c] + r0[x1 + c] + r1[x0 + c] + r1[x1 + c] + 2) / 4);
        }
    }
    return out;
}

// A framebuffer of the renderer's own for reading texture layers, bound for reading while it
// lives; the one bound before comes back afterwards.
class LayerReader {
public:
    explicit LayerReader(TGLFunctions* functions) : gl(functions) {
        gl->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        gl->glGenFramebuffers(1, &fbo);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        // The read buffer setting belongs to the bound framebuffer, so this must follow the bind
        // to leave the earlier framebuffer's setting alone.
        gl->glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    ~LayerReader() {
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
        gl->glDeleteFramebuffers(1, &fbo);
    }
    LayerReader(const LayerReader&) = delete;
    LayerReader& operator=(const LayerReader&) = delete;
    void Attach(GLuint texture, int level, int layer) {
        gl->glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, level,
                                      layer);
    }

private:
    TGLFunctions* gl;
    GLint previous = 0;
    GLuint fbo = 0;
};
} // namespace

TGLPictureArrays::TGLPictureArrays(TGLFunctions* functions) : gl(functions) {
    // GL 3.3 promises at least 256 layers, so that is the starting value should the query write
    // nothing.
    GLint limit = 256;
    gl->glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &limit);
    layers.SetLayerLimit(limit);
}

void TGLPictureArrays::ReserveFor(std::span<const TGLBoxInstance> all,
                                  const std::vector<std::uint32_t>& boxes) {
    std::map<std::pair<int, int>, int> fresh;  // by width and height
    std::unordered_set<std::uint64_t> counted; // boxes may share a picture: one layer for it
    for (const std::uint32_t box : boxes) {
        const auto& picture = all[box].Picture;
        // Counts only pictures that will need a layer: those already held have one, and those
        // without pixels cannot be uploaded. Three new 64 x 64 pictures, one of them used by two
        // boxes, make a single request for 3.
        if (picture && !layers.Holds(picture->Serial()) && !picture->Image().isNull() &&
            counted.insert(picture->Serial()).second)
            ++fresh[{picture->Size().width(), picture->Size().height()}];
    }
    for (const auto& [edges, count] : fresh)
        layers.Reserve(QSize(edges.first, edges.second), count);
}

// The same count over plain pointers, where null entries and repeats are allowed.
void TGLPictureArrays::ReserveFor(std::span<const TGLPicture* const> pictures) {
    std::map<std::pair<int, int>, int> fresh; // by width and height
    std::unordered_set<std::uint64_t> counted;
    for (const TGLPicture* picture : pictures)
        if (picture && !layers.Holds(picture->Serial()) && !picture->Image().isNull() &&
            counted.insert(picture->Serial()).second)
            ++fresh[{picture->Size().width(), picture->Size().height()}];
    for (const auto& [edges, count] : fresh)
        layers.Reserve(QSize(edges.first, edges.second), count);
}

// An empty place means the picture cannot be drawn from an array: there is none, it has no pixels
// to upload, or no layer was to be had.
TGLPicturePlace TGLPictureArrays::PlaceOf(const std::shared_ptr<TGLPicture>& picture) {
    if (!picture)
        return {};
    // Has to come before the check for pixels, since a picture released after upload has a null
    // image and yet a valid layer.
    if (const TGLPicturePlace place = layers.Find(picture->Serial()); place.Valid())
        return place;
    if (picture->Image().isNull())
        return {};
    const TGLPicturePlace place = layers.Take(picture);
    if (!place.Valid())
        return {};
    Upload(place.Array, place.Layer, picture->Image());
    // Only after Upload, because this may drop the very pixels that Upload reads.
    picture->Uploaded();
    return place;
}

void TGLPictureArrays::Resize(int array, QSize size, int capacity, int keptLayers) {
    // An index equal to the count asks for a new array, so new indices must arrive in order
    // without gaps. The entry starts with no texture and receives its first one at the end.
    if (static_cast<size_t>(array) == textures.size())
        textures.push_back({GLTexture(), size, LevelsFor(size)});
    // Taken after the push_back, which may move the entries.
    TArrayTexture& old = textures[static_cast<size_t>(array)];
    GLTexture grown(gl);
    gl->glBindTexture(GL_TEXTURE_2D_ARRAY, grown.Id());
    // Every level gets storage for all layers, with contents undefined until copied or uploaded.
    // Short edges stop at 1: level 7 of 300 x 100 is 2 x 1.
    for (int level = 0; level < old.Levels; ++level)
        gl->glTexImage3D(GL_TEXTURE_2D_ARRAY, level, GL_RGBA8, std::max(1, size.width() >> level),
                         std::max(1, size.height() >> level), capacity, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
    gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, old.Levels - 1);
    gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (keptLayers > 0) {
        // The layers given out so far move over on the GPU, every level.
        LayerReader reader(gl);
        for (int level = 0; level < old.Levels; ++level)
            for (int layer = 0; layer < keptLayers; ++layer) {
                // The copy reads from the attached old layer and writes to the texture bound
                // above, so the new texture must stay bound throughout.
                reader.Attach(old.Texture.Id(), level, layer);
                gl->glCopyTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, 0, 0, layer, 0, 0,
                                        std::max(1, size.width() >> level),
                                        std::max(1, size.height() >> level));
            }
    }
    // Frees the old texture, so it must follow the copying. The array's GL name changes here, and
    // a name fetched earlier is no longer valid.
    old.Texture = std::move(grown);
}

void TGLPictureArrays::Upload(int array, int layer, const QImage& image) {
    const TArrayTexture& target = textures[static_cast<size_t>(array)];
    // GL's first row is the picture's bottom row.
    QImage level = image.convertToFormat(QImage::Format_RGBA8888).mirrored();
    gl->glBindTexture(GL_TEXTURE_2D_ARRAY, target.Texture.Id());
    // RGBA rows are whole multiples of 4 bytes, as are QImage's, so rows follow each other without
    // padding.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Each level is made from the one before and sent to this layer alone; glGenerateMipmap would
    // work through every layer of the array.
    for (int i = 0; i < target.Levels; ++i) {
        if (i > 0)
            level = HalfSize(level);
        gl->glTexSubImage3D(GL_TEXTURE_2D_ARRAY, i, 0, 0, layer, level.width(), level.height(), 1,
                            GL_RGBA, GL_UNSIGNED_BYTE, level.constBits());
    }
}

void TGLPictureArrays::GiveBackPictures() {
    const std::vector<TGLPictureLayers::THeld> living = layers.LivingPictures();
    if (living.empty())
        return;
    LayerReader reader(gl);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (const auto& [picture, place] : living) {
        // Pixels still in memory need no reading back.
        if (!picture->Image().isNull())
            continue;
        const TArrayTexture& array = textures[static_cast<size_t>(place.Array)];
        // Uses the array's size, which is the picture's own, as GiveBack ignores pixels of another
        // size.
        QImage pixels(array.Size, QImage::Format_RGBA8888);
        reader.Attach(array.Texture.Id(), 0, place.Layer);
        gl->glReadPixels(0, 0, array.Size.width(), array.Size.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels.bits());
        // Mirroring undoes the flip made in Upload, so the picture returns with its top row first.
        picture->GiveBack(pixels.mirrored());
    }
}
