/*
 * Lists, checks and locates the XML files that hold named layouts. No state is kept between calls:
 * the answers come from the disk each time and hold only for that moment. The two problem
 * functions share one convention, a message for the user or an empty text for no problem, and
 * ProfileReadProblem goes as far as parsing the whole file.
 */
#include "app/unitProfiles.h"

#include "app/unitLanguage.h"

#include "scene/unitLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace {

const QString Extension = QStringLiteral(".xml");

// The longest file name the folder's file system takes, in bytes.
qsizetype LongestFileName() {
#ifdef NAME_MAX
    return NAME_MAX;
#else
    return 255;
#endif
}

} // namespace

QStringList ProfileNames(const QString& profileDir) {
    QStringList names;
    const QDir dir(profileDir);
    const QStringList files = dir.entryList(
        {QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    for (const QString& file : files)
        names << file.chopped(Extension.size());
    // Names equal but for case are ordered by the plain comparison, so "Home" comes before "home"
    // whatever order the folder listing had.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

QString ProfileNameProblem(const TAppContext& context, const QString& name) {
    if (name.isEmpty())
        return {};
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return MessageText(context, QStringLiteral("msgProfileNameRefused")).arg(name);
    if (name.contains(QLatin1Char('/')))
        return MessageText(context, QStringLiteral("msgProfileNameSlash"));
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return MessageText(context, QStringLiteral("msgProfileNameControl"));
    // The limit counts encoded bytes, not letters: in UTF-8 with a limit of 255, 126 two-byte
    // letters plus ".xml" make 256 and are refused, while 125 make 254 and pass.
    if (QFile::encodeName(name + Extension).size() > LongestFileName())
        return MessageText(context, QStringLiteral("msgProfileNameTooLong"));
    return {};
}

bool ProfileExists(const QString& profileDir, const QString& name) {
    const QString file = name + Extension;
    // Hidden and System bring in dot names and broken links, which occupy a name too. "Home" is
    // also taken by "home.XML", although ProfileNames does not list that file.
    const QStringList entries =
        QDir(profileDir)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(entries.begin(), entries.end(), [&file](const QString& entry) {
        return QString::compare(entry, file, Qt::CaseInsensitive) == 0;
    });
}

QString ProfileFile(const QString& profileDir, const QString& name) {
    // Nothing is put between folder and name, so profileDir must end with a slash.
    return profileDir + name + Extension;
}

QString ProfileReadProblem(const TAppContext& context, const QString& profileDir,
                           const QString& name) {
    const QString path = ProfileFile(profileDir, name);
    const QFileInfo info(path);
    if (!info.exists())
        return MessageText(context, QStringLiteral("msgProfileGone")).arg(name);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return MessageText(context, QStringLiteral("msgProfileUnreadable"))
            .arg(name, file.errorString());
    // Checked before reading, so that an oversized file is not pulled into memory.
    if (file.size() > LargestLayoutFile)
        return MessageText(context, QStringLiteral("msgProfileTooLarge")).arg(name);
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even when reading fails midway; only the error state tells a
    // cut-off read from a whole file.
    if (file.error() != QFileDevice::NoError)
        return MessageText(context, QStringLiteral("msgProfileUnreadable"))
            .arg(name, file.errorString());
    TLayoutDocument document;
    QString error;
    if (!document.FromBytes(bytes, &error))
        return MessageText(context, QStringLiteral("msgProfileDamaged")).arg(name, error);
    return {};
}
