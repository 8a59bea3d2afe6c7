#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

// Picture conversions and the picture-file loader. A picture is a QImage in Format_ARGB32
// (straight alpha, rows top to bottom); every picture returned here is in that format and is
// meant to be drawn blended by its alpha. A null QImage means "no picture".

// Derives alpha from an icon mask of the same size: where the mask pixel is white (any of its
// 20 lowest bits set) the pixel becomes fully transparent and keeps its colour; elsewhere a
// pixel with alpha 0 becomes opaque and any other alpha stays (frames that carry their own
// alpha channel keep it). Returns false and changes nothing when the sizes differ or are empty.
bool ApplyMaskAlpha(QImage& picture, const QImage& mask);

// Decodes PNG data into `picture` with its transparency: single-colour transparency and alpha
// channels give alpha, and so do partly transparent palette entries. Pictures larger than
// maxEdge on a side (when maxEdge > 0) are scaled down to fit, keeping their aspect ratio.
// Returns false, leaving `picture` untouched, for data that is not a readable PNG or whose
// size is beyond what a picture may take.
bool PngToBitmap32(QImage& picture, const QByteArray& png, int maxEdge = 0);

// A system icon drawn into a width x height picture with alpha. A null icon gives a fully
// transparent picture. Use on the UI thread for the QIcon overload.
QImage IconToBitmap32(const QImage& icon, int width, int height);
QImage IconToBitmap32(const QIcon& icon, int width, int height);

// The picture at an icon location (raw path bytes and the icon index), or a null image:
// ".ICO" files through the icon-file reader, ".PNG" as PNG, ".BMP", ".JPG", ".JPEG" as plain
// pictures (turned upright by their orientation tag), anything else as a program or library
// with icon resources. The file is only read. A missing, unreadable or damaged file gives no
// picture, never an error. Plain pictures larger than maxEdge on a side (when maxEdge > 0) are
// read scaled down to fit, keeping their aspect ratio.
QImage LoadImageFile(const QByteArray& fileName, int iconIndex, int maxEdge = 0);

// The largest picture files and frames the loader decodes (pixels on a side, and in total).
constexpr int MaxPictureEdge = 32768;
constexpr qint64 MaxPicturePixels = 32 * 1024 * 1024; // 128 MB as 32-bit pixels
