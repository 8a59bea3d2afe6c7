/*
 * Gives each picture its identity, decides when its pixels stay in memory, and finds library
 * materials by name. A picture is never swapped in place: SetImage makes a new one with a new
 * serial, so whatever is keyed by serial notices the change. Only the pixels come and go, through
 * Uploaded and GiveBack, while size, format and serial stay. Library names are compared without
 * regard to case, and adding, finding and removing all follow that rule.
 */
#include "render/GLMaterial.h"

#include <QImageReader>

#include <atomic>

namespace {
// Counting starts at 1, which leaves 0 for a texture without a picture; the atomic keeps serials
// distinct across threads.
std::uint64_t NextSerial() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}
} // namespace

// Size and format are noted apart from the image because GiveBack needs them once Uploaded has
// dropped it.
TGLPicture::TGLPicture(const QImage& pixels, bool release)
    : image(pixels), size(pixels.size()), format(pixels.format()), serial(NextSerial()),
      releaseAfterUpload(release) {}

void TGLPicture::Uploaded() {
    if (releaseAfterUpload)
        image = QImage();
}

// Does nothing while the pixels are still here or when the size differs.
void TGLPicture::GiveBack(const QImage& pixels) {
    if (image.isNull() && pixels.size() == size)
        image = pixels.convertToFormat(format);
}

void TGLTexture::SetImage(const QImage& value, TGLPictureKeeping keeping) {
    if (value.isNull())
        picture.reset();
    else
        picture =
            std::make_shared<TGLPicture>(value, keeping == TGLPictureKeeping::ReleaseAfterUpload);
}

const QImage& TGLTexture::Image() const {
    static const QImage none;
    return picture ? picture->Image() : none;
}

bool TGLTexture::LoadFromFile(const QString& fileName) {
    QImageReader reader(fileName);
    // Pixels are taken as stored, whatever orientation the file's metadata asks for.
    reader.setAutoTransform(false);
    QImage loaded = reader.read();
    SetImage(loaded);
    return !loaded.isNull();
}

// Follows one step only: a library material's own library and name are ignored, so references
// cannot loop. The result may point into the library and dies with that entry.
const TGLMaterial& TGLMaterial::Resolved() const {
    if (MaterialLibrary && !LibMaterialName.isEmpty()) {
        if (const TGLLibMaterial* lib = MaterialLibrary->GetLibMaterialByName(LibMaterialName))
            return lib->Material;
    }
    return *this;
}

TGLMaterialLibrary::TGLMaterialLibrary(QObject* parent) : QObject(parent) {}

TGLMaterialLibrary::~TGLMaterialLibrary() = default;

// With "Wall" and "wall1" present, asking for "Wall" tries "Wall1", which matches "wall1", and
// returns "Wall2".
QString TGLMaterialLibrary::MakeUniqueName(const QString& name) const {
    const QString base = name.isEmpty() ? QStringLiteral("LibMaterial") : name;
    if (!GetLibMaterialByName(base))
        return base;
    for (int i = 1;; ++i) {
        QString candidate = base + QString::number(i);
        if (!GetLibMaterialByName(candidate))
            return candidate;
    }
}

TGLLibMaterial* TGLMaterialLibrary::AddMaterial(const QString& name) {
    auto entry = std::make_unique<TGLLibMaterial>();
    entry->Name = MakeUniqueName(name);
    materials.push_back(std::move(entry));
    return materials.back().get();
}

TGLLibMaterial* TGLMaterialLibrary::AddTextureMaterial(const QString& name,
                                                       const QString& fileName) {
    TGLLibMaterial* entry = AddMaterial(name);
    entry->Material.Texture.Disabled = false;
    entry->Material.Texture.LoadFromFile(fileName);
    return entry;
}

TGLLibMaterial* TGLMaterialLibrary::GetLibMaterialByName(const QString& name) const {
    for (const auto& m : materials)
        if (m->Name.compare(name, Qt::CaseInsensitive) == 0)
            return m.get();
    return nullptr;
}

// Frees the entry, so pointers to it from AddMaterial or a lookup end here.
bool TGLMaterialLibrary::Remove(const QString& name) {
    for (auto it = materials.begin(); it != materials.end(); ++it) {
        if ((*it)->Name.compare(name, Qt::CaseInsensitive) == 0) {
            materials.erase(it);
            return true;
        }
    }
    return false;
}

void TGLMaterialLibrary::Clear() {
    materials.clear();
}

TGLLibMaterial* TGLMaterialLibrary::Material(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return materials[static_cast<size_t>(index)].get();
}
