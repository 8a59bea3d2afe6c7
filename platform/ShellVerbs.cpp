#include "platform/ShellVerbs.h"

#include "platform/DesktopEntry.h"
#include "platform/DesktopFolder.h"
#include "platform/FileOps.h"
#include "platform/GioPtr.h"
#include "platform/RecycleBin.h"
#include "platform/ShellHelpers.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool LaunchDefaultForUri(const QByteArray& uri) {
    return g_app_info_launch_default_for_uri(uri.constData(), nullptr, nullptr);
}

// A desktop entry is run as a program only when the user may execute it (its execute bit is
// set), as file managers require before trusting an entry found in a folder; otherwise it opens
// in its default handler like any other file.
bool IsExecutableByUser(const QByteArray& path) {
    return ::access(path.constData(), X_OK) == 0;
}

bool OpenDesktopEntry(const QByteArray& path, const QByteArray& uri) {
    GKeyFilePtr keyFile = LoadDesktopEntry(path);
    if (!keyFile)
        return LaunchDefaultForUri(uri);
    GCharPtr type(g_key_file_get_string(keyFile.get(), G_KEY_FILE_DESKTOP_GROUP, "Type", nullptr));
    if (type && std::strcmp(type.get(), "Link") == 0) {
        GCharPtr url(
            g_key_file_get_string(keyFile.get(), G_KEY_FILE_DESKTOP_GROUP, "URL", nullptr));
        return url && *url && LaunchDefaultForUri(QByteArray(url.get()));
    }
    if (!IsExecutableByUser(path))
        return LaunchDefaultForUri(uri);
    GObjectPtr<GDesktopAppInfo> app(g_desktop_app_info_new_from_keyfile(keyFile.get()));
    if (!app)
        return LaunchDefaultForUri(uri);
    return g_app_info_launch(G_APP_INFO(app.get()), nullptr, nullptr, nullptr);
}

QByteArray ExtensionOf(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.mid(dot) : QByteArray();
}

} // namespace

bool OpenItem(const ShellItemId& id) {
    if (id.IsTrash()) {
        if (LaunchDefaultForUri(id.Uri()))
            return true;
        // Without a gvfs daemon trash:/// has no handler: show the home trash's files instead.
        const std::vector<QByteArray> folders = TrashFolders();
        if (folders.empty())
            return false;
        ShellItemIdPtr files = ShellItemIdFromPath(folders.front() + "/files");
        return files && LaunchDefaultForUri(files->Uri());
    }
    if (!id.IsFile())
        return false;
    const QByteArray path = id.LocalPath();
    if (!PathExists(path))
        return false;
    if (ExtensionOf(path).toLower() == ".desktop")
        return OpenDesktopEntry(path, id.Uri());
    return LaunchDefaultForUri(id.Uri());
}

bool OpenWebAddress(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("mailto"))
        return false;
    if (scheme != QLatin1String("mailto") && parsed.host().isEmpty())
        return false;
    return LaunchDefaultForUri(parsed.toEncoded());
}

bool RunCommandLine(const QString& program, const QStringList& arguments) {
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

bool OpenDisplaySettings() {
    struct Candidate {
        const char* program;
        const char* argument;
    };
    static const Candidate candidates[] = {
        {"gnome-control-center", "display"},
        {"cinnamon-settings", "display"},
        {"systemsettings", "kcm_kscreen"},
        {"xfce4-display-settings", nullptr},
        {"mate-display-properties", nullptr},
        {"lxqt-config-monitor", nullptr},
        {"arandr", nullptr},
        {"lxrandr", nullptr},
    };
    for (const Candidate& c : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c.program));
        if (path.isEmpty())
            continue;
        QStringList args;
        if (c.argument)
            args << QString::fromLatin1(c.argument);
        return RunCommandLine(path, args);
    }
    return false;
}

TVerbResult TrashItems(const std::vector<ShellItemIdPtr>& ids) {
    TVerbResult result;
    for (const ShellItemIdPtr& id : ids) {
        if (!id || !id->IsFile()) {
            ++result.Failed;
            continue;
        }
        GObjectPtr<GFile> file = FileForPath(id->LocalPath());
        GErrorOut error;
        if (g_file_trash(file.get(), nullptr, error.Out())) {
            ++result.Done;
        } else {
            ++result.Failed;
            if (result.Message.isEmpty())
                result.Message = QString::fromUtf8(error.Message());
        }
    }
    return result;
}

QByteArray CreateShortcut(const ShellItemId& target, const QByteArray& folder) {
    if (!target.IsFile())
        return {};
    const QByteArray targetPath = target.LocalPath();
    QByteArray name = target.FileName();
    if (name.isEmpty())
        name = "Root";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray linkPath = ChildPath(folder, UniqueNameIn(folder, name));
        if (::symlink(targetPath.constData(), linkPath.constData()) == 0)
            return linkPath;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

QString RenameBase(const ShellItemId& id) {
    const QByteArray name = id.FileName();
    if (name.isEmpty())
        return {};
    const QByteArray ext = ExtensionOf(name);
    return PathToDisplay(name.left(name.size() - ext.size()));
}

QByteArray RenamedPath(const ShellItemId& id, const QString& newBase) {
    const QByteArray path = id.LocalPath();
    const QByteArray name = id.FileName();
    if (path.isEmpty() || name.isEmpty() || newBase.isEmpty())
        return {};
    if (newBase.contains(QLatin1Char('/')) || newBase.contains(QChar(0)))
        return {};
    const QByteArray ext = ExtensionOf(name);
    const QByteArray folder = path.left(path.size() - name.size());
    if (newBase == RenameBase(id))
        return path; // unchanged: keep every byte of the old name
    const QByteArray newName = newBase.toUtf8() + ext;
    if (newName == "." || newName == "..")
        return {};
    return folder + newName;
}

bool MoveNoReplace(const QByteArray& oldPath, const QByteArray& newPath) {
    if (oldPath.isEmpty() || newPath.isEmpty())
        return false;
    if (oldPath == newPath)
        return true;
    if (::renameat2(AT_FDCWD, oldPath.constData(), AT_FDCWD, newPath.constData(),
                    RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot rename without replacing: a hard link fails on a taken name.
    struct stat st {};
    if (::lstat(oldPath.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(oldPath.constData(), newPath.constData()) != 0)
            return false;
        return ::unlink(oldPath.constData()) == 0;
    }
    if (::lstat(newPath.constData(), &st) == 0 || errno != ENOENT)
        return false;
    return ::rename(oldPath.constData(), newPath.constData()) == 0;
}
