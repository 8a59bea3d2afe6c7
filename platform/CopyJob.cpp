// The copy job: measure, then copy each item under a hidden temporary name and give it its real
// name only when whole.
#include "platform/CopyJob.h"

#include "platform/DesktopFolder.h"
#include "platform/FileOps.h"
#include "platform/ShellItemId.h"
#include "platform/ShellVerbs.h"
#include "platform/UiText.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Also the most that is copied between two looks at the cancel flag.
constexpr qint64 ChunkSize = 1024 * 1024;
// Enough to get past names other programs take meanwhile; a folder that keeps refusing is told.
constexpr int MaxNameTries = 1000;

// Shared by all jobs of the process: together with the process ID it keeps jobs running side by
// side from choosing the same temporary name.
std::atomic<int> temporarySerial{0};

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Trailing slashes are dropped first, so "/home/docs/" gives "docs" rather than an empty name. The
// root itself gives an empty name.
QByteArray BaseName(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path.mid(path.lastIndexOf('/') + 1);
}

// For an item directly below the root, such as "/home", the last slash is at 0 and the parent is
// "/".
QByteArray ParentOf(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// When the path cannot be resolved it comes back unchanged, so comparisons then work on the text
// as given.
QByteArray Canonical(const QByteArray& path) {
    char* real = ::realpath(path.constData(), nullptr);
    if (!real)
        return path;
    QByteArray result(real);
    ::free(real);
    return result;
}

QString Shown(const QByteArray& path) {
    return PathToDisplay(BaseName(path));
}

// The bytes of every plain file at and below path, links not followed. Stops early on cancel.
qint64 MeasureTree(const QByteArray& path, const std::atomic<bool>& cancel) {
    // lstat keeps links from being followed, which also rules out endless recursion through a link
    // to a parent folder. What cannot be read counts as 0; the sum only feeds the progress
    // display.
    struct stat st {};
    if (cancel || ::lstat(path.constData(), &st) != 0)
        return 0;
    if (S_ISREG(st.st_mode))
        return st.st_size;
    if (!S_ISDIR(st.st_mode))
        return 0;
    qint64 total = 0;
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        total += MeasureTree(ChildPath(path, entry->d_name), cancel);
        if (cancel)
            break;
    }
    ::closedir(dir);
    return total;
}

// The source is taken with lstat because a move renames the link itself, the target folder with
// stat because it may be a link to the real folder. A failed call gives false, so the source is
// then measured as if it had to be copied.
bool SameDevice(const QByteArray& a, const QByteArray& b) {
    struct stat sa {};
    struct stat sb {};
    return ::lstat(a.constData(), &sa) == 0 && ::stat(b.constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev;
}

// The source's access and modification times, on the copy.
void KeepTimes(const char* path, const struct stat& st) {
    // AT_SYMLINK_NOFOLLOW sets the times of a copied link itself; without it the file it points to
    // would be changed.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
}

// The same for a file still open, by descriptor, so that no name has to be looked up again.
void KeepTimes(int fd, const struct stat& st) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
}

} // namespace

TCopyJob::TCopyJob(std::vector<QByteArray> sourcePaths, TCopyKind copyKind, QByteArray target)
    : sources(std::move(sourcePaths)), kind(copyKind), folder(std::move(target)) {
    // Counts the member, since the parameter has been moved from by now.
    progress.ItemsTotal = static_cast<int>(sources.size());
}

TCopyJob::~TCopyJob() {
    // Cancelling first keeps the wait short. The join must follow, because the thread uses this
    // object and destroying a joinable std::thread ends the program.
    Cancel();
    Join();
}

QByteArray TCopyJob::TemporaryPrefix() {
    return QByteArrayLiteral(".lumiroom-copy-");
}

void TCopyJob::Start() {
    // Start and Run share this flag, so a job runs at most once, whichever is called first.
    if (started)
        return;
    started = true;
    // On Linux, setpriority with a thread ID lowers that thread alone, so the rest of the process
    // keeps its priority.
    worker = std::thread([this] {
        // A copy is background work: the room's frames on the UI thread come first.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        Execute();
    });
}

void TCopyJob::Run() {
    if (started)
        return;
    started = true;
    Execute();
}

void TCopyJob::Join() {
    // Nothing to wait for when the job ran through Run or has been joined before.
    if (worker.joinable())
        worker.join();
}

TCopyProgress TCopyJob::Progress() const {
    // Returns a copy taken under the lock, so the caller never sees a half-updated state while the
    // worker runs.
    const std::lock_guard<std::mutex> guard(lock);
    return progress;
}

TVerbResult TCopyJob::Result() const {
    const std::lock_guard<std::mutex> guard(lock);
    return result;
}

std::vector<QByteArray> TCopyJob::Made() const {
    const std::lock_guard<std::mutex> guard(lock);
    return made;
}

// Counts every failure but keeps only the first message. It takes the lock itself, and std::mutex
// is not recursive, so it must not be called with the lock held.
void TCopyJob::Fail(const QString& message) {
    const std::lock_guard<std::mutex> guard(lock);
    ++result.Failed;
    if (result.Message.isEmpty())
        result.Message = message;
}

void TCopyJob::AddBytes(qint64 bytes) {
    const std::lock_guard<std::mutex> guard(lock);
    progress.BytesDone += bytes;
}

void TCopyJob::Execute() {
    // Temporary copies of a Lumiroom that was killed half-way are of no use to anyone.
    RemoveLeftoversOfEndedProcesses(QFile::decodeName(folder), TemporaryPrefix());

    // Summed in a local variable without the lock, as measuring a large tree can take long and
    // Progress must not wait for it.
    qint64 total = 0;
    if (kind != TCopyKind::Link)
        for (const QByteArray& source : sources) {
            // A move within one file system is a rename: nothing to copy.
            if (kind == TCopyKind::Move && SameDevice(source, folder))
                continue;
            total += MeasureTree(source, cancelRequested);
        }
    {
        const std::lock_guard<std::mutex> guard(lock);
        progress.BytesTotal = total;
        progress.Measuring = false;
    }
    for (const QByteArray& source : sources) {
        if (cancelRequested)
            break;
        {
            const std::lock_guard<std::mutex> guard(lock);
            progress.CurrentName = Shown(source);
        }
        // Called without the lock, which CopyOne and its helpers take themselves for short
        // moments.
        CopyOne(source);
        const std::lock_guard<std::mutex> guard(lock);
        // Counts items dealt with, failed ones too; the outcome is in result.
        ++progress.ItemsDone;
    }
    // finished is set last, when the results are complete and will not change any more.
    stoppedByCancel = cancelRequested;
    finished = true;
}

// Handles one source from start to end and records its outcome: one more in Done or Failed, or
// neither when it was cancelled during the copy. A failure here does not stop the items after it.
void TCopyJob::CopyOne(const QByteArray& source) {
    struct stat st {};
    if (source.isEmpty() || ::lstat(source.constData(), &st) != 0) {
        Fail(UiText("msgCopyItemGone", "\"%1\" is no longer there.").arg(Shown(source)));
        return;
    }
    // False for a link to a folder, since lstat looks at the link: such an item is copied or moved
    // as a link.
    const bool isFolder = S_ISDIR(st.st_mode);
    const QByteArray name = BaseName(source);

    if (kind == TCopyKind::Link) {
        const ShellItemIdPtr id = ShellItemIdFromPath(source);
        const QByteArray link = id ? CreateShortcut(*id, folder) : QByteArray();
        if (link.isEmpty()) {
            Fail(UiText("msgCopyLinkFailed", "No shortcut could be made for \"%1\".")
                     .arg(Shown(source)));
            return;
        }
        const std::lock_guard<std::mutex> guard(lock);
        ++result.Done;
        made.push_back(link);
        return;
    }

    const QByteArray realFolder = Canonical(folder);
    if (isFolder) {
        const QByteArray realSource = Canonical(source);
        // Both paths are resolved, so a way in through links is noticed too. The added slash
        // limits the match to real subfolders: "/a/b" may not go into "/a/b/c", but it may go into
        // "/a/bc".
        if (realFolder == realSource || realFolder.startsWith(QByteArray(realSource + '/'))) {
            Fail(UiText("msgCopyIntoItself", "The folder \"%1\" cannot be pasted into itself.")
                     .arg(Shown(source)));
            return;
        }
    }
    if (kind == TCopyKind::Move) {
        // The parent is resolved rather than the source, which may itself be a link leading
        // elsewhere. Without this test the item would find its own name taken and be renamed to
        // "name (2)".
        if (Canonical(ParentOf(source)) == realFolder) {
            const std::lock_guard<std::mutex> guard(lock);
            ++result.Done; // cut and pasted where it already is: nothing to do
            return;
        }
        for (int tries = 0; tries < MaxNameTries; ++tries) {
            // A new free name is sought on each try, because the one found before may have been
            // taken between the check and the move.
            const QByteArray target = ChildPath(folder, UniqueNameIn(folder, name, isFolder));
            if (MoveNoReplace(source, target)) {
                const std::lock_guard<std::mutex> guard(lock);
                ++result.Done;
                made.push_back(target);
                return;
            }
            if (errno == EEXIST)
                continue; // the name was taken meanwhile: the next number
            if (errno == EXDEV)
                break; // another file system: copied below, then removed
            Fail(UiText("msgCopyMoveFailed", "\"%1\" could not be moved: %2")
                     .arg(Shown(source), SystemError(errno)));
            return;
        }
    }

    // A hidden name of this job's own in the target folder, free at this moment.
    QByteArray temporary;
    QString error;
    bool copied = false;
    for (int tries = 0; tries < MaxNameTries && !copied; ++tries) {
        // The copy is made in the target folder itself, so that giving it the real name later is a
        // rename within one folder.
        temporary = ChildPath(folder, TemporaryPrefix() + QByteArray::number(::getpid()) + '-' +
                                          QByteArray::number(++temporarySerial));
        error.clear();
        // Cleared so that an EEXIST left from an earlier call is not mistaken for a taken
        // temporary name below.
        errno = 0;
        copied = CopyTree(source, temporary, error);
        // Tries the next serial number only when the name was taken; a failure with a message or a
        // cancel ends the loop.
        if (!copied && errno == EEXIST && error.isEmpty() && !cancelRequested)
            continue;
        break;
    }
    if (!copied) {
        RemoveTree(temporary);
        // A cancelled item is no failure: its partial copy is removed and nothing is counted.
        if (cancelRequested)
            return;
        Fail(UiText("msgCopyFailed", "\"%1\" could not be copied: %2").arg(Shown(source), error));
        return;
    }
    const QByteArray taken = TakeName(temporary, name, isFolder, error);
    if (taken.isEmpty()) {
        RemoveTree(temporary);
        Fail(UiText("msgCopyFailed", "\"%1\" could not be copied: %2").arg(Shown(source), error));
        return;
    }
    {
        // Recorded before the original is removed, so the copy is listed even when that removal
        // fails and the item counts as failed.
        const std::lock_guard<std::mutex> guard(lock);
        made.push_back(taken);
    }
    // The original goes only now, when the whole copy stands under its real name; a failure before
    // this point leaves it in place.
    if (kind == TCopyKind::Move && !RemoveTree(source)) {
        Fail(UiText("msgCopyMoveSourceStays",
                    "\"%1\" was copied, but the original could not be removed.")
                 .arg(Shown(source)));
        return;
    }
    const std::lock_guard<std::mutex> guard(lock);
    ++result.Done;
}

// Gives the finished copy the first free name in the folder and returns the resulting path, or an
// empty one with the reason in error. The caller then removes the temporary copy.
QByteArray TCopyJob::TakeName(const QByteArray& temporary, const QByteArray& name, bool isFolder,
                              QString& error) {
    for (int tries = 0; tries < MaxNameTries; ++tries) {
        const QByteArray target = ChildPath(folder, UniqueNameIn(folder, name, isFolder));
        if (MoveNoReplace(temporary, target))
            return target;
        if (errno != EEXIST) {
            error = SystemError(errno);
            return {};
        }
    }
    error = SystemError(EEXIST);
    return {};
}

// Copies source to target, which must not exist: plain files with their permissions and
// times, links as links, folders with everything inside. False on a failure (error says why,
// errno EEXIST with an empty error when target was taken) or a cancel (error empty); the caller
// removes whatever was made of target.
bool TCopyJob::CopyTree(const QByteArray& source, const QByteArray& target, QString& error) {
    if (cancelRequested)
        return false;
    struct stat st {};
    if (::lstat(source.constData(), &st) != 0) {
        error = SystemError(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        // Only the owner has access while the folder is filled. The source's mode is set at the
        // end, since a folder without write permission would refuse its own contents.
        if (::mkdir(target.constData(), S_IRWXU) != 0) {
            // Saved and put back because building the message may change errno, which the caller
            // reads.
            const int reason = errno;
            if (reason != EEXIST)
                error = SystemError(reason);
            errno = reason;
            return false;
        }
        DIR* dir = ::opendir(source.constData());
        if (!dir) {
            error = SystemError(errno);
            return false;
        }
        bool ok = true;
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (!CopyTree(ChildPath(source, entry->d_name), ChildPath(target, entry->d_name),
                          error)) {
                // The first entry that fails ends the whole tree: a folder is copied completely or
                // not at all.
                ok = false;
                break;
            }
        }
        ::closedir(dir);
        if (!ok)
            return false;
        ::chmod(target.constData(), st.st_mode & 07777);
        // Set after the contents, because each entry made inside changes the folder's modification
        // time.
        KeepTimes(target.constData(), st);
        return true;
    }
    if (S_ISLNK(st.st_mode)) {
        // One byte more than the reported length; file systems that report 0 get room for 4096. A
        // link to "docs/a" has size 6, so the buffer holds 7 bytes and is cut back to the 6 that
        // readlink returns.
        QByteArray linkTarget(static_cast<qsizetype>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(source.constData(), linkTarget.data(), linkTarget.size());
        if (length < 0) {
            error = SystemError(errno);
            return false;
        }
        // readlink writes no terminating zero; the cut sets the true length, and QByteArray
        // terminates the text for symlink.
        linkTarget.truncate(length);
        if (::symlink(linkTarget.constData(), target.constData()) != 0) {
            const int reason = errno;
            if (reason != EEXIST)
                error = SystemError(reason);
            errno = reason;
            return false;
        }
        KeepTimes(target.constData(), st);
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        error = UiText("msgCopySpecialFile",
                       "\"%1\" is a pipe, a socket or a device, which cannot be copied")
                    .arg(Shown(source));
        return false;
    }
    return CopyFileContents(source, target, error);
}

bool TCopyJob::CopyFileContents(const QByteArray& source, const QByteArray& target,
                                QString& error) {
    // Not blocking on open: a pipe swapped in after the lstat must not hang the copy.
    const int in = ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        error = SystemError(errno);
        return false;
    }
    struct stat st {};
    // Looks at the file actually opened, which may not be the one lstat saw under this name a
    // moment ago.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = UiText("msgCopySpecialFile",
                       "\"%1\" is a pipe, a socket or a device, which cannot be copied")
                    .arg(Shown(source));
        ::close(in);
        return false;
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    // O_EXCL refuses a name that exists, links included, so nothing is overwritten. Mode 0600
    // keeps the contents private until the source's permissions are set at the end.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int reason = errno;
        if (reason != EEXIST)
            error = SystemError(reason);
        ::close(in);
        errno = reason;
        return false;
    }
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        // Checked before each chunk, so a cancel takes effect within a large file too. error stays
        // empty, which tells the caller it was no failure.
        if (cancelRequested) {
            ok = false;
            break;
        }
        const ssize_t n = ::read(in, buffer.data(), ChunkSize);
        // A read interrupted by a signal has delivered nothing and is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = SystemError(errno);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAllBytes(out, buffer.constData(), n)) {
            error = SystemError(errno);
            ok = false;
            break;
        }
        // Counted only once written, so the progress never runs ahead of the copy.
        AddBytes(n);
    }
    if (ok) {
        ::fchmod(out, st.st_mode & 07777);
        // After the last write, which would otherwise set the modification time to now.
        KeepTimes(out, st);
    }
    // The file is closed in every case, but an error here counts only when nothing failed before,
    // so the first reason is kept.
    if (::close(out) != 0 && ok) {
        // A full disk may show only here (delayed allocation, network file systems).
        error = SystemError(errno);
        ok = false;
    }
    ::close(in);
    return ok;
}
