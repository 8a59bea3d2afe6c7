#pragma once
// The texture arrays that hold the pictures of the picture boxes, one picture a layer;
// internal to the scene library. TGLPictureLayers decides which layer each picture gets and
// when an array grows; this is the GL side of it: array textures with every mipmap level,
// pictures uploaded into their layers, and the layers moved over on the GPU when an array grows.
//
// Made, used and destroyed by the renderer with its context current.

#include "render/GLName.h"
#include "render/GLPictureLayers.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct TGLBoxInstance;

class TGLPictureArrays final : private TGLPictureLayers::IStorage {
public:
    // Reads the driver's layer limit.
    explicit TGLPictureArrays(TGLFunctions* functions);
    TGLPictureArrays(const TGLPictureArrays&) = delete;
    TGLPictureArrays& operator=(const TGLPictureArrays&) = delete;

    // Makes room at once for the pictures of the boxes that are new to the GPU, so that an
    // array grows once for all of them (a start with thousands of items) rather than by half
    // again and again, copying what it holds each time.
    // `boxes` are indices into `all`.
    void ReserveFor(std::span<const TGLBoxInstance> all, const std::vector<std::uint32_t>& boxes);
    // The same for any pictures (null ones are passed over).
    void ReserveFor(std::span<const TGLPicture* const> pictures);
    // The array and layer that hold a picture, uploading it first (the picture then lets its
    // pixels go if it may); invalid when it cannot be held: no picture, no pixels to upload
    // (a picture another context holds alone), no layers left.
    TGLPicturePlace PlaceOf(const std::shared_ptr<TGLPicture>& picture);
    GLuint Texture(int array) const { return textures[static_cast<size_t>(array)].Texture.Id(); }

    // Once a frame: layers whose pictures are gone are free again.
    void FreeLayersOfGonePictures() { layers.FreeLayersOfGonePictures(); }
    bool HoldsAny() const { return !layers.Empty(); }
    // Before the context ends: pictures held by the GPU alone get their pixels back.
    void GiveBackPictures();

private:
    void Resize(int array, QSize size, int capacity, int keptLayers) override;
    void Upload(int array, int layer, const QImage& image);

    struct TArrayTexture {
        GLTexture Texture;
        QSize Size;
        int Levels = 1;
    };

    TGLFunctions* gl;
    std::vector<TArrayTexture> textures; // by the bookkeeping's array index
    TGLPictureLayers layers{*this};
};
