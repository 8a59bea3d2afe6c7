/*
 * Makes the program the user's default handler for theme packages by writing a MIME package, a
 * desktop entry and a line in mimeapps.list. The texts are built first, then written in that
 * order; the first failure ends the work with its reason in the result, and files already written
 * stay. The symbolic link that the Exec= line may need is made while the entry's text is built, so
 * it is in place before the entry names it. The cache tools run last, on the finished files.
 */
#include "platform/FileAssociation.h"

#include "platform/AutoStart.h"
#include "platform/FileOps.h"
#include "platform/UiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace {

constexpr int cacheToolTimeoutMs = 10000;

QString HomeFolder(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (value.startsWith(QLatin1Char('/')))
        return value;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

QString XmlEscaped(const QString& text) {
    // Double quotes are escaped besides <, > and &, so the result fits attribute values as well as
    // element text.
    return text.toHtmlEscaped();
}

// Desktop-file string values hold no line breaks.
QString SingleLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// Writes content unless the file already holds exactly it. Sets error on failure.
bool WriteIfChanged(const QString& path, const QByteArray& content, QString* error) {
    QFile existing(path);
    // A file that cannot be opened counts as changed: missing folders are made and the whole
    // content is written.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        *error = UiText("msgFolderOfCannotBeMade", "the folder of %1 cannot be made").arg(path);
        return false;
    }
    QString reason;
    if (!WriteFileWhole(path, content, &reason)) {
        *error = UiText("msgFileCannotBeWritten", "%1 cannot be written: %2").arg(path, reason);
        return false;
    }
    return true;
}

// mimeapps.list with "type=entry;" under [Default Applications], every other line kept.
QByteArray MimeAppsWithDefault(const QByteArray& old, const QByteArray& type,
                               const QByteArray& entry) {
    const QByteArray wanted = type + '=' + entry + ';';
    QList<QByteArray> lines = old.split('\n');
    // Text that ends in a newline splits into a last empty piece, dropped so that the join below
    // adds no blank line. Empty text leaves no lines and ends as the group header plus the wanted
    // line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<QByteArray> out;
    bool inDefaults = false;
    bool placed = false;
    bool sawDefaults = false;
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            // The next group header is the last point where the line still belongs to the
            // defaults. With "[Default Applications]", "a=b;", "[Added Associations]", the wanted
            // line goes in before the third.
            if (inDefaults && !placed) {
                out << wanted;
                placed = true;
            }
            inDefaults = trimmed == "[Default Applications]";
            sawDefaults = sawDefaults || inDefaults;
            out << line;
            continue;
        }
        // The first line for this type is replaced where it stands and repeats are dropped, so one
        // default remains. The '=' keeps longer type names that start alike from matching.
        if (inDefaults && trimmed.startsWith(QByteArray(type + '='))) {
            if (!placed)
                out << wanted;
            placed = true;
            continue;
        }
        out << line;
    }
    // Reached when the defaults are the last group or absent. In the first case the end of the
    // text is still inside them, so no header is needed.
    if (!placed) {
        if (!sawDefaults)
            out << QByteArrayLiteral("[Default Applications]");
        out << wanted;
    }
    return out.join('\n') + '\n';
}

void RunCacheTool(const char* tool, const QString& folder) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    // The tools are optional: one that is not found is skipped, and a failure is not reported to
    // the caller.
    if (program.isEmpty())
        return;
    QProcess process;
    process.setProgram(program);
    process.setArguments({folder});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (process.waitForStarted() && !process.waitForFinished(cacheToolTimeoutMs))
        process.kill();
}

// The first word of the Exec= line that starts programPath (see the header): the path, a link
// of a plain name to it, or the quoted path.
QString ExecProgramWord(const QString& programPath, const QString& linkPath) {
    if (IsPlainExecPath(programPath))
        return programPath;
    if (IsPlainExecPath(linkPath) && QDir().mkpath(QFileInfo(linkPath).path())) {
        // A missing link gives an empty target, so it is made below like one that points
        // elsewhere.
        if (QFile::symLinkTarget(linkPath) == programPath)
            return linkPath;
        // A new link under a temporary name, then renamed over the old one: an opener never
        // finds the link missing.
        const QString temporary = linkPath + QStringLiteral(".new");
        // A leftover from an interrupted run would make the link call fail, so it goes first. Both
        // names share one folder, so the rename stays within one file system and replaces the old
        // link in one step.
        QFile::remove(temporary);
        if (QFile::link(programPath, temporary) &&
            std::rename(QFile::encodeName(temporary).constData(),
                        QFile::encodeName(linkPath).constData()) == 0)
            return linkPath;
        QFile::remove(temporary);
    }
    return QuoteExecArgument(programPath);
}

// The program an Exec= line starts (its first word), empty when the file cannot be read.
QString EntryProgram(const QString& entryPath) {
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Exec= counts only in the main group, because desktop action groups can carry Exec= lines of
    // their own.
    bool inGroup = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('['))
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && line.startsWith("Exec=")) {
            const std::optional<QStringList> args = SplitExecLine(QString::fromUtf8(line.mid(5)));
            return args && !args->isEmpty() ? args->front() : QString();
        }
    }
    return {};
}

} // namespace

bool IsPlainExecPath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : path) {
        // Non-ASCII characters pass as UTF-16 units from 0x80 up, surrogate halves included.
        // "/opt/my app" fails at the blank.
        const bool plain = c.unicode() >= 0x80 ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           QStringView(u"/._+,@:=-").contains(c);
        if (!plain)
            return false;
    }
    return true;
}

TAssociationResult RegisterFileAssociation(const QString& extension, const QString& description,
                                           const QString& programPath, const QString& iconPath,
                                           const QString& entryName) {
    TAssociationResult result;
    const QString dataHome = HomeFolder("XDG_DATA_HOME", ".local/share");
    const QString configHome = HomeFolder("XDG_CONFIG_HOME", ".config");
    const QString type = ThemePackageMimeType();
    const QString mimeFolder = dataHome + QStringLiteral("/mime");
    const QString packagePath = mimeFolder + QStringLiteral("/packages/lumiroom-theme.xml");
    const QString applications = dataHome + QStringLiteral("/applications");
    const QString entryPath = applications + QLatin1Char('/') + entryName;
    QString linkName = entryName;
    if (linkName.endsWith(QStringLiteral(".desktop")))
        linkName.chop(8);
    const QString linkPath = dataHome + QStringLiteral("/lumiroom/bin/") + linkName;
    const QString mimeAppsPath = configHome + QStringLiteral("/mimeapps.list");

    // Both checks come before the writes, as afterwards the files would exist and nothing would
    // look new.
    result.TypeWasNew = !QFileInfo::exists(packagePath);
    bool entriesChanged = !QFileInfo::exists(entryPath);

    QString glob = extension;
    // "lumiroom-theme" and ".lumiroom-theme" both end as "*.lumiroom-theme".
    if (!glob.startsWith(QLatin1Char('.')))
        glob.prepend(QLatin1Char('.'));
    glob.prepend(QLatin1Char('*'));

    const QString package =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"") +
        XmlEscaped(type) + QStringLiteral("\">\n    <comment>") + XmlEscaped(description) +
        QStringLiteral("</comment>\n"
                       "    <sub-class-of type=\"application/zip\"/>\n"
                       "    <glob pattern=\"") +
        XmlEscaped(glob) + QStringLiteral("\"/>\n  </mime-type>\n</mime-info>\n");

    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=Lumiroom\n"
                                   "Comment=") +
                    SingleLine(description) + QStringLiteral("\nExec=") +
                    ExecProgramWord(programPath, linkPath) + QStringLiteral(" %f\n");
    if (!iconPath.isEmpty())
        entry += QStringLiteral("Icon=") + SingleLine(iconPath) + QLatin1Char('\n');
    entry += QStringLiteral("MimeType=") + type +
             QStringLiteral(";\nTerminal=false\nCategories=Utility;\n");

    QFile mimeApps(mimeAppsPath);
    QByteArray oldMimeApps;
    if (mimeApps.open(QIODevice::ReadOnly))
        oldMimeApps = mimeApps.readAll();
    mimeApps.close();

    QString error;
    // The && chain stops at the first failure. mimeapps.list comes last, so the default is set
    // only once its entry is in place.
    const bool written =
        WriteIfChanged(packagePath, package.toUtf8(), &error) &&
        WriteIfChanged(entryPath, entry.toUtf8(), &error) &&
        WriteIfChanged(mimeAppsPath,
                       MimeAppsWithDefault(oldMimeApps, type.toUtf8(), entryName.toUtf8()), &error);
    if (!written) {
        result.Error = error;
        return result;
    }
    // A portable copy's entry of the installed name, from an older version, would hide the
    // installed package's entry.
    const QString installedPath = applications + QLatin1Char('/') + InstalledEntryName();
    // The names must differ, so the entry just written is not the one removed. The removal stands
    // first in the ||, so it runs even when entriesChanged is already true.
    if (entryName != InstalledEntryName() && EntryProgram(installedPath) == programPath)
        entriesChanged = QFile::remove(installedPath) || entriesChanged;
    if (result.TypeWasNew)
        RunCacheTool("update-mime-database", mimeFolder);
    if (result.TypeWasNew || entriesChanged)
        RunCacheTool("update-desktop-database", applications);
    // Set whatever the cache tools did, since the files themselves are written by now.
    result.Ok = true;
    return result;
}
