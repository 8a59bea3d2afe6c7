#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QThread;

// One instance per user: a lock file in the per-user runtime folder. The first instance keeps
// the lock for its whole life (the system drops it when the process ends; a stale lock of a
// dead process is taken over).
void InitInstanceGuard(const QString& name);
// True when another live process of this user holds the guard. False when this process got it,
// and also when no guard can be made (then the program goes on as the first instance).
bool PrevInstanceExists();
// Lets go of the guard if this process holds it.
void ReleaseInstanceGuard();

// The hand-off message, one per connection: a 4-byte big-endian length, then that many bytes of
// UTF-8. Both sides refuse arguments longer than MaxHandOffBytes: far beyond any path, small
// enough that a stray client cannot make the first instance hold much memory.
constexpr quint32 MaxHandOffBytes = 1 << 20;
// The message that carries argument; empty when its UTF-8 is longer than MaxHandOffBytes.
QByteArray EncodeHandOff(const QString& argument);
// What the bytes received so far on one connection say. Pure; any bytes are safe.
struct THandOffMessage {
    enum class TStatus {
        Incomplete, // wait for more bytes
        Complete,   // Argument holds the message; bytes after it are ignored
        Refused,    // the length is over the limit: drop the connection
    };
    TStatus Status = TStatus::Incomplete;
    QString Argument; // invalid UTF-8 comes out as replacement characters
};
THandOffMessage DecodeHandOff(const QByteArray& received);

// The hand-off channel: a local socket in the same folder, user-only access. The second instance
// sends its first argument (UTF-8, any length). The first instance takes and answers it on a
// thread of the channel's own, so a second start ends at once even while the UI thread is busy
// (the start, a long command, a box); the argument reaches the UI thread as HandOff once its
// event loop runs again.
class THandOffServer : public QObject {
    Q_OBJECT
public:
    // instanceName: the name given to InitInstanceGuard.
    explicit THandOffServer(const QString& instanceName, QObject* parent = nullptr);
    ~THandOffServer() override;
    // Starts listening; false when the socket cannot be made.
    bool Listen();
    // Stops listening, removes the socket file and ends the channel's thread. Call before the
    // instance guard is released: after that the name may already be the next instance's.
    void Close();
    QString SocketPath() const;

Q_SIGNALS:
    // One hand-off from a second instance; argument is empty when it gave none.
    void HandOff(const QString& argument);

private:
    // These run on the channel's thread.
    bool ListenOnThread(const QString& path);
    void Accept();
    QString name;
    std::unique_ptr<QThread> thread;
    QObject* threadContext = nullptr; // lives on thread, owns server
    QLocalServer* server = nullptr;
};

// The second instance's side: sends argument to the running instance. Retries while the first
// instance is still starting up, for up to timeoutMs. False when nobody took it.
bool SendHandOff(const QString& name, const QString& argument, int timeoutMs = 5000);
