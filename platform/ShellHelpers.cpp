/*
 * Turns an item identifier into what the desktop shows and follows: a parsing name, a display
 * name, a path to take the picture from, and whether it is a shortcut. Shortcuts are recognised
 * from the path alone, by lstat or by suffix, and only then is a .desktop or .lnk file read. Both
 * kinds are read through ReadFileBytes, which refuses pipes and oversized files in one place.
 * Failures come back as empty or null values, so a caller moves on to its next source, ending with
 * the item's own path or file name.
 */
#include "platform/ShellHelpers.h"
#include "platform/DesktopEntry.h"

#include "platform/DesktopFolder.h"
#include "platform/GioPtr.h"
#include "platform/UiText.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both limits count QChar units, as QString::size does, not bytes.
constexpr int maxDisplayName = 260;
constexpr int maxExpanded = 1024;
// Real shell link files are a few KiB; a larger one is not read.
constexpr qint64 maxLnkBytes = 1024 * 1024;

// Only the name is lowered, so the suffix must be given in lower case: "A.LNK" matches ".lnk", but
// nothing would match ".LNK".
bool EndsWithNoCase(const QByteArray& name, const char* suffix) {
    const QByteArray s(suffix);
    return name.size() >= s.size() && name.right(s.size()).toLower() == s;
}

bool IsDesktopEntryPath(const QByteArray& path) {
    return EndsWithNoCase(path, ".desktop");
}
bool IsLnkPath(const QByteArray& path) {
    return EndsWithNoCase(path, ".lnk");
}

// lstat looks at the link itself; stat would follow it and report the target's type, so no link
// would be seen.
bool IsSymlink(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QByteArray EntryString(GKeyFile* keyFile, const char* key) {
    GCharPtr value(g_key_file_get_string(keyFile, G_KEY_FILE_DESKTOP_GROUP, key, nullptr));
    return value ? QByteArray(value.get()) : QByteArray();
}

QByteArray SymlinkTarget(const QByteArray& path) {
    GCharPtr target(g_file_read_link(path.constData(), nullptr));
    if (!target)
        return {};
    QByteArray t(target.get());
    // A relative target counts from the link's own folder: /home/u/Desktop/a pointing to ../b.txt
    // gives /home/u/Desktop/../b.txt. Only this one link is followed, and the ".." stays in the
    // path.
    if (!t.startsWith('/'))
        t = path.left(path.lastIndexOf('/') + 1) + t;
    return t;
}

// A read past the end gives 0 instead of failing, so LnkLocalTarget can read the fields of a
// truncated file and reject it by their values.
quint32 ReadLe32(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint16 ReadLe16(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | (p[1] << 8));
}

} // namespace

// Steps over the fixed header and the optional ID list, then reads the LinkInfo block at that
// position. Without an ID list the block starts at byte 76; with infoSize 60 and baseOffset 28 the
// path starts at byte 104, and its closing null must lie no later than byte 136.
QByteArray LnkLocalTarget(const QByteArray& data) {
    if (data.size() < 0x4C || ReadLe32(data, 0) != 0x4C)
        return {};
    const quint32 flags = ReadLe32(data, 0x14);
    qsizetype at = 0x4C;
    // The list's 2-byte size does not count itself: a size of 20 moves the position from 76 to 98.
    if (flags & 0x1) // HasLinkTargetIDList
        at += 2 + ReadLe16(data, at);
    if (!(flags & 0x2)) // HasLinkInfo
        return {};
    const quint32 infoSize = ReadLe32(data, at);
    const quint32 infoFlags = ReadLe32(data, at + 8);
    const quint32 baseOffset = ReadLe32(data, at + 16);
    // A block size of 0, as a truncated file gives, is rejected here too, since no offset lies
    // below it.
    if (!(infoFlags & 0x1) || baseOffset == 0 || baseOffset >= infoSize)
        return {};
    const qsizetype start = at + baseOffset;
    // The path carries no length and runs to the first null. Requiring that null inside the block
    // keeps later bytes of the file out of the path.
    const qsizetype end = data.indexOf('\0', start);
    if (start >= data.size() || end < 0 || end > at + qsizetype(infoSize))
        return {};
    QByteArray target = data.mid(start, end - start);
    target.replace('\\', '/');
    return target;
}

namespace {

QByteArray LnkTarget(const QByteArray& path) {
    return LnkLocalTarget(ReadFileBytes(path, maxLnkBytes));
}

} // namespace

QString GetItemParsingName(const ShellItemId& id) {
    if (id.IsTrash())
        return QString::fromLatin1(id.Uri());
    if (id.IsFile())
        return PathToText(id.LocalPath());
    return {};
}

// The prefix only picks the parser: a file: URI with a foreign host still gives null.
ShellItemIdPtr ItemIdFromParsingName(const QString& name) {
    if (name.startsWith(QLatin1String("trash:")) || name.startsWith(QLatin1String("file:")))
        return ShellItemIdFromUri(name.toUtf8());
    if (name.startsWith(QLatin1Char('/')))
        return ShellItemIdFromPath(name.toUtf8());
    return nullptr;
}

QString GetItemDisplayName(const ShellItemId& id) {
    QString name;
    if (id.IsTrash()) {
        name = UiText("msgTrash", "Trash");
    } else if (id.IsFile()) {
        const QByteArray path = id.LocalPath();
        if (IsDesktopEntryPath(path)) {
            // An entry that cannot be loaded or has no Name leaves the name empty, so the file
            // name is used below.
            if (GKeyFilePtr entry = LoadDesktopEntry(path)) {
                GCharPtr localized(g_key_file_get_locale_string(
                    entry.get(), G_KEY_FILE_DESKTOP_GROUP, "Name", nullptr, nullptr));
                if (localized && *localized)
                    name = QString::fromUtf8(localized.get());
            }
        }
        if (name.isEmpty()) {
            // GLib's display name is valid UTF-8 even when the file name's bytes are not.
            GCharPtr display(g_filename_display_basename(path.constData()));
            name = QString::fromUtf8(display.get());
        }
    }
    if (name.size() > maxDisplayName)
        name.truncate(maxDisplayName);
    return name;
}

TIconLocation GetItemIconLocation(const ShellItemId& id) {
    TIconLocation location;
    if (!id.IsFile())
        return location;
    const QByteArray path = id.LocalPath();
    // Links come first because the suffix tests see the link's own name: a link called a.desktop
    // gives its target and is not parsed as an entry.
    if (IsSymlink(path)) {
        location.FileName = SymlinkTarget(path);
        return location;
    }
    if (IsDesktopEntryPath(path)) {
        if (GKeyFilePtr entry = LoadDesktopEntry(path)) {
            const QByteArray icon = EntryString(entry.get(), "Icon");
            // An icon name such as "text-editor" is no path, so the search goes on; unless the
            // entry is a link, it ends at the entry's own path.
            if (icon.startsWith('/')) {
                location.FileName = icon;
                location.FromShortcutText = true;
                return location;
            }
            if (EntryString(entry.get(), "Type") == "Link") {
                const QByteArray url = EntryString(entry.get(), "URL");
                // A web address gives null here, and the entry's own path is used.
                if (ShellItemIdPtr target = ShellItemIdFromUri(url)) {
                    location.FileName = target->LocalPath();
                    location.FromShortcutText = true;
                    return location;
                }
            }
        }
    }
    if (IsLnkPath(path)) {
        const QByteArray target = LnkTarget(path);
        if (!target.isEmpty()) {
            location.FileName = target;
            location.FromShortcutText = true;
            return location;
        }
    }
    location.FileName = path;
    return location;
}

bool IsShortcut(const ShellItemId& id) {
    if (!id.IsFile())
        return false;
    const QByteArray path = id.LocalPath();
    return IsSymlink(path) || IsDesktopEntryPath(path) || IsLnkPath(path);
}

// Scans the text once and appends values to a separate string, so a "$" inside a value is not
// expanded again. With HOME=/home/u and X=b, "~/$X/a" becomes "/home/u/b/a".
QString ExpandEnvStrings(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    // "~name" is left alone; only "~" by itself or before a slash means the home folder.
    if (text.startsWith(QLatin1Char('~')) && (text.size() == 1 || text.at(1) == QLatin1Char('/'))) {
        out += QFile::decodeName(qgetenv("HOME"));
        i = 1;
    }
    auto isNameChar = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_');
    };
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('$')) {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 2);
            if (close < 0) {
                out += text.mid(i); // unmatched brace stays as it is
                break;
            }
            const QString name = text.mid(i + 2, close - i - 2);
            out += QFile::decodeName(qgetenv(name.toLocal8Bit().constData()));
            i = close + 1;
            continue;
        }
        qsizetype end = i + 1;
        // A name cannot start with a digit, so "$5" stays as written. The test against 128 is
        // needed because isLetterOrNumber also accepts letters outside ASCII.
        if (end < text.size() && !text.at(end).isDigit())
            while (end < text.size() && text.at(end).unicode() < 128 && isNameChar(text.at(end)))
                ++end;
        if (end == i + 1) {
            out += c; // a lone $
            ++i;
            continue;
        }
        const QString name = text.mid(i + 1, end - i - 1);
        out += QFile::decodeName(qgetenv(name.toLocal8Bit().constData()));
        i = end;
    }
    // The cut comes before the trim, so blanks at the start count towards the limit.
    if (out.size() > maxExpanded)
        out.truncate(maxExpanded);
    qsizetype begin = 0;
    qsizetype end = out.size();
    auto blank = [](QChar ch) {
        return ch.unicode() <= 0x20 || ch.unicode() == 0x7F;
    };
    while (begin < end && blank(out.at(begin)))
        ++begin;
    while (end > begin && blank(out.at(end - 1)))
        --end;
    return out.mid(begin, end - begin);
}

bool PathExists(const QByteArray& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0;
}

bool IsRegularFile(const QByteArray& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const QByteArray& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray ReadFileBytes(const QByteArray& path, qint64 maxBytes) {
    if (path.isEmpty())
        return {};
    // Without O_NONBLOCK, opening a pipe that has no writer would wait. The type is then checked
    // on the open descriptor, so it belongs to the very file that is read.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    QByteArray data;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        return {};
    }
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            data.clear();
            break;
        }
        if (n == 0)
            break;
        // The file can grow after fstat, so the limit is tested again before each append. The data
        // is dropped whole, so a caller does not get a part of a file.
        if (data.size() + n > maxBytes) {
            data.clear();
            break;
        }
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

GKeyFilePtr LoadDesktopEntry(const QByteArray& path) {
    // Read as bytes first: only regular files, never waiting on a pipe, never huge.
    const QByteArray data = ReadFileBytes(path, 1024 * 1024);
    if (data.isEmpty())
        return nullptr;
    GKeyFilePtr keyFile(g_key_file_new());
    if (!g_key_file_load_from_data(keyFile.get(), data.constData(), gsize(data.size()),
                                   G_KEY_FILE_NONE, nullptr))
        return nullptr;
    // Text can parse as a key file and still be no desktop entry; callers rely on the group being
    // there.
    if (!g_key_file_has_group(keyFile.get(), G_KEY_FILE_DESKTOP_GROUP))
        return nullptr;
    return keyFile;
}
