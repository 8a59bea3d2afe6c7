#pragma once

#include <QByteArray>
#include <memory>

// The identifier of one desktop item: its URI as bytes ("file:///home/u/Desktop/a%20b.txt",
// "trash:///"). File names on this platform are bytes, so the URI keeps every byte of a name
// that is not valid UTF-8 (percent-encoded).
//
// Two ways to compare, and they mean different things:
// - equality (SameBytes): two identifiers name the same item;
// - identity (pointer comparison of ShellItemIdPtr): the very object the desktop folder list
//   handed out for one of its entries. An entry that is deleted and re-created gets a new
//   object, so items that still hold the old one can tell it is gone.
// Objects are immutable and shared: whoever holds a ShellItemIdPtr keeps the object alive, so
// an identity test never compares against a freed and reused address.
class ShellItemId {
public:
    // uri must be a full URI ("file:///..." or "trash:///").
    explicit ShellItemId(QByteArray uriBytes) : uri(std::move(uriBytes)) {}

    const QByteArray& Uri() const { return uri; }
    bool IsTrash() const;
    bool IsFile() const;
    // The raw path bytes for a file:// identifier, empty for others.
    QByteArray LocalPath() const;
    // The last path component, raw bytes; empty for the Trash.
    QByteArray FileName() const;

private:
    QByteArray uri;
};

using ShellItemIdPtr = std::shared_ptr<const ShellItemId>;

// Equal content: the same URI bytes. Null pointers are equal only to each other.
bool SameBytes(const ShellItemIdPtr& a, const ShellItemIdPtr& b);
bool SameBytes(const ShellItemId& a, const ShellItemId& b);

// A new identifier for a local path (raw bytes, absolute); null for an empty or relative path.
ShellItemIdPtr ShellItemIdFromPath(const QByteArray& path);
// A new identifier for a URI as found in a text/uri-list: only local file URIs (no host, or
// "localhost") and "trash:///" are accepted; null for anything else.
ShellItemIdPtr ShellItemIdFromUri(const QByteArray& uri);
// The identifier of the Trash ("trash:///"), a new object on each call.
ShellItemIdPtr TrashItemId();
