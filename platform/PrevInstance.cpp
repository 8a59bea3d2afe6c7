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

#include <memory>
#include <sys/socket.h>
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
    if (lock->tryLock(0)) {
        guard.lock = std::move(lock);
        return false;
    }
    return lock->error() == QLockFile::LockFailedError;
}

void ReleaseInstanceGuard() {
    TheGuard().lock.reset();
}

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
    if (quint64(received.size()) < 4 + quint64(length))
        return message;
    message.Status = THandOffMessage::TStatus::Complete;
    message.Argument = QString::fromUtf8(received.mid(4, length));
    return message;
}

THandOffServer::THandOffServer(const QString& instanceName, QObject* parent)
    : QObject(parent), name(instanceName) {}

THandOffServer::~THandOffServer() = default;

QString THandOffServer::SocketPath() const {
    return SocketPathFor(name);
}

bool THandOffServer::Listen() {
    const QString path = SocketPath();
    if (path.isEmpty())
        return false;
    if (!server) {
        server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server, &QLocalServer::newConnection, this, &THandOffServer::Accept);
    }
    if (server->isListening())
        return true;
    // Only the holder of the instance guard listens, so a socket file left here belongs to a
    // dead instance.
    QLocalServer::removeServer(path);
    return server->listen(path);
}

void THandOffServer::Close() {
    if (server)
        server->close();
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const THandOffMessage message = DecodeHandOff(*buffer);
            if (message.Status == THandOffMessage::TStatus::Refused) {
                socket->abort();
                return;
            }
            if (message.Status == THandOffMessage::TStatus::Incomplete)
                return;
            socket->write("k");
            socket->flush();
            socket->disconnectFromServer();
            buffer->clear();
            Q_EMIT HandOff(message.Argument);
        });
    }
}

bool SendHandOff(const QString& name, const QString& argument, int timeoutMs) {
    const QString path = SocketPathFor(name);
    if (path.isEmpty())
        return false;
    const QByteArray message = EncodeHandOff(argument);
    if (message.isEmpty())
        return false;

    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(message);
            while (socket.bytesToWrite() > 0 &&
                   socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
                ;
            // The receiver answers once it has the whole message.
            if (socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) &&
                socket.read(1) == "k")
                return true;
            return false;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50); // the first instance may not be listening yet
    }
}
