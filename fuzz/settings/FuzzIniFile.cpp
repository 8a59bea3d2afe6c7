// Feeds arbitrary bytes to the INI reader. Whatever the bytes, the reading rules hold: section
// names and each section's key names are unique without regard to case, a key list fits its
// byte limit, every value its length limit, and what a section lists can be read back.
#include "settings/unitIniFile.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// No two names alike once letter case is set aside.
bool UniqueWithoutCase(const QStringList& names) {
    QSet<QString> folded;
    for (const QString& name : names)
        folded.insert(name.toCaseFolded());
    return folded.size() == names.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TIniFile ini = TIniFile::FromBytes(bytes);
    if (!ini.Exists())
        std::abort();
    const QStringList sections = ini.Sections();
    if (!UniqueWithoutCase(sections))
        std::abort();
    for (const QString& section : sections) {
        if (!ini.SectionExists(section))
            std::abort();
        const QStringList keys = ini.ReadSection(section);
        if (!UniqueWithoutCase(keys))
            std::abort();
        qsizetype listBytes = 0;
        for (const QString& key : keys) {
            listBytes += key.toUtf8().size() + 1;
            // Longer than any value read, so it can only be the default.
            const QString missing(TIniFile::MaxValueLength + 1, QLatin1Char('x'));
            const QString value = ini.ReadString(section, key, missing);
            if (value == missing || value.size() > TIniFile::MaxValueLength)
                std::abort();
        }
        if (listBytes > TIniFile::MaxKeyListBytes)
            std::abort();
    }
    return 0;
}
