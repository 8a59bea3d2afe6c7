#pragma once

// A real file system of a few pages (tmpfs) mounted on a folder for one test, to see what the
// program does when the disk is full or read-only. Mounting needs root or CAP_SYS_ADMIN, which CI
// has; a test asks Mount() and skips when it is refused.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace lumiroom::test {

class SmallFileSystem {
public:
    SmallFileSystem() = default;
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    ~SmallFileSystem() { Unmount(); }

    // Makes folder (if missing) and mounts a tmpfs of `bytes` there. False when mounting is
    // not permitted.
    bool Mount(const QString& folder, qint64 bytes) {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    options.constData()) != 0)
            return false;
        mounted = folder;
        return true;
    }

    // Writes a file of zeros named `name` until the file system has no room left; returns how
    // many bytes that took. After it, any write of new data fails with ENOSPC.
    qint64 Fill(const QString& name = QStringLiteral(".filler")) {
        const int fd = ::open(QFile::encodeName(mounted + QLatin1Char('/') + name).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        static const char zeros[4096] = {};
        qint64 total = 0;
        for (size_t chunk = sizeof zeros; chunk > 0;) {
            const ssize_t n = ::write(fd, zeros, chunk);
            if (n > 0)
                total += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else if (n < 0 && errno == ENOSPC)
                chunk /= 2; // the last partial page, down to single bytes
            else
                break;
        }
        ::close(fd);
        return total;
    }

    // Mounts the file system again read-only: even root can write nothing into it then.
    bool MakeReadOnly() {
        return ::mount(nullptr, QFile::encodeName(mounted).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    void Unmount() {
        if (!mounted.isEmpty())
            ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
        mounted.clear();
    }

private:
    QString mounted;
};

} // namespace lumiroom::test
