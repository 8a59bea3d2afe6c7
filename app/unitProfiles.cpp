#include "app/unitProfiles.h"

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
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

QString ProfileNameProblem(const QString& name) {
    if (name.isEmpty())
        return {};
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" cannot name a profile.").arg(name);
    if (name.contains(QLatin1Char('/')))
        return QStringLiteral("A profile's name may not hold \"/\".");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("A profile's name may not hold control characters.");
    if (QFile::encodeName(name + Extension).size() > LongestFileName())
        return QStringLiteral("The name is too long for a profile.");
    return {};
}

bool ProfileExists(const QString& profileDir, const QString& name) {
    const QString file = name + Extension;
    const QStringList entries =
        QDir(profileDir)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(entries.begin(), entries.end(), [&file](const QString& entry) {
        return QString::compare(entry, file, Qt::CaseInsensitive) == 0;
    });
}

QString ProfileFile(const QString& profileDir, const QString& name) {
    return profileDir + name + Extension;
}

QString ProfileReadProblem(const QString& profileDir, const QString& name) {
    const QString path = ProfileFile(profileDir, name);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("The profile \"%1\" no longer exists.").arg(name);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("The profile \"%1\" could not be read: %2.")
            .arg(name, file.errorString());
    if (file.size() > LargestLayoutFile)
        return QStringLiteral("The profile \"%1\" is larger than any layout file.").arg(name);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("The profile \"%1\" could not be read: %2.")
            .arg(name, file.errorString());
    TLayoutDocument document;
    QString error;
    if (!document.FromBytes(bytes, &error))
        return QStringLiteral("The profile \"%1\" is damaged (%2); the room stays as it is.")
            .arg(name, error);
    return {};
}
