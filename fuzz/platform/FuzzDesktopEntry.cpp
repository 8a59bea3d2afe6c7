// Feeds arbitrary bytes to the room's reading of a desktop entry, as the file "item.desktop" in
// a desktop folder of a temporary home: the entry itself (LoadDesktopEntry), the item's name
// (Name=), its picture (Icon= as a file, a link's URL=, else Icon= as a themed name before the
// content type's names), the shortcut badge, and the check made before opening it (Type=, Exec=,
// TryExec=, whether a launcher is trusted). Nothing is started. Inputs of odd length are written
// with the execute bit, as launchers the user may run. Whatever the bytes:
// - the name is the entry's Name= (cut at 260 characters) when it has one, else the file name;
// - the picture is Icon= when that is an absolute path, else the local file of a link's URL=,
//   else the file itself; only the first two are shortcut text;
// - the themed names start with the entry's Icon= name when it gives one, hold no name twice
//   and always hold the generic ones;
// - an untrusted launcher's command is reported only for an executable entry of type
//   Application, and then it is its Exec= line.
#include "FuzzHome.h"

#include "platform/DesktopEntry.h"
#include "platform/KSysImageList.h"
#include "platform/ShellHelpers.h"
#include "platform/ShellItemId.h"
#include "platform/ShellVerbs.h"

#include <QFile>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QByteArray EntryString(GKeyFile* entry, const char* key) {
    GCharPtr value(g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, key, nullptr));
    return value ? QByteArray(value.get()) : QByteArray();
}

std::unique_ptr<TKSysImageList> Icons;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHome();
    QDir().mkpath(FuzzHome().filePath(QStringLiteral("Desktop")));
    // The icon list asks Qt's icon theme, which needs a GUI application; no display is used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's caches stay reachable at exit, where the leak checker looks.
    new QGuiApplication(argc, argv);
    Icons = std::make_unique<TKSysImageList>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QString path = FuzzHome().filePath(QStringLiteral("Desktop/item.desktop"));
    static const QByteArray rawPath = QFile::encodeName(path);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            std::abort();
        QFileDevice::Permissions mode = QFile::ReadOwner | QFile::WriteOwner;
        if (size % 2)
            mode |= QFile::ExeOwner;
        file.setPermissions(mode);
    }
    const ShellItemIdPtr id = ShellItemIdFromPath(rawPath);
    if (!id || !IsShortcut(*id))
        std::abort();
    const GKeyFilePtr entry = LoadDesktopEntry(rawPath);

    // The name.
    const QString name = GetItemDisplayName(*id);
    QString entryName;
    if (entry) {
        GCharPtr localized(g_key_file_get_locale_string(entry.get(), G_KEY_FILE_DESKTOP_GROUP,
                                                        "Name", nullptr, nullptr));
        if (localized)
            entryName = QString::fromUtf8(localized.get()).left(260);
    }
    if (name != (entryName.isEmpty() ? QStringLiteral("item.desktop") : entryName))
        std::abort();

    // The picture.
    const TIconLocation location = GetItemIconLocation(*id);
    QByteArray expected = rawPath;
    if (entry) {
        const QByteArray icon = EntryString(entry.get(), "Icon");
        if (icon.startsWith('/')) {
            expected = icon;
        } else if (EntryString(entry.get(), "Type") == "Link") {
            if (const ShellItemIdPtr url = ShellItemIdFromUri(EntryString(entry.get(), "URL")))
                expected = url->LocalPath();
        }
    }
    if (location.FileName != expected || location.FromShortcutText != (expected != rawPath))
        std::abort();

    // The themed names.
    const QStringList names = Icons->IconNames(*id);
    if (names.size() < 3 || QStringList(names).removeDuplicates() != 0 ||
        !names.contains(QStringLiteral("text-x-generic")) ||
        !names.contains(QStringLiteral("unknown")))
        std::abort();
    if (entry) {
        const QString icon = QString::fromUtf8(EntryString(entry.get(), "Icon")).trimmed();
        // Checked for names without a dot: a picture file's extension would be dropped.
        if (!icon.isEmpty() && !icon.startsWith(QLatin1Char('/')) &&
            !icon.contains(QLatin1Char('.')) && names.first() != icon)
            std::abort();
    }

    // The check before opening.
    const TOpenCheck check = CheckOpen(*id);
    if (!check.UntrustedCommand.isEmpty()) {
        if (!entry || !(size % 2) || EntryString(entry.get(), "Type") != "Application" ||
            check.UntrustedCommand != QString::fromUtf8(EntryString(entry.get(), "Exec")))
            std::abort();
    }
    return 0;
}
