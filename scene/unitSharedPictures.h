#pragma once
// Items whose pictures have the same pixels (every text file, every folder of a desktop) share
// one picture, and so one layer of the renderer's picture arrays: a desktop of hundreds of files
// of a few types holds a few dozen pictures, not hundreds.
//
//   TSharedPictures pictures;
//   material.Texture.SetPicture(pictures.Share(image));

#include <QImage>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

class TGLPicture;

class TSharedPictures {
public:
    // The picture holding these pixels: one made earlier while any item still holds it, else a
    // new one (released from memory once uploaded). A null image gives null.
    std::shared_ptr<TGLPicture> Share(const QImage& image);
    // Pictures still held by someone.
    int Living() const;

private:
    // Size, format and two hashes of the pixels with different seeds: a picture whose pixels
    // have gone to the GPU is matched by them alone.
    using TKey = std::tuple<int, int, int, std::size_t, std::size_t>;
    std::map<TKey, std::weak_ptr<TGLPicture>> pictures;
    std::size_t pruneAt = 64;
};
