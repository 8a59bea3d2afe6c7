/*
 * Hands out layers by plain counting and calls the storage only when an array's capacity changes.
 * Taking a picture looks its serial up first, then finds an array with room, growing or adding one
 * if need be, and notes the picture weakly with its place. Layers come back only through
 * FreeLayersOfGonePictures; until that runs, a gone picture still occupies its layer.
 */
#include "render/GLPictureLayers.h"

#include "render/GLMaterial.h"

#include <algorithm>

TGLPicturePlace TGLPictureLayers::Find(std::uint64_t serial) const {
    const auto it = held.find(serial);
    return it == held.end() ? TGLPicturePlace{} : it->second.Place;
}

TGLPicturePlace TGLPictureLayers::Take(const std::shared_ptr<TGLPicture>& picture) {
    if (!picture)
        return {};
    // Taking a held picture again gives the same place, so it does not use up a second layer.
    if (const TGLPicturePlace place = Find(picture->Serial()); place.Valid())
        return place;
    const int index = ArrayWithRoomFor(picture->Size());
    if (index < 0)
        return {};
    TArray& array = arrays[static_cast<size_t>(index)];
    int layer;
    if (!array.FreeLayers.empty()) {
        layer = array.FreeLayers.back();
        array.FreeLayers.pop_back();
    } else {
        layer = array.HandedOut++;
    }
    const TGLPicturePlace place{index, layer};
    held.emplace(picture->Serial(), TPictureEntry{picture, place});
    return place;
}

int TGLPictureLayers::ArrayWithRoomFor(QSize size) {
    for (size_t i = 0; i < arrays.size(); ++i) {
        const TArray& a = arrays[i];
        if (a.Size != size)
            continue;
        if (a.Room() > 0)
            return static_cast<int>(i);
        if (a.Capacity < layerLimit) {
            // From 64 layers, under a limit of 256, the steps are 96, 144, 216 and then 256, where
            // the limit cuts 324 short.
            Grow(static_cast<int>(i), std::min(layerLimit, a.Capacity + a.Capacity / 2));
            return static_cast<int>(i);
        }
    }
    if (size.isEmpty() || layerLimit < 1)
        return -1;
    return AddArray(size, kFirstArrayCapacity);
}

int TGLPictureLayers::AddArray(QSize size, int capacity) {
    // Capacity 0 and nothing handed out make Grow pass keptLayers 0, the mark of a new array.
    arrays.push_back(TArray{size, 0, 0, {}});
    const int index = static_cast<int>(arrays.size() - 1);
    Grow(index, std::min(layerLimit, capacity));
    return index;
}

void TGLPictureLayers::Reserve(QSize size, int count) {
    if (size.isEmpty() || count <= 0 || layerLimit < 1)
        return;
    for (size_t i = 0; i < arrays.size(); ++i) {
        const TArray& a = arrays[i];
        if (a.Size != size)
            continue;
        const int room = a.Room();
        if (room >= count || a.Capacity >= layerLimit)
            return; // enough, or full: the next array of the size takes the rest
        // With 64 layers, 60 handed out and none free, a count of 100 finds room for 4: half again
        // gives 96, but 64 + 100 - 4 = 160 is more and leaves room for exactly 100.
        Grow(static_cast<int>(i), std::min(layerLimit, std::max(a.Capacity + a.Capacity / 2,
                                                                a.Capacity + count - room)));
        return;
    }
    AddArray(size, std::max(kFirstArrayCapacity, count));
}

void TGLPictureLayers::Grow(int index, int capacity) {
    TArray& array = arrays[static_cast<size_t>(index)];
    storage.Resize(index, array.Size, capacity, array.HandedOut);
    array.Capacity = capacity;
}

void TGLPictureLayers::FreeLayersOfGonePictures() {
    // While a picture lives, its layer may be its only copy.
    for (auto it = held.begin(); it != held.end();) {
        if (it->second.Picture.expired()) {
            // Refers into the entry, so the layer must be given back before the erase.
            const TGLPicturePlace& place = it->second.Place;
            arrays[static_cast<size_t>(place.Array)].FreeLayers.push_back(place.Layer);
            it = held.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<TGLPictureLayers::THeld> TGLPictureLayers::LivingPictures() const {
    std::vector<THeld> living;
    living.reserve(held.size());
    for (const auto& [serial, entry] : held)
        if (std::shared_ptr<TGLPicture> picture = entry.Picture.lock())
            living.push_back({std::move(picture), entry.Place});
    return living;
}
