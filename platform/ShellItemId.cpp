/*
 * Builds item identifiers and takes them apart again. The URI bytes are the only state and decide
 * equality, so local paths and file URIs both become identifiers through ShellItemIdFromPath,
 * which encodes them in one way. LocalPath reverses that encoding, and FileName works on its
 * result.
 */
#include "platform/ShellItemId.h"

#include "platform/GioPtr.h"

namespace {
const QByteArray trashUri = QByteArrayLiteral("trash:///");
}

bool ShellItemId::IsTrash() const {
    return uri == trashUri;
}

bool ShellItemId::IsFile() const {
    return uri.startsWith("file://");
}

QByteArray ShellItemId::LocalPath() const {
    if (!IsFile())
        return {};
    GCharPtr path(g_filename_from_uri(uri.constData(), nullptr, nullptr));
    return path ? QByteArray(path.get()) : QByteArray();
}

QByteArray ShellItemId::FileName() const {
    const QByteArray path = LocalPath();
    // The root folder has no last component; "/a/b/" gives "b".
    if (path.isEmpty() || path == "/")
        return {};
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p.mid(p.lastIndexOf('/') + 1);
}

bool SameBytes(const ShellItemId& a, const ShellItemId& b) {
    return a.Uri() == b.Uri();
}

bool SameBytes(const ShellItemIdPtr& a, const ShellItemIdPtr& b) {
    if (!a || !b)
        return !a && !b;
    return SameBytes(*a, *b);
}

ShellItemIdPtr ShellItemIdFromPath(const QByteArray& path) {
    // GLib reads the path as a C string, so an embedded null would cut it short and name another
    // item.
    if (path.isEmpty() || !path.startsWith('/') || path.contains('\0'))
        return nullptr;
    GCharPtr uri(g_filename_to_uri(path.constData(), nullptr, nullptr));
    if (!uri)
        return nullptr;
    return std::make_shared<const ShellItemId>(QByteArray(uri.get()));
}

ShellItemIdPtr ShellItemIdFromUri(const QByteArray& uri) {
    const QByteArray u = uri.trimmed();
    if (u == trashUri || u == "trash:" || u == "trash:/")
        return TrashItemId();
    if (!u.startsWith("file:"))
        return nullptr;
    char* host = nullptr;
    GCharPtr path(g_filename_from_uri(u.constData(), &host, nullptr));
    GCharPtr hostOwner(host);
    if (!path)
        return nullptr;
    if (host && *host && g_ascii_strcasecmp(host, "localhost") != 0)
        return nullptr;
    return ShellItemIdFromPath(QByteArray(path.get()));
}

ShellItemIdPtr TrashItemId() {
    return std::make_shared<const ShellItemId>(trashUri);
}
