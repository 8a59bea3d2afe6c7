#include "platform/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool RemoveTree(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0;
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(path.constData(), (st.st_mode & 07777) | S_IRWXU);
    bool ok = true;
    if (DIR* dir = ::opendir(path.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            ok = RemoveTree(ChildPath(path, entry->d_name)) && ok;
        }
        ::closedir(dir);
    }
    return ::rmdir(path.constData()) == 0 && ok;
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

    // A new name of our own beside the file. Created with 0666, so the umask decides as for
    // any new file; a file that is replaced passes its own permissions on.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary =
            path + '.' +
            QByteArray::number(QRandomGenerator::global()->generate(), 36).rightJustified(6, '0');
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
        ::close(dir);
    }
    return true;
}
