#include "platform/FileOps.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The names in an open folder, without "." and "..".
std::vector<QByteArray> NamesIn(int folderFd) {
    std::vector<QByteArray> names;
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return names;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// Opens the folder name inside parentFd for reading, never through a link, first giving the
// user full access to it when it lacks some (a trashed read-only folder must still go). -1 when
// name is not a folder (any more): a link or file swapped in is then removed as what it is.
int OpenFolderToEmpty(int parentFd, const char* name) {
    const int pathFd = ::openat(parentFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (pathFd < 0)
        return -1;
    struct stat st {};
    if (::fstat(pathFd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) {
        // chmod on the descriptor's own inode: the name may have been swapped meanwhile.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(pathFd);
        ::chmod(self.constData(), (st.st_mode & 07777) | S_IRWXU);
    }
    const int fd = ::openat(pathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(pathFd);
    return fd;
}

} // namespace

bool RemoveTreeAt(int parentFd, const char* name) {
    struct stat st {};
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        const int fd = OpenFolderToEmpty(parentFd, name);
        if (fd >= 0) {
            const bool emptied = RemoveFolderContents(fd);
            ::close(fd);
            return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 && emptied;
        }
        if (errno != ELOOP && errno != ENOTDIR)
            return false;
        // Not a folder any more: removed below as what it is now.
    }
    return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;
}

bool RemoveFolderContents(int folderFd) {
    bool ok = true;
    for (const QByteArray& name : NamesIn(folderFd))
        ok = RemoveTreeAt(folderFd, name.constData()) && ok;
    return ok;
}

bool RemoveTree(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray parent = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : path.left(slash);
    const QByteArray name = path.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    const int parentFd = ::open(parent.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return errno == ENOENT;
    const bool removed = RemoveTreeAt(parentFd, name.constData());
    ::close(parentFd);
    return removed;
}

QString KeepFileAside(const QString& fileName, QString& error) {
    QString target = fileName + QStringLiteral(".unreadable");
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = fileName + QStringLiteral(".unreadable-%1").arg(n);
    if (QFile::rename(fileName, target))
        return target;
    if (QFile::copy(fileName, target)) {
        QFile::remove(fileName);
        return target;
    }
    error += QStringLiteral("; it could not be kept as %1").arg(target);
    return QString();
}
