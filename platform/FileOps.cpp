#include "platform/FileOps.h"

#include "platform/UiText.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// True when no process has this number any more. A number some other process has taken since
// counts as alive: its leftover then waits for a later save.
bool ProcessHasEnded(pid_t pid) {
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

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

int RemoveLeftoversAt(int folderFd, const QByteArray& prefix) {
    int removed = 0;
    for (const QByteArray& name : NamesIn(folderFd)) {
        if (!name.startsWith(prefix))
            continue;
        const QByteArray rest = name.mid(prefix.size());
        const qsizetype dash = rest.indexOf('-');
        bool number = false;
        const qlonglong pid = rest.left(dash).toLongLong(&number);
        if (dash > 0 && number && ProcessHasEnded(pid_t(pid)) &&
            ::unlinkat(folderFd, name.constData(), 0) == 0)
            ++removed;
    }
    return removed;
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
    error += UiText("msgFileNotKept", "; it could not be kept as %1").arg(target);
    return QString();
}

int RemoveLeftoversOfEndedProcesses(const QString& folder, const QByteArray& prefix) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int removed = RemoveLeftoversAt(fd, prefix);
    ::close(fd);
    return removed;
}

bool WriteAllBytes(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC; // a write that takes nothing would loop for ever
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool WriteFileWhole(const QString& fileName, const QByteArray& bytes, QString* error) {
    QString target = fileName;
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            target = resolved;
    }
    const QByteArray path = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const auto fail = [error](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };

    // A new hidden name of our own beside the file, naming the file and this process, so that
    // one left by a save cut short (the process killed) is tidied by the next save. Created
    // with 0666, so the umask decides as for any new file; a file that is replaced passes its
    // own permissions on.
    const QByteArray prefix =
        QByteArray(".") + path.mid(path.lastIndexOf('/') + 1) + QByteArray(".lumiroom-save-");
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary =
            folder + '/' + prefix + QByteArray::number(::getpid()) + '-' +
            QByteArray::number(QRandomGenerator::global()->generate(), 36).rightJustified(7, '0');
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);
    int code = 0;
    struct stat old {};
    if (::stat(path.constData(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        code = errno;
    if (code == 0 && !WriteAllBytes(fd, bytes.constData(), bytes.size()))
        code = errno;
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporary.constData(), path.constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.constData());
        return fail(code);
    }
    // The new name lasts a crash only once the folder is on the disk too; a file system that
    // cannot sync folders has still replaced the file whole.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        RemoveLeftoversAt(dir, prefix);
        ::close(dir);
    }
    return true;
}
