#pragma once
// Materials, textures and material libraries.
//
//   TGLMaterial& m = plane->Material;
//   m.FrontProperties.Diffuse = {1, 0, 0, 0.5f};
//   m.BlendingMode = TGLBlendingMode::Transparency;
//   m.Texture.SetImage(picture);          // straight-alpha QImage
//   m.Texture.Disabled = false;
//   m.Texture.TextureMode = TGLTextureMode::Modulate;
//
//   TGLMaterialLibrary lib;
//   TGLLibMaterial* wall = lib.AddMaterial(QStringLiteral("Wall")); // name made unique
//   wall->Material.Texture.LoadFromFile(path);
//   plane->Material.MaterialLibrary = &lib;
//   plane->Material.LibMaterialName = wall->Name;  // falls back to the plane's own
//                                                  // material once the name is gone
//
// Materials are plain values: copying one copies its colours and shares its picture.
// A material is read by the renderer under the scene's lock (TGLScene::Lock).

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector4D>

#include <cstdint>
#include <memory>
#include <vector>

class TGLMaterialLibrary;

struct TGLFaceProperties {
    QVector4D Ambient{0.2f, 0.2f, 0.2f, 1.0f};
    QVector4D Diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    QVector4D Emission{0.0f, 0.0f, 0.0f, 1.0f};
};

enum class TGLBlendingMode {
    Opaque,       // alpha ignored
    Transparency, // source alpha over what is behind; drawn after opaque objects
    Additive      // source colour times alpha added; drawn after opaque objects
};

enum class TGLMinFilter {
    Nearest,
    Linear,
    NearestMipmapNearest,
    LinearMipmapNearest,
    NearestMipmapLinear,
    LinearMipmapLinear
};

enum class TGLTextureMode {
    Decal,    // the picture over the lit colour by the picture's alpha; alpha of the colour
    Modulate, // picture times lit colour, alpha included
    Replace   // the picture alone
};

enum class TGLTextureImageAlpha {
    Default, // the picture's own alpha
    Opaque   // alpha 1 everywhere
};

// A picture with straight alpha, shared by the textures that show it: copying a texture (or a
// material) shares its picture, and the renderer uploads it once. A picture made to be released
// after upload (TGLPictureKeeping::ReleaseAfterUpload) lets its pixels go as soon as a renderer
// holds them on the GPU, so that it is kept once; that renderer gives the pixels back when its
// GL context ends (a view whose window is made again), and the next context uploads them anew.
// Read and written on the UI thread (the renderer's), or under the scene's lock.
class TGLPicture {
public:
    TGLPicture(const QImage& image, bool releaseAfterUpload);
    TGLPicture(const TGLPicture&) = delete;
    TGLPicture& operator=(const TGLPicture&) = delete;

    // The pixels; null while a renderer alone holds them.
    const QImage& Image() const { return image; }
    QSize Size() const { return size; }
    std::uint64_t Serial() const { return serial; }
    bool ReleasesAfterUpload() const { return releaseAfterUpload; }

    // The renderer's side: its GPU copy is made (the pixels go when they may), and its GPU
    // copy ends (the pixels come back, in the picture's own format).
    void Uploaded();
    void GiveBack(const QImage& pixels);

private:
    QImage image;
    QSize size;
    QImage::Format format;
    std::uint64_t serial;
    bool releaseAfterUpload;
};

enum class TGLPictureKeeping {
    Keep,              // the picture's pixels stay in memory beside the GPU copy
    ReleaseAfterUpload // the GPU copy is the only one once drawn (see TGLPicture)
};

// The picture of a material. Without a picture (none set, or a file that could not be
// read) the material draws plain, as if the texture were disabled.
class TGLTexture {
public:
    bool Disabled = true;
    TGLMinFilter MinFilter = TGLMinFilter::LinearMipmapLinear;
    TGLTextureMode TextureMode = TGLTextureMode::Decal;
    TGLTextureImageAlpha ImageAlpha = TGLTextureImageAlpha::Default;

    // Takes a picture with straight (not premultiplied) alpha; a null image clears it.
    void SetImage(const QImage& image, TGLPictureKeeping keeping = TGLPictureKeeping::Keep);
    // Takes a picture that other textures may hold too: they share its GL copy.
    void SetPicture(std::shared_ptr<TGLPicture> shared) { picture = std::move(shared); }
    // Reads a BMP, JPEG or PNG file. On failure the texture holds no picture and false
    // is returned.
    bool LoadFromFile(const QString& fileName);
    void Clear() { SetImage(QImage()); }

    // The picture's pixels: null without a picture, and while a picture released after
    // upload is held by the GPU alone.
    const QImage& Image() const;
    bool HasImage() const { return picture != nullptr; }
    const std::shared_ptr<TGLPicture>& Picture() const { return picture; }
    // Changes whenever the picture changes; copies of a texture share it, and so share
    // the uploaded GL texture.
    std::uint64_t Serial() const { return picture ? picture->Serial() : 0; }
    // Whether drawing uses the picture.
    bool Active() const { return !Disabled && HasImage(); }

private:
    std::shared_ptr<TGLPicture> picture;
};

class TGLMaterial {
public:
    TGLFaceProperties FrontProperties;
    // Only the diffuse colour of the back is used (faces seen from behind when culling is off).
    TGLFaceProperties BackProperties;
    TGLBlendingMode BlendingMode = TGLBlendingMode::Opaque;
    TGLTexture Texture;
    // When both are set and the library holds a material of that name, it is drawn
    // instead of this one.
    QPointer<TGLMaterialLibrary> MaterialLibrary;
    QString LibMaterialName;

    void Assign(const TGLMaterial& source) { *this = source; }
    // The material that drawing uses: the named library material when it exists, else this.
    const TGLMaterial& Resolved() const;
    bool IsTransparent() const { return BlendingMode != TGLBlendingMode::Opaque; }
};

struct TGLLibMaterial {
    QString Name;
    TGLMaterial Material;
};

// Named materials with unique names. Owned by its creator (a form); materials that name
// a removed entry or a destroyed library fall back to their own colours.
class TGLMaterialLibrary : public QObject {
    Q_OBJECT
public:
    explicit TGLMaterialLibrary(QObject* parent = nullptr);
    ~TGLMaterialLibrary() override;

    // Adds a material; the name is made unique ("Wall", "Wall1", "Wall2" ...). Empty
    // names become "LibMaterial". The pointer stays valid until the entry is removed.
    TGLLibMaterial* AddMaterial(const QString& name = QString());
    // A material from a picture file with its texture enabled; the entry is added even
    // when the file cannot be read (it then draws plain).
    TGLLibMaterial* AddTextureMaterial(const QString& name, const QString& fileName);
    TGLLibMaterial* GetLibMaterialByName(const QString& name) const;
    bool Remove(const QString& name);
    void Clear();
    int Count() const { return static_cast<int>(materials.size()); }
    TGLLibMaterial* Material(int index) const;
    QString MakeUniqueName(const QString& name) const;

private:
    std::vector<std::unique_ptr<TGLLibMaterial>> materials;
};
