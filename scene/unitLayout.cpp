/*
 * Keeps item layouts in a list of records, turns them into placements and back, and moves the
 * whole list to and from disk. Lookups by path go through a hash that is built when first needed;
 * adding or removing a record adjusts it in place, while changing a path or reading new bytes
 * marks it invalid. Cells and sizes pass through format and parse functions that do not depend on
 * the locale and replace bad text with a default. Opening creates an absent file, then parses it.
 * A file that fails to parse is handed to KeepFileAside, one that cannot be read is left alone.
 */
#include "scene/unitLayout.h"

#include "platform/FileOps.h"
#include "platform/UiText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <memory>
#include <random>

namespace {

// Matrix cells beyond this are damage, not a place in a room 20 units wide.
constexpr double LargestMatrixValue = 1.0e6;
// Sizes in tenths that make a body: 0.1 to 20 units (the room's width).
constexpr int SmallestIconSize = 1;
constexpr int LargestIconSize = 200;
// Used for a size that is missing, not an integer or outside the two limits above, and for one
// that cannot be formatted. 6 reads back as 0.6 units.
constexpr int DefaultIconSizeTenths = 6;

const QByteArray& PathName() {
    static const QByteArray name("Path");
    return name;
}

// The record's attributes after "No", "Path", "IconType" and "IconSize": the matrix, row by
// row.
const std::array<QByteArray, 16>& MatrixNames() {
    // The order is that of TItemLayout::Matrix: entry 12, "Position_0", goes with Matrix[12].
    // Reading and writing both index this array by cell, so a changed order would mix up the axes
    // of existing files without any error.
    static const std::array<QByteArray, 16> names = {
        "Front_0",    "Front_1",    "Front_2",    "Front_3",   "Up_0",    "Up_1",
        "Up_2",       "Up_3",       "Right_0",    "Right_1",   "Right_2", "Right_3",
        "Position_0", "Position_1", "Position_2", "Position_3"};
    return names;
}

// Lets a value be replaced in place. The pointer leads into the element's vector and holds only
// until an attribute is added or removed.
QByteArray* MutableAttribute(TLayoutElement& element, const QByteArray& name) {
    for (auto& [key, value] : element.Attributes) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

// Strips exactly the file's four blanks; QByteArray::trimmed would also take vertical tabs and
// form feeds. Text of blanks alone gives an empty array.
QByteArray Trimmed(const QByteArray& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsLayoutBlank(text[begin]))
        ++begin;
    while (end > begin && IsLayoutBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

TLayoutRandom ClockSeededLayoutRandom() {
    // The engine is shared because copying a std::function copies its target: all copies advance
    // one sequence instead of each repeating the same numbers.
    auto engine = std::make_shared<std::mt19937>(
        static_cast<std::mt19937::result_type>(QDateTime::currentMSecsSinceEpoch()));
    return [engine](int bound) {
        // A distribution whose upper limit lies below its lower one is undefined, so a bound of 0
        // or less must not reach it.
        if (bound <= 1)
            return 0;
        return std::uniform_int_distribution<int>(0, bound - 1)(*engine);
    };
}

QString LayoutFileName(const QString& appDir, const QString& name) {
    const QString file = name + QStringLiteral(".xml");
    if (QDir::isAbsolutePath(file))
        return file;
    // No separator is added, so appDir must end with one: "/room/" and "Items" give
    // "/room/Items.xml".
    return appDir + file;
}

const QByteArray* TLayoutElement::Attribute(const QByteArray& name) const {
    for (const auto& [key, value] : Attributes) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

// ---- Numbers ----

QByteArray FormatLayoutNumber(double value) {
    // The words for NaN and the infinities are not numbers to ParseLayoutNumber, so such a cell
    // comes back as 0.
    if (std::isnan(value))
        return QByteArrayLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QByteArrayLiteral("-INF") : QByteArrayLiteral("INF");
    // Negative zero compares equal to 0 and ends here too, so no "-0" is written.
    if (value == 0)
        return QByteArrayLiteral("0");

    // 15 significant digits, rounded once: "d.ddddddddddddddde±x".
    char text[40];
    // Precision 14 counts the digits after the point. The longest result has 22 characters (sign,
    // 15 digits, point, "e", sign, three exponent digits), so the buffer is large enough.
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14);
    const std::string_view sci(text, static_cast<size_t>(written.ptr - text));
    const bool negative = sci[0] == '-';
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0))) {
        if (c != '.')
            digits += c;
    }
    int exponent = 0;
    // from_chars reads a minus but refuses a plus, so a plus is stepped over.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+'), sci.data() + sci.size(),
                    exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    QByteArray out;
    if (negative)
        out += '-';
    const int count = static_cast<int>(digits.size());
    // Plain notation covers exponents -5 to 14: 0.00001 is written out, 0.000001 becomes 1E-6.
    if (exponent < -5 || exponent >= 15) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits.data() + 1, count - 1);
        }
        out += 'E';
        out += QByteArray::number(exponent);
    } else if (exponent < 0) {
        // 0.0025 has the digits 25 and exponent -3, so two zeros follow the point before the
        // digits.
        out += "0.";
        out += QByteArray(-exponent - 1, '0');
        out.append(digits.data(), count);
    } else {
        // 1200 has the digits 12 and exponent 3: whole is 4 and two zeros are added. 12.5 has the
        // digits 125 and whole 2, so the point goes after the 12.
        const int whole = exponent + 1;
        if (count <= whole) {
            out.append(digits.data(), count);
            out += QByteArray(whole - count, '0');
        } else {
            out.append(digits.data(), whole);
            out += '.';
            out.append(digits.data() + whole, count - whole);
        }
    }
    return out;
}

// Checks the form by hand and builds a copy for from_chars, which would refuse a leading plus and
// a comma but accept words such as "inf". "+1,5" is passed on as "1.5".
float ParseLayoutNumber(const QByteArray& raw) {
    const QByteArray text = Trimmed(raw);
    // sign? digits [separator digits] [e sign? digits], with a point or a comma.
    std::string plain;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            plain += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        plain += text[i++];
        ++mantissaDigits;
    }
    if (i < n && (text[i] == '.' || text[i] == ',')) {
        plain += '.';
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            plain += text[i++];
            ++mantissaDigits;
        }
    }
    // "5." and ".5" are numbers, a lone sign or point is not.
    if (mantissaDigits == 0)
        return 0.0f;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            plain += text[i++];
        int exponentDigits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            plain += text[i++];
            ++exponentDigits;
        }
        // from_chars would read "1e" as 1 and stop at the "e"; here the whole text has to fit.
        if (exponentDigits == 0)
            return 0.0f;
    }
    if (i != n)
        return 0.0f;
    double value = 0;
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A value such as 1e999 reports out of range through ec. Exactly a million still passes.
    if (result.ec != std::errc() || !std::isfinite(value) || std::fabs(value) > LargestMatrixValue)
        return 0.0f;
    return static_cast<float>(value);
}

// 0.6f is slightly more than six tenths and gives 6; the ties 0.25 and 0.75 give 2 and 8.
QByteArray FormatIconSize(float iconSize) {
    // float times ten is exact in double; nearbyint rounds ties to even.
    const double tenths = std::nearbyint(static_cast<double>(iconSize) * 10.0);
    // Casting NaN or an infinity to an integer is undefined, and the limit keeps the text within
    // what ParseLayoutInteger can read as an int.
    if (!std::isfinite(tenths) || std::fabs(tenths) > 2.0e9)
        return QByteArray::number(DefaultIconSizeTenths);
    return QByteArray::number(static_cast<qint64>(tenths));
}

int ParseLayoutInteger(const QByteArray& raw, int fallback) {
    const QByteArray text = Trimmed(raw);
    const char* begin = text.constData();
    const char* end = begin + text.size();
    // from_chars takes no plus. The second test keeps "+-5" from being read as -5.
    if (end - begin > 1 && begin[0] == '+' && begin[1] != '-')
        ++begin;
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    // The whole text must be used up: "6.0", "6 7" and numbers too large for an int give the
    // fallback.
    if (begin == end || result.ec != std::errc() || result.ptr != end)
        return fallback;
    return value;
}

// ---- The document ----

void TLayoutDocument::Clear() {
    elements.clear();
    pathIndex.clear();
    // The next lookup must rebuild, because FromBytes puts salvaged records into elements directly
    // after this call.
    indexValid = false;
}

// Const because only the mutable index changes, so a const lookup can build it.
void TLayoutDocument::BuildIndex() const {
    pathIndex.clear();
    pathIndex.reserve(static_cast<qsizetype>(elements.size()));
    for (int i = 0; i < Count(); ++i)
        IndexAppended(i);
    indexValid = true;
}

// Call in rising order of index, since the path stays with whichever record comes first. A record
// without a path is left out of the index but keeps its place in the file.
void TLayoutDocument::IndexAppended(int index) const {
    // The first record of a path wins.
    const QByteArray* path = elements[static_cast<size_t>(index)].Attribute(PathName());
    if (path && !pathIndex.contains(*path))
        pathIndex.insert(*path, index);
}

int TLayoutDocument::LayoutIndexOf(const QByteArray& path) const {
    if (!indexValid)
        BuildIndex();
    return pathIndex.value(path, -1);
}

TItemLayout TLayoutDocument::ReadLayout(const QByteArray& path, const TLayoutDefaults& defaults,
                                        const TLayoutRandom& random) const {
    TItemLayout layout;
    const int index = LayoutIndexOf(path);
    if (index >= 0) {
        const TLayoutElement& element = elements[static_cast<size_t>(index)];
        auto text = [&](const QByteArray& name) {
            const QByteArray* value = element.Attribute(name);
            return value ? *value : QByteArray();
        };
        static const QByteArray iconType("IconType"), iconSize("IconSize");
        // 1 is a cube; any other number was always a rectangle, and reads as the 0 we write.
        layout.IconType = ParseLayoutInteger(text(iconType), 0) == 1 ? 1 : 0;
        int tenths = ParseLayoutInteger(text(iconSize), DefaultIconSizeTenths);
        if (tenths < SmallestIconSize || tenths > LargestIconSize)
            tenths = DefaultIconSizeTenths;
        layout.IconSize = static_cast<float>(tenths / 10.0);
        // A missing cell becomes 0, not the identity value the layout started with.
        for (size_t cell = 0; cell < 16; ++cell)
            layout.Matrix[cell] = ParseLayoutNumber(text(MatrixNames()[cell]));
        return layout;
    }

    layout.IconType = defaults.IconType;
    layout.IconSize = defaults.IconSize;
    // Separate statements fix the order of the three draws; as arguments of one call their order
    // would be unspecified.
    const int r1 = random(100);
    const int r2 = random(20);
    const int r3 = random(100);
    // r1 = 0 gives -5.0 and r1 = 99 gives 4.9. Cells 12 to 14 are the position; the others keep
    // the identity, so the item stands upright.
    layout.Matrix[12] = static_cast<float>((r1 - 50) / 10.0);
    layout.Matrix[13] = static_cast<float>(r2 / 10.0 + 10.0);
    layout.Matrix[14] = static_cast<float>((r3 - 50) / 10.0);
    return layout;
}

bool TLayoutDocument::WriteLayout(const QByteArray& path, const TItemLayout& layout) {
    // This lookup also makes the index valid, so that adding the one new entry below keeps it
    // complete.
    if (LayoutIndexOf(path) >= 0)
        return false;
    static const QByteArray itemName("Item"), no("No"), iconType("IconType"), iconSize("IconSize");
    TLayoutElement element;
    element.Name = itemName;
    element.Attributes.reserve(20);
    // The record's place at the time of writing. RemoveLayout does not renumber the rest, and
    // lookups go by "Path" alone.
    element.Attributes.emplace_back(no, QByteArray::number(Count() + 1));
    element.Attributes.emplace_back(PathName(), path);
    element.Attributes.emplace_back(iconType, QByteArray::number(layout.IconType));
    element.Attributes.emplace_back(iconSize, FormatIconSize(layout.IconSize));
    for (size_t cell = 0; cell < 16; ++cell)
        element.Attributes.emplace_back(MatrixNames()[cell],
                                        FormatLayoutNumber(layout.Matrix[cell]));
    elements.push_back(std::move(element));
    IndexAppended(Count() - 1);
    return true;
}

bool TLayoutDocument::UpdateLayoutMatrix(const QByteArray& path, const TItemLayout& layout) {
    const int index = LayoutIndexOf(path);
    if (index < 0)
        return false;
    TLayoutElement& element = elements[static_cast<size_t>(index)];
    for (size_t cell = 0; cell < 16; ++cell) {
        // An attribute the record lacks is not added, and goes on reading as 0.
        if (QByteArray* value = MutableAttribute(element, MatrixNames()[cell]))
            *value = FormatLayoutNumber(layout.Matrix[cell]);
    }
    return true;
}

bool TLayoutDocument::SetLayoutPath(const QByteArray& oldPath, const QByteArray& newPath) {
    const int index = LayoutIndexOf(oldPath);
    if (index < 0)
        return false;
    *MutableAttribute(elements[static_cast<size_t>(index)], PathName()) = newPath;
    // Another record may still have oldPath or already have newPath, so only a rebuild finds the
    // first record of each.
    indexValid = false;
    return true;
}

bool TLayoutDocument::RemoveLayout(const QByteArray& path) {
    const int index = LayoutIndexOf(path);
    if (index < 0)
        return false;
    elements.erase(elements.begin() + index);
    // Keep the index instead of rebuilding it: deleting many items one by one stays linear.
    pathIndex.remove(path);
    // Records behind the removed one have moved down: after removing index 2, index 3 becomes 2.
    for (auto it = pathIndex.begin(); it != pathIndex.end(); ++it) {
        if (it.value() > index)
            --it.value();
    }
    // A later record of the same path (hand-edited files may have one) now counts.
    for (int i = index; i < Count(); ++i) {
        // The search can start at index because the removed record was the first of its path.
        const QByteArray* other = elements[static_cast<size_t>(i)].Attribute(PathName());
        if (other && *other == path) {
            pathIndex.insert(path, i);
            break;
        }
    }
    return true;
}

void TLayoutDocument::Rebuild(const std::vector<TLayoutEntry>& items) {
    Clear();
    rootName = QByteArrayLiteral("Lumiroom_Items");
    elements.reserve(items.size());
    pathIndex.reserve(static_cast<qsizetype>(items.size()));
    // An empty index is complete for an empty document. This spares the first WriteLayout a
    // rebuild, which would drop the space just reserved.
    indexValid = true;
    for (const TLayoutEntry& entry : items)
        WriteLayout(entry.Path, entry.Layout);
}

// ---- Files ----

TLayoutFileResult TLayoutDocument::SaveToFile(const QString& fileName) const {
    TLayoutFileResult result;
    QString error;
    if (!WriteFileWhole(fileName, ToBytes(), &error)) {
        result.Ok = false;
        result.Error = UiText("msgLayoutWrite", "The layout file %1 could not be written: %2")
                           .arg(QDir::toNativeSeparators(fileName), error);
    }
    return result;
}

TLayoutFileResult TLayoutDocument::SaveLayout(const QString& fileName,
                                              const std::vector<TLayoutEntry>& items) {
    // The document takes the new content before the write, so it keeps it even when the write
    // fails.
    Rebuild(items);
    return SaveToFile(fileName);
}

TLayoutFileResult TLayoutDocument::OpenLayoutFile(const QString& fileName) {
    Clear();
    TLayoutFileResult result;
    const QFileInfo info(fileName);
    // exists() follows links, so a link to nothing needs the second test: it goes on to fail at
    // opening instead of being written to.
    if (!info.exists() && !info.isSymLink()) {
        result = SaveToFile(fileName);
        if (!result.Ok)
            return result;
        result.Created = true;
    }

    // A file that cannot be read is not damaged: it may hold a good arrangement that a
    // later start can read, so it is neither moved nor replaced.
    QFile file(fileName);
    const auto readFailure = [&] {
        result.Ok = false;
        result.ReadFailed = true;
        result.Error =
            UiText("msgLayoutRead", "The layout file %1 could not be read: %2. It is left as it is "
                                    "and the arrangement is not saved over it.")
                .arg(QDir::toNativeSeparators(fileName), file.errorString());
        Clear();
        return result;
    };
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly))
        return readFailure();
    QString error;
    bool readable = false;
    // Tested before reading, so that a huge file is not loaded. It then counts as damaged, with
    // nothing salvaged.
    if (file.size() > LargestLayoutFile) {
        error = UiText("msgLayoutTooLarge", "it is larger than any layout file");
    } else {
        const QByteArray bytes = file.readAll();
        // readAll returns what it got before an error. Without this test a half-read file would
        // pass for a damaged one and be set aside.
        if (file.error() != QFileDevice::NoError)
            return readFailure();
        readable = FromBytes(bytes, &error, true);
    }
    // Closed before it is kept aside, since some systems refuse to move an open file.
    file.close();
    if (readable)
        return result;

    result.Ok = false;
    result.Salvaged = Count();
    // "%3": why the file could not be kept aside, when it could not.
    QString notKept;
    result.KeptAs = KeepFileAside(fileName, notKept);
    // One arg call with all the texts fills the markers in a single pass, so a "%1" inside a file
    // name is not replaced.
    result.Error = UiText("msgLayoutDamaged", "The layout file %1 is damaged (%2%3).")
                       .arg(QDir::toNativeSeparators(fileName), error, notKept);
    if (!result.KeptAs.isEmpty())
        result.Error += QLatin1Char(' ') + UiText("msgLayoutKeptAs", "It was kept as %1.")
                                               .arg(QDir::toNativeSeparators(result.KeptAs));
    result.Error +=
        QLatin1Char(' ') + (result.Salvaged == 1
                                ? UiText("msgLayoutOneSalvaged", "1 place could be read from it.")
                                : UiText("msgLayoutSalvaged", "%1 places could be read from it.")
                                      .arg(result.Salvaged));
    return result;
}
