#include "platform/RecycleBin.h"

#include "platform/Dialogs.h"
#include "platform/FileOps.h"
#include "platform/GioPtr.h"
#include "platform/UiText.h"

#include <QCoreApplication>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gio/gunixmounts.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// A folder descriptor, closed when it goes.
class TFolderFd {
public:
    explicit TFolderFd(int descriptor = -1) : fd(descriptor) {}
    ~TFolderFd() {
        if (fd >= 0)
            ::close(fd);
    }
    TFolderFd(TFolderFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    TFolderFd& operator=(TFolderFd&&) = delete;
    TFolderFd(const TFolderFd&) = delete;
    TFolderFd& operator=(const TFolderFd&) = delete;
    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }

private:
    int fd;
};

constexpr int OpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool OwnedFolder(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// A trash folder as the freedesktop.org Trash specification lets it count: a real folder (not a
// link) owned by the user. Opened, so that what is checked is what is then read or emptied.
TFolderFd OpenTrashFolder(const QByteArray& path) {
    TFolderFd fd(::open(path.constData(), OpenFolderFlags));
    if (fd && OwnedFolder(fd.get()))
        return fd;
    return TFolderFd();
}

// files/ or info/ of an open trash folder: a real folder, never a link.
TFolderFd OpenTrashPart(const TFolderFd& trash, const char* part) {
    if (!trash)
        return TFolderFd();
    return TFolderFd(::openat(trash.get(), part, OpenFolderFlags));
}

// A volume's shared trash "<top>/.Trash" counts only when it is a sticky folder, not a link;
// its "<uid>" folder only when it is the user's own real folder.
bool IsSharedTrashRoot(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

// A trash folder counts when it is the user's own real folder whose files/ and info/, where
// they exist, are real folders too. Opened when it counts.
TFolderFd OpenUsableTrashFolder(const QByteArray& path) {
    TFolderFd trash = OpenTrashFolder(path);
    if (!trash)
        return trash;
    for (const char* part : {"files", "info"}) {
        struct stat st {};
        if (::fstatat(trash.get(), part, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            return TFolderFd();
    }
    return trash;
}

bool IsUsableTrashFolder(const QByteArray& path) {
    return static_cast<bool>(OpenUsableTrashFolder(path));
}

// Sum of the sizes of the files below the entry name of the open folder parentFd (links count as
// themselves, never followed); false when a folder cannot be read.
bool AddSizesAt(int parentFd, const char* name, qint64& total) {
    struct stat st {};
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        total += st.st_size;
        return true;
    }
    const int fd = ::openat(parentFd, name, OpenFolderFlags);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        ok = AddSizesAt(::dirfd(dir), entry->d_name, total) && ok;
    }
    ::closedir(dir);
    return ok;
}

bool HasEntries(const TFolderFd& folder) {
    if (!folder)
        return false;
    const int fd = ::dup(folder.get());
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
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

} // namespace

std::vector<QByteArray> TrashFolders() {
    std::vector<QByteArray> tops;
    GList* mounts = g_unix_mounts_get(nullptr);
    for (GList* m = mounts; m; m = m->next) {
        auto* mount = static_cast<GUnixMountEntry*>(m->data);
        tops.emplace_back(g_unix_mount_get_mount_path(mount));
    }
    g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
    std::vector<QByteArray> result;
    if (IsUsableTrashFolder(HomeTrashFolder()))
        result.push_back(HomeTrashFolder());
    for (QByteArray& folder : VolumeTrashFolders(tops))
        result.push_back(std::move(folder));
    // One trash reached twice (a home on its own volume, bind mounts) is listed once.
    QSet<QByteArray> seen;
    std::vector<QByteArray> unique;
    for (QByteArray& folder : result) {
        char* real = ::realpath(folder.constData(), nullptr);
        const QByteArray key = real ? QByteArray(real) : folder;
        ::free(real);
        if (!seen.contains(key)) {
            seen.insert(key);
            unique.push_back(std::move(folder));
        }
    }
    return unique;
}

std::vector<QByteArray> VolumeTrashFolders(const std::vector<QByteArray>& mountTops) {
    const QByteArray uid = QByteArray::number(::getuid());
    std::vector<QByteArray> result;
    for (QByteArray top : mountTops) {
        while (top.size() > 1 && top.endsWith('/'))
            top.chop(1);
        if (top == "/")
            top.clear();
        if (const QByteArray own = top + "/.Trash-" + uid; IsUsableTrashFolder(own))
            result.push_back(own);
        if (IsSharedTrashRoot(top + "/.Trash"))
            if (const QByteArray shared = top + "/.Trash/" + uid; IsUsableTrashFolder(shared))
                result.push_back(shared);
    }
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
        const TFolderFd trash = OpenUsableTrashFolder(folder);
        struct stat st {};
        if (!trash || ::fstatat(trash.get(), "files", &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // not a trash folder of the user's, or nothing trashed there yet
        if (AddSizesAt(trash.get(), "files", total))
            anyRead = true;
        else
            anyFailed = true;
    }
    if (anyFailed && !anyRead)
        return std::nullopt;
    return total;
}

bool TrashHasItems() {
    for (const QByteArray& folder : TrashFolders()) {
        const TFolderFd trash = OpenTrashFolder(folder);
        if (HasEntries(OpenTrashPart(trash, "files")) || HasEntries(OpenTrashPart(trash, "info")))
            return true;
    }
    return false;
}

bool EmptyTrashFolders() {
    return EmptyTrashFolders(TrashFolders());
}

bool EmptyTrashFolders(const std::vector<QByteArray>& folders) {
    bool ok = true;
    for (const QByteArray& folder : folders) {
        // Checked again as it is opened: only the user's own real folder is emptied, and what
        // lies in it is removed without following a link at any depth.
        const TFolderFd trash = OpenTrashFolder(folder);
        if (!trash) {
            struct stat st {};
            if (::lstat(folder.constData(), &st) == 0)
                ok = false; // there, but not a trash folder of the user's: left alone
            continue;
        }
        // Files first: an info record without its file is harmless, the reverse is a lost name.
        for (const char* part : {"files", "info"}) {
            struct stat st {};
            if (::fstatat(trash.get(), part, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // no such part: nothing to empty
            const TFolderFd contents = OpenTrashPart(trash, part);
            if (!contents) {
                ok = false; // a link or a file where a folder belongs: never followed
                continue;
            }
            ok = RemoveFolderContents(contents.get()) && ok;
        }
        if (::unlinkat(trash.get(), "directorysizes", 0) != 0 && errno != ENOENT)
            ok = false;
    }
    return ok;
}

bool EmptyRecycleBin(QWidget* parent) {
    if (!AskPlainQuestion(parent, UiText("msgEmptyTrashTitle", "Empty Trash"),
                          UiText("msgEmptyTrashQuestion", "Permanently delete all items in the "
                                                          "Trash? This cannot be undone.")))
        return false;
    return EmptyTrashFolders();
}
