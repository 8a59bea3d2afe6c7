#pragma once

// Copying, moving or linking files into a folder, on a worker thread of the job's own or on the
// caller's, with progress and cancellation.
//
// Nothing half-made is ever left under a real name: each item is copied to a hidden temporary
// name in the target folder (".lumiroom-copy-<process>-..."), which takes the item's name only
// when the copy is whole; a cancelled or failed copy removes it (a folder copied partly goes
// whole). A taken name gets a numbered variant (UniqueNameIn). A move within one file system is
// a rename; across file systems it is a copy as above, and the source goes only after its copy
// took its name. Links are the shortcuts a drop makes (CreateShortcut).
#include "platform/SysListView32.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

enum class TCopyKind { Copy, Move, Link };

// What a job has done so far. Bytes count the files' contents to copy (renames and links count
// none); items count the items given.
struct TCopyProgress {
    QString CurrentName; // the item being copied now, for showing
    qint64 BytesDone = 0;
    qint64 BytesTotal = 0;
    int ItemsDone = 0;
    int ItemsTotal = 0;
    bool Measuring = true; // still adding up BytesTotal
};

class TCopyJob {
public:
    TCopyJob(std::vector<QByteArray> sources, TCopyKind kind, QByteArray folder);
    // Cancels a running worker and waits for it (it removes what it had half-made).
    ~TCopyJob();
    TCopyJob(const TCopyJob&) = delete;
    TCopyJob& operator=(const TCopyJob&) = delete;

    // Runs the job on a worker thread of its own; Finished() tells when it has ended. Once.
    void Start();
    // Runs the job on the calling thread and returns when it has ended. Once, instead of Start.
    void Run();
    // Asks the job to stop as soon as it can: the item being copied is removed, items already
    // whole stay. Any thread.
    void Cancel() { cancelRequested = true; }
    bool CancelRequested() const { return cancelRequested; }
    // Whether the job has ended (its result is then final). Any thread.
    bool Finished() const { return finished; }
    // Waits for the worker after Finished() (or to end it, after Cancel()).
    void Join();

    // A snapshot of the progress. Any thread.
    TCopyProgress Progress() const;
    // After the end: items done and failed, and the first failure's reason for the user.
    TVerbResult Result() const;
    // After the end: whether it stopped because it was cancelled.
    bool Cancelled() const { return stoppedByCancel; }
    TCopyKind Kind() const { return kind; }
    const QByteArray& Folder() const { return folder; }
    // After the end: the paths the job made in the folder, in order.
    std::vector<QByteArray> Made() const;

    // The prefix of the temporary names in the target folder.
    static QByteArray TemporaryPrefix();

private:
    void Execute();
    void CopyOne(const QByteArray& source);
    bool CopyTree(const QByteArray& source, const QByteArray& target, QString& error);
    bool CopyFileContents(const QByteArray& source, const QByteArray& target, QString& error);
    // Moves the whole temporary copy to a free name for `name`; the name it took, else empty.
    QByteArray TakeName(const QByteArray& temporary, const QByteArray& name, bool isFolder,
                        QString& error);
    void Fail(const QString& message);
    void AddBytes(qint64 bytes);

    const std::vector<QByteArray> sources;
    const TCopyKind kind;
    const QByteArray folder;
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> finished{false};
    bool started = false;
    bool stoppedByCancel = false;
    int temporaryCount = 0;

    mutable std::mutex lock; // guards progress, result and made
    TCopyProgress progress;
    TVerbResult result;
    std::vector<QByteArray> made;
    std::thread worker;
};
