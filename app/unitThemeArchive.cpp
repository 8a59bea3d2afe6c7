/*
 * Checks a zip theme package and unpacks its files flat into one folder. Scan opens the archive
 * and judges the entries by their headers before anything is written; ExtractThemeFiles then
 * streams the accepted ones through Unpack into temporary files and gives each its final name
 * without replacing what is there. Scan has to succeed first, because Unpack uses the archive it
 * opened and holds the data to the sizes it recorded. If extraction stops partway, the files and
 * folders it added are taken away again.
 */
#include "app/unitThemeArchive.h"

#include "platform/UiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t ChunkSize = 64 * 1024;

// Builds the text from a bare code, because a failed open leaves no archive to ask. The text is
// copied before zip_error_fini, which may free it.
QString ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString SystemErrorText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

TThemePackageError Problem(TThemePackageProblem problem, const QString& entry = {},
                           const QString& detail = {}) {
    return TThemePackageError{problem, entry, detail};
}

// What an entry is, from its name and the file type its creator recorded.
enum class TEntryKind { File, Folder, Special };

TEntryKind KindOf(zip_t* archive, zip_uint64_t index, const QString& storedName) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        // Unix creators keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, masked
        // to 0xA000, a symbolic link and therefore Special. A type of 0 means none was recorded,
        // and the name decides.
        const mode_t type = (attributes >> 16) & S_IFMT;
        if (type == S_IFDIR)
            return TEntryKind::Folder;
        if (type != 0 && type != S_IFREG)
            return TEntryKind::Special;
    }
    // Reached for regular files too, so a name ending in a slash counts as a folder even when its
    // mode says otherwise.
    if (storedName.endsWith(QLatin1Char('/')) || storedName.endsWith(QLatin1Char('\\')))
        return TEntryKind::Folder;
    return TEntryKind::File;
}

} // namespace

// Only the last suffix goes: "Blue.v2.zip" gives "Blue.v2". A name without a dot stays whole, and
// ".zip" gives an empty name.
QString ThemeNameOfPackage(const QString& packagePath) {
    const QString fileName = QFileInfo(packagePath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

// Owns the libzip handle. zip_discard closes it without writing anything back to the package.
struct TThemePackageReader::TArchive {
    zip_t* Zip = nullptr;
    ~TArchive() {
        if (Zip)
            zip_discard(Zip);
    }
};

TThemePackageReader::TThemePackageReader(const QString& packagePath, TThemePackageLimits l)
    : path(packagePath), limits(l) {}

TThemePackageReader::TThemePackageReader(const QByteArray& packageBytes, TThemePackageLimits l)
    : bytes(packageBytes), inMemory(true), limits(l) {
    bytes.detach(); // libzip keeps a pointer into it: the reader owns these bytes alone
}

// Defined here, where TArchive is complete, because destroying the owned archive needs its full
// type.
TThemePackageReader::~TThemePackageReader() = default;

TThemePackageError TThemePackageReader::Open() {
    // ZIP_CHECKCONS makes libzip compare the archive's headers with each other and refuse it when
    // they disagree, which ends up as Damaged below.
    constexpr int flags = ZIP_RDONLY | ZIP_CHECKCONS;
    archive = std::make_unique<TArchive>();
    int code = ZIP_ER_OK;
    if (inMemory) {
        // An empty source would open as an empty archive: no bytes are no zip.
        if (bytes.isEmpty())
            return Problem(TThemePackageProblem::NotZip);
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (source) {
            // An opened archive takes over the source and frees it when discarded; after a failed
            // open the source is still ours and must be freed here.
            archive->Zip = zip_open_from_source(source, flags, &error);
            if (!archive->Zip)
                zip_source_free(source);
        }
        code = zip_error_code_zip(&error);
        zip_error_fini(&error);
    } else {
        const QFileInfo info(path);
        if (!info.isFile())
            return Problem(TThemePackageProblem::Unreadable, {}, ZipErrorText(ZIP_ER_NOENT));
        // libzip would accept an empty file as an archive without entries, just as it does an
        // empty buffer.
        if (info.size() == 0)
            return Problem(TThemePackageProblem::NotZip);
        archive->Zip = zip_open(QFile::encodeName(path).constData(), flags, &code);
    }
    if (archive->Zip)
        return {};
    // Sorts the codes by what the user can do: the file is no zip, it could not be read, or, for
    // all remaining codes, its contents are bad.
    switch (code) {
    case ZIP_ER_NOZIP:
        return Problem(TThemePackageProblem::NotZip);
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_MEMORY:
        return Problem(TThemePackageProblem::Unreadable, {}, ZipErrorText(code));
    default:
        return Problem(TThemePackageProblem::Damaged, {}, ZipErrorText(code));
    }
}

TThemePackageError TThemePackageReader::Scan() {
    // The results are emptied first and filled only at the very end, so after a failed scan there
    // are no files to extract and the total is 0.
    files.clear();
    totalSize = 0;
    if (const TThemePackageError error = Open())
        return error;
    zip_t* zip = archive->Zip;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0)
        return Problem(TThemePackageProblem::Damaged, {}, QString::fromUtf8(zip_strerror(zip)));
    // Checked before the loop, which bounds both the work below and the size of the list.
    if (count > limits.MaxEntries)
        return Problem(TThemePackageProblem::TooManyEntries);

    std::vector<TThemePackageEntry> found;
    std::int64_t total = 0;
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const char* rawName = zip_get_name(zip, i, ZIP_FL_ENC_GUESS);
        if (!rawName || zip_stat_index(zip, i, 0, &st) != 0)
            return Problem(TThemePackageProblem::Damaged, {}, QString::fromUtf8(zip_strerror(zip)));
        const QString stored = QString::fromUtf8(rawName);
        if (stored.isEmpty())
            return Problem(TThemePackageProblem::EntryName, stored);
        // A field of st counts only when its valid bit is set. Encryption that does not show here
        // is still caught when Unpack opens the entry.
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return Problem(TThemePackageProblem::Encrypted, stored);
        const TEntryKind kind = KindOf(zip, i, stored);
        if (kind == TEntryKind::Special)
            return Problem(TThemePackageProblem::NotPlainFile, stored);

        // Folders are not made: only the last component names the file. A name that is
        // absolute or climbs out is no mistake of an honest packer, so it is refused rather
        // than cut down.
        QString name = stored;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QStringList parts = name.split(QLatin1Char('/'));
        // Whole components are compared, so "a/../b" is refused while "a..b" passes. Backslashes
        // were turned into slashes first, so "..\b" is caught as well.
        if (name.startsWith(QLatin1Char('/')) || parts.contains(QStringLiteral("..")))
            return Problem(TThemePackageProblem::EntryName, stored);
        // A newline or an escape sequence in a file name only misleads whoever lists the
        // folder later (a terminal, a file list).
        if (std::any_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; }))
            return Problem(TThemePackageProblem::EntryName, stored);
        // Skipped only after the name checks, so a folder entry with a bad name also refuses the
        // package.
        if (kind == TEntryKind::Folder)
            continue;
        // With the folders dropped, "a/x.png" and "b/x.png" both become "x.png"; extraction keeps
        // the one that comes first and passes over the other.
        const QString fileName = parts.last();
        if (fileName.isEmpty() || fileName == QLatin1String("."))
            return Problem(TThemePackageProblem::EntryName, stored);

        if (!(st.valid & ZIP_STAT_SIZE))
            return Problem(TThemePackageProblem::Damaged, stored);
        // Compared unsigned, before the cast: a huge declared size would turn negative as a signed
        // number and slip under the limit.
        if (st.size > zip_uint64_t(limits.MaxEntrySize))
            return Problem(TThemePackageProblem::EntryTooLarge, stored);
        total += std::int64_t(st.size);
        if (total > limits.MaxTotalSize)
            return Problem(TThemePackageProblem::TooLarge);
        // Asked now, for decompression, so that an unsupported method is not discovered halfway
        // through the extraction.
        if ((st.valid & ZIP_STAT_COMP_METHOD) &&
            !zip_compression_method_supported(st.comp_method, 0))
            return Problem(TThemePackageProblem::Damaged, stored, ZipErrorText(ZIP_ER_COMPNOTSUPP));
        found.push_back(TThemePackageEntry{i, stored, fileName, std::int64_t(st.size)});
    }

    const std::int64_t packed = inMemory ? bytes.size() : QFileInfo(path).size();
    // Dividing avoids the overflow that packed times MaxRatio could bring. If MaxRatio were 100, a
    // package of 1,000,000 bytes declaring 150,000,000 would give 1,500,000, more than packed, and
    // be refused. Totals up to RatioFloor are exempt, since small files may well compress that
    // far.
    if (total > limits.RatioFloor && total / limits.MaxRatio > packed)
        return Problem(TThemePackageProblem::Compressed);
    files = std::move(found);
    totalSize = total;
    return {};
}

TThemePackageError TThemePackageReader::Unpack(const TThemePackageEntry& entry, const TSink& sink,
                                               const std::atomic<bool>* cancel) {
    // True before the first Scan and after one that could not open the package.
    if (!archive || !archive->Zip)
        return Problem(TThemePackageProblem::Damaged, entry.StoredName);
    zip_file_t* file = zip_fopen_index(archive->Zip, entry.Index, 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(archive->Zip));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD)
            return Problem(TThemePackageProblem::Encrypted, entry.StoredName);
        return Problem(TThemePackageProblem::Damaged, entry.StoredName, ZipErrorText(code));
    }
    // Closes the entry on every way out of the loop below.
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> owned(file, zip_fclose);
    std::vector<char> buffer(ChunkSize);
    std::int64_t done = 0;
    for (;;) {
        // Looked at once per chunk, so a cancel waits for at most one read and one sink call.
        if (cancel && cancel->load())
            return Problem(TThemePackageProblem::Cancelled);
        const zip_int64_t n = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            return Problem(TThemePackageProblem::Damaged, entry.StoredName,
                           QString::fromUtf8(zip_file_strerror(file)));
        if (n == 0)
            break;
        done += n;
        // Tested before the sink sees the chunk, so it never receives more than the declared size.
        // Scan's limits rest on declared sizes and would mean nothing without this.
        if (done > entry.Size)
            return Problem(TThemePackageProblem::Damaged, entry.StoredName,
                           UiText("msgThemeMoreData", "more data than its header declares"));
        if (!sink(buffer.data(), n))
            return Problem(TThemePackageProblem::CannotWrite, entry.StoredName);
    }
    if (done != entry.Size)
        return Problem(TThemePackageProblem::Damaged, entry.StoredName,
                       UiText("msgThemeLessData", "less data than its header declares"));
    return {};
}

namespace {

// Writes all of data to fd; false with errno set when it cannot.
bool WriteAll(int fd, const char* data, std::int64_t size) {
    // write may take only part of the data: of 65536 bytes it might accept 40000, and the next
    // round offers the remaining 25536. An interrupted call is simply repeated.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Gives `temporary` the name `target` unless something has that name; the temporary name
// is gone afterwards either way. Added: the file now has its name. Kept: the name was taken.
enum class TPlaced { Added, Kept, Failed };

TPlaced PlaceFile(const QByteArray& temporary, const QByteArray& target) {
    TPlaced placed = TPlaced::Failed;
    // The test for an existing name and the rename are one step in the kernel, so a file that
    // appears after the caller's own check is not overwritten.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(),
                    RENAME_NOREPLACE) == 0)
        return TPlaced::Added;
    if (errno == EEXIST) {
        placed = TPlaced::Kept;
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        // A file system without the no-replace rename: a hard link never replaces either.
        if (::link(temporary.constData(), target.constData()) == 0)
            placed = TPlaced::Added;
        else if (errno == EEXIST)
            placed = TPlaced::Kept;
    }
    // unlink may change errno, which the caller reads after Failed. After a successful link only
    // the temporary name goes; the data stays under the target name.
    const int saved = errno;
    ::unlink(temporary.constData());
    errno = saved;
    return placed;
}

} // namespace

TThemePackageError ExtractThemeFiles(TThemePackageReader& reader, const QString& folder,
                                     const std::function<void(const TThemeProgress&)>& progress,
                                     const std::atomic<bool>* cancel) {
    const QFileInfo folderInfo(folder);
    // The folders this call makes, deepest first: the theme's own, and the theme root when
    // it is missing too.
    std::vector<QByteArray> madeFolders;
    // Collected before mkpath, while it still shows what is missing: for "/t/themes/Blue" with
    // only "/t" present, the list is "/t/themes/Blue", then "/t/themes".
    if (!folderInfo.exists()) {
        for (QString missing = QDir::cleanPath(folder);
             !missing.isEmpty() && !QFileInfo::exists(missing) && missing != QLatin1String("/");
             missing = QFileInfo(missing).path())
            madeFolders.push_back(QFile::encodeName(missing));
        if (!QDir().mkpath(folder))
            return Problem(
                TThemePackageProblem::CannotWrite, {},
                UiText("msgFolderCannotBeMade", "the folder %1 cannot be made").arg(folder));
    } else if (!folderInfo.isDir()) {
        return Problem(TThemePackageProblem::CannotWrite, {},
                       UiText("msgThemeNoFolder", "%1 is no folder").arg(folder));
    }
    const QByteArray base = QFile::encodeName(QDir::cleanPath(folder)) + '/';

    std::vector<QByteArray> added;
    // Removes only what this call added. The files go first because rmdir takes empty folders
    // only; a folder into which something else was put meanwhile therefore stays.
    const auto undo = [&](TThemePackageError error) {
        for (const QByteArray& file : added)
            ::unlink(file.constData());
        for (const QByteArray& made : madeFolders)
            ::rmdir(made.constData());
        return error;
    };

    TThemeProgress state{0, reader.TotalSize(), {}};
    const auto report = [&] {
        if (progress)
            progress(state);
    };
    int temporaryCounter = 0;
    for (const TThemePackageEntry& entry : reader.Files()) {
        if (cancel && cancel->load())
            return undo(Problem(TThemePackageProblem::Cancelled));
        state.Entry = entry.StoredName;
        report();
        const QByteArray target = base + QFile::encodeName(entry.FileName);
        struct stat existing {};
        // lstat does not follow links, so even a dangling link counts as taken. This check saves
        // needless unpacking; PlaceFile has the final say.
        if (::lstat(target.constData(), &existing) == 0) {
            state.Done += entry.Size; // kept as it is
            continue;
        }

        // A name of our own that nothing has: never opened through a link, never shared.
        QByteArray temporary;
        int fd = -1;
        // A name already taken, perhaps left by an earlier process with the same number, leads to
        // the next counter value; any other failure ends the extraction. The counter runs on
        // across entries.
        while (fd < 0) {
            temporary = base + ThemeUnpackPrefix + QByteArray::number(::getpid()) + '-' +
                        QByteArray::number(temporaryCounter++);
            fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
            if (fd < 0 && errno != EEXIST)
                return undo(Problem(TThemePackageProblem::CannotWrite, entry.StoredName,
                                    SystemErrorText(errno)));
        }
        int writeError = 0;
        std::int64_t sinceReport = 0;
        TThemePackageError error = reader.Unpack(
            entry,
            [&](const char* data, std::int64_t size) {
                if (!WriteAll(fd, data, size)) {
                    // Saved at once, because the cleanup on the way out of Unpack may overwrite
                    // errno.
                    writeError = errno;
                    return false;
                }
                state.Done += size;
                sinceReport += size;
                // Reports come after at least 256 KiB of new data rather than for every chunk.
                if (sinceReport >= 4 * ChunkSize) {
                    sinceReport = 0;
                    report();
                }
                return true;
            },
            cancel);
        // A full disk may show only when the data goes down: the file is placed only once it
        // is there.
        if (!error && ::fsync(fd) != 0) {
            writeError = errno;
            error = Problem(TThemePackageProblem::CannotWrite, entry.StoredName);
        }
        // Closed after a failure too, but a close error is recorded only when no earlier one would
        // be hidden by it.
        if (::close(fd) != 0 && !error) {
            writeError = errno;
            error = Problem(TThemePackageProblem::CannotWrite, entry.StoredName);
        }
        if (error) {
            ::unlink(temporary.constData());
            // Unpack cannot know why the sink refused and leaves the detail empty; its other
            // problems bring their own.
            if (error.Problem == TThemePackageProblem::CannotWrite)
                error.Detail = SystemErrorText(writeError);
            return undo(error);
        }
        switch (PlaceFile(temporary, target)) {
        case TPlaced::Added:
            added.push_back(target);
            break;
        // Not put on the undo list, since the file under that name is not ours to delete.
        case TPlaced::Kept:
            break;
        case TPlaced::Failed:
            // PlaceFile has already removed the temporary file and kept errno for this text.
            return undo(Problem(TThemePackageProblem::CannotWrite, entry.StoredName,
                                SystemErrorText(errno)));
        }
    }
    // The last report shows the full total with no entry name, also when there was nothing to
    // unpack.
    state.Done = state.Total;
    state.Entry.clear();
    report();
    return {};
}
