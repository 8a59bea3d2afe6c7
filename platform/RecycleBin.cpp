#include "platform/RecycleBin.h"

#include "platform/FileOps.h"
#include "platform/GioPtr.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <gio/gunixmounts.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray DataHome() {
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    if (data.startsWith('/'))
        return data;
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty())
        home = g_get_home_dir();
    return home + "/.local/share";
}

bool IsRealFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A volume's shared trash ".Trash" counts only when it is a sticky folder, not a link.
bool IsSharedTrashRoot(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

// Sum of the sizes of the files below path (links count as themselves); false when a folder
// cannot be read.
bool AddSizes(const QByteArray& path, qint64& total) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        total += st.st_size;
        return true;
    }
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return false;
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        ok = AddSizes(ChildPath(path, entry->d_name), total) && ok;
    }
    ::closedir(dir);
    return ok;
}

bool HasEntries(const QByteArray& folder) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool any = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            any = true;
            break;
        }
    }
    ::closedir(dir);
    return any;
}

bool EmptyFolder(const QByteArray& folder) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return !IsRealFolder(folder);
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    bool ok = true;
    for (const QByteArray& name : names)
        ok = RemoveTree(ChildPath(folder, name)) && ok;
    return ok;
}

} // namespace

std::vector<QByteArray> TrashFolders() {
    std::vector<QByteArray> result;
    QSet<QByteArray> seen;
    auto add = [&](const QByteArray& folder) {
        if (!IsRealFolder(folder))
            return;
        char* real = ::realpath(folder.constData(), nullptr);
        const QByteArray key = real ? QByteArray(real) : folder;
        ::free(real);
        if (seen.contains(key))
            return;
        seen.insert(key);
        result.push_back(folder);
    };
    add(HomeTrashFolder());

    const QByteArray uid = QByteArray::number(::getuid());
    GList* mounts = g_unix_mounts_get(nullptr);
    for (GList* m = mounts; m; m = m->next) {
        auto* mount = static_cast<GUnixMountEntry*>(m->data);
        QByteArray top(g_unix_mount_get_mount_path(mount));
        if (top.endsWith('/'))
            top.chop(1);
        add(top + "/.Trash-" + uid);
        if (IsSharedTrashRoot(top + "/.Trash"))
            add(top + "/.Trash/" + uid);
    }
    g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
    return result;
}

QByteArray HomeTrashFolder() {
    return DataHome() + "/Trash";
}

std::optional<qint64> TrashSize() {
    return TrashSize(TrashFolders());
}

std::optional<qint64> TrashSize(const std::vector<QByteArray>& folders) {
    qint64 total = 0;
    bool anyRead = false;
    bool anyFailed = false;
    for (const QByteArray& folder : folders) {
        const QByteArray files = folder + "/files";
        if (!IsRealFolder(files))
            continue;
        if (AddSizes(files, total))
            anyRead = true;
        else
            anyFailed = true;
    }
    if (anyFailed && !anyRead)
        return std::nullopt;
    return total;
}

bool TrashHasItems() {
    for (const QByteArray& folder : TrashFolders())
        if (HasEntries(folder + "/files") || HasEntries(folder + "/info"))
            return true;
    return false;
}

bool EmptyTrashFolders() {
    return EmptyTrashFolders(TrashFolders());
}

bool EmptyTrashFolders(const std::vector<QByteArray>& folders) {
    bool ok = true;
    for (const QByteArray& folder : folders) {
        // Files first: an info record without its file is harmless, the reverse is a lost name.
        ok = EmptyFolder(folder + "/files") && ok;
        ok = EmptyFolder(folder + "/info") && ok;
        const QByteArray sizes = folder + "/directorysizes";
        if (::unlink(sizes.constData()) != 0 && errno != ENOENT)
            ok = false;
    }
    return ok;
}

bool EmptyRecycleBin(QWidget* parent) {
    const auto answer = QMessageBox::question(
        parent, QCoreApplication::translate("Shell", "Empty Trash"),
        QCoreApplication::translate(
            "Shell", "Permanently delete all items in the Trash? This cannot be undone."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return false;
    return EmptyTrashFolders();
}
