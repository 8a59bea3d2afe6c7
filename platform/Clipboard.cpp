// Clipboard, drops and paste: file lists as text/uri-list with the cut/copy markers file
// managers read, and copying or moving files into a folder without ever replacing one.
#include "platform/CopyJob.h"
#include "platform/DesktopFolder.h"
#include "platform/FileOps.h"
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

// lstat rather than stat: a link whose target is gone still occupies its name.
bool LinkExists(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

QByteArray UniqueNameIn(const QByteArray& folder, const QByteArray& name, bool isFolder) {
    // The name is only free at this moment. Another program may take it before it is used, so
    // callers need a move that refuses to replace, and try again when it does.
    if (!LinkExists(ChildPath(folder, name)))
        return name;
    QByteArray base = name;
    QByteArray ext;
    if (!isFolder) {
        // "archive.tar.gz" becomes "archive (2).tar.gz": the extension as renaming sees it.
        ext = RenameExtensionOf(name);
        base = name.left(name.size() - ext.size());
    }
    int number = 2;
    // "name (4)" counts on from 4 rather than becoming "name (4) (2)".
    static const QRegularExpression numbered(QStringLiteral("^(.*) \\((\\d{1,6})\\)$"));
    // Latin-1 turns each byte into one character, so the captured length is also a length in bytes
    // and can cut base, whatever encoding the name has.
    const QRegularExpressionMatch match = numbered.match(QString::fromLatin1(base));
    if (match.hasMatch()) {
        base = base.left(match.capturedLength(1));
        // With "report (4).txt" taken, base is cut to "report" and the search starts at 5, giving
        // "report (5).txt" if that is free.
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
        // Trimming also takes off the carriage return, as lines of a URI list end in CR LF. Lines
        // starting with # are comments in that format.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (ShellItemIdPtr id = ShellItemIdFromUri(line); id && id->IsFile())
            result.push_back(std::move(id));
    }
    return result;
}

// The caller owns the returned object until it hands it on, for example to the clipboard. Null and
// non-file items are left out of every format alike, so the lists agree.
QMimeData* MakeFileMimeData(const std::vector<ShellItemIdPtr>& ids, bool cut) {
    QByteArray uriList;
    QByteArray gnome = cut ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy");
    QStringList paths;
    for (const ShellItemIdPtr& id : ids) {
        if (!id || !id->IsFile())
            continue;
        uriList += id->Uri() + "\r\n";
        // The line break goes before each URI, so the first line is the bare verb and no empty
        // line ends the list.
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
    // The standard list wins when both are offered; the GNOME list supplies paths only when there
    // is none.
    if (data->hasFormat(uriListFormat)) {
        ids = DecodeUriList(data->data(uriListFormat));
    } else if (!gnome.isEmpty()) {
        const qsizetype newline = gnome.indexOf('\n');
        // The URIs start after the verb's line: in "copy" followed by a line break, the break is
        // at 4 and the list begins at 5.
        if (newline > 0)
            ids = DecodeUriList(gnome.mid(newline + 1));
    }
    for (const ShellItemIdPtr& id : ids)
        files.Paths.push_back(id->LocalPath());
    // The GNOME marker decides when present, and the KDE one is asked only without it. With
    // neither, the files count as copied.
    if (!gnome.isEmpty())
        files.Cut = gnome.startsWith("cut\n") || gnome == "cut";
    else
        files.Cut = data->data(kdeCutFormat).trimmed() == "1";
    return files;
}

bool SetClipboardItems(const std::vector<ShellItemIdPtr>& ids, bool cut) {
    bool any = false;
    // Checked before the clipboard is touched, so a selection without files leaves its present
    // contents alone.
    for (const ShellItemIdPtr& id : ids)
        any = any || (id && id->IsFile());
    if (!any)
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    // The clipboard takes ownership of the data.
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

// Runs the job on the calling thread and returns when it is done, so a large paste blocks the
// caller.
TVerbResult PasteFiles(const std::vector<QByteArray>& paths, bool move, const QByteArray& folder) {
    TCopyJob job(paths, move ? TCopyKind::Move : TCopyKind::Copy, folder);
    job.Run();
    return job.Result();
}

TVerbResult PasteClipboardInto(const QByteArray& folder) {
    const TClipboardFiles files = ReadClipboardFiles();
    if (files.Paths.empty())
        return {};
    // The clipboard is cleared only when nothing failed; after a partial failure the list stays,
    // so the user can paste the rest again.
    TVerbResult result = PasteFiles(files.Paths, files.Cut, folder);
    // After a cut the files have moved: the clipboard no longer names them.
    if (files.Cut && result.Done > 0 && result.Failed == 0)
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->clear();
    return result;
}
