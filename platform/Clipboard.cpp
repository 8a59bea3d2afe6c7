// Clipboard, drops and paste: file lists as text/uri-list with the cut/copy markers file
// managers read, and copying or moving files into a folder without ever replacing one.
#include "platform/DesktopFolder.h"
#include "platform/FileOps.h"
#include "platform/GioPtr.h"
#include "platform/ShellVerbs.h"
#include "platform/UiText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString uriListFormat = QStringLiteral("text/uri-list");
const QString gnomeFormat = QStringLiteral("x-special/gnome-copied-files");
const QString kdeCutFormat = QStringLiteral("application/x-kde-cutselection");

bool LinkExists(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

QByteArray BaseName(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path.mid(path.lastIndexOf('/') + 1);
}

// The canonical form of a folder path (links resolved), or the path itself when that fails.
QByteArray Canonical(const QByteArray& path) {
    char* real = ::realpath(path.constData(), nullptr);
    if (!real)
        return path;
    QByteArray result(real);
    ::free(real);
    return result;
}

QByteArray ParentOf(const QByteArray& path) {
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : p.left(slash);
}

// Copies source to target (which must not exist): files with their metadata, links as links,
// folders with everything inside. On failure whatever was made of target is removed again.
bool CopyTree(const QByteArray& source, const QByteArray& target, QString* error) {
    struct stat st {};
    if (::lstat(source.constData(), &st) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(target.constData(), (st.st_mode & 07777) | S_IRWXU) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        DIR* dir = ::opendir(source.constData());
        if (!dir) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            ::rmdir(target.constData());
            return false;
        }
        bool ok = true;
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (!CopyTree(ChildPath(source, entry->d_name), ChildPath(target, entry->d_name),
                          error)) {
                ok = false;
                break;
            }
        }
        ::closedir(dir);
        if (!ok) {
            RemoveTree(target);
            return false;
        }
        ::chmod(target.constData(), st.st_mode & 07777);
        return true;
    }
    GObjectPtr<GFile> from = FileForPath(source);
    GObjectPtr<GFile> to = FileForPath(target);
    GErrorOut copyError;
    const auto flags = GFileCopyFlags(G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_ALL_METADATA);
    if (!g_file_copy(from.get(), to.get(), flags, nullptr, nullptr, nullptr, copyError.Out())) {
        *error = QString::fromUtf8(copyError.Message());
        // A partly written copy goes; a file that was already there was never touched.
        if (!copyError.Matches(G_IO_ERROR, G_IO_ERROR_EXISTS))
            ::unlink(target.constData());
        return false;
    }
    return true;
}

enum class MoveOutcome { Moved, OtherDevice, Failed };

MoveOutcome TryMove(const QByteArray& source, const QByteArray& target) {
    if (MoveNoReplace(source, target))
        return MoveOutcome::Moved;
    return errno == EXDEV ? MoveOutcome::OtherDevice : MoveOutcome::Failed;
}

} // namespace

QByteArray UniqueNameIn(const QByteArray& folder, const QByteArray& name, bool isFolder) {
    if (!LinkExists(ChildPath(folder, name)))
        return name;
    QByteArray base = name;
    QByteArray ext;
    if (!isFolder) {
        const qsizetype dot = name.lastIndexOf('.');
        if (dot > 0) {
            base = name.left(dot);
            ext = name.mid(dot);
        }
    }
    int number = 2;
    // "name (4)" counts on from 4 rather than becoming "name (4) (2)".
    static const QRegularExpression numbered(QStringLiteral("^(.*) \\((\\d{1,6})\\)$"));
    const QRegularExpressionMatch match = numbered.match(QString::fromLatin1(base));
    if (match.hasMatch()) {
        base = base.left(match.capturedLength(1));
        number = match.captured(2).toInt() + 1;
    }
    for (;; ++number) {
        const QByteArray candidate = base + " (" + QByteArray::number(number) + ")" + ext;
        if (!LinkExists(ChildPath(folder, candidate)))
            return candidate;
    }
}

std::vector<ShellItemIdPtr> DecodeUriList(const QByteArray& uriList) {
    std::vector<ShellItemIdPtr> result;
    for (QByteArray line : uriList.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (ShellItemIdPtr id = ShellItemIdFromUri(line); id && id->IsFile())
            result.push_back(std::move(id));
    }
    return result;
}

QMimeData* MakeFileMimeData(const std::vector<ShellItemIdPtr>& ids, bool cut) {
    QByteArray uriList;
    QByteArray gnome = cut ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy");
    QStringList paths;
    for (const ShellItemIdPtr& id : ids) {
        if (!id || !id->IsFile())
            continue;
        uriList += id->Uri() + "\r\n";
        gnome += '\n' + id->Uri();
        paths << PathToDisplay(id->LocalPath());
    }
    auto* data = new QMimeData;
    data->setData(uriListFormat, uriList);
    data->setData(gnomeFormat, gnome);
    data->setData(kdeCutFormat, cut ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    data->setText(paths.join(QLatin1Char('\n')));
    return data;
}

TClipboardFiles ReadFileMimeData(const QMimeData* data) {
    TClipboardFiles files;
    if (!data)
        return files;
    std::vector<ShellItemIdPtr> ids;
    const QByteArray gnome = data->data(gnomeFormat);
    if (data->hasFormat(uriListFormat)) {
        ids = DecodeUriList(data->data(uriListFormat));
    } else if (!gnome.isEmpty()) {
        const qsizetype newline = gnome.indexOf('\n');
        if (newline > 0)
            ids = DecodeUriList(gnome.mid(newline + 1));
    }
    for (const ShellItemIdPtr& id : ids)
        files.Paths.push_back(id->LocalPath());
    if (!gnome.isEmpty())
        files.Cut = gnome.startsWith("cut\n") || gnome == "cut";
    else
        files.Cut = data->data(kdeCutFormat).trimmed() == "1";
    return files;
}

bool SetClipboardItems(const std::vector<ShellItemIdPtr>& ids, bool cut) {
    bool any = false;
    for (const ShellItemIdPtr& id : ids)
        any = any || (id && id->IsFile());
    if (!any)
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setMimeData(MakeFileMimeData(ids, cut));
    return true;
}

TClipboardFiles ReadClipboardFiles() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? ReadFileMimeData(clipboard->mimeData()) : TClipboardFiles{};
}

bool ClipboardHasFiles() {
    return !ReadClipboardFiles().Paths.empty();
}

TVerbResult PasteFiles(const std::vector<QByteArray>& paths, bool move, const QByteArray& folder) {
    TVerbResult result;
    auto fail = [&result](const QString& message) {
        ++result.Failed;
        if (result.Message.isEmpty())
            result.Message = message;
    };
    const QByteArray realFolder = Canonical(folder);
    for (const QByteArray& source : paths) {
        struct stat st {};
        if (source.isEmpty() || ::lstat(source.constData(), &st) != 0) {
            fail(UiText("msgPasteGone", "\"%1\" cannot be pasted: it no longer exists.")
                     .arg(PathToDisplay(source)));
            continue;
        }
        const bool isFolder = S_ISDIR(st.st_mode);
        const QByteArray realSource = isFolder ? Canonical(source) : source;
        if (isFolder &&
            (realFolder == realSource || realFolder.startsWith(QByteArray(realSource + '/')))) {
            fail(UiText("msgPasteIntoItself", "The folder \"%1\" cannot be pasted into itself.")
                     .arg(PathToDisplay(source)));
            continue;
        }
        if (move && Canonical(ParentOf(source)) == realFolder) {
            ++result.Done; // cut and pasted where it already is: nothing to do
            continue;
        }
        const QByteArray name = BaseName(source);
        const QByteArray target = ChildPath(folder, UniqueNameIn(folder, name, isFolder));
        QString error;
        if (move) {
            const MoveOutcome outcome = TryMove(source, target);
            if (outcome == MoveOutcome::Moved) {
                ++result.Done;
                continue;
            }
            if (outcome == MoveOutcome::Failed) {
                fail(UiText("msgPasteCannotMove", "\"%1\" cannot be moved here.")
                         .arg(PathToDisplay(source)));
                continue;
            }
            // Another file system: copy everything, and only then remove the source.
            if (!CopyTree(source, target, &error)) {
                fail(error);
                continue;
            }
            if (!RemoveTree(source)) {
                fail(UiText("msgPasteSourceKept",
                            "\"%1\" was copied, but the original could not be removed.")
                         .arg(PathToDisplay(source)));
                continue;
            }
            ++result.Done;
        } else {
            if (CopyTree(source, target, &error))
                ++result.Done;
            else
                fail(error);
        }
    }
    return result;
}

TVerbResult PasteClipboardInto(const QByteArray& folder) {
    const TClipboardFiles files = ReadClipboardFiles();
    if (files.Paths.empty())
        return {};
    TVerbResult result = PasteFiles(files.Paths, files.Cut, folder);
    // After a cut the files have moved: the clipboard no longer names them.
    if (files.Cut && result.Done > 0 && result.Failed == 0)
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->clear();
    return result;
}
