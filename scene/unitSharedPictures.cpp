/*
 * Looks a picture up by the size, format and pixel hashes of its image in a map of weak
 * references, so the map itself keeps no picture alive and an expired entry is simply overwritten
 * by a new one.
 */
#include "scene/unitSharedPictures.h"

#include "render/GLMaterial.h"

#include <QHashFunctions>

#include <algorithm>

std::shared_ptr<TGLPicture> TSharedPictures::Share(const QImage& image) {
    if (image.isNull())
        return nullptr;
    const auto* bits = image.constBits();
    const auto bytes = static_cast<size_t>(image.sizeInBytes());
    const TKey key{image.width(), image.height(), int(image.format()),
                   qHashBits(bits, bytes, 0x6c75), qHashBits(bits, bytes, 0x726f6f6d)};
    if (const auto found = pictures.find(key); found != pictures.end()) {
        if (std::shared_ptr<TGLPicture> held = found->second.lock()) {
            // While its pixels are still here, equal hashes are checked against them.
            if (held->Image().isNull() || held->Image() == image)
                return held;
            // Same key but other pixels: the newcomer stays out of the map, and the entry keeps
            // pointing at the first picture.
            return std::make_shared<TGLPicture>(image, true);
        }
    }
    auto made = std::make_shared<TGLPicture>(image, true);
    pictures[key] = made;
    // Pictures no item holds any more are forgotten now and then.
    if (pictures.size() >= pruneAt) {
        std::erase_if(pictures, [](const auto& entry) { return entry.second.expired(); });
        // If 100 entries survive, the next sweep waits until there are 200.
        pruneAt = std::max<std::size_t>(64, pictures.size() * 2);
    }
    return made;
}

int TSharedPictures::Living() const {
    return static_cast<int>(std::count_if(pictures.begin(), pictures.end(), [](const auto& entry) {
        return !entry.second.expired();
    }));
}
