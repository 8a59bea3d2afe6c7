/*
 * Turns a theme folder into pictures on the room's planes in two phases. PlanTheme reads
 * "theme.ini", looks up the picture files it names and returns a list of steps without touching
 * the scene; ApplyThemeSteps then runs that list in order on an IConfigScene. ResolveThemeFile
 * stands between the two, so a step carries only the path of a file found inside the theme folder.
 * LoadThemePicture decodes a single picture and reports failure by throwing TConfigError, while
 * the remaining functions find, check and list theme folders.
 */
#include "settings/unitTheme.h"

#include "platform/UiText.h"
#include "settings/unitConfigError.h"
#include "settings/unitIniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <array>

namespace {

TThemeImage ReadThemeImage(const TIniFile& ini, const char* section, const char* defaultImage) {
    const QString name = QString::fromLatin1(section);
    TThemeImage image;
    // The default applies only when the key or section is missing. A key with an empty value gives
    // an empty name, which ResolveThemeFile turns down, so that picture is left out.
    image.Image = ini.ReadString(name, QStringLiteral("Image"), QString::fromLatin1(defaultImage));
    image.XTileCount = ini.ReadInteger(name, QStringLiteral("XTileCount"), 1);
    image.YTileCount = ini.ReadInteger(name, QStringLiteral("YTileCount"), 1);
    return image;
}

// The entry `name` of folder `dir` (no trailing "/"): the exact name when it exists, else the
// first entry whose name differs only in letter case (themes are often made on systems whose
// file names ignore case). Empty when there is none.
QString FindEntry(const QString& dir, const QString& name) {
    const QString exact = dir + u'/' + name;
    if (QFileInfo::exists(exact))
        return exact;
    // Sorting by name makes the choice repeatable when several entries differ from the name only
    // in case.
    const QStringList entries = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir + u'/' + entry;
    }
    return QString();
}

// The regular file that `relative` names inside `folder` (which ends with "/"), or empty when
// there is none or when the name would lead outside the folder.
QString ResolveThemeFile(const QString& folder, const QString& relative) {
    QString name = relative;
    name.replace(u'\\', u'/');
    if (name.isEmpty() || name.startsWith(u'/'))
        return QString();
    QString current = folder;
    // FindEntry puts its own "/" before each part, so the folder's trailing one is dropped first.
    current.chop(1);
    const QString root = current;
    bool any = false;
    // Each part is matched on disk separately, so "Img\Floor.BMP" finds "img/floor.bmp". Empty
    // parts are skipped, which makes "a//b" the same as "a/b".
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        // Refused even where it would lead back inside, as in "a/../b.bmp".
        if (part == QLatin1String(".."))
            return QString();
        current = FindEntry(current, part);
        if (current.isEmpty())
            return QString();
        any = true;
    }
    const QFileInfo info(current);
    if (!any || !info.isFile())
        return QString();
    // A symbolic link may still point elsewhere.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // The added "/" keeps a neighbour such as "/themes/wood2" from counting as part of
    // "/themes/wood". A link whose target lies inside the folder passes.
    if (canonicalRoot.isEmpty() || !info.canonicalFilePath().startsWith(canonicalRoot + u'/'))
        return QString();
    return current;
}

bool IsAcceptedPictureFormat(const QByteArray& format) {
    const QByteArray f = format.toLower();
    return f == "bmp" || f == "jpeg" || f == "jpg" || f == "png";
}

} // namespace

TThemeIni ReadThemeIni(const TIniFile& ini) {
    TThemeIni theme;
    // The entries are filled in whether or not their sections exist, so these two flags are what
    // tells PlanTheme which of them to use.
    theme.HasAll = ini.SectionExists(QStringLiteral("All"));
    theme.HasOther = ini.SectionExists(QStringLiteral("Other"));
    theme.All = ReadThemeImage(ini, "All", "all.bmp");
    theme.Bottom = ReadThemeImage(ini, "Bottom", "bottom.bmp");
    theme.Other = ReadThemeImage(ini, "Other", "other.bmp");
    theme.Left = ReadThemeImage(ini, "Left", "left.bmp");
    theme.Right = ReadThemeImage(ini, "Right", "right.bmp");
    theme.Back = ReadThemeImage(ini, "Back", "back.bmp");
    return theme;
}

bool IsPlainThemeName(const QString& name) {
    // The leading dot test also covers "." and "..". Trimming serves only to detect blank names; a
    // name with spaces around it is accepted as it is.
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.')) ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

QString ThemeFolder(const QString& themeDir, const QString& name) {
    if (name.contains(u'/') || name.contains(u'\\') || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return QString();
    // cleanPath removes a trailing "/", so "/t/" and "wood" give "/t/wood/" without a doubled
    // slash. Whether the folder exists is left to the caller.
    QString folder = QDir::cleanPath(themeDir);
    if (!name.isEmpty())
        folder += u'/' + name;
    return folder + u'/';
}

std::vector<TThemeStep> PlanTheme(const QString& themeDir, const QString& name) {
    std::vector<TThemeStep> steps;
    const QString folder = ThemeFolder(themeDir, name);
    if (folder.isEmpty())
        return steps;
    // Looked up like a picture, so "Theme.INI" is found too and a link out of the folder is not
    // followed.
    const QString iniFile = ResolveThemeFile(folder, QStringLiteral("theme.ini"));
    if (iniFile.isEmpty())
        return steps;
    const TIniFile ini(iniFile);
    if (!ini.Exists())
        return steps;
    const TThemeIni theme = ReadThemeIni(ini);

    // The result tells whether a step was added, so that shares are planned only behind a picture
    // that was found.
    const auto apply = [&](TWallPlane plane, const TThemeImage& image) {
        const QString file = ResolveThemeFile(folder, image.Image);
        if (file.isEmpty())
            return false;
        steps.push_back(TThemeStep{TThemeStep::TKind::ApplyImage, plane, plane, file,
                                   image.XTileCount, image.YTileCount});
        return true;
    };
    const auto share = [&](TWallPlane target, TWallPlane source) {
        // The tiling given here has no effect: for a share, ApplyThemeSteps passes on only the two
        // planes.
        steps.push_back(
            TThemeStep{TThemeStep::TKind::ShareMaterial, target, source, QString(), 1, 1});
    };

    if (theme.HasAll) {
        if (apply(TWallPlane::Bottom, theme.All)) {
            share(TWallPlane::Left, TWallPlane::Bottom);
            share(TWallPlane::Right, TWallPlane::Bottom);
            share(TWallPlane::Back, TWallPlane::Bottom);
        }
        // With "All" present the plan ends here even if its picture was not found; the other
        // sections are no fallback.
        return steps;
    }
    // The result is ignored because the walls do not depend on the floor in this branch.
    apply(TWallPlane::Bottom, theme.Bottom);
    if (theme.HasOther) {
        if (apply(TWallPlane::Left, theme.Other)) {
            share(TWallPlane::Right, TWallPlane::Left);
            share(TWallPlane::Back, TWallPlane::Left);
        }
    } else {
        apply(TWallPlane::Left, theme.Left);
        apply(TWallPlane::Right, theme.Right);
        apply(TWallPlane::Back, theme.Back);
    }
    return steps;
}

void ApplyThemeSteps(IConfigScene& scene, const std::vector<TThemeStep>& steps) {
    // Records which planes got a picture during this run. It is indexed by the enum's value, so
    // the planes' values must stay within 0..3.
    std::array<bool, 4> dressed{};
    const auto index = [](TWallPlane plane) {
        return static_cast<std::size_t>(plane);
    };
    for (const TThemeStep& step : steps) {
        if (step.Kind == TThemeStep::TKind::ApplyImage) {
            // A file can vanish between planning and running, and the scene then answers false.
            // The plane stays unmarked and steps sharing from it are skipped, instead of copying
            // the material of a plane that was not dressed.
            if (scene.ApplyWallImage(step.Plane, step.File, step.XTiles, step.YTiles))
                dressed[index(step.Plane)] = true;
        } else if (dressed[index(step.Source)]) {
            scene.ShareWallMaterial(step.Plane, step.Source);
            dressed[index(step.Plane)] = true;
        }
    }
}

QImage LoadThemePicture(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix != QLatin1String("bmp") && suffix != QLatin1String("jpg") &&
        suffix != QLatin1String("jpeg") && suffix != QLatin1String("png"))
        throw TConfigError(UiText("msgThemePictureType",
                                  "The theme picture \"%1\" is not a BMP, JPEG or PNG file.")
                               .arg(QDir::toNativeSeparators(file)));
    QImageReader reader(file);
    // The extension has only admitted the file; a PNG named "all.bmp" is still decoded as PNG.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    QImage image;
    // The format is checked before decoding, so a GIF renamed to ".png" is not read even if Qt has
    // a decoder for it. The image then stays null and leads to the error below.
    if (IsAcceptedPictureFormat(format))
        image = reader.read();
    if (image.isNull()) {
        const QString why = IsAcceptedPictureFormat(format)
                                ? reader.errorString()
                                : UiText("msgThemePictureKind", "not a BMP, JPEG or PNG picture");
        throw TConfigError(
            UiText("msgThemePictureUnreadable", "The theme picture \"%1\" cannot be read: %2.")
                .arg(QDir::toNativeSeparators(file), why));
    }
    return image;
}

QString FindThemeDir(const QStringList& themeDirs, const QString& name) {
    for (const QString& dir : themeDirs) {
        const QString folder = ThemeFolder(dir, name);
        // An empty name would make ThemeFolder return the directory itself, which would match
        // without holding such a theme.
        if (!folder.isEmpty() && !name.isEmpty() && QFileInfo(folder).isDir())
            return dir;
    }
    return themeDirs.value(0);
}

QStringList ListThemeNames(const QStringList& themeDirs) {
    QStringList names;
    for (const QString& dir : themeDirs) {
        for (const QString& name : ListFolderNames(dir)) {
            // The comparison minds letter case, so "Wood" and "wood" are listed as two themes.
            if (!names.contains(name))
                names.append(name);
        }
    }
    return names;
}

QStringList ListFolderNames(const QString& folder) {
    // QDir takes an empty path as the current directory, whose folders would otherwise be listed.
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
}

QString ListFolders(const QString& folder) {
    QString text;
    for (const QString& name : ListFolderNames(folder))
        text += name + u'\r';
    return text;
}
