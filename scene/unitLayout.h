#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The item layout file: where each desktop item lies in the room, how it is turned, whether it
// is a rectangle or a cube, and its size. "Items.xml" beside the program holds the current
// arrangement; each profile is a file of the same format in the profile folder.
//
// How the desktop form uses this (all on the user-interface thread):
// - at creation it owns one TLayoutDocument and one TLayoutRandom, and calls
//   OpenLayoutFile(LayoutFileName(AppDir, "Items")), showing any error it returns;
// - AddDesktopItem: ReadLayout(LayoutKey(parsing name), defaults from the settings, random)
//   before the item is made, WriteLayout(key, item->GetLayout()) once its body exists;
// - SysListView32Deletion: RemoveLayout(key) before the item is deleted;
// - rename: UpdateLayoutMatrix(old key, item->GetLayout()), then SetLayoutPath(old, new);
// - SaveLayout(name): collect one TLayoutEntry per icon item in list order, then
//   SaveLayout(LayoutFileName(AppDir, name), entries) and show any error;
// - LoadLayout(name): detach the shell list's notifications, OpenLayoutFile(file of name),
//   clear the items and re-add every shell entry through AddDesktopItem (which reads from and
//   writes into this document), then OpenLayoutFile(file of "Items") again so the current
//   arrangement is the open document, and attach the notifications. Errors of the first open
//   are shown once; the second open finds the unreadable file already moved aside.

// The layout of one item. Matrix is sixteen floats row by row (the physics body's layout:
// rows 0 to 2 the x, y and z axes, row 3 the position with w = 1).
struct TItemLayout {
    std::uint8_t IconType = 0; // 1 = cube, 0 = rectangle (a record's other values read as 0)
    float IconSize = 0.6f;     // edge length in scene units
    std::array<float, 16> Matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    bool operator==(const TItemLayout&) const = default;
};

// One live item as a save writes it: its key and its current layout.
struct TLayoutEntry {
    QByteArray Path;
    TItemLayout Layout;
};

// What new items get when the document has no record for them.
struct TLayoutDefaults {
    std::uint8_t IconType = 0;
    float IconSize = 0.7f;
};

// Whole random numbers from 0 to bound - 1, for the places of items the layout does not know.
// Tests pass their own; the form keeps one made by ClockSeededLayoutRandom.
using TLayoutRandom = std::function<int(int bound)>;
// A generator seeded once from the clock.
TLayoutRandom ClockSeededLayoutRandom();

// The key of an item's record: its parsing name as raw bytes. File names here are UTF-8 (a
// path that is not valid UTF-8 already has a file:// URI as its parsing name), so the bytes are
// the UTF-8 form.
inline QByteArray LayoutKey(const QString& parsingName) {
    return parsingName.toUtf8();
}

// The file of a layout name: the name with ".xml" appended; a relative name lies in appDir
// (the program's folder with a trailing "/"), so "Items" is appDir + "Items.xml".
QString LayoutFileName(const QString& appDir, const QString& name);

// How a file operation went. Error is a readable message for the user, empty on success.
// A layout file is about 600 bytes per item; anything far beyond is not one of ours.
constexpr qint64 LargestLayoutFile = 256 * 1024 * 1024;

struct TLayoutFileResult {
    bool Ok = true;
    QString Error;
    bool Created = false; // the file did not exist and was created with an empty document
    QString KeptAs;       // a damaged file was moved here so that no save destroys it
    // The file exists but could not be read (permissions, an I/O error, a folder of that
    // name): it is left where it is, untouched, and must not be saved over.
    bool ReadFailed = false;
    // Of a damaged file: the records read whole before the damage, kept in the document.
    int Salvaged = 0;
};

// One element under the root, with its attributes in file order. Only the attributes matter;
// the element's own content is not kept.
struct TLayoutElement {
    QByteArray Name;
    std::vector<std::pair<QByteArray, QByteArray>> Attributes;

    // The attribute's value, or null when the element has none of that name.
    const QByteArray* Attribute(const QByteArray& name) const;
};

// The open layout document: one root element (its name is not compared on reading) whose child
// elements are the item records, in order. Records are matched to items by their "Path"
// attribute, exactly and case-sensitively; the first record of a path counts.
//
// Owned by the desktop form; used on the user-interface thread only.
class TLayoutDocument {
public:
    // The root's name; empty for a document without a root (a file holding only the
    // declaration).
    const QByteArray& RootName() const { return rootName; }
    int Count() const { return static_cast<int>(elements.size()); }
    const TLayoutElement& Element(int index) const { return elements.at(index); }

    // Removes every record; the root keeps its name.
    void Clear();

    // The index of the first record whose "Path" equals path, or -1.
    int LayoutIndexOf(const QByteArray& path) const;

    // The layout of the item with this key. A record gives its type ("IconType", 0 when
    // unreadable, kept in 8 bits), its size ("IconSize" tenths, 6 when unreadable or not a
    // size between 0.1 and 20) and its matrix (each cell 0 when missing, unreadable, not finite
    // or beyond a million). Without a record: the defaults, upright, at a random place
    // x, z in -5.0 .. 4.9 and y in 10.0 .. 11.9 (steps of 0.1), from where it falls.
    TItemLayout ReadLayout(const QByteArray& path, const TLayoutDefaults& defaults,
                           const TLayoutRandom& random) const;

    // Appends a record "Item" for the path with the layout; false (and nothing changes) when
    // the document already has a record for the path.
    bool WriteLayout(const QByteArray& path, const TItemLayout& layout);
    // Gives each matrix attribute that the path's record has the layout's value; type and
    // size stay. False when there is no record.
    bool UpdateLayoutMatrix(const QByteArray& path, const TItemLayout& layout);
    // Moves the first record of oldPath to newPath. False when there is none.
    bool SetLayoutPath(const QByteArray& oldPath, const QByteArray& newPath);
    // Deletes the first record of the path. False when there is none.
    bool RemoveLayout(const QByteArray& path);

    // Makes the document the live items' layout: empties it, names the root "Lumiroom_Items"
    // and writes a record per entry in order (a path already written is skipped).
    void Rebuild(const std::vector<TLayoutEntry>& items);

    // The file's bytes: the declaration, then the root and its records, CR LF line ends.
    QByteArray ToBytes() const;
    // Replaces the document with a file's bytes. Bytes that are not a well-formed document
    // give false, with the reason in *error, and leave an empty document (the root keeps its
    // name), or with `salvage` every record that was read whole before the fault (a file cut
    // off by a crash keeps the places it still holds).
    // Empty or blank bytes and a lone declaration are an empty document without a root.
    bool FromBytes(const QByteArray& bytes, QString* error = nullptr, bool salvage = false);

    // Empties the document; creates the file with the empty document when it does not exist;
    // then reads it. A file that is not well-formed is moved aside (fileName + ".unreadable",
    // "-2", "-3" ... when taken) so the next save does not destroy it; the document keeps the
    // records read whole before the damage and the result carries the error, once. A file
    // that cannot be read at all stays where it is (ReadFailed) and the document stays empty.
    TLayoutFileResult OpenLayoutFile(const QString& fileName);
    // Writes the document to the file atomically: a crash or a full disk leaves the old file
    // whole.
    TLayoutFileResult SaveToFile(const QString& fileName) const;
    // Rebuild, then SaveToFile. The document keeps this content afterwards.
    TLayoutFileResult SaveLayout(const QString& fileName, const std::vector<TLayoutEntry>& items);

private:
    void IndexAppended(int index) const;
    void BuildIndex() const;

    QByteArray rootName;
    std::vector<TLayoutElement> elements;
    // Path -> index of its first record; rebuilt on demand after a removal or a move.
    mutable QHash<QByteArray, int> pathIndex;
    mutable bool indexValid = false;
};

// The file's number forms, on their own.
//
// The file's blanks (XML white space): between markup, and trimmed around numbers.
inline bool IsLayoutBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
//
// A matrix cell: 15 significant digits, general format, always a decimal point, no trailing
// zeros, no point for whole numbers, E notation below 0.00001 and from 1E15 up.
QByteArray FormatLayoutNumber(double value);
// A matrix cell back: a decimal number with a point or a comma (files written under a comma
// locale), optional exponent. Not a number, not finite as a float, or beyond a million: 0.
float ParseLayoutNumber(const QByteArray& text);
// "IconSize": tenths, rounded to the nearest whole number, ties to even.
QByteArray FormatIconSize(float iconSize);
// A decimal integer attribute ("IconType", "IconSize"), or fallback when it is not one.
int ParseLayoutInteger(const QByteArray& text, int fallback);
