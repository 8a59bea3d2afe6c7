#pragma once
// Which layer of which texture array holds each picture of the picture boxes; internal to the
// scene library. Plain bookkeeping: no GL. The renderer's TGLPictureArrays owns one and does
// what it decides to the textures (through TGLPictureLayers::IStorage).
//
// Pictures of one size share arrays. An array starts with room for kFirstArrayCapacity
// pictures (or as many as are announced at once through Reserve) and grows by half again when
// it is full, up to the driver's layer limit; then the next picture of the size starts a new
// array. A picture keeps its array and layer while it is held, through the growth of its array
// too. Once the picture itself is gone (no texture shows it any more) its layer is free again
// and the next picture of that array's size takes it before any unused one.
//
// Used on the renderer's thread only.

#include <QSize>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class TGLPicture;

// Where a picture lives: an array (an index in TGLPictureLayers) and a layer of it.
struct TGLPicturePlace {
    int Array = -1, Layer = -1;
    bool Valid() const { return Array >= 0; }
    bool operator==(const TGLPicturePlace&) const = default;
};

class TGLPictureLayers {
public:
    // Arrays start small so that a room of a few items holds little; growing by half again
    // keeps the copies of a room of thousands few.
    static constexpr int kFirstArrayCapacity = 64;

    // What keeps the pictures (the GPU's texture arrays).
    class IStorage {
    public:
        virtual ~IStorage() = default;
        // Array `array` must from now on hold `capacity` layers of pictures of `size`. A new
        // array is told first with its index equal to the number of arrays told before, and
        // keptLayers 0; a grown one keeps the pictures of its layers below keptLayers where
        // they are.
        virtual void Resize(int array, QSize size, int capacity, int keptLayers) = 0;
    };

    // `storage` must outlive the bookkeeping.
    explicit TGLPictureLayers(IStorage& keeper) : storage(keeper) {}
    TGLPictureLayers(const TGLPictureLayers&) = delete;
    TGLPictureLayers& operator=(const TGLPictureLayers&) = delete;

    // The driver's limit of layers in one array (GL_MAX_ARRAY_TEXTURE_LAYERS). Set before the
    // first picture comes; below 1, no picture gets a layer.
    void SetLayerLimit(int layers) { layerLimit = layers; }
    int LayerLimit() const { return layerLimit; }

    // The place of a held picture; invalid for one that is not held.
    TGLPicturePlace Find(std::uint64_t serial) const;
    bool Holds(std::uint64_t serial) const { return held.count(serial) != 0; }
    bool Empty() const { return held.empty(); }

    // A layer for a picture not held yet (held from now on, until it is gone), growing or
    // adding an array when its size has no free layer. Invalid, and nothing held, when the
    // picture is null or of no size, or when no array may have a layer more.
    TGLPicturePlace Take(const std::shared_ptr<TGLPicture>& picture);
    // Makes room at once for `count` pictures of a size that are about to be taken, so that an
    // array grows once for all of them rather than by half again and again: the first array of
    // the size grows to hold them (by half again at least, up to the limit); without one, an
    // array is made with room for them all. A full array at the limit is left as it is.
    void Reserve(QSize size, int count);
    // Frees the layers of the pictures that are gone.
    void FreeLayersOfGonePictures();

    // The held pictures that still live, each with its place.
    struct THeld {
        std::shared_ptr<TGLPicture> Picture;
        TGLPicturePlace Place;
    };
    std::vector<THeld> LivingPictures() const;

    // An array as the bookkeeping sees it.
    struct TArray {
        QSize Size;
        int Capacity = 0;
        int HandedOut = 0;           // layers below this have been given to a picture
        std::vector<int> FreeLayers; // given out before and free again; the last is taken next
        int Room() const { return static_cast<int>(FreeLayers.size()) + Capacity - HandedOut; }
    };
    const std::vector<TArray>& Arrays() const { return arrays; }

private:
    int ArrayWithRoomFor(QSize size);
    int AddArray(QSize size, int capacity);
    void Grow(int array, int capacity);

    struct TPictureEntry {
        std::weak_ptr<TGLPicture> Picture;
        TGLPicturePlace Place;
    };

    IStorage& storage;
    int layerLimit = 256;
    std::vector<TArray> arrays;
    std::unordered_map<std::uint64_t, TPictureEntry> held; // by the picture's serial
};
