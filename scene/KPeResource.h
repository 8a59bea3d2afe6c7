#pragma once

#include "scene/KFileBytes.h"

#include <QList>

#include <QString>
#include <map>

// The name of a resource: a number or a text.
struct TResName {
    bool IsId = true;
    quint16 Id = 0;
    QString Name;

    // How the resource is listed among its type: a number n as "-n", a name unchanged.
    QString Text() const;
    static TResName FromId(quint16 id) { return {true, id, {}}; }
    static TResName FromName(const QString& name) { return {false, 0, name}; }
};

// Resource type numbers.
constexpr quint16 RtIcon = 3;
constexpr quint16 RtGroupIcon = 14;

// The resources of a Windows program or library (32-bit PE32 and 64-bit PE32+ images), read
// as plain data: nothing of the module is loaded or run. Every offset and count in the file is
// checked, so a damaged or hostile file only gives "no resource".
class TPeResources {
public:
    // Reads the headers and finds the resource section. The source must outlive this object.
    // False for anything that is not a PE image with resources.
    bool Open(const TFileBytes& source);

    // The names of the resources of a type in the order the module stores them (for a module
    // made by the usual tools: names sorted, then numbers ascending). Empty when none.
    QList<TResName> Names(quint16 type) const;

    // Where the data of a resource lies in the file (its first language), or false when the
    // resource is missing or its entry points outside the file.
    struct TLocation {
        qint64 Offset = 0;
        qint64 Size = 0;
    };
    bool Locate(quint16 type, const TResName& name, TLocation& out) const;

private:
    struct TSection {
        quint32 VirtualAddress = 0;
        quint32 VirtualSize = 0;
        quint32 RawOffset = 0;
        quint32 RawSize = 0;
    };
    struct TEntry {
        quint32 NameField = 0;
        quint32 DataField = 0;
    };

    // File offset of `length` bytes at a virtual address, or -1 when they are not in the file.
    qint64 RvaToOffset(quint64 rva, quint64 length) const;
    // The entries of the directory at an offset from the resource root.
    bool ReadDirectory(quint32 dirOffset, QList<TEntry>& entries) const;
    // The entries of a type's directory, read once and kept (a frame lookup per group entry
    // would otherwise read the whole list again).
    const QList<TEntry>* TypeEntries(quint16 type) const;
    TResName EntryName(const TEntry& entry) const;

    const TFileBytes* src = nullptr;
    QList<TSection> sections;
    quint32 rootRva = 0;
    mutable std::map<quint16, QList<TEntry>> typeCache; // node addresses stay put
};
