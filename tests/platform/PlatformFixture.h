#pragma once

// Small helpers for the desktop shell tests: scratch folders inside the temporary home (so
// trashing works: same file system as the home trash), raw-byte files, waiting on events.
#include "support/TempHome.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace platformtest {

// A fresh folder under the temporary home, removed at the end of the test.
class ScratchFolder {
public:
    ScratchFolder()
        : dir(lumiroom::test::CurrentHome()->Root() + QStringLiteral("/scratch-XXXXXX")) {}
    QByteArray Path() const { return QFile::encodeName(dir.path()); }
    QByteArray operator/(const QByteArray& name) const { return Path() + '/' + name; }

private:
    QTemporaryDir dir;
};

inline bool WriteBytes(const QByteArray& path, const QByteArray& content, mode_t mode = 0644) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return ok;
}

inline QByteArray ReadBytes(const QByteArray& path) {
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

inline bool Exists(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// Runs the event loop until condition holds or timeoutMs passes; returns the condition.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 2000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace platformtest

namespace platformtest {
inline bool IsFolderPath(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace platformtest
