// Feeds arbitrary bytes to the readers of file lists that other programs hand over: a drop's or
// the clipboard's text/uri-list (DecodeUriList), and the clipboard's whole offer as the room
// reads it (ReadFileMimeData: text/uri-list, else x-special/gnome-copied-files, and the cut
// markers). The input is up to three payloads separated by "\n--\n": the uri-list, the
// gnome-copied-files text and the application/x-kde-cutselection text; the first byte says which
// of them the offer holds (bits 0, 1, 2). Whatever the bytes:
// - every path read is a local absolute path without NUL;
// - the offer's files are those of its uri-list when it has one (as Qt hands the list over,
//   each line parsed as a URL), else those after the first line of the gnome-copied-files text;
//   it is a cut exactly when that text's first line, else the KDE marker, says so;
// - the room's own offer for those files (MakeFileMimeData) reads back as the same files and
//   the same cut.
#include "platform/ShellItemId.h"
#include "platform/ShellVerbs.h"

#include <QMimeData>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

const QString uriListFormat = QStringLiteral("text/uri-list");
const QString gnomeFormat = QStringLiteral("x-special/gnome-copied-files");
const QString kdeCutFormat = QStringLiteral("application/x-kde-cutselection");

std::vector<QByteArray> PathsOf(const std::vector<ShellItemIdPtr>& ids) {
    std::vector<QByteArray> paths;
    for (const ShellItemIdPtr& id : ids) {
        if (!id || !id->IsFile())
            std::abort();
        const QByteArray path = id->LocalPath();
        if (!path.startsWith('/') || path.contains('\0'))
            std::abort();
        paths.push_back(path);
    }
    return paths;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const unsigned offered = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QList<QByteArray> parts = rest.split('\n');
    // Rejoin the lines into three payloads at the separator lines.
    QByteArray payload[3];
    int part = 0;
    bool first = true;
    for (const QByteArray& line : parts) {
        if (line == "--" && part < 2) {
            ++part;
            first = true;
            continue;
        }
        if (!first)
            payload[part] += '\n';
        payload[part] += line;
        first = false;
    }
    const QByteArray& uriList = payload[0];
    const QByteArray& gnome = payload[1];
    const QByteArray& kdeCut = payload[2];

    // A drop's list, read as it came.
    PathsOf(DecodeUriList(uriList));

    auto offer = std::make_unique<QMimeData>();
    if (offered & 1)
        offer->setData(uriListFormat, uriList);
    if (offered & 2)
        offer->setData(gnomeFormat, gnome);
    if (offered & 4)
        offer->setData(kdeCutFormat, kdeCut);
    const TClipboardFiles files = ReadFileMimeData(offer.get());
    for (const QByteArray& path : files.Paths)
        if (!path.startsWith('/') || path.contains('\0'))
            std::abort();

    std::vector<QByteArray> expected;
    if (offered & 1) {
        expected = PathsOf(DecodeUriList(offer->data(uriListFormat)));
    } else if ((offered & 2) && gnome.indexOf('\n') > 0) {
        expected = PathsOf(DecodeUriList(gnome.mid(gnome.indexOf('\n') + 1)));
    }
    if (files.Paths != expected)
        std::abort();
    bool cut;
    if ((offered & 2) && !gnome.isEmpty())
        cut = gnome.split('\n').constFirst() == "cut";
    else
        cut = (offered & 4) && kdeCut.trimmed() == "1";
    if (files.Cut != cut)
        std::abort();

    std::vector<ShellItemIdPtr> ids;
    for (const QByteArray& path : files.Paths) {
        ShellItemIdPtr id = ShellItemIdFromPath(path);
        if (!id)
            std::abort();
        ids.push_back(std::move(id));
    }
    const std::unique_ptr<QMimeData> own(MakeFileMimeData(ids, files.Cut));
    const TClipboardFiles back = ReadFileMimeData(own.get());
    if (back.Paths != files.Paths || back.Cut != files.Cut)
        std::abort();
    return 0;
}
