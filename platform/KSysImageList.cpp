/*
 * Turns a desktop item into a square picture. IconNames gathers candidate theme names, best first,
 * and Draw renders the first one the icon theme can supply, or a page painted here when none
 * works; GetIcon joins the two. Draw remembers finished pictures and failed names per pixel size
 * in tables without a lock, so it must stay on one thread, while IconNames leaves those tables
 * alone.
 */
#include "platform/KSysImageList.h"
#include "platform/DesktopEntry.h"
#include "platform/ShellHelpers.h"

#include "platform/GioPtr.h"
#include "platform/RecycleBin.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <cstring>

namespace {

// A theme counts as installed when one of Qt's search paths holds its index.theme, so the search
// paths have to be complete before this is asked.
bool ThemeInstalled(const QString& name) {
    for (const QString& root : QIcon::themeSearchPaths())
        if (QFileInfo::exists(root + QLatin1Char('/') + name + QStringLiteral("/index.theme")))
            return true;
    return false;
}

// Gives an empty list for a null icon or one that is not themed; the caller's generic names then
// take over.
QStringList NamesOfGIcon(GIcon* icon) {
    QStringList names;
    if (icon && G_IS_THEMED_ICON(icon)) {
        const gchar* const* list = g_themed_icon_get_names(G_THEMED_ICON(icon));
        for (; list && *list; ++list)
            names << QString::fromUtf8(*list);
    }
    return names;
}

// A desktop entry's themed Icon= name (an icon file is an icon location, not a name).
QString DesktopEntryIconName(const QByteArray& path) {
    GKeyFilePtr keyFile = LoadDesktopEntry(path);
    if (!keyFile)
        return {};
    GCharPtr icon(g_key_file_get_string(keyFile.get(), G_KEY_FILE_DESKTOP_GROUP, "Icon", nullptr));
    if (!icon || !*icon || icon.get()[0] == '/')
        return {};
    QString name = QString::fromUtf8(icon.get()).trimmed();
    // Theme lookups use names without an extension: "editor.png" becomes "editor". Each listed
    // extension is four characters long, which is what chop(4) relies on.
    for (const char* ext : {".png", ".svg", ".xpm"})
        if (name.endsWith(QLatin1String(ext)))
            name.chop(4);
    return name;
}

// A plain page with a folded corner, for items no theme has an icon for.
QImage GenericFileImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // At size 48 the fold is 12 pixels: the page spans x 9.6 to 38.4, and its top edge stops at
    // 26.4, where the cut corner begins.
    const qreal fold = s * 0.25;
    QPainterPath page;
    page.moveTo(s * 0.2, s * 0.08);
    page.lineTo(s * 0.8 - fold, s * 0.08);
    page.lineTo(s * 0.8, s * 0.08 + fold);
    page.lineTo(s * 0.8, s * 0.92);
    page.lineTo(s * 0.2, s * 0.92);
    page.closeSubpath();
    // The outline is one pixel wide up to size 32 and then grows with the picture, to 8 pixels at
    // 256.
    painter.setPen(QPen(QColor(120, 120, 120), qMax(1.0, s / 32)));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawPath(page);
    QPainterPath corner;
    corner.moveTo(s * 0.8 - fold, s * 0.08);
    corner.lineTo(s * 0.8 - fold, s * 0.08 + fold);
    corner.lineTo(s * 0.8, s * 0.08 + fold);
    painter.setBrush(QColor(210, 210, 210));
    painter.drawPath(corner);
    return image;
}

} // namespace

QString EnsureIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    // Comes before the ThemeInstalled checks, which look only in these paths.
    if (!paths.contains(QStringLiteral("/usr/share/icons"))) {
        paths << QStringLiteral("/usr/share/icons");
        QIcon::setThemeSearchPaths(paths);
    }
    const QString current = QIcon::themeName();
    // "hicolor" is the shared fallback theme, so it is not accepted as a full one even when it is
    // installed.
    if (!current.isEmpty() && current != QLatin1String("hicolor") && ThemeInstalled(current))
        return current;
    static const char* const fullThemes[] = {"Adwaita", "breeze", "Papirus", "elementary",
                                             "oxygen",  "gnome",  "Tango",   "Humanity"};
    for (const char* theme : fullThemes) {
        const QString name = QString::fromLatin1(theme);
        if (ThemeInstalled(name)) {
            QIcon::setThemeName(name);
            return name;
        }
    }
    // None of the listed themes is installed: Qt keeps the theme it had, and the name returned may
    // be empty.
    return QIcon::themeName();
}

TKSysImageList::TKSysImageList() {
    EnsureIconTheme();
    // The theme has to be settled first, as these questions are put to whichever theme is current.
    // Two very common names stand for the whole theme.
    available = QIcon::hasThemeIcon(QStringLiteral("folder")) ||
                QIcon::hasThemeIcon(QStringLiteral("text-x-generic"));
}

int TKSysImageList::PixelSize() const {
    switch (size) {
    case TSysImageSize::sisLarge:
        return 32;
    case TSysImageSize::sisSmall:
    case TSysImageSize::sisSysSmall:
        return 16;
    case TSysImageSize::sisExtraLage:
        return 48;
    case TSysImageSize::sisJumbo:
        return 256;
    }
    // Reached only by a value outside the enum; it gets the same edge as the default size.
    return 48;
}

QStringList TKSysImageList::IconNames(const ShellItemId& id) const {
    QStringList names;
    if (id.IsTrash()) {
        if (TrashHasItems())
            names << QStringLiteral("user-trash-full");
        // Follows the full variant, so that a theme without "user-trash-full" still shows a trash
        // can.
        names << QStringLiteral("user-trash");
        return names;
    }
    if (!id.IsFile())
        return {QStringLiteral("text-x-generic")};
    const QByteArray path = id.LocalPath();
    // More than 8 characters are required, so a path that is nothing but the suffix is not read as
    // an entry. The suffix matches in either letter case.
    if (path.size() > 8 && path.right(8).toLower() == ".desktop") {
        const QString entryIcon = DesktopEntryIconName(path);
        if (!entryIcon.isEmpty())
            names << entryIcon;
    }
    GObjectPtr<GFile> file = FileForPath(path);
    const char* attributes = G_FILE_ATTRIBUTE_STANDARD_ICON "," G_FILE_ATTRIBUTE_STANDARD_TYPE;
    // Links are followed here, so a link to a folder gets the folder's icon.
    GObjectPtr<GFileInfo> info(
        g_file_query_info(file.get(), attributes, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info) // a broken link, or an item we may not read: the link itself
        info.reset(g_file_query_info(file.get(), attributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                     nullptr, nullptr));
    bool isFolder = false;
    if (info) {
        names << NamesOfGIcon(g_file_info_get_icon(info.get()));
        isFolder = g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY;
    }
    if (isFolder)
        names << QStringLiteral("folder");
    // Last resorts for every file item, placed after the specific names because Draw stops at the
    // first one that works.
    names << QStringLiteral("text-x-generic") << QStringLiteral("application-x-generic")
          << QStringLiteral("unknown");
    // GIO may already have listed a generic name; the first occurrence stays, so the order of
    // preference holds.
    names.removeDuplicates();
    return names;
}

QImage TKSysImageList::Draw(const QStringList& names, qreal pixelRatio) {
    // Size 48 at ratio 1.5 gives 72 pixels. A ratio of zero or less counts as 1, and the result is
    // at least one pixel.
    const int pixels = std::max(1, qRound(PixelSize() * (pixelRatio > 0 ? pixelRatio : 1.0)));
    for (const QString& name : names) {
        // The pixel size is part of the key, for example "folder@72", so changing the size or
        // ratio needs no clearing of the tables.
        const QString key = name + QLatin1Char('@') + QString::number(pixels);
        const auto cached = cache.constFind(key);
        if (cached != cache.cend())
            return *cached;
        if (missing.contains(key))
            continue;
        const QPixmap pixmap = QIcon::hasThemeIcon(name)
                                   ? QIcon::fromTheme(name).pixmap(QSize(pixels, pixels), 1.0)
                                   : QPixmap();
        // An icon the theme claims to have can still yield no picture; it is then noted as missing
        // too, and the next name gets its turn.
        if (pixmap.isNull()) {
            missing.insert(key);
            continue;
        }
        // Pixels, whatever scale the application's screens have: a picture that still carried
        // the screen's ratio would be drawn at a fraction of its size wherever it goes.
        QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        image.setDevicePixelRatio(1.0);
        // A theme may return a picture smaller than asked for. Scaling keeps its proportions: 64 x
        // 32 becomes 48 x 24 when 48 is wanted.
        if (image.size() != QSize(pixels, pixels))
            image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32);
        // Centres a picture that is not square on a transparent square, so callers get equal
        // edges: 48 x 24 in 48 starts at y 12.
        if (image.size() != QSize(pixels, pixels)) {
            QImage square(pixels, pixels, QImage::Format_ARGB32);
            square.fill(Qt::transparent);
            QPainter painter(&square);
            painter.drawImage((pixels - image.width()) / 2, (pixels - image.height()) / 2, image);
            // Painting has to end before the image is handed on, as the painter still holds it.
            painter.end();
            image = square;
        }
        cache.insert(key, image);
        return image;
    }
    // No name worked. The painted page has a key of its own for each size, so it is drawn once and
    // shared by all such items.
    const QString genericKey = QStringLiteral("@generic@") + QString::number(pixels);
    auto generic = cache.constFind(genericKey);
    if (generic != cache.cend())
        return *generic;
    QImage image = GenericFileImage(pixels);
    cache.insert(genericKey, image);
    return image;
}

QImage TKSysImageList::GetIcon(const ShellItemId& id) {
    return Draw(IconNames(id));
}
