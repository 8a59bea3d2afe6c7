// Feeds arbitrary bytes to the settings store as "Lumiroom.xml". Whatever the bytes, the store
// either reads the file, every value then of its default's type and surviving a save and a
// second read unchanged, or keeps the file aside byte for byte and has every default; it never
// writes over the file it could not read.
#include "settings/unitConfigStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir folder;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = folder.filePath(QStringLiteral("Lumiroom.xml"));
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }

    TConfigStore store(path);
    const TRestoreResult result = store.Restore();
    if (result.Outcome == TRestoreOutcome::Unreadable) {
        if (result.Error.isEmpty() || result.KeptAs.isEmpty() || QFile::exists(path) ||
            ReadAll(result.KeptAs) != bytes)
            std::abort();
        for (const TStoredSetting& setting : StoredSettings())
            if (store.ReadValue(setting.Name) != setting.Default)
                std::abort();
        return 0;
    }
    if (result.Outcome != TRestoreOutcome::Loaded)
        std::abort();
    for (const TStoredSetting& setting : StoredSettings())
        if (store.ReadValue(setting.Name).typeId() != setting.Default.typeId())
            std::abort();

    if (!store.Save())
        std::abort();
    TConfigStore again(path);
    if (again.Restore().Outcome != TRestoreOutcome::Loaded)
        std::abort();
    for (const TStoredSetting& setting : StoredSettings())
        if (again.ReadValue(setting.Name) != store.ReadValue(setting.Name))
            std::abort();
    return 0;
}
