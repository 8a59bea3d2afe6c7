/*
 * Tells a program whether another instance runs for this user and carries a later start's argument
 * to the first. The process that gets the lock file can listen on a local socket; one that finds
 * it taken can send its argument there and wait for a one-byte answer. Both sides meet because the
 * lock and socket paths are built from the same cleaned name. The receiver works on its own
 * thread, entered through blocking calls, so it must be started and closed from another thread.
 */
#include "platform/PrevInstance.h"

#include "platform/DesktopFolder.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int peerTimeoutMs = 5000;

struct Guard {
    QString name;
    std::unique_ptr<QLockFile> lock;
};

Guard& TheGuard() {
    static Guard guard;
    return guard;
}

// Turns everything but ASCII letters and digits into underscores, so no slash can lead out of the
// runtime folder: "my.app/2" becomes "my_app_2". Names such as "a.b" and "a-b" end up the same and
// share lock and socket.
QString SafeName(const QString& name) {
    QString safe;
    for (const QChar c : name)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QLatin1Char('_');
    return safe.isEmpty() ? QStringLiteral("instance") : safe;
}

QString LockPath(const QString& name) {
    const QString folder = RuntimeFolder();
    return folder.isEmpty() ? QString()
                            : folder + QLatin1Char('/') + SafeName(name) + QStringLiteral(".lock");
}

QString SocketPathFor(const QString& name) {
    const QString folder = RuntimeFolder();
    return folder.isEmpty()
               ? QString()
               : folder + QLatin1Char('/') + SafeName(name) + QStringLiteral(".socket");
}

// True when the peer of a connected local socket runs as this user.
bool PeerIsThisUser(const QLocalSocket* socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

// Has to come before PrevInstanceExists, which builds the lock path from this name; with none set
// it would use "instance.lock". A lock held under an earlier name is dropped first.
void InitInstanceGuard(const QString& name) {
    Guard& guard = TheGuard();
    guard.lock.reset();
    guard.name = name;
}

bool PrevInstanceExists() {
    Guard& guard = TheGuard();
    if (guard.lock)
        return false; // this process holds it already
    const QString path = LockPath(guard.name);
    if (path.isEmpty())
        return false;
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0); // only a dead holder's lock is stale
    // Does not wait. The lock moves into the guard to outlive this call; left local, it would be
    // released on return.
    if (lock->tryLock(0)) {
        guard.lock = std::move(lock);
        return false;
    }
    // LockFailedError alone means another holder. Other errors, such as a folder without write
    // permission, give false, so the program starts rather than taking itself for a second
    // instance.
    return lock->error() == QLockFile::LockFailedError;
}

void ReleaseInstanceGuard() {
    TheGuard().lock.reset();
}

// An empty argument still gives four zero bytes, so an empty result can only mean a refusal.
// "/tmp" becomes 00 00 00 04 followed by its four bytes.
QByteArray EncodeHandOff(const QString& argument) {
    const QByteArray utf8 = argument.toUtf8();
    if (quint32(utf8.size()) > MaxHandOffBytes)
        return {};
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(quint32(utf8.size()), message.data());
    return message + utf8;
}

THandOffMessage DecodeHandOff(const QByteArray& received) {
    THandOffMessage message;
    if (received.size() < 4)
        return message;
    const quint32 length = qFromBigEndian<quint32>(received.constData());
    if (length > MaxHandOffBytes) {
        message.Status = THandOffMessage::TStatus::Refused;
        return message;
    }
    // With a length of 4, six received bytes are fewer than 8 and the status stays Incomplete; the
    // eighth byte completes it.
    if (quint64(received.size()) < 4 + quint64(length))
        return message;
    message.Status = THandOffMessage::TStatus::Complete;
    message.Argument = QString::fromUtf8(received.mid(4, length));
    return message;
}

THandOffServer::THandOffServer(const QString& instanceName, QObject* parent)
    : QObject(parent), name(instanceName) {}

// Destroying a QThread that still runs ends the program, so the thread is stopped here even when
// the owner did not call Close.
THandOffServer::~THandOffServer() {
    Close();
}

QString THandOffServer::SocketPath() const {
    return SocketPathFor(name);
}

bool THandOffServer::Listen() {
    const QString path = SocketPath();
    if (path.isEmpty())
        return false;
    if (!thread) {
        thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("hand-off"));
        threadContext = new QObject;
        threadContext->moveToThread(thread.get());
        connect(thread.get(), &QThread::finished, threadContext, &QObject::deleteLater);
        thread->start();
    }
    bool listening = false;
    // Blocks until the thread has run the call, which is what lets the lambda hold references to
    // locals. From the channel's own thread it would deadlock.
    QMetaObject::invokeMethod(
        threadContext, [this, &path, &listening] { listening = ListenOnThread(path); },
        Qt::BlockingQueuedConnection);
    return listening;
}

bool THandOffServer::ListenOnThread(const QString& path) {
    if (!server) {
        // Made here rather than in Listen so that the server, its connections and their signals
        // belong to the channel's thread.
        server = new QLocalServer(threadContext);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server, &QLocalServer::newConnection, server, [this] { Accept(); });
    }
    // A repeated Listen stops here; going on would remove the socket file of the running server.
    if (server->isListening())
        return true;
    // Only the holder of the instance guard listens, so a socket file left here belongs to a
    // dead instance.
    QLocalServer::removeServer(path);
    return server->listen(path);
}

void THandOffServer::Close() {
    if (!thread)
        return;
    QMetaObject::invokeMethod(
        threadContext,
        [this] {
            if (server)
                server->close();
        },
        Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    // The context, the server and any connection still open went with the thread's last
    // deferred deletes.
    thread.reset();
    threadContext = nullptr;
    server = nullptr;
}

void THandOffServer::Accept() {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        if (!PeerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Each connection carries one message.
        auto buffer = std::make_shared<QByteArray>();
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
        timeout->start(peerTimeoutMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The message may arrive in pieces, so each call adds to the shared buffer and decodes
        // from the start. The lambda's copy of the pointer keeps the buffer alive as long as the
        // connection.
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const THandOffMessage message = DecodeHandOff(*buffer);
            if (message.Status == THandOffMessage::TStatus::Refused) {
                socket->abort();
                return;
            }
            if (message.Status == THandOffMessage::TStatus::Incomplete)
                return;
            // Answered before the signal goes out, so the sender is let go without waiting for a
            // receiver to act. SendHandOff counts only this byte as success.
            socket->write("k");
            socket->flush();
            socket->disconnectFromServer();
            buffer->clear();
            // Emitted on the channel's thread: receivers on the UI thread get it queued.
            Q_EMIT HandOff(message.Argument);
        });
    }
}

namespace {

// Writes all of data to the non-blocking socket fd before the deadline.
bool SendAll(int fd, const QByteArray& data, const QDeadlineTimer& deadline) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would by
        // default end this process.
        const ssize_t n =
            ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (deadline.hasExpired())
            return false;
        pollfd waiting{fd, POLLOUT, 0};
        if (::poll(&waiting, 1, int(qMax<qint64>(1, deadline.remainingTime()))) < 0 &&
            errno != EINTR)
            return false;
    }
    return true;
}

// The receiver's one-byte answer, or 0 when none came before the deadline.
char ReceiveAnswer(int fd, const QDeadlineTimer& deadline) {
    while (!deadline.hasExpired()) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, int(qMax<qint64>(1, deadline.remainingTime())));
        if (ready < 0 && errno != EINTR)
            return 0;
        if (ready <= 0)
            continue;
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n == 1)
            return answer;
        if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return 0;
    }
    return 0;
}

} // namespace

// Plain sockets rather than QLocalSocket: a second start sends before it has an application
// object, so it needs neither a display nor Qt's start-up.
bool SendHandOff(const QString& name, const QString& argument, int timeoutMs) {
    const QByteArray path = QFile::encodeName(SocketPathFor(name));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero, which the zeroed address supplies: with
    // Linux's 108-byte sun_path, 107 bytes fit and 108 are refused.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const QByteArray message = EncodeHandOff(argument);
    if (message.isEmpty())
        return false;

    // One deadline covers all attempts, the sending and the answer. Since it is checked after an
    // attempt, a timeout of 0 still tries to connect once.
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (connected != 0 && errno == EINPROGRESS) {
            pollfd waiting{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            if (::poll(&waiting, 1, int(qMax<qint64>(1, deadline.remainingTime()))) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                connected = 0;
        }
        // A connection is final either way: sending again after a missing answer could deliver the
        // argument twice.
        if (connected == 0) {
            // The receiver answers once it has the whole message.
            const bool taken = SendAll(fd, message, deadline) && ReceiveAnswer(fd, deadline) == 'k';
            ::close(fd);
            return taken;
        }
        ::close(fd);
        if (deadline.hasExpired())
            return false;
        // Nobody listens yet (the first instance may still be starting), or its queue is full.
        ::usleep(50 * 1000);
    }
}
