// The item layout file: its exact bytes, reading with defaults, edits while running, and what
// happens to damaged files. Real files in a temporary folder.
#include "scene/unitLayout.h"

#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <unistd.h>

namespace {

const QByteArray Decl = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";

QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

void WriteAll(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A random source that must not be asked: known items never take a random place.
int NoRandom(int) {
    ADD_FAILURE() << "a known item asked for a random place";
    return 0;
}

TItemLayout Layout(std::uint8_t type, float size, std::array<float, 16> matrix) {
    TItemLayout layout;
    layout.IconType = type;
    layout.IconSize = size;
    layout.Matrix = matrix;
    return layout;
}

// The full record of one item, as the program writes it, for documents built by hand.
QByteArray Record(const QByteArray& path, const QByteArray& extra = QByteArray()) {
    return "  <Item No=\"1\" Path=\"" + path +
           "\" IconType=\"1\" IconSize=\"20\""
           " Front_0=\"1\" Front_1=\"0\" Front_2=\"0\" Front_3=\"0\""
           " Up_0=\"0\" Up_1=\"1\" Up_2=\"0\" Up_3=\"0\""
           " Right_0=\"0\" Right_1=\"0\" Right_2=\"1\" Right_3=\"0\""
           " Position_0=\"2\" Position_1=\"3\" Position_2=\"4\" Position_3=\"1\"" +
           extra + "/>\r\n";
}

class LayoutFileTest : public ::testing::Test {
protected:
    QString File(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

// ---- The bytes of the file ----

TEST_F(LayoutFileTest, TwoItemsGiveTheseExactBytes) {
    // An upright 0.6 tile resting on the floor (its centre 0.05 up), and a cube of 1.1 whose
    // name needs every kind of escape, turned a little, with a tiny and a negative-zero cell.
    std::vector<TLayoutEntry> items;
    items.push_back(
        {"/home/ann/Desktop/notes.txt",
         Layout(0, 0.6f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5f, 0.05f, -2.25f, 1})});
    items.push_back(
        {"/home/ann/Desktop/Caf\xc3\xa9 \"Tom & Jerry's\" <1>.lnk",
         Layout(1, 1.1f,
                {0.1f, 0, -0.995f, 0, 1e-7f, 1, -0.0f, 0, 0.995f, 0, 0.1f, 0, 0, 12.5f, 100, 1})});
    TLayoutDocument doc;
    const QString file = File("Items.xml");
    ASSERT_TRUE(doc.SaveLayout(file, items).Ok);

    // Numbers: 15 significant digits of the float's exact value (0.05f is 0.0500000007450580597,
    // 0.1f is 0.100000001490116119, 0.995f is 0.995000004768371582, 1e-7f is
    // 1.00000001168609742e-7, written in E form below 0.00001). Sizes in tenths.
    const QByteArray expected =
        Decl + "<Lumiroom_Items>\r\n"
               "  <Item No=\"1\" Path=\"/home/ann/Desktop/notes.txt\" IconType=\"0\" "
               "IconSize=\"6\" Front_0=\"1\" Front_1=\"0\" Front_2=\"0\" Front_3=\"0\" "
               "Up_0=\"0\" Up_1=\"1\" Up_2=\"0\" Up_3=\"0\" Right_0=\"0\" Right_1=\"0\" "
               "Right_2=\"1\" Right_3=\"0\" Position_0=\"1.5\" "
               "Position_1=\"0.0500000007450581\" Position_2=\"-2.25\" Position_3=\"1\"/>\r\n"
               "  <Item No=\"2\" Path=\"/home/ann/Desktop/Caf&#xc3;&#xa9; &quot;Tom &amp; "
               "Jerry&apos;s&quot; &lt;1&gt;.lnk\" IconType=\"1\" IconSize=\"11\" "
               "Front_0=\"0.100000001490116\" Front_1=\"0\" Front_2=\"-0.995000004768372\" "
               "Front_3=\"0\" Up_0=\"1.0000000116861E-7\" Up_1=\"1\" Up_2=\"0\" Up_3=\"0\" "
               "Right_0=\"0.995000004768372\" Right_1=\"0\" Right_2=\"0.100000001490116\" "
               "Right_3=\"0\" Position_0=\"0\" Position_1=\"12.5\" Position_2=\"100\" "
               "Position_3=\"1\"/>\r\n"
               "</Lumiroom_Items>\r\n";
    EXPECT_EQ(ReadAll(file), expected);

    // And the file reads back to the same layouts.
    TLayoutDocument reread;
    ASSERT_TRUE(reread.OpenLayoutFile(file).Ok);
    for (const TLayoutEntry& item : items) {
        TItemLayout back = reread.ReadLayout(item.Path, {}, NoRandom);
        TItemLayout want = item.Layout;
        want.Matrix[6] = 0.0f; // -0 reads as 0
        EXPECT_EQ(back, want) << item.Path.constData();
    }
}

TEST_F(LayoutFileTest, EmptyDocumentsAndTheFirstStart) {
    // No file yet: it is created holding the declaration only, and opens as an empty document.
    const QString items = File("Items.xml");
    TLayoutDocument doc;
    TLayoutFileResult opened = doc.OpenLayoutFile(items);
    EXPECT_TRUE(opened.Ok) << opened.Error.toStdString();
    EXPECT_TRUE(opened.Created);
    EXPECT_EQ(ReadAll(items), Decl);
    EXPECT_EQ(doc.Count(), 0);
    EXPECT_TRUE(doc.RootName().isEmpty());

    // Saving no items writes the root as an empty element.
    ASSERT_TRUE(doc.SaveLayout(items, {}).Ok);
    EXPECT_EQ(ReadAll(items), Decl + "<Lumiroom_Items/>\r\n");

    // An empty file (say, left by another program) is an empty document too, not damage.
    WriteAll(items, "");
    opened = doc.OpenLayoutFile(items);
    EXPECT_TRUE(opened.Ok);
    EXPECT_FALSE(opened.Created);
    EXPECT_EQ(doc.Count(), 0);
}

TEST(LayoutNumbers, GeneralFormatWith15Digits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1, "-1"},
        {100, "100"},
        {0.5, "0.5"},
        {static_cast<double>(0.1f), "0.100000001490116"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.00001, "0.00001"},                                   // smallest fixed form
        {0.000015, "0.000015"},                                 //
        {static_cast<double>(0.00001f), "9.99999974737875E-6"}, // just below: E form
        {-2.5e-7, "-2.5E-7"},
        {999999999999999.0, "999999999999999"}, // 15 whole digits still fixed
        {1e15, "1E15"},
        {static_cast<double>(3.4e38f), "3.39999995214436E38"},
        {0.9999999999999999, "1"}, // rounds up to one digit
        {std::nan(""), "NAN"},
        {-INFINITY, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLayoutNumber(c.value), QByteArray(c.text)) << "value " << c.value;
}

TEST(LayoutNumbers, IconSizeInTenthsTiesToEven) {
    const struct {
        float size;
        const char* text;
    } cases[] = {
        {0.4f, "4"},   {0.6f, "6"},  {1.1f, "11"},   {2.0f, "20"}, {3.0f, "30"}, // the menu sizes
        {0.25f, "2"},  {0.75f, "8"}, {1.25f, "12"}, // exact halves go to the even neighbour
        {0.05f, "1"}, // 0.05f is a little above 0.05: 0.500000007 tenths rounds up
        {0.7f, "7"},  // 0.7f is a little below: 6.99999988 tenths
        {-0.6f, "-6"}, {NAN, "6"},   {INFINITY, "6"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatIconSize(c.size), QByteArray(c.text)) << "size " << c.size;
}

TEST(LayoutNumbers, CellsReadWithPointOrCommaAndDamageReadsAsZero) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"1.5", 1.5f},
        {"1,5", 1.5f}, // a file written under a comma locale
        {"-0,0500000007450581", -0.05f},
        {" 12.5 ", 12.5f},
        {"+3", 3.0f},
        {"1.0000000116861E-7", 1e-7f},
        {"2.5e+2", 250.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"0.100000001490116", 0.1f},
        {"", 0.0f},
        {"abc", 0.0f},
        {"1.5.2", 0.0f},
        {"1,000.5", 0.0f},
        {"1e", 0.0f},
        {".", 0.0f},
        {"0x10", 0.0f},
        {"NAN", 0.0f},
        {"INF", 0.0f},
        {"-INF", 0.0f},
        {"1e39", 0.0f},  // beyond a float
        {"1e300", 0.0f}, //
        {"2e6", 0.0f},   // a finite float, but no place in the room
        {"-1000000", -1.0e6f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLayoutNumber(c.text), c.value) << "text \"" << c.text << "\"";
}

// ---- Reading records ----

namespace {

struct ReadCase {
    const char* name;
    QByteArray extra; // attributes appended to a complete record (a later duplicate is an
                      // error, so cases that change a value use "replace")
    std::vector<std::pair<QByteArray, QByteArray>> replace; // attribute -> new value or drop
    std::uint8_t type;
    float size;
    std::array<float, 16> matrix;
};

// Builds a record from Record("/k") with some attributes changed ("" value drops it).
QByteArray EditedRecord(const std::vector<std::pair<QByteArray, QByteArray>>& replace) {
    QByteArray record = Record("/k");
    for (const auto& [name, value] : replace) {
        const qsizetype at = record.indexOf(" " + name + "=\"");
        EXPECT_GE(at, 0) << name.constData();
        const qsizetype end = record.indexOf('"', record.indexOf('"', at) + 1);
        record.remove(at, end - at + 1);
        if (value != "<drop>")
            record.insert(at, " " + name + "=\"" + value + "\"");
    }
    return record;
}

} // namespace

TEST(LayoutRead, RecordsGiveTheirValuesAndDefaultsForWhatIsMissing) {
    const std::array<float, 16> placed = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    std::array<float, 16> noUp1 = placed;
    noUp1[5] = 0;
    std::array<float, 16> commaPlace = placed;
    commaPlace[13] = 0.05f;
    std::array<float, 16> damaged = placed;
    damaged[12] = 0;
    damaged[13] = 0;
    damaged[14] = 0;
    const std::vector<ReadCase> cases = {
        {"complete record", "", {}, 1, 2.0f, placed},
        {"no IconSize gives 0.6", "", {{"IconSize", "<drop>"}}, 1, 0.6f, placed},
        {"IconSize 6.5 is not whole: 0.6", "", {{"IconSize", "6.5"}}, 1, 0.6f, placed},
        {"IconSize 30", "", {{"IconSize", "30"}}, 1, 3.0f, placed},
        {"IconSize 0 makes no body: 0.6", "", {{"IconSize", "0"}}, 1, 0.6f, placed},
        {"IconSize negative: 0.6", "", {{"IconSize", "-4"}}, 1, 0.6f, placed},
        {"IconSize beyond the room: 0.6", "", {{"IconSize", "5000"}}, 1, 0.6f, placed},
        {"no IconType: rectangle", "", {{"IconType", "<drop>"}}, 0, 2.0f, placed},
        // A type is 0 (rectangle) or 1 (cube); what else a record holds reads as a rectangle.
        {"IconType 2: rectangle", "", {{"IconType", "2"}}, 0, 2.0f, placed},
        {"IconType 257: rectangle", "", {{"IconType", "257"}}, 0, 2.0f, placed},
        {"IconType -5: rectangle", "", {{"IconType", "-5"}}, 0, 2.0f, placed},
        {"IconType not a number", "", {{"IconType", "cube"}}, 0, 2.0f, placed},
        {"a missing matrix cell is 0", "", {{"Up_1", "<drop>"}}, 1, 2.0f, noUp1},
        {"decimal comma", "", {{"Position_1", "0,0500000007450581"}}, 1, 2.0f, commaPlace},
        {"non-finite and absurd cells are 0",
         "",
         {{"Position_0", "NAN"}, {"Position_1", "1e39"}, {"Position_2", "-3e7"}},
         1,
         2.0f,
         damaged},
        {"unknown attributes are ignored", " Colour=\"red\"", {}, 1, 2.0f, placed},
    };
    for (const ReadCase& c : cases) {
        QByteArray record = EditedRecord(c.replace);
        record.insert(record.lastIndexOf("/>"), c.extra);
        TLayoutDocument doc;
        ASSERT_TRUE(doc.FromBytes(Decl + "<Lumiroom_Items>\r\n" + record + "</Lumiroom_Items>\r\n"))
            << c.name;
        const TItemLayout layout = doc.ReadLayout("/k", {}, NoRandom);
        EXPECT_EQ(layout.IconType, c.type) << c.name;
        EXPECT_EQ(layout.IconSize, c.size) << c.name;
        EXPECT_EQ(layout.Matrix, c.matrix) << c.name;
    }
}

TEST(LayoutRead, KeysAreExactPathsUnderAnyRootAndElementName) {
    TLayoutDocument doc;
    ASSERT_TRUE(doc.FromBytes(
        "<?xml version='1.0'?>\n<!-- hand edited -->\n<Arrangement version='2'>\n"
        "  <Item Path=\"/d/Readme.txt\" IconSize=\"4\"/>\n"
        "  <Item Path=\"/d/README.TXT\" IconSize=\"11\"/>\n"
        "  <Thing Path=\"/d/other\" IconSize=\"20\"><Nested Path=\"/d/deep\"/>text</Thing>\n"
        "  <Item IconSize=\"30\"/>\n"
        "  <Item Path=\"/d/Readme.txt\" IconSize=\"30\"/>\n"
        "</Arrangement>\n"));
    EXPECT_EQ(doc.RootName(), "Arrangement");
    EXPECT_EQ(doc.Count(), 5); // the nested element is not a record

    EXPECT_EQ(doc.LayoutIndexOf("/d/Readme.txt"), 0); // the first of two records counts
    EXPECT_EQ(doc.LayoutIndexOf("/d/README.TXT"), 1); // letter case makes another key
    EXPECT_EQ(doc.LayoutIndexOf("/d/readme.txt"), -1);
    EXPECT_EQ(doc.LayoutIndexOf("/d/other"), 2); // any element name
    EXPECT_EQ(doc.LayoutIndexOf("/d/deep"), -1);
    EXPECT_EQ(doc.LayoutIndexOf(""), -1); // a record without Path matches nothing
    EXPECT_EQ(doc.ReadLayout("/d/Readme.txt", {}, NoRandom).IconSize, 0.4f);
    EXPECT_EQ(doc.ReadLayout("/d/README.TXT", {}, NoRandom).IconSize, 1.1f);

    // Removing the first record of a path lets the later one count; later records move up.
    EXPECT_TRUE(doc.RemoveLayout("/d/Readme.txt"));
    EXPECT_EQ(doc.LayoutIndexOf("/d/Readme.txt"), 3);
    EXPECT_EQ(doc.ReadLayout("/d/Readme.txt", {}, NoRandom).IconSize, 3.0f);
    EXPECT_EQ(doc.LayoutIndexOf("/d/other"), 1);
    EXPECT_TRUE(doc.RemoveLayout("/d/Readme.txt"));
    EXPECT_EQ(doc.LayoutIndexOf("/d/Readme.txt"), -1);

    // Saved from live items, the root gets the program's name and each path one record.
    std::vector<TLayoutEntry> live = {
        {"/d/Readme.txt", {}}, {"/d/README.TXT", {}}, {"/d/Readme.txt", Layout(1, 3.0f, {})}};
    doc.Rebuild(live);
    EXPECT_EQ(doc.RootName(), "Lumiroom_Items");
    EXPECT_EQ(doc.Count(), 2);
    EXPECT_EQ(doc.ReadLayout("/d/Readme.txt", {}, NoRandom).IconType, 0);
}

TEST(LayoutRead, UnknownItemsGetDefaultsAndFallFromARandomPlace) {
    TLayoutDocument doc;
    std::vector<int> bounds;
    std::deque<int> draws;
    const TLayoutRandom scripted = [&](int bound) {
        bounds.push_back(bound);
        const int value = draws.front();
        draws.pop_front();
        return value;
    };
    const TLayoutDefaults defaults{1, 0.7f};
    // x = (r1 - 50) / 10, y = r2 / 10 + 10, z = (r3 - 50) / 10, drawn in that order.
    const struct {
        int r1, r2, r3;
        float x, y, z;
    } cases[] = {{0, 0, 0, -5.0f, 10.0f, -5.0f},
                 {99, 19, 99, 4.9f, 11.9f, 4.9f},
                 {50, 7, 23, 0.0f, 10.7f, -2.7f}};
    for (const auto& c : cases) {
        bounds.clear();
        draws = {c.r1, c.r2, c.r3};
        const TItemLayout layout = doc.ReadLayout("/new", defaults, scripted);
        EXPECT_EQ(bounds, (std::vector<int>{100, 20, 100}));
        EXPECT_EQ(layout.IconType, 1);
        EXPECT_EQ(layout.IconSize, 0.7f);
        TItemLayout upright;
        upright.Matrix[12] = c.x;
        upright.Matrix[13] = c.y;
        upright.Matrix[14] = c.z;
        EXPECT_EQ(layout.Matrix, upright.Matrix) << c.r1 << " " << c.r2 << " " << c.r3;
    }

    // The program's own generator stays within the same ranges.
    const TLayoutRandom clock = ClockSeededLayoutRandom();
    for (int i = 0; i < 200; ++i) {
        const TItemLayout layout = doc.ReadLayout("/new", defaults, clock);
        EXPECT_GE(layout.Matrix[12], -5.0f);
        EXPECT_LE(layout.Matrix[12], 4.9f);
        EXPECT_GE(layout.Matrix[13], 10.0f);
        EXPECT_LE(layout.Matrix[13], 11.9f);
    }
}

// ---- Escapes ----

TEST(LayoutEscapes, EveryByteOfAPathSurvivesTheFile) {
    // All byte values 1 to 255 in one path (names on this platform are any bytes but NUL and
    // "/"), plus a record that a later one must not be confused with.
    QByteArray awkward = "/d/";
    for (int b = 1; b < 256; ++b)
        awkward += static_cast<char>(b);
    TLayoutDocument doc;
    doc.Rebuild({{awkward, Layout(1, 1.1f, {})}, {"/d/plain", {}}});
    const QByteArray bytes = doc.ToBytes();

    // The file is 7-bit: bytes from 128 up are references, the five markup characters entities.
    for (const char c : bytes)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    EXPECT_TRUE(bytes.contains("&#x80;&#x81;"));
    EXPECT_TRUE(bytes.contains("&#xfe;&#xff;\""));
    EXPECT_TRUE(bytes.contains("&quot;"));
    EXPECT_TRUE(bytes.contains("&amp;&apos;"));
    EXPECT_TRUE(bytes.contains("&lt;=&gt;"));

    TLayoutDocument reread;
    QString error;
    ASSERT_TRUE(reread.FromBytes(bytes, &error)) << error.toStdString();
    ASSERT_EQ(reread.Count(), 2);
    EXPECT_EQ(*reread.Element(0).Attribute("Path"), awkward);
    EXPECT_EQ(reread.ReadLayout(awkward, {}, NoRandom).IconSize, 1.1f);
}

TEST(LayoutEscapes, ReferencesAndEntitiesInAnyCase) {
    TLayoutDocument doc;
    QString error;
    ASSERT_TRUE(doc.FromBytes("<r><i Path=\"&QUOT;&Amp;&APOS;&lT;&gt;|&#65;&#x42;&#X43;|&#233;|"
                              "&#xE9;|&#x4E2D;|'\"/><i Path='a\"b'/></r>",
                              &error))
        << error.toStdString();
    // Up to 255 a reference is one byte of the file's single-byte encoding; beyond, the
    // character's UTF-8 bytes (the form names take here).
    EXPECT_EQ(*doc.Element(0).Attribute("Path"), "\"&'<>|ABC|\xe9|\xe9|\xe4\xb8\xad|'");
    EXPECT_EQ(*doc.Element(1).Attribute("Path"), "a\"b");
}

// ---- Edits while the program runs ----

TEST(LayoutEdit, RenameTakesTheCurrentPlaceButKeepsTheSavedTypeAndSize) {
    TLayoutDocument doc;
    const std::array<float, 16> saved = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0.05f, 1, 1};
    const std::array<float, 16> moved = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, -3, 0.55f, 2.5f, 1};
    doc.Rebuild({{"/d/a.txt", Layout(1, 2.0f, saved)},
                 {"/d/b.txt", {}},
                 {"/d/c.txt", Layout(0, 0.4f, saved)}});

    // Since the save the item became a small rectangle and moved; then it is renamed.
    const TItemLayout live = Layout(0, 0.4f, moved);
    EXPECT_TRUE(doc.UpdateLayoutMatrix("/d/a.txt", live));
    EXPECT_TRUE(doc.SetLayoutPath("/d/a.txt", "/d/c.txt"));

    // The item created for the new name stands where the old one stood, with the saved type
    // and size; the new name's older record comes after it and no longer counts.
    EXPECT_EQ(doc.LayoutIndexOf("/d/a.txt"), -1);
    EXPECT_EQ(doc.LayoutIndexOf("/d/c.txt"), 0);
    EXPECT_EQ(doc.ReadLayout("/d/c.txt", {}, NoRandom), Layout(1, 2.0f, moved));

    // Nothing happens for paths without a record.
    EXPECT_FALSE(doc.UpdateLayoutMatrix("/d/a.txt", live));
    EXPECT_FALSE(doc.SetLayoutPath("/d/a.txt", "/d/z.txt"));
    EXPECT_EQ(doc.LayoutIndexOf("/d/z.txt"), -1);
}

TEST(LayoutEdit, UpdatingAMatrixFillsOnlyTheCellsTheRecordHas) {
    TLayoutDocument doc;
    ASSERT_TRUE(doc.FromBytes("<r><Item Path=\"/p\" IconType=\"1\" Position_1=\"7\" "
                              "Position_0=\"1\"/></r>"));
    const std::array<float, 16> moved = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 2, 3, 1};
    ASSERT_TRUE(doc.UpdateLayoutMatrix("/p", Layout(0, 3.0f, moved)));
    const TLayoutElement& element = doc.Element(0);
    ASSERT_EQ(element.Attributes.size(), 4u); // nothing added, order kept
    EXPECT_EQ(*element.Attribute("IconType"), "1");
    EXPECT_EQ(*element.Attribute("Position_1"), "2");
    EXPECT_EQ(*element.Attribute("Position_0"), "0.5");
    EXPECT_EQ(element.Attribute("Position_2"), nullptr);
}

TEST(LayoutEdit, WriteAddsOnceAndRemoveDropsTheRecord) {
    TLayoutDocument doc;
    EXPECT_TRUE(doc.WriteLayout("/a", Layout(1, 0.4f, {})));
    EXPECT_FALSE(doc.WriteLayout("/a", Layout(0, 3.0f, {}))); // the first record stays
    EXPECT_TRUE(doc.WriteLayout("/b", {}));
    EXPECT_TRUE(doc.WriteLayout("/c", {}));
    EXPECT_EQ(doc.Count(), 3);
    EXPECT_EQ(doc.ReadLayout("/a", {}, NoRandom).IconSize, 0.4f);

    EXPECT_TRUE(doc.RemoveLayout("/b"));
    EXPECT_FALSE(doc.RemoveLayout("/b"));
    EXPECT_EQ(doc.LayoutIndexOf("/c"), 1);
    // "No" counts the records after this one was appended.
    EXPECT_TRUE(doc.WriteLayout("/d", {}));
    EXPECT_EQ(*doc.Element(2).Attribute("No"), "3");
    EXPECT_EQ(*doc.Element(2).Attribute("Path"), "/d");
}

// ---- Locale ----

TEST_F(LayoutFileTest, NumbersUseAPointWhateverTheLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TLayoutDocument doc;
    const QString file = File("Items.xml");
    ASSERT_TRUE(doc.SaveLayout(file, {{"/p", Layout(0, 0.6f,
                                                    {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1.25f,
                                                     0.05f, 3, 1})}})
                    .Ok);
    QLocale::setDefault(before);
    const QByteArray bytes = ReadAll(file);
    EXPECT_TRUE(bytes.contains("Front_0=\"0.5\""));
    EXPECT_TRUE(bytes.contains("Position_0=\"-1.25\""));
    EXPECT_FALSE(bytes.contains(','));

    // A file with decimal commas (written by a program that followed the locale) keeps every
    // fraction.
    QByteArray comma = bytes;
    comma.replace("0.5\"", "0,5\"")
        .replace("-1.25", "-1,25")
        .replace("0.0500000007450581", "0,0500000007450581");
    WriteAll(file, comma);
    ASSERT_TRUE(doc.OpenLayoutFile(file).Ok);
    const TItemLayout layout = doc.ReadLayout("/p", {}, NoRandom);
    EXPECT_EQ(layout.Matrix[0], 0.5f);
    EXPECT_EQ(layout.Matrix[12], -1.25f);
    EXPECT_EQ(layout.Matrix[13], 0.05f);
}

// ---- Damaged files ----

namespace {

// An element with many distinct attributes, and the same with the first one repeated at the end.
QByteArray ManyAttributes(bool repeatFirst) {
    QByteArray element = "<r><Item";
    for (int i = 0; i < 100; ++i)
        element += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
    if (repeatFirst)
        element += " a0=\"again\"";
    return element + "/></r>";
}

} // namespace

TEST_F(LayoutFileTest, ADamagedFileIsReportedOnceAndKeptAside) {
    const QByteArray good = Decl + "<Lumiroom_Items>\r\n" + Record("/k") + "</Lumiroom_Items>\r\n";
    // whole: the records read whole before the damage, which the document keeps.
    const struct {
        const char* name;
        QByteArray bytes;
        int whole = 0;
    } cases[] = {
        {"cut short in a record", good.left(good.indexOf("Position_1"))},
        {"root not closed", Decl + "<Lumiroom_Items>\r\n" + Record("/k"), 1},
        {"closing tag of another name", "<a><b></a></b>", 1},
        {"attribute without quotes", "<r><Item Path=/k/></r>"},
        {"attribute twice", "<r><Item Path=\"/k\" Path=\"/j\"/></r>"},
        {"attribute twice among many", ManyAttributes(true)},
        {"no blank between attributes", "<r><Item Path=\"/k\"IconType=\"1\"/></r>"},
        {"unknown entity", "<r><Item Path=\"&eacute;\"/></r>"},
        {"bare ampersand", "<r><Item Path=\"Tom & Jerry\"/></r>"},
        {"reference to no character", "<r><Item Path=\"&#0;\"/></r>"},
        {"reference out of range", "<r><Item Path=\"&#x110000;\"/></r>"},
        {"less-than in a value", "<r><Item Path=\"a<b\"/></r>"},
        {"two roots", "<r/><r/>"},
        {"text after the root", "<r/>trailing"},
        {"text before the root", "junk<r/>"},
        {"declaration not first", "<r/><?xml version=\"1.0\"?>"},
        {"document type", "<!DOCTYPE r [<!ENTITY x \"y\">]><r/>"},
        {"comment not closed", "<r><!-- </r>"},
        {"not XML at all", "\x89PNG\r\n\x1a\n"},
        // Well-formed, but every open tag held in memory until its end: 2,000,000 levels. The
        // record and the root's child "a" read before the limit are kept.
        {"nested too deep",
         Decl + "<Lumiroom_Items>\r\n" + Record("/k") + QByteArray("<a>").repeated(2000000) +
             QByteArray("</a>").repeated(2000000) + "</Lumiroom_Items>\r\n",
         2},
    };
    const QString items = File("Items.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(items + ".unreadable");
        WriteAll(items, c.bytes);
        TLayoutDocument doc;
        doc.Rebuild({{"/stale", {}}});
        const TLayoutFileResult first = doc.OpenLayoutFile(items);
        EXPECT_FALSE(first.Ok);
        EXPECT_TRUE(first.Error.contains("line ")) << first.Error.toStdString();
        EXPECT_FALSE(first.ReadFailed) << "damage is not a read error";
        EXPECT_EQ(doc.Count(), c.whole);
        EXPECT_EQ(first.Salvaged, c.whole);
        EXPECT_EQ(doc.LayoutIndexOf("/stale"), -1) << "the open replaces what the document held";
        EXPECT_EQ(first.KeptAs, items + ".unreadable");
        EXPECT_EQ(ReadAll(first.KeptAs), c.bytes);

        // The next open (LoadLayout opens "Items.xml" twice) finds no file and reports nothing.
        const TLayoutFileResult second = doc.OpenLayoutFile(items);
        EXPECT_TRUE(second.Ok) << second.Error.toStdString();
        EXPECT_TRUE(second.Created);
    }

    // Saving then writes a fresh file and leaves the kept one alone; a second damaged file is
    // kept under the next free name.
    TLayoutDocument doc;
    ASSERT_TRUE(doc.SaveLayout(items, {{"/k", {}}}).Ok);
    EXPECT_EQ(ReadAll(items + ".unreadable"), cases[std::size(cases) - 1].bytes);
    WriteAll(items, "<broken");
    EXPECT_EQ(doc.OpenLayoutFile(items).KeptAs, items + ".unreadable-2");
    EXPECT_EQ(ReadAll(items + ".unreadable-2"), "<broken");
}

TEST_F(LayoutFileTest, AFileCutAnywhereKeepsEveryWholeRecord) {
    // Seven items at distinct places, as the program writes them; the file is cut at every
    // byte (a crash or a full disk in the middle of a write by another program): each record
    // whose tag is complete before the cut keeps its exact place.
    std::vector<TLayoutEntry> items;
    for (int i = 0; i < 7; ++i)
        items.push_back({"/desk/item" + QByteArray::number(i),
                         Layout(static_cast<std::uint8_t>(i % 2), 0.6f,
                                {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -4.5f + static_cast<float>(i),
                                 0.05f, 1.25f * static_cast<float>(i) - 3, 1})});
    TLayoutDocument full;
    full.Rebuild(items);
    const QByteArray bytes = full.ToBytes();
    // Where each record's tag ends ("/>"): a cut at or after it leaves the record whole.
    std::vector<qsizetype> ends;
    for (qsizetype at = bytes.indexOf("<Item"); at >= 0; at = bytes.indexOf("<Item", at + 1))
        ends.push_back(bytes.indexOf("/>", at) + 2);
    ASSERT_EQ(ends.size(), items.size());

    const QString file = File("Items.xml");
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        WriteAll(file, bytes.left(cut));
        QFile::remove(file + ".unreadable");
        TLayoutDocument doc;
        const TLayoutFileResult result = doc.OpenLayoutFile(file);
        const auto whole = static_cast<int>(
            std::count_if(ends.begin(), ends.end(), [&](qsizetype end) { return end <= cut; }));
        ASSERT_EQ(doc.Count(), whole);
        for (int i = 0; i < whole; ++i)
            ASSERT_EQ(doc.ReadLayout(items[static_cast<size_t>(i)].Path, {}, NoRandom),
                      items[static_cast<size_t>(i)].Layout);
        if (!result.Ok) {
            EXPECT_EQ(result.Salvaged, whole);
            EXPECT_EQ(ReadAll(result.KeptAs), bytes.left(cut)) << "the damaged file is kept";
        }
    }
}

TEST_F(LayoutFileTest, AFileThatCannotBeReadIsLeftAlone) {
    // A folder where the file should be (the one kind of read error every user can make,
    // root or not), and a file without read permission where that means something.
    const QString folder = File("Items.xml");
    ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
    TLayoutDocument doc;
    TLayoutFileResult result = doc.OpenLayoutFile(folder);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.ReadFailed);
    EXPECT_TRUE(result.KeptAs.isEmpty()) << "a read error is not damage: nothing is moved";
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder + ".unreadable"));

    if (::geteuid() != 0) {
        const QString locked = File("Locked.xml");
        TLayoutDocument saved;
        ASSERT_TRUE(saved.SaveLayout(locked, {{"/k", {}}}).Ok);
        const QByteArray before = ReadAll(locked);
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        result = doc.OpenLayoutFile(locked);
        EXPECT_TRUE(result.ReadFailed);
        EXPECT_TRUE(result.KeptAs.isEmpty());
        ASSERT_TRUE(
            QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        EXPECT_EQ(ReadAll(locked), before);
    }
}

TEST(LayoutDamage, WellFormedOddFilesAreAccepted) {
    const QByteArray cases[] = {
        ManyAttributes(false),
        "\xEF\xBB\xBF<r/>",
        "\r\n  <?xml version=\"1.0\"?><r/>", // blank lines before the declaration
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><r/>",
        "<r ><Item\tPath = '/k'\r\n/><?pi data?><![CDATA[<not markup>]]>text &amp; more</r >",
        "<r><a><b><c/></b></a></r><!-- after -->\n",
        "<x:r xmlns:x=\"urn:x\"><x:Item Path=\"/k\"/></x:r>",
        "<?xml version=\"1.0\"?>\r\n   \r\n",
    };
    for (const QByteArray& text : cases) {
        TLayoutDocument doc;
        QString error;
        EXPECT_TRUE(doc.FromBytes(text, &error)) << text.constData() << ": " << error.toStdString();
    }
}

// ---- Writing safely ----

TEST_F(LayoutFileTest, SavingReplacesTheFileInOneStep) {
    const QString items = File("Items.xml");
    TLayoutDocument doc;
    ASSERT_TRUE(doc.SaveLayout(items, {{"/old", {}}}).Ok);
    const QByteArray oldBytes = ReadAll(items);
    // A second name for the old file: a save that wrote into the file in place would change
    // what it sees; a save that puts a whole new file in its place leaves it untouched.
    const QString other = File("held-open.xml");
    ASSERT_EQ(::link(QFile::encodeName(items).constData(), QFile::encodeName(other).constData()),
              0);
    ASSERT_TRUE(doc.SaveLayout(items, {{"/new", {}}}).Ok);
    EXPECT_EQ(ReadAll(other), oldBytes);
    EXPECT_TRUE(ReadAll(items).contains("/new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file is left behind";

    // A file that cannot be written is reported with its name.
    const QString nowhere = File("no-such-folder/Profile.xml");
    const TLayoutFileResult failed = doc.SaveLayout(nowhere, {});
    EXPECT_FALSE(failed.Ok);
    EXPECT_TRUE(failed.Error.contains(nowhere)) << failed.Error.toStdString();
    const TLayoutFileResult notOpened = doc.OpenLayoutFile(nowhere);
    EXPECT_FALSE(notOpened.Ok);
    EXPECT_EQ(doc.Count(), 0);
}

TEST_F(LayoutFileTest, AFullDiskKeepsTheOldFile) {
    lumiroom::test::SmallFileSystem disk;
    const QString folder = File("small");
    if (!disk.Mount(folder, 64 * 1024))
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const QString items = folder + "/Items.xml";
    TLayoutDocument doc;
    ASSERT_TRUE(doc.SaveLayout(items, {{"/home/ann/Desktop/a", {}}}).Ok);
    const QByteArray oldBytes = ReadAll(items);
    ASSERT_GT(disk.Fill(), 0);

    // One record is a few hundred bytes, small enough to sit in a file buffer until closing.
    const TLayoutFileResult failed =
        doc.SaveLayout(items, {{"/home/ann/Desktop/a", {}}, {"/home/ann/Desktop/b", {}}});
    EXPECT_FALSE(failed.Ok);
    EXPECT_TRUE(failed.Error.contains(items)) << failed.Error.toStdString();
    EXPECT_TRUE(failed.Error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << failed.Error.toStdString();
    EXPECT_EQ(ReadAll(items), oldBytes);
}

TEST(LayoutFileNames, NamesResolveAgainstTheProgramFolder) {
    EXPECT_EQ(LayoutFileName("/opt/lumiroom/", "Items"), "/opt/lumiroom/Items.xml");
    EXPECT_EQ(LayoutFileName("/opt/lumiroom/", "/opt/lumiroom/Profile/Evening"),
              "/opt/lumiroom/Profile/Evening.xml");
    EXPECT_EQ(LayoutFileName("/opt/lumiroom/", "/p/Mine.xml"), "/p/Mine.xml.xml");
}

// ---- A whole arrangement round trip ----

TEST(LayoutRoundTrip, EveryLayoutComesBackBitForBit) {
    // Many items at odd float places and turns: 15 digits hold every float exactly.
    std::vector<TLayoutEntry> items;
    const float sizes[] = {0.4f, 0.6f, 1.1f, 2.0f, 3.0f};
    for (int i = 0; i < 500; ++i) {
        TItemLayout layout;
        layout.IconType = static_cast<std::uint8_t>(i % 2);
        layout.IconSize = sizes[i % 5];
        const float angle = static_cast<float>(i) * 0.0137f;
        layout.Matrix = {std::cos(angle),
                         0,
                         -std::sin(angle),
                         0,
                         0,
                         1,
                         0,
                         0,
                         std::sin(angle),
                         0,
                         std::cos(angle),
                         0,
                         static_cast<float>(i % 200) / 7.3f - 9.9f,
                         0.05f + static_cast<float>(i) * 1e-6f,
                         -static_cast<float>(i) / 53.0f,
                         1};
        items.push_back({"/home/u/Desktop/file " + QByteArray::number(i) + ".txt", layout});
    }
    TLayoutDocument doc;
    doc.Rebuild(items);
    TLayoutDocument reread;
    ASSERT_TRUE(reread.FromBytes(doc.ToBytes()));
    for (const TLayoutEntry& item : items) {
        TItemLayout want = item.Layout;
        for (float& cell : want.Matrix)
            cell = cell == 0.0f ? 0.0f : cell; // -0 reads back as 0
        ASSERT_EQ(reread.ReadLayout(item.Path, {}, NoRandom), want) << item.Path.constData();
    }
}
