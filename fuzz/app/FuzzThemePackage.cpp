// Feeds arbitrary bytes to the theme package reader as a package. Whatever the bytes, a package
// it accepts stays within the rules: few enough entries, each file named by one plain component
// of a name that neither is absolute nor climbs out nor holds a control character, declared sizes
// within the limits and the ratio, and unpacking never hands over more bytes than an entry
// declares.
#include "app/unitThemeArchive.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool PlainComponent(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool NoControlCharacter(const QString& name) {
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

bool StaysInside(QString stored) {
    stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return !stored.startsWith(QLatin1Char('/')) &&
           !stored.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Small limits, so that small inputs reach them; the rules are the program's.
    TThemePackageLimits limits;
    limits.MaxEntries = 16;
    limits.MaxEntrySize = 1 << 20;
    limits.MaxTotalSize = 2 << 20;
    limits.RatioFloor = 64 << 10;
    TThemePackageReader reader(bytes, limits);
    if (reader.Scan()) {
        if (!reader.Files().empty() || reader.TotalSize() != 0)
            std::abort();
        return 0;
    }
    if (std::int64_t(reader.Files().size()) > limits.MaxEntries)
        std::abort();
    std::int64_t total = 0;
    for (const TThemePackageEntry& entry : reader.Files()) {
        if (!PlainComponent(entry.FileName) || !StaysInside(entry.StoredName) ||
            !NoControlCharacter(entry.StoredName) || !entry.StoredName.endsWith(entry.FileName))
            std::abort();
        if (entry.Size < 0 || entry.Size > limits.MaxEntrySize)
            std::abort();
        total += entry.Size;
        std::int64_t given = 0;
        const TThemePackageError error = reader.Unpack(entry, [&](const char*, std::int64_t n) {
            given += n;
            return true;
        });
        if (given > entry.Size || (!error && given != entry.Size))
            std::abort();
    }
    if (total != reader.TotalSize() || total > limits.MaxTotalSize)
        std::abort();
    if (total > limits.RatioFloor && total / limits.MaxRatio > std::int64_t(size))
        std::abort();
    return 0;
}
