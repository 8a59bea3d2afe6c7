#include "platform/FileAssociation.h"

#include "platform/AutoStart.h"
#include "platform/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int cacheToolTimeoutMs = 10000;

QString HomeFolder(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (value.startsWith(QLatin1Char('/')))
        return value;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

QString XmlEscaped(const QString& text) {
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
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        *error = QStringLiteral("cannot create the folder of ") + path;
        return false;
    }
    QString reason;
    if (!WriteFileWhole(path, content, &reason)) {
        *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + reason;
        return false;
    }
    return true;
}

// mimeapps.list with "type=entry;" under [Default Applications], every other line kept.
QByteArray MimeAppsWithDefault(const QByteArray& old, const QByteArray& type,
                               const QByteArray& entry) {
    const QByteArray wanted = type + '=' + entry + ';';
    QList<QByteArray> lines = old.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<QByteArray> out;
    bool inDefaults = false;
    bool placed = false;
    bool sawDefaults = false;
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            if (inDefaults && !placed) {
                out << wanted;
                placed = true;
            }
            inDefaults = trimmed == "[Default Applications]";
            sawDefaults = sawDefaults || inDefaults;
            out << line;
            continue;
        }
        if (inDefaults && trimmed.startsWith(QByteArray(type + '='))) {
            if (!placed)
                out << wanted;
            placed = true;
            continue;
        }
        out << line;
    }
    if (!placed) {
        if (!sawDefaults)
            out << QByteArrayLiteral("[Default Applications]");
        out << wanted;
    }
    return out.join('\n') + '\n';
}

void RunCacheTool(const char* tool, const QString& folder) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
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

} // namespace

TAssociationResult RegisterFileAssociation(const QString& extension, const QString& description,
                                           const QString& programPath, const QString& iconPath) {
    TAssociationResult result;
    const QString dataHome = HomeFolder("XDG_DATA_HOME", ".local/share");
    const QString configHome = HomeFolder("XDG_CONFIG_HOME", ".config");
    const QString type = ThemePackageMimeType();
    const QString mimeFolder = dataHome + QStringLiteral("/mime");
    const QString packagePath = mimeFolder + QStringLiteral("/packages/lumiroom-theme.xml");
    const QString applications = dataHome + QStringLiteral("/applications");
    const QString entryPath = applications + QStringLiteral("/lumiroom.desktop");
    const QString mimeAppsPath = configHome + QStringLiteral("/mimeapps.list");

    result.TypeWasNew = !QFileInfo::exists(packagePath);

    QString glob = extension;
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
                    QuoteExecArgument(programPath) + QStringLiteral(" %f\n");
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
    const bool written =
        WriteIfChanged(packagePath, package.toUtf8(), &error) &&
        WriteIfChanged(entryPath, entry.toUtf8(), &error) &&
        WriteIfChanged(mimeAppsPath,
                       MimeAppsWithDefault(oldMimeApps, type.toUtf8(), "lumiroom.desktop"), &error);
    if (!written) {
        result.Error = error;
        return result;
    }
    if (result.TypeWasNew) {
        RunCacheTool("update-mime-database", mimeFolder);
        RunCacheTool("update-desktop-database", applications);
    }
    result.Ok = true;
    return result;
}
