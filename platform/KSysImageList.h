#pragma once

#include "platform/ShellItemId.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

// The system icons of desktop items: the content type's themed icon names from GIO, tried in
// turn (the first the icon theme has wins), drawn with Qt's icon theme. A desktop entry's
// themed Icon= name comes first; the Trash shows "user-trash" or "user-trash-full".
// Use on the UI thread (QIcon). Pixmaps are cached per icon name.
enum class TSysImageSize { sisLarge, sisSmall, sisExtraLage, sisSysSmall, sisJumbo };

class TKSysImageList {
public:
    // Makes sure Qt draws from a full icon theme: when the platform left Qt on the bare
    // "hicolor" theme (no desktop environment), an installed full theme is chosen.
    TKSysImageList();

    TSysImageSize SysImageSize() const { return size; }
    void SetSysImageSize(TSysImageSize value) { size = value; }
    // Edge length in pixels for the current size: 32, 16, 48, 16, 256.
    int PixelSize() const;
    // True when an icon theme with icons was found.
    bool Available() const { return available; }

    // The item's icon at PixelSize() x PixelSize(), 32-bit ARGB with alpha. Never null: a
    // generic file picture when no themed icon is found.
    QImage GetIcon(const ShellItemId& id);
    // The themed icon names for the item, best first. Only asks GIO and reads the item's
    // files: safe on any thread.
    QStringList IconNames(const ShellItemId& id) const;
    // The first of the names the icon theme has, drawn as GetIcon draws it (UI thread), at
    // PixelSize() x pixelRatio device pixels: a screen Qt scales by 2 gets the theme's picture
    // made for twice the size, not the small one stretched. Device pixel ratio 1.
    QImage Draw(const QStringList& names, qreal pixelRatio = 1.0);

private:
    TSysImageSize size = TSysImageSize::sisExtraLage;
    bool available = false;
    QHash<QString, QImage> cache;
    // Names the icon theme has no icon for: asked once (each question searches its folders).
    QSet<QString> missing;
};

// Picks a full installed icon theme when Qt is on "hicolor" or on a theme that is not installed.
// Returns the theme name in use afterwards.
QString EnsureIconTheme();
