/*
 * Finds resources in a PE image by walking its resource tree in the raw file bytes. Open must
 * succeed first: it checks the headers and sets up the section list and root address that the
 * lookups share. Names and Locate both start from TypeEntries, which reads two levels through
 * ReadDirectory and keeps the result; Locate goes on to the first language and its data.
 * RvaToOffset turns the tree's addresses into file positions, and a spent reading budget ends a
 * walk without a result.
 */
#include "scene/KPeResource.h"

namespace {

constexpr int maxSections = 96;            // the most a loader accepts
constexpr int maxDirectoryEntries = 65536; // far beyond any real module
// In an entry's name field this bit marks the offset of a text instead of a number; in its data
// field, a further directory instead of a data entry. The other bits hold the offset from the
// resource root.
constexpr quint32 highBit = 0x80000000u;

} // namespace

QString TResName::Text() const {
    return IsId ? QLatin1Char('-') + QString::number(Id) : Name;
}

// Earlier state is dropped before the first check, so after a failed Open either no section is
// listed or the root cannot be mapped, and lookups find nothing.
bool TPeResources::Open(const TFileBytes& source) {
    src = &source;
    sections.clear();
    typeCache.clear();
    rootRva = 0;

    const QByteArray dos = source.Read(0, 64);
    if (dos.size() != 64 || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    const qint64 peOffset = LeDword(dos, 0x3C);
    const QByteArray coff = source.Read(peOffset, 24);
    if (coff.isEmpty() || !coff.startsWith(QByteArrayView("PE\0\0", 4)))
        return false;
    const int sectionCount = LeWord(coff, 6);
    const int optionalSize = LeWord(coff, 20);
    if (sectionCount <= 0 || sectionCount > maxSections)
        return false;

    const qint64 optionalOffset = peOffset + 24;
    const QByteArray optional = source.Read(optionalOffset, optionalSize);
    if (optional.isEmpty())
        return false;
    // The data directories follow the fixed part of the optional header, which is longer in
    // 64-bit images.
    qsizetype countAt = 0;
    switch (LeWord(optional, 0)) {
    case 0x10B: // PE32
        countAt = 92;
        break;
    case 0x20B: // PE32+
        countAt = 108;
        break;
    default:
        return false;
    }
    const quint32 directoryCount = LeDword(optional, countAt);
    constexpr quint32 resourceDirectory = 2;
    // The stated count does not prove that the header is long enough: the third directory entry
    // must end inside it, at 92 + 4 + 24 = 120 bytes for PE32 and at 136 for PE32+.
    if (directoryCount <= resourceDirectory ||
        countAt + 4 + qsizetype(resourceDirectory + 1) * 8 > optional.size())
        return false;
    rootRva = LeDword(optional, countAt + 4 + resourceDirectory * 8);
    if (rootRva == 0)
        return false;

    const QByteArray table = source.Read(optionalOffset + optionalSize, qint64(sectionCount) * 40);
    if (table.size() != qsizetype(sectionCount) * 40)
        return false;
    for (int i = 0; i < sectionCount; ++i) {
        const qsizetype at = qsizetype(i) * 40;
        // The table stores a section's size before its address, TSection the other way round,
        // hence the order 12, 8, 20, 16.
        sections.append({LeDword(table, at + 12), LeDword(table, at + 8), LeDword(table, at + 20),
                         LeDword(table, at + 16)});
    }
    return RvaToOffset(rootRva, 16) >= 0;
}

// The sums are 64-bit, so a root address plus an offset cannot wrap at 4 GiB. For a section at
// 0x3000 whose 0x200 raw bytes start at 0x1400, 16 bytes at 0x3010 are 0x10 into it and give
// 0x1410.
qint64 TPeResources::RvaToOffset(quint64 rva, quint64 length) const {
    for (const TSection& s : sections) {
        if (rva < s.VirtualAddress)
            continue;
        const quint64 into = rva - s.VirtualAddress;
        // Only bytes the file really holds for the section; the rest of a section is zeros
        // made by a loader, and resource data never lives there.
        if (into + length > s.RawSize)
            continue;
        const quint64 offset = quint64(s.RawOffset) + into;
        if (offset + length > quint64(src->Size()))
            return -1;
        return qint64(offset);
    }
    return -1;
}

bool TPeResources::ReadDirectory(quint32 dirOffset, QList<TEntry>& entries) const {
    entries.clear();
    const qint64 at = RvaToOffset(quint64(rootRva) + dirOffset, 16);
    if (at < 0)
        return false;
    const QByteArray head = src->Read(at, 16);
    if (head.size() != 16)
        return false;
    const int count = LeWord(head, 12) + LeWord(head, 14);
    // An empty directory is a success with no entries; Locate tests for that itself.
    if (count == 0)
        return true;
    // Two 16-bit counts can add up to 131070, so the sum needs its own limit.
    if (count > maxDirectoryEntries)
        return false;
    const qint64 listAt = RvaToOffset(quint64(rootRva) + dirOffset + 16, quint64(count) * 8);
    if (listAt < 0)
        return false;
    const QByteArray list = src->Read(listAt, qint64(count) * 8);
    // A directory read again and again (entries that lead back to it) pays for its entries
    // every time.
    if (list.size() != qsizetype(count) * 8 || !src->Spend(count))
        return false;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append({LeDword(list, qsizetype(i) * 8), LeDword(list, qsizetype(i) * 8 + 4)});
    return true;
}

// Cannot report a failure: a text that cannot be read gives an empty text name, which is why Names
// looks at the budget once more after its loop.
TResName TPeResources::EntryName(const TEntry& entry) const {
    if (!(entry.NameField & highBit))
        return TResName::FromId(quint16(entry.NameField & 0xFFFF));
    // A counted UTF-16 string at an offset from the resource root.
    const quint64 stringRva = quint64(rootRva) + (entry.NameField & ~highBit);
    const qint64 at = RvaToOffset(stringRva, 2);
    if (at < 0)
        return TResName::FromName(QString());
    const int length = LeWord(src->Read(at, 2), 0);
    const qint64 textAt = RvaToOffset(stringRva + 2, quint64(length) * 2);
    if (textAt < 0)
        return TResName::FromName(QString());
    // Many entries may share one long name: each reading of it is paid for.
    const QByteArray text = src->Read(textAt, qint64(length) * 2);
    if (text.size() != qsizetype(length) * 2)
        return TResName::FromName(QString());
    QString name(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        name[i] = QChar(LeWord(text, qsizetype(i) * 2));
    return TResName::FromName(name);
}

// Null means a missing type or a failed read, and neither is cached. The pointer holds until the
// next Open clears the cache. This const method fills the cache without a lock, so threads must
// not share the object.
const QList<TPeResources::TEntry>* TPeResources::TypeEntries(quint16 type) const {
    if (const auto cached = typeCache.find(type); cached != typeCache.end())
        return &cached->second;
    QList<TEntry> types;
    if (!src || !ReadDirectory(0, types))
        return nullptr;
    for (const TEntry& e : types) {
        if (!src->Spend(1))
            return nullptr;
        // For type 14, a name field of 14 with a data field of 0x80000120 leads to the directory
        // 0x120 bytes after the root.
        if (!(e.NameField & highBit) && (e.NameField & 0xFFFF) == type && (e.DataField & highBit)) {
            QList<TEntry> entries;
            if (!ReadDirectory(e.DataField & ~highBit, entries))
                return nullptr;
            return &typeCache.emplace(type, std::move(entries)).first->second;
        }
    }
    return nullptr;
}

QList<TResName> TPeResources::Names(quint16 type) const {
    QList<TResName> names;
    const QList<TEntry>* entries = TypeEntries(type);
    if (!entries)
        return names;
    for (const TEntry& e : *entries) {
        if (!src->Spend(1))
            return {};
        // Each name leads to a directory of languages; anything else is not a resource.
        if (e.DataField & highBit)
            names.append(EntryName(e));
    }
    // A list cut short by the budget would be a different list: none at all.
    if (src->Budget().Spent)
        return {};
    return names;
}

bool TPeResources::Locate(quint16 type, const TResName& name, TLocation& out) const {
    const QList<TEntry>* entries = TypeEntries(type);
    if (!entries)
        return false;
    for (const TEntry& e : *entries) {
        if (!src->Spend(1))
            return false;
        if (!(e.DataField & highBit))
            continue;
        const bool isId = !(e.NameField & highBit);
        if (isId != name.IsId)
            continue;
        // Numbers are compared without touching the file; a text is read for each candidate and
        // must match exactly, case included.
        if (isId ? (e.NameField & 0xFFFF) != name.Id : EntryName(e).Name != name.Name)
            continue;
        QList<TEntry> languages;
        if (!ReadDirectory(e.DataField & ~highBit, languages) || languages.isEmpty())
            return false;
        const TEntry& first = languages.first();
        if (first.DataField & highBit)
            return false; // a fourth level: not a resource tree
        // This offset counts from the resource root, but the address inside the data entry is
        // relative to the image, so it is mapped below without adding the root.
        const qint64 entryAt = RvaToOffset(quint64(rootRva) + first.DataField, 16);
        if (entryAt < 0)
            return false;
        const QByteArray dataEntry = src->Read(entryAt, 16);
        if (dataEntry.size() != 16)
            return false;
        const quint32 dataRva = LeDword(dataEntry, 0);
        const quint32 dataSize = LeDword(dataEntry, 4);
        const qint64 dataAt = RvaToOffset(dataRva, dataSize);
        if (dataAt < 0)
            return false;
        out = {dataAt, dataSize};
        return true;
    }
    return false;
}
