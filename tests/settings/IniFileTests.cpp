// The INI reader shared by theme descriptions and language files.
#include "settings/unitIniFile.h"

#include "SettingsTestUtil.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

namespace {

struct Lookup {
    const char* section;
    const char* key;
    const char* expected; // the default "<none>" comes back when nothing is found
};

TEST(IniFile, LookupRules) {
    // One file that exercises every lookup rule; each row names the rule it checks.
    const QByteArray text = "; a comment line\r\n"
                            "orphan=before any section\r\n"
                            "[Bottom]\r\n"
                            "Image=floor.png\r\n"
                            "  XTileCount  =  4  \r\n"
                            "image=second.png\r\n"
                            "Empty=\r\n"
                            "Quoted=\"  spaced  \"\r\n"
                            "Single='x'\r\n"
                            "Half=\"open\r\n"
                            "Equals=a=b\r\n"
                            "# hash comment=ignored\r\n"
                            "no equals sign here\r\n"
                            "=no key\r\n"
                            "[ other ]\n"
                            "Key=lf line\r"
                            "Cr=cr line\n"
                            "[BOTTOM]\n"
                            "Image=duplicate section\n"
                            "Late=only in the duplicate\n";
    const TIniFile ini = TIniFile::FromBytes(text);

    const Lookup rows[] = {
        {"Bottom", "Image", "floor.png"},       // plain value
        {"bottom", "IMAGE", "floor.png"},       // names without case
        {"Bottom", "XTileCount", "4"},          // blanks around name and value
        {"Bottom", "Empty", ""},                // present but empty: not the default
        {"Bottom", "Quoted", "  spaced  "},     // a matching pair of quotes goes
        {"Bottom", "Single", "x"},              // single quotes too
        {"Bottom", "Half", "\"open"},           // an unmatched quote stays
        {"Bottom", "Equals", "a=b"},            // only the first '=' splits
        {"Bottom", "# hash comment", "<none>"}, // comment lines are skipped
        {"Bottom", "Late", "<none>"},           // a duplicate section is never seen
        {"Bottom", "orphan", "<none>"},         // keys before any section belong nowhere
        {"Other", "Key", "lf line"},            // header name trimmed, LF endings
        {"Other", "Cr", "cr line"},             // lone CR ends a line too
        {"Missing", "Image", "<none>"},         // missing section
        {"Bottom", "Missing", "<none>"},        // missing key
    };
    for (const Lookup& row : rows) {
        EXPECT_EQ(
            ini.ReadString(QString::fromUtf8(row.section), QString::fromUtf8(row.key), "<none>"),
            QString::fromUtf8(row.expected))
            << "[" << row.section << "] " << row.key;
    }

    EXPECT_TRUE(ini.SectionExists("other"));
    EXPECT_FALSE(ini.SectionExists("Missing"));
    EXPECT_EQ(ini.Sections(), QStringList({"Bottom", "other"}));
    // Keys in file order, the repeated "image" once, the duplicate section's keys not at all.
    EXPECT_EQ(ini.ReadSection("BOTTOM"),
              QStringList({"Image", "XTileCount", "Empty", "Quoted", "Single", "Half", "Equals"}));
}

TEST(IniFile, EmptySectionExists) {
    const TIniFile ini = TIniFile::FromBytes("[All]\n[Bottom]\nImage=x.bmp\n");
    EXPECT_TRUE(ini.SectionExists("All"));
    EXPECT_TRUE(ini.ReadSection("All").isEmpty());
    EXPECT_EQ(ini.ReadString("All", "Image", "all.bmp"), "all.bmp");
}

TEST(IniFile, Integers) {
    struct Row {
        const char* value;
        int expected; // 99 is the default
    };
    const Row rows[] = {
        {"12", 12},
        {" -7 ", -7},
        {"+3", 3},
        {"0x1F", 31},
        {"$10", 16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 99}, // does not fit 32 bits
        {"12abc", 99},
        {"abc", 99},
        {"", 99},
        {"1.5", 99},
        {"0x", 99},
        {"--1", 99},
    };
    for (const Row& row : rows) {
        const TIniFile ini = TIniFile::FromBytes(QByteArray("[S]\nN=") + row.value + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "N", 99), row.expected) << "value \"" << row.value << '"';
    }
    EXPECT_EQ(TIniFile::FromBytes("[S]\n").ReadInteger("S", "N", 99), 99);
}

TEST(IniFile, TextEncodings) {
    struct Row {
        const char* what;
        QByteArray bytes;
        QString expected;
    };
    const Row rows[] = {
        {"UTF-8", "[S]\nV=Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xF0\x9F\x98\x80\n",
         QString::fromUtf8("Grüß 日😀")},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[S]\nV=\xC3\xA9t\xC3\xA9\n",
         QString::fromUtf8("été")},
        {"Latin-1 bytes", "[S]\nV=Gr\xFC\xDF caf\xE9\n", QString::fromUtf8("Grüß café")},
        {"Latin-1 beside UTF-8", "[S]\nV=\xC3\xA9-\xE9\n", QString::fromUtf8("é-é")},
        {"overlong form", "[S]\nV=\xC0\xAF\n", QString::fromUtf8("À¯")},
        {"encoded surrogate", "[S]\nV=\xED\xA0\x80\n", QString::fromUtf8("í\u00A0\u0080")},
        {"cut-off sequence at the end", "[S]\nV=a\xE6\x97", QString::fromUtf8("aæ\u0097")},
        {"UTF-16LE with byte-order mark", QByteArray("\xFF\xFE[\0S\0]\0\n\0V\0=\0\xE9\0", 16),
         QString::fromUtf8("é")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TIniFile::FromBytes(row.bytes).ReadString("S", "V", "<none>"), row.expected)
            << row.what;
    }
}

TEST(IniFile, ValueLengthLimit) {
    const QByteArray longValue(3000, 'v');
    const TIniFile ini = TIniFile::FromBytes(
        "[S]\nLong=" + longValue + "\nExact=" + QByteArray(TIniFile::MaxValueLength, 'e') + "\n");
    EXPECT_EQ(ini.ReadString("S", "Long", ""), QString(TIniFile::MaxValueLength, u'v'));
    EXPECT_EQ(ini.ReadString("S", "Exact", "").size(), TIniFile::MaxValueLength);

    // A character outside the basic plane is never cut in half.
    QByteArray emoji =
        "[S]\nV=" + QByteArray(TIniFile::MaxValueLength - 1, 'a') + "\xF0\x9F\x98\x80" + "\n";
    const QString value = TIniFile::FromBytes(emoji).ReadString("S", "V", "");
    EXPECT_EQ(value, QString(TIniFile::MaxValueLength - 1, u'a'));
}

TEST(IniFile, KeyListLimitKeepsWholeNames) {
    // Names of 99 bytes take 100 bytes each with their terminator, plus one final terminator:
    // 163 names fit into 16384 bytes, the 164th does not, and no later name is seen either.
    QByteArray text = "[Form]\n";
    for (int i = 0; i < 200; ++i)
        text += QByteArray::number(i).rightJustified(3, '0') + QByteArray(96, 'k') + "=x\n";
    const TIniFile ini = TIniFile::FromBytes(text);
    const QStringList keys = ini.ReadSection("Form");
    ASSERT_EQ(keys.size(), 163);
    EXPECT_TRUE(keys.last().startsWith("162"));
    // Keys beyond the list are still readable one by one.
    EXPECT_EQ(ini.ReadString("Form", "199" + QString(96, u'k'), ""), "x");
}

TEST(IniFile, Files) {
    QTemporaryDir dir;
    const QString path = dir.filePath("theme.ini");
    settingstest::WriteFile(path, "[All]\nImage=all.png\n");
    const TIniFile ini(path);
    EXPECT_TRUE(ini.Exists());
    EXPECT_EQ(ini.FileName(), path);
    EXPECT_EQ(ini.ReadString("all", "image", ""), "all.png");

    const TIniFile missing(dir.filePath("nothing.ini"));
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.SectionExists("All"));
    EXPECT_EQ(missing.ReadString("All", "Image", "all.bmp"), "all.bmp");

    const TIniFile folder(dir.path());
    EXPECT_FALSE(folder.Exists());
}

TEST(IniFile, LargeFilesAreReadUpToTheLimit) {
    // A comment line pads the file so that the line "Key=value" ends at a chosen byte. Files
    // are read in pieces of 64 KiB, and only their first MaxFileBytes bytes.
    struct Case {
        qint64 lineEnd;
        const char* expected;
    };
    const Case cases[] = {
        {64 * 1024 + 3, "value"},                // across the end of the first piece
        {TIniFile::MaxFileBytes, "value"},       // its last byte is the last one read
        {TIniFile::MaxFileBytes + 1, "valu"},    // one byte past the limit: cut there
        {TIniFile::MaxFileBytes + 10, "<none>"}, // wholly past it
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("large.ini");
    for (const Case& c : cases) {
        const QByteArray head = "[A]\n;";
        const QByteArray line = "Key=value";
        const QByteArray text =
            head + QByteArray(c.lineEnd - head.size() - 1 - line.size(), 'x') + '\n' + line;
        ASSERT_EQ(text.size(), c.lineEnd);
        settingstest::WriteFile(path, text);
        const TIniFile ini(path);
        EXPECT_TRUE(ini.Exists());
        EXPECT_EQ(ini.ReadString("A", "Key", "<none>"), c.expected)
            << "line ending at " << c.lineEnd;
    }
}

} // namespace

namespace {

// Seeded random files made of the characters that matter to the reader: every section it
// lists exists, and every key it lists can be read.
TEST(IniFile, RandomFilesAreReadConsistently) {
    const char* const pieces[] = {"[",    "]",        "=",  "\r",  "\n", ";", "#",
                                  "\"",   "'",        " ",  "\t",  "a",  "B", "\xC3",
                                  "\xA9", "\xF0\x9F", "\0", "Sec", "key"};
    std::mt19937 random(20261215);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i) {
            const char* piece = pieces[random() % std::size(pieces)];
            bytes += *piece == '\0' ? QByteArray(1, '\0') : QByteArray(piece);
        }
        const TIniFile ini = TIniFile::FromBytes(bytes);
        for (const QString& section : ini.Sections()) {
            ASSERT_TRUE(ini.SectionExists(section)) << bytes.toHex().toStdString();
            for (const QString& key : ini.ReadSection(section)) {
                EXPECT_NE(ini.ReadString(section, key, "\x01none"), "\x01none")
                    << bytes.toHex().toStdString() << " key " << key.toStdString();
            }
        }
    }
}

} // namespace
