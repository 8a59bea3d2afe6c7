#pragma once

// Reading theme packages (zip archives) and unpacking them into a theme folder, without a
// window. A package is outside input: its table of contents is checked whole before a byte is
// unpacked, every entry lands flat in the theme folder under the last component of its name,
// nothing but plain files is made, nothing existing is replaced or written through, and the
// limits below keep a hostile package from filling the disk or the memory.
//
// Not tied to a thread: a reader is used by one thread at a time (the install window runs it
// on a worker).
#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What a package may hold.
struct TThemePackageLimits {
    std::int64_t MaxEntries = 1000;
    std::int64_t MaxEntrySize = std::int64_t(64) << 20;  // unpacked bytes of one file
    std::int64_t MaxTotalSize = std::int64_t(256) << 20; // unpacked bytes of all files
    // A package that unpacks to more than RatioFloor bytes may unpack to at most MaxRatio
    // times its own size: pictures do not pack that tightly, zip bombs do.
    std::int64_t MaxRatio = 100;
    std::int64_t RatioFloor = std::int64_t(8) << 20;
};

// Why a package was refused or could not be unpacked.
enum class TThemePackageProblem {
    None,
    ThemeName,  // the package's name gives no plain folder name
    Unreadable, // the file cannot be opened or read (Detail)
    NotZip,     // no zip archive, or a truncated one
    Damaged,    // the archive's structure or an entry's data is broken (Detail)
    TooManyEntries,
    EntryTooLarge, // Entry unpacks to more than MaxEntrySize
    TooLarge,      // all entries together unpack to more than MaxTotalSize
    Compressed,    // packed more tightly than MaxRatio
    Encrypted,     // Entry needs a password
    EntryName,     // Entry's name is empty, ".", "..", absolute or climbs out with ".."
    NotPlainFile,  // Entry is a symbolic link, device, pipe or socket
    CannotWrite,   // Entry cannot be written into the theme folder (Detail)
    Cancelled,     // the caller stopped it
};

struct TThemePackageError {
    TThemePackageProblem Problem = TThemePackageProblem::None;
    QString Entry;  // the entry at fault, as stored in the package
    QString Detail; // the zip library's or the system's words

    explicit operator bool() const { return Problem != TThemePackageProblem::None; }
};

// One plain file of a package.
struct TThemePackageEntry {
    std::uint64_t Index = 0; // in the archive
    QString StoredName;      // as the package names it (folders and all)
    QString FileName;        // the last component: its name in the theme folder
    std::int64_t Size = 0;   // unpacked bytes, as the archive declares them
};

// The theme name of a package: its file name without folder and without its extension (from
// the last "." on; a name without a dot is kept whole).
QString ThemeNameOfPackage(const QString& packagePath);
// Whether a theme name can be a theme folder of its own: IsPlainThemeName in settings/unitTheme.h.

// An open theme package. Owns the archive.
class TThemePackageReader {
public:
    explicit TThemePackageReader(const QString& path, TThemePackageLimits limits = {});
    // A package held in memory (the bytes are copied).
    explicit TThemePackageReader(const QByteArray& bytes, TThemePackageLimits limits = {});
    ~TThemePackageReader();
    TThemePackageReader(const TThemePackageReader&) = delete;
    TThemePackageReader& operator=(const TThemePackageReader&) = delete;

    // Opens the archive and checks its table of contents against the rules and the limits.
    // Unpacks nothing. Files() is filled only when it succeeds.
    TThemePackageError Scan();
    // The plain files in archive order; folder entries are left out.
    const std::vector<TThemePackageEntry>& Files() const { return files; }
    // The unpacked bytes of Files() together.
    std::int64_t TotalSize() const { return totalSize; }

    // Unpacks one file of Files() into `sink`, a chunk at a time; a sink that returns false
    // stops it (CannotWrite). Never hands over more than the entry's declared size: data
    // beyond it, a wrong checksum or a short stream is Damaged. `cancel`, when set, is
    // looked at between chunks.
    using TSink = std::function<bool(const char* data, std::int64_t size)>;
    TThemePackageError Unpack(const TThemePackageEntry& entry, const TSink& sink,
                              const std::atomic<bool>* cancel = nullptr);

private:
    struct TArchive;
    TThemePackageError Open();

    QString path;
    QByteArray bytes;
    bool inMemory = false;
    TThemePackageLimits limits;
    std::unique_ptr<TArchive> archive;
    std::vector<TThemePackageEntry> files;
    std::int64_t totalSize = 0;
};

// How far an extraction is: bytes of Files() done (a file kept as it was counts as done),
// of `total`, and the entry at work.
struct TThemeProgress {
    std::int64_t Done = 0;
    std::int64_t Total = 0;
    QString Entry;
};

// The start of the temporary names an unpack uses inside the theme's folder, followed by the
// process number and "-": one left by a killed unpack can be told from one still at work.
constexpr char ThemeUnpackPrefix[] = ".lumiroom-unpack-";

// Unpacks a scanned package into `folder` (made when missing). Each file goes to a new
// temporary name inside the folder first and is then renamed to its name without replacing
// anything; a name that already exists (a file, a folder or a link) keeps what it is. On any
// failure the files this call added are removed again, and so are the folders it made (when
// empty), so a package that fails leaves nothing behind. `progress` is called on
// the calling thread at each entry and every few chunks.
TThemePackageError ExtractThemeFiles(TThemePackageReader& reader, const QString& folder,
                                     const std::function<void(const TThemeProgress&)>& progress,
                                     const std::atomic<bool>* cancel = nullptr);
