/*
 * Finds the user's folders from the environment and user-dirs.dirs, and turns raw path bytes into
 * text and back. The desktop path is looked up in that file first and falls back to a folder under
 * the home, while the runtime folder is taken from the environment or made under the temporary
 * folder.
 */
#include "platform/DesktopFolder.h"

#include "platform/GioPtr.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray HomeBytes() {
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return home;
    return QByteArray(g_get_home_dir());
}

QByteArray ConfigHomeBytes() {
    // A relative value counts as unset, since it would depend on the working directory.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    if (config.startsWith('/'))
        return config;
    return HomeBytes() + "/.config";
}

} // namespace

QByteArray UserDirFromUserDirs(const QByteArray& key) {
    QFile file(QFile::decodeName(ConfigHomeBytes() + "/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    while (!file.atEnd()) {
        QByteArray line = file.readLine().trimmed();
        if (!line.startsWith(key))
            continue;
        line = line.mid(key.size()).trimmed();
        if (!line.startsWith('='))
            continue;
        line = line.mid(1).trimmed();
        if (line.size() < 2 || !line.startsWith('"'))
            continue;
        // Unescapes up to the first bare quote: with HOME=/home/u, "$HOME/My \"A\"/" ends as
        // /home/u/My "A". A line without a closing quote is skipped, so a later line for the same
        // key can still answer.
        QByteArray value;
        bool closed = false;
        for (int i = 1; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (c == '"') {
                closed = true;
                break;
            } else {
                value += c;
            }
        }
        if (!closed)
            continue;
        if (value.startsWith("$HOME"))
            value = HomeBytes() + value.mid(5);
        if (!value.startsWith('/'))
            continue;
        // Stops at one character so that the root folder stays "/".
        while (value.size() > 1 && value.endsWith('/'))
            value.chop(1);
        return value;
    }
    return {};
}

namespace {

bool MakePath(const QByteArray& path) {
    if (g_mkdir_with_parents(path.constData(), 0755) == 0)
        return true;
    return false;
}

// A folder that only this user can enter: a real folder (no link), owned by us, mode 0700.
bool IsPrivateFolder(const QByteArray& path) {
    struct stat st {};
    // lstat looks at a link itself, so a link to a private folder is refused. One group or other
    // bit is enough to fail the mask: 0750 & 077 is 050.
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

} // namespace

QByteArray DesktopFolderPath() {
    QByteArray desktop = UserDirFromUserDirs("XDG_DESKTOP_DIR");
    if (desktop.isEmpty())
        desktop = HomeBytes() + "/Desktop";
    MakePath(desktop);
    return desktop;
}

QString RuntimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && IsPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QByteArray fallback =
        QFile::encodeName(QDir::tempPath()) + "/lumiroom-" + QByteArray::number(::getuid());
    // An existing name is no failure here, as an earlier run may have made the folder; the check
    // below decides whether it may be used.
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!IsPrivateFolder(fallback))
        return {};
    return QFile::decodeName(fallback);
}

QString PathToDisplay(const QByteArray& path) {
    return QString::fromUtf8(path);
}

QString PathToText(const QByteArray& path) {
    if (g_utf8_validate(path.constData(), path.size(), nullptr))
        return QString::fromUtf8(path);
    GCharPtr uri(g_filename_to_uri(path.constData(), nullptr, nullptr));
    return uri ? QString::fromUtf8(uri.get()) : QString();
}

QByteArray TextToPath(const QString& text) {
    if (text.startsWith(QLatin1String("file://"))) {
        GCharPtr path(g_filename_from_uri(text.toUtf8().constData(), nullptr, nullptr));
        return path ? QByteArray(path.get()) : QByteArray();
    }
    return text.toUtf8();
}
