#include "scene/KGraphics.h"

#include "scene/KExtIcon.h"
#include "scene/KFileBytes.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// Pictures read whole into memory are at most this long.
constexpr qint64 maxPictureFileBytes = 64 * 1024 * 1024;

// Straight alpha, and plain pixels: a device pixel ratio a picture brought along (an icon Qt
// drew for a scaled screen) would shrink it wherever it is drawn.
QImage Straight(const QImage& image) {
    QImage straight = image.format() == QImage::Format_ARGB32
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32);
    if (straight.devicePixelRatio() != 1.0)
        straight.setDevicePixelRatio(1.0);
    return straight;
}

bool SizeAllowed(const QSize& size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= MaxPictureEdge &&
           size.height() <= MaxPictureEdge &&
           qint64(size.width()) * size.height() <= MaxPicturePixels;
}

// The size that fits into maxEdge x maxEdge with the same aspect ratio (never below 1 pixel).
QSize FitInto(const QSize& size, int maxEdge) {
    if (maxEdge <= 0 || (size.width() <= maxEdge && size.height() <= maxEdge))
        return size;
    return size.scaled(maxEdge, maxEdge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage ScaledDown(const QImage& image, int maxEdge) {
    const QSize fit = FitInto(image.size(), maxEdge);
    if (fit == image.size())
        return Straight(image);
    return Straight(image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QByteArray UpperExtension(const QByteArray& fileName) {
    const qsizetype slash = fileName.lastIndexOf('/');
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot <= slash + 1) // no dot in the last component, or a hidden file's leading dot
        return {};
    return fileName.mid(dot).toUpper();
}

// BMP and JPEG files: plain pictures, read at a reduced size when they are large (JPEG decodes
// straight to the smaller size).
QImage LoadPlainPicture(const QByteArray& bytes, int maxEdge) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid())
        return {};
    const QSize fit = FitInto(size, maxEdge);
    if (!SizeAllowed(size) && !SizeAllowed(fit))
        return {};
    if (fit != size)
        reader.setScaledSize(fit);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return ScaledDown(image, maxEdge);
}

} // namespace

bool ApplyMaskAlpha(QImage& picture, const QImage& mask) {
    if (picture.isNull() || picture.size() != mask.size())
        return false;
    if (picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage m = Straight(mask);
    for (int y = 0; y < picture.height(); ++y) {
        auto* p = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (q[x] & 0x000FFFFFu)
                p[x] &= 0x00FFFFFFu; // white mask: transparent, colour kept
            else if (qAlpha(p[x]) == 0)
                p[x] |= 0xFF000000u;
        }
    }
    return true;
}

bool PngToBitmap32(QImage& picture, const QByteArray& png, int maxEdge) {
    // The size from the header first, so that a huge picture is refused before any memory
    // is taken for it.
    constexpr qsizetype ihdrEnd = 8 + 8 + 13;
    if (png.size() < ihdrEnd || !png.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)) ||
        png.mid(12, 4) != "IHDR")
        return false;
    auto be32 = [&png](qsizetype at) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    };
    const quint32 width = be32(16);
    const quint32 height = be32(20);
    if (width == 0 || height == 0 || width > quint32(MaxPictureEdge) ||
        height > quint32(MaxPictureEdge) || !SizeAllowed(QSize(int(width), int(height))))
        return false;

    QByteArray data = png;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage image = reader.read();
    if (image.isNull())
        return false;
    // Qt's reader gives alpha for every kind of PNG transparency: the transparent colour of a
    // grey or true-colour picture, an alpha channel, and palette entries with any alpha.
    picture = ScaledDown(image, maxEdge);
    return !picture.isNull();
}

QImage IconToBitmap32(const QImage& icon, int width, int height) {
    if (width <= 0 || height <= 0 || width > MaxPictureEdge || height > MaxPictureEdge)
        return {};
    if (icon.isNull()) {
        QImage empty(width, height, QImage::Format_ARGB32);
        empty.fill(0);
        return empty;
    }
    // An icon image carries its mask as alpha: pixels outside the mask have alpha 0.
    QImage picture =
        icon.size() == QSize(width, height)
            ? Straight(icon)
            : Straight(icon.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return picture;
}

QImage IconToBitmap32(const QIcon& icon, int width, int height) {
    if (icon.isNull())
        return IconToBitmap32(QImage(), width, height);
    return IconToBitmap32(icon.pixmap(QSize(width, height), 1.0).toImage(), width, height);
}

QImage LoadImageFile(const QByteArray& fileName, int iconIndex, int maxEdge) {
    TFileBytes file;
    if (!file.Open(fileName))
        return {};
    const QByteArray ext = UpperExtension(fileName);
    if (ext == ".ICO")
        return ScaledDown(TExtIconFromIcon(std::move(file)).GetBitmap(-1), maxEdge);
    if (ext == ".PNG" || ext == ".BMP" || ext == ".JPG" || ext == ".JPEG") {
        if (file.Size() > maxPictureFileBytes)
            return {};
        const QByteArray bytes = file.Read(0, file.Size());
        if (bytes.isEmpty())
            return {};
        if (ext == ".PNG") {
            QImage picture;
            if (!PngToBitmap32(picture, bytes, maxEdge))
                return {};
            return picture;
        }
        return LoadPlainPicture(bytes, maxEdge);
    }
    return ScaledDown(TExtIconFromRes(std::move(file), iconIndex).GetBitmap(-1), maxEdge);
}
