// Feeds arbitrary bytes to the reader of Windows shell link files (.lnk), which finds the local
// path a link on the desktop points at for its picture. Whatever the bytes:
// - a target is found only in a file with the shell link header size (0x4C) and the LinkInfo
//   flag, and it is a run of the file's own bytes, ending before a NUL inside the LinkInfo
//   block, with '\' made '/';
// - the room, given the same bytes as "shortcut.lnk" in a desktop folder, takes its picture from
//   that target, or from the file itself when there is none.
#include "FuzzHome.h"

#include "platform/ShellHelpers.h"
#include "platform/ShellItemId.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray target = LnkLocalTarget(bytes);
    if (!target.isEmpty()) {
        if (bytes.size() < 0x4C || bytes.at(0) != 0x4C || !(bytes.at(0x14) & 0x2))
            std::abort();
        if (target.contains('\0') || target.contains('\\'))
            std::abort();
        QByteArray written = bytes;
        written.replace('\\', '/');
        const qsizetype at = written.indexOf(QByteArray(target + '\0'), 0x4C);
        if (at < 0)
            std::abort();
    }

    static const QString path = FuzzHome().filePath(QStringLiteral("Desktop/shortcut.lnk"));
    static const bool folder = QDir().mkpath(FuzzHome().filePath(QStringLiteral("Desktop")));
    (void)folder;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
            file.write(bytes) != bytes.size())
            std::abort();
    }
    const ShellItemIdPtr id = ShellItemIdFromPath(QFile::encodeName(path));
    if (!id || !IsShortcut(*id))
        std::abort();
    const TIconLocation location = GetItemIconLocation(*id);
    if (target.isEmpty()) {
        if (location.FileName != QFile::encodeName(path) || location.FromShortcutText)
            std::abort();
    } else if (location.FileName != target || !location.FromShortcutText) {
        std::abort();
    }
    return 0;
}
