#include "scene/unitItemPicture.h"

#include "platform/ShellHelpers.h"
#include "scene/KGraphics.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

// Pictures are read no larger than twice the texture: enough for a good reduction, and a
// large photo on the desktop decodes quickly.
int LoadEdge(qreal pixelRatio) {
    return 2 * ItemPictureEdge(pixelRatio);
}
constexpr int systemIconSize = 48;

// The badge drawn for a picture of `edge` pixels (its shapes are laid out for 128).
QImage MakeLinkBadge(int edge) {
    QImage badge(edge, edge, QImage::Format_ARGB32_Premultiplied);
    badge.fill(Qt::transparent);
    QPainter p(&badge);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(edge / double(ItemPictureSize), edge / double(ItemPictureSize));

    // A white tile with a soft grey edge, 30 x 30 in the lower-left corner.
    const QRectF tile(2.5, 95.5, 29, 29);
    p.setPen(QPen(QColor(96, 96, 96), 1.5));
    p.setBrush(QColor(255, 255, 255));
    p.drawRoundedRect(tile, 4, 4);

    // A curved arrow rising from the lower left to the upper right.
    QPainterPath shaft;
    shaft.moveTo(8, 120);
    shaft.cubicTo(8, 108, 14, 104, 24, 104);
    p.setPen(QPen(QColor(24, 92, 200), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shaft);
    QPainterPath head;
    head.moveTo(29, 104);
    head.lineTo(21, 97);
    head.lineTo(21, 111);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 92, 200));
    p.drawPath(head);
    p.end();
    return badge.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

const QImage& LinkBadge() {
    static const QImage badge = MakeLinkBadge(ItemPictureSize);
    return badge;
}

int ItemPictureEdge(qreal pixelRatio) {
    // Never smaller than at scale 1, nor beyond four times it.
    return qRound(ItemPictureSize * std::clamp<qreal>(pixelRatio, 1.0, 4.0));
}

TKSysImageList& SysImageList() {
    static TKSysImageList list;
    return list;
}

QImage ComposeItemPicture(const QImage& icon, bool shortcut, qreal pixelRatio) {
    const int edge = ItemPictureEdge(pixelRatio);
    QImage canvas(edge, edge, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    if (!icon.isNull()) {
        // A smooth reduction first: Qt's area-averaging scaler is fast and keeps thin lines of
        // large icons, which a plain point sampler would break up.
        const QImage square =
            icon.size() == canvas.size()
                ? icon
                : icon.scaled(canvas.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.setClipRect(1, 1, edge - 2, edge - 2);
        // Into the whole square by pixels: a picture that carries a screen's device pixel ratio
        // (an icon drawn by Qt for a scaled screen) would otherwise cover only part of it.
        p.drawImage(QRect(0, 0, edge, edge), square);
        p.setClipping(false);
    }
    if (shortcut)
        p.drawImage(QRect(0, 0, edge, edge),
                    edge == ItemPictureSize ? LinkBadge() : MakeLinkBadge(edge));
    p.end();
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

namespace {

// The picture at the item's icon location, when that file exists and can be read.
QImage ItemFilePicture(const ShellItemId& id, qreal pixelRatio) {
    const TIconLocation location = GetItemIconLocation(id);
    if (!location.FileName.isEmpty()) {
        // Environment variables are expanded only in what a shortcut's text names; the path
        // of a real file is used as it is, "$" and blanks being part of its name. Raw bytes
        // that are not text pass through untouched.
        QByteArray file = location.FileName;
        if (location.FromShortcutText &&
            (file.contains('$') || file.startsWith('~') || file.trimmed() != file))
            file = QFile::encodeName(ExpandEnvStrings(QFile::decodeName(file)));
        if (IsRegularFile(file))
            return LoadImageFile(file, location.Index, LoadEdge(pixelRatio));
    }
    return {};
}

QImage SystemIconPicture(const QStringList& names, qreal pixelRatio) {
    const int edge = qRound(systemIconSize * std::clamp<qreal>(pixelRatio, 1.0, 4.0));
    return IconToBitmap32(SysImageList().Draw(names, pixelRatio), edge, edge);
}

} // namespace

QImage ItemIconPicture(const ShellItemId& id, qreal pixelRatio) {
    QImage picture = ItemFilePicture(id, pixelRatio);
    return picture.isNull() ? SystemIconPicture(SysImageList().IconNames(id), pixelRatio) : picture;
}

QImage ItemPicture(const ShellItemId& id, qreal pixelRatio) {
    return FinishItemPicture(ReadItemPicture(id, pixelRatio));
}

TItemPictureParts ReadItemPicture(const ShellItemId& id, qreal pixelRatio) {
    TItemPictureParts parts;
    parts.Shortcut = IsShortcut(id);
    parts.PixelRatio = pixelRatio;
    const QImage picture = ItemFilePicture(id, pixelRatio);
    if (picture.isNull())
        parts.IconNames = SysImageList().IconNames(id);
    else
        parts.Picture = ComposeItemPicture(picture, parts.Shortcut, pixelRatio);
    return parts;
}

QImage FinishItemPicture(TItemPictureParts parts) {
    if (!parts.Picture.isNull())
        return std::move(parts.Picture);
    return ComposeItemPicture(SystemIconPicture(parts.IconNames, parts.PixelRatio), parts.Shortcut,
                              parts.PixelRatio);
}

struct TItemPictureReader::Results {
    std::mutex lock;
    std::condition_variable ready;
    std::vector<std::optional<TItemPictureParts>> parts;
};

TItemPictureReader::TItemPictureReader(const std::vector<ShellItemIdPtr>& ids, qreal pixelRatio)
    : results(std::make_unique<Results>()) {
    SysImageList(); // made here, on the UI thread, before any task asks it for names
    results->parts.resize(ids.size());
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    for (size_t i = 0; i < ids.size(); ++i) {
        pool.start([shared = results.get(), id = ids[i], i, pixelRatio] {
            TItemPictureParts parts = id ? ReadItemPicture(*id, pixelRatio) : TItemPictureParts();
            {
                const std::lock_guard<std::mutex> guard(shared->lock);
                shared->parts[i] = std::move(parts);
            }
            shared->ready.notify_all();
        });
    }
}

TItemPictureReader::~TItemPictureReader() {
    pool.clear();
    pool.waitForDone();
}

QImage TItemPictureReader::Take(size_t index) {
    if (index >= results->parts.size())
        return {};
    std::unique_lock<std::mutex> guard(results->lock);
    results->ready.wait(guard, [&] { return results->parts[index].has_value(); });
    TItemPictureParts parts = std::move(*results->parts[index]);
    guard.unlock();
    if (parts.Picture.isNull() && parts.IconNames.isEmpty())
        return {}; // no item behind it
    return FinishItemPicture(std::move(parts));
}
