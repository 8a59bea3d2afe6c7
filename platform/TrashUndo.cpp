// Trashing with a way back: each trashed item is found again by its record in info/ and by the
// device and inode of its file in files/, and put back without replacing anything.
#include "platform/TrashUndo.h"

#include "platform/DesktopFolder.h"
#include "platform/FileOps.h"
#include "platform/GioPtr.h"
#include "platform/RecycleBin.h"
#include "platform/ShellVerbs.h"
#include "platform/UiText.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exactly 65536 bytes still pass. Reading stops at the first chunk beyond that, so at most 65536 +
// 4096 = 69632 bytes are held.
constexpr qint64 MaxRecordSize = 64 * 1024; // a record is a few lines; anything larger is not one

struct TRecord {
    QByteArray Path; // decoded, absolute
    QByteArray DeletionDate;
};

// The top of the volume a volume trash folder serves: "<top>/.Trash-$UID" or "<top>/.Trash/$UID".
QByteArray VolumeTopOf(const QByteArray& trashFolder) {
    // "/mnt/usb/.Trash-1000" gives "/mnt/usb" after one cut; "/mnt/usb/.Trash/1000" has the name
    // "1000" and needs a second cut to drop ".Trash" too.
    const qsizetype slash = trashFolder.lastIndexOf('/');
    const QByteArray name = trashFolder.mid(slash + 1);
    QByteArray parent = trashFolder.left(slash);
    if (!name.startsWith(".Trash-")) {
        // .Trash/$UID
        parent = parent.left(parent.lastIndexOf('/'));
    }
    return parent;
}

// Reads info/<name>.trashinfo of the trash folder; nullopt when it is missing or no record.
std::optional<TRecord> ReadRecord(const QByteArray& trashFolder, const QByteArray& name) {
    const QByteArray file = trashFolder + "/info/" + name + ".trashinfo";
    // With O_NOFOLLOW a record that is itself a symbolic link fails to open and counts as missing.
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, n);
        if (bytes.size() > MaxRecordSize)
            break;
    }
    ::close(fd);
    if (bytes.size() > MaxRecordSize)
        return std::nullopt;
    TRecord record;
    bool inGroup = false;
    bool havePath = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Each group header decides anew, so keys outside [Trash Info] are ignored.
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup)
            continue;
        // The first Path= line counts, later ones are passed over.
        if (line.startsWith("Path=") && !havePath) {
            // Decoded to raw bytes, "Path=/home/u/a%20b" gives "/home/u/a b", which can be
            // compared with the path that was trashed.
            record.Path = QByteArray::fromPercentEncoding(line.mid(5));
            havePath = true;
        } else if (line.startsWith("DeletionDate=") && record.DeletionDate.isEmpty()) {
            record.DeletionDate = line.mid(13);
        }
    }
    if (!havePath || record.Path.isEmpty())
        return std::nullopt;
    // The home trash records absolute paths; a volume's trash may record them relative to the
    // volume's top.
    if (!record.Path.startsWith('/'))
        record.Path = VolumeTopOf(trashFolder) + '/' + record.Path;
    return record;
}

bool SameFile(const struct stat& st, quint64 device, quint64 inode) {
    return static_cast<quint64>(st.st_dev) == device && static_cast<quint64>(st.st_ino) == inode;
}

QString NameOf(const QByteArray& path) {
    return PathToDisplay(path.mid(path.lastIndexOf('/') + 1));
}

} // namespace

// Goes through the files/ folders in the order given and returns the first entry that passes three
// tests: inode, then device and inode by stat, then the record's path. A trash folder that cannot
// be opened is skipped.
std::optional<TTrashedItem> FindTrashRecordIn(const std::vector<QByteArray>& trashFolders,
                                              const QByteArray& originalPath, quint64 device,
                                              quint64 inode) {
    for (const QByteArray& trash : trashFolders) {
        const QByteArray files = trash + "/files";
        DIR* dir = ::opendir(files.constData());
        if (!dir)
            continue;
        std::optional<TTrashedItem> found;
        while (const dirent* entry = ::readdir(dir)) {
            // The directory entry's inode rules out every other file without a stat.
            if (static_cast<quint64>(entry->d_ino) != inode)
                continue;
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            // Links are not followed: a trashed link is known by its own inode, as the lstat in
            // TrashPaths saw it.
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !SameFile(st, device, inode))
                continue;
            const std::optional<TRecord> record = ReadRecord(trash, name);
            // Hard links to one file share device and inode, so the recorded path decides which of
            // them this is. The paths are compared byte for byte.
            if (!record || record->Path != originalPath)
                continue;
            found = TTrashedItem{originalPath, trash, name, record->DeletionDate, device, inode};
            break;
        }
        ::closedir(dir);
        if (found)
            return found;
    }
    return std::nullopt;
}

std::optional<TTrashedItem> FindTrashRecord(const QByteArray& originalPath, quint64 device,
                                            quint64 inode) {
    return FindTrashRecordIn(TrashFolders(), originalPath, device, inode);
}

// Handles each path by itself: one failure is noted and the rest still go. A path whose record is
// not found lands in neither list, so the two lists together can be shorter than `paths`.
TTrashOutcome TrashPaths(const std::vector<QByteArray>& paths) {
    TTrashOutcome outcome;
    for (const QByteArray& path : paths) {
        struct stat st {};
        // Device and inode must be read before the move, as nothing lies at this path afterwards;
        // FindTrashRecord needs them to know the file again.
        if (path.isEmpty() || ::lstat(path.constData(), &st) != 0) {
            if (outcome.Message.isEmpty())
                outcome.Message =
                    UiText("msgTrashItemGone", "\"%1\" is no longer there.").arg(NameOf(path));
            outcome.Failed.push_back(path);
            continue;
        }
        GObjectPtr<GFile> file = FileForPath(path);
        GErrorOut error;
        if (!g_file_trash(file.get(), nullptr, error.Out())) {
            if (outcome.Message.isEmpty())
                outcome.Message =
                    UiText("msgTrashItemFailed", "\"%1\" could not be moved to the Trash: %2")
                        .arg(NameOf(path), QString::fromUtf8(error.Message()));
            outcome.Failed.push_back(path);
            continue;
        }
        if (std::optional<TTrashedItem> record = FindTrashRecord(
                path, static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)))
            outcome.Trashed.push_back(std::move(*record));
    }
    return outcome;
}

// Checks the file, then its record, then the original name, and only then moves. `error` may be
// null and is written only for Failed.
TRestoreStatus RestoreTrashedItem(const TTrashedItem& item, QString* error) {
    const QByteArray inTrash = item.TrashFolder + "/files/" + item.TrashName;
    struct stat st {};
    // The same name in files/ may belong to another item by now; device and inode tell.
    if (::lstat(inTrash.constData(), &st) != 0 || !SameFile(st, item.Device, item.Inode))
        return TRestoreStatus::NotInTrash;
    const std::optional<TRecord> record = ReadRecord(item.TrashFolder, item.TrashName);
    // An inode number can be used again once a file is deleted, so the record's path and date must
    // agree as well.
    if (!record || record->Path != item.OriginalPath || record->DeletionDate != item.DeletionDate)
        return TRestoreStatus::NotInTrash;
    struct stat there {};
    // lstat makes even a dangling link count as taken.
    if (::lstat(item.OriginalPath.constData(), &there) == 0)
        return TRestoreStatus::NameTaken;
    // The name may have been taken since the check above, so the move itself must refuse to
    // replace.
    if (!MoveNoReplace(inTrash, item.OriginalPath)) {
        // Kept at once, because the lstat below may overwrite errno.
        const int reason = errno;
        // Whatever error the move gave, an item now at the original path is reported as a taken
        // name.
        if (reason == EEXIST || ::lstat(item.OriginalPath.constData(), &there) == 0)
            return TRestoreStatus::NameTaken;
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(reason));
        return TRestoreStatus::Failed;
    }
    // The file is back; its record goes, so the Trash no longer lists it.
    const QByteArray info = item.TrashFolder + "/info/" + item.TrashName + ".trashinfo";
    ::unlink(info.constData());
    return TRestoreStatus::Restored;
}
