#pragma once

#include "platform/KSysImageList.h"
#include "platform/ShellItemId.h"

#include <QImage>
#include <QThreadPool>

#include <memory>
#include <vector>

// The texture picture of a desktop item and the shared objects it is made with.

// Edge of an item's texture picture, in pixels, on a screen that Qt does not scale.
constexpr int ItemPictureSize = 128;
// The edge on a screen of that many device pixels per view pixel: the item's picture is made at
// the screen's own pixel size (256 when Qt scales by 2), so that it stays as sharp as it is
// at scale 1. The other calls below take the same ratio.
int ItemPictureEdge(qreal pixelRatio);

// The shortcut badge: a 128 x 128 picture, transparent except a small curved-arrow badge of
// about 30 x 30 pixels in the lower-left corner. Made once, on first use; lives until exit.
const QImage& LinkBadge();

// The system icons of desktop items (the extra-large, 48 x 48 list), shared by all items.
// Made on first use, on the UI thread, after the application object exists.
TKSysImageList& SysImageList();

// The item picture made from an icon picture: a transparent 128 x 128 picture with the icon
// stretched over the whole square and blended by its alpha, clipped so that the outermost ring
// of pixels stays transparent, and for a shortcut the badge drawn over it. A null icon gives
// the transparent square (with the badge for a shortcut).
// At ItemPictureEdge(pixelRatio), the badge scaled with it.
QImage ComposeItemPicture(const QImage& icon, bool shortcut, qreal pixelRatio = 1.0);

// The icon picture of a desktop item before composing: the picture at its icon location when
// that file exists and can be read, else its system icon at 48 x 48. Only reads files.
QImage ItemIconPicture(const ShellItemId& id, qreal pixelRatio = 1.0);

// The finished texture picture of a desktop item: ItemIconPicture composed with the badge for
// shortcuts. Use on the UI thread.
QImage ItemPicture(const ShellItemId& id, qreal pixelRatio = 1.0);

// An item's picture in two halves, for reading on worker threads: ReadItemPicture does what
// may run on any thread (the files, the icon names the item's type has), FinishItemPicture
// the rest on the UI thread (a system icon comes from the icon theme, which lives there).
struct TItemPictureParts {
    QImage Picture;        // finished when the item's own file gave it, else null
    QStringList IconNames; // the system icon's names, when Picture is null
    bool Shortcut = false;
    qreal PixelRatio = 1.0;
};
// SysImageList() must exist before the first call on another thread.
TItemPictureParts ReadItemPicture(const ShellItemId& id, qreal pixelRatio = 1.0);
QImage FinishItemPicture(TItemPictureParts parts);

// Reads the pictures of many items on worker threads, one task per item, from the moment it
// is made; Take hands each to the UI thread (in any order), waiting for one still being read.
//
//   TItemPictureReader pictures(ids);
//   for (size_t i = 0; i < ids.size(); ++i)
//       MakeItem(ids[i], pictures.Take(i));
class TItemPictureReader {
public:
    explicit TItemPictureReader(const std::vector<ShellItemIdPtr>& ids, qreal pixelRatio = 1.0);
    // Drops what has not started and waits for the rest.
    ~TItemPictureReader();
    TItemPictureReader(const TItemPictureReader&) = delete;
    TItemPictureReader& operator=(const TItemPictureReader&) = delete;

    // The finished picture of ids[index] (a null picture for a null id); UI thread, once each.
    QImage Take(size_t index);

private:
    struct Results;
    std::unique_ptr<Results> results;
    QThreadPool pool;
};
