// The settings store and its file "Lumiroom.xml".
#include "settings/unitConfigStore.h"

#include "SettingsTestUtil.h"
#include "support/QtPrinters.h"
#include "support/SmallFileSystem.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

using settingstest::ReadFile;
using settingstest::WriteFile;

// The elements under Configuration/Lumiroom of a settings file, in file order.
std::vector<std::pair<QString, QString>> StoredElements(const QString& path) {
    std::vector<std::pair<QString, QString>> elements;
    QXmlStreamReader xml(ReadFile(path));
    EXPECT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name().toString(), "Configuration");
    EXPECT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name().toString(), "Lumiroom");
    while (xml.readNextStartElement())
        elements.emplace_back(xml.name().toString(), xml.readElementText());
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return elements;
}

QByteArray SettingsFile(const QByteArray& elements) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration><Lumiroom>" + elements +
           "</Lumiroom></Configuration>\n";
}

class ConfigStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("Lumiroom.xml");
};

TEST_F(ConfigStore, FirstStartWritesEveryValueInOrderWithDefaults) {
    TConfigStore store(path);
    EXPECT_EQ(store.Restore().Outcome, TRestoreOutcome::NoFile);
    ASSERT_TRUE(store.Save());

    // The table of stored values with their default texts (booleans as TRUE/FALSE).
    const std::vector<std::pair<QString, QString>> expected = {
        {"Language", ""},
        {"RanderingAutoSleep", "10"},
        {"RanderingSpeed", "10"},
        {"RanderingFPS", "FALSE"},
        {"LightingColor", "16777215"},
        {"LightingPosition", "8"},
        {"LightingShadow", "TRUE"},
        {"ExcuteEffectVisible", "TRUE"},
        {"ExcuteEffectRotate", "FALSE"},
        {"ExcuteEffectSpeed", "30"},
        {"MonitorNo", "0"},
        {"DefaultIconType", "0"},
        {"DefaultIconSize", "70"},
        {"DefaultIconColor", "8421504"},
        {"DefaultIconColorAlpha", "30"},
        {"EnteredIconColor", "16777215"},
        {"EnteredIconColorAlpha", "30"},
        {"SelectedIconColor", "32768"},
        {"SelectedIconColorAlpha", "50"},
        {"SelectBoxColor", "65280"},
        {"SelectBoxColorAlpha", "30"},
        {"CaptionVisible", "TRUE"},
        {"CaptionColor", "16777215"},
        {"CaptionBackground", "16744448"},
        {"ShowNames", "FALSE"},
        {"Theme", "Default"},
        {"ThemeBackground", "12615680"},
    };
    EXPECT_EQ(StoredElements(path), expected);
    // The atomic write leaves no temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Lumiroom.xml"}));

    // Reading the written file gives the same values again.
    TConfigStore again(path);
    EXPECT_EQ(again.Restore().Outcome, TRestoreOutcome::Loaded);
    for (const TStoredSetting& setting : StoredSettings())
        EXPECT_EQ(again.ReadValue(setting.Name), setting.Default) << setting.Name.toStdString();
}

TEST_F(ConfigStore, ReadingRules) {
    struct Row {
        const char* name;
        const char* text; // nullptr: the element is missing
        QVariant expected;
    };
    const Row rows[] = {
        // integers
        {"RanderingAutoSleep", "42", 42},
        {"RanderingSpeed", " 7\n", 7},
        {"ExcuteEffectSpeed", "-3", -3},
        {"LightingPosition", "abc", -1},
        {"MonitorNo", "", -1},
        {"DefaultIconSize", "1.5", -1},
        {"DefaultIconType", "99999999999", -1},
        {"CaptionColor", "2147483653", -2147483643}, // the unsigned form of a system colour
        {"DefaultIconColor", nullptr, 8421504},
        // booleans
        {"RanderingFPS", "yes", true},
        {"LightingShadow", "n", false},
        {"ExcuteEffectVisible", "-1", true},
        {"ExcuteEffectRotate", "Y", true},
        {"CaptionVisible", "0", false},
        // the remaining booleans are checked below with words and missing elements
        // strings
        {"Language", "  Korea ", QString("  Korea ")},
        // text inside child elements counts, comments do not
        {"Theme", "Rock &amp; <i>Ro</i>ll<!-- note -->", QString("Rock & Roll")},
    };
    QByteArray elements;
    for (const Row& row : rows) {
        if (row.text != nullptr)
            elements += QByteArray("<") + row.name + ">" + row.text + "</" + row.name + ">";
    }
    WriteFile(path, SettingsFile(elements));

    TConfigStore store(path);
    ASSERT_EQ(store.Restore().Outcome, TRestoreOutcome::Loaded);
    for (const Row& row : rows) {
        EXPECT_EQ(store.ReadValue(row.name), row.expected)
            << row.name << " from \"" << (row.text ? row.text : "<missing>") << '"';
    }

    // Booleans are written back as TRUE/FALSE whatever word they were read from.
    ASSERT_TRUE(store.Save());
    QString fps, shadow, visible;
    for (const auto& [name, text] : StoredElements(path)) {
        if (name == "RanderingFPS")
            fps = text;
        if (name == "LightingShadow")
            shadow = text;
        if (name == "ExcuteEffectVisible")
            visible = text;
    }
    EXPECT_EQ(fps, "TRUE");
    EXPECT_EQ(shadow, "FALSE");
    EXPECT_EQ(visible, "TRUE");
}

TEST(ConfigStoreRules, BooleanWords) {
    const std::pair<const char*, bool> rows[] = {
        {"TRUE", true}, {"true", true}, {"Yes", true},    {"y", true},      {"-1", true},
        {"2", true},    {"0.5", true},  {" YES ", true},  {"FALSE", false}, {"no", false},
        {"N", false},   {"0", false},   {"maybe", false}, {"", false},      {"on", false},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(TConfigStore::ParseStoredBoolean(text), expected) << '"' << text << '"';
}

TEST_F(ConfigStore, TheFirstOfRepeatedElementsWinsAndOthersAreIgnored) {
    WriteFile(path, SettingsFile("<Theme>First</Theme><Theme>Second</Theme>"
                                 "<Unknown>1</Unknown><Nested>x</Nested>") +
                        "<!-- trailing comment -->");
    TConfigStore store(path);
    ASSERT_EQ(store.Restore().Outcome, TRestoreOutcome::Loaded);
    EXPECT_EQ(store.ReadValue("Theme"), QVariant(QString("First")));
    EXPECT_FALSE(store.ReadValue("Unknown").isValid());
}

TEST_F(ConfigStore, UnreadableFileIsKeptAsideAndDefaultsAreUsed) {
    struct Row {
        const char* what;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"truncated", "<?xml version=\"1.0\"?>\n<Configuration><Lumiroom><Theme>Mine</Th"},
        {"empty", ""},
        {"not a settings file", "<html><body>hello</body></html>"},
        {"garbage", "\x01\x02 binary"},
        // Well-formed, but 200,000 levels deep: a reader that recursed per level ran out of
        // stack on it at every start.
        {"nested too deep", SettingsFile("<Theme>" + QByteArray("<a>").repeated(200000) +
                                         QByteArray("</a>").repeated(200000) + "</Theme>")},
        {"nested too deep outside the values",
         QByteArray("<Configuration>") + QByteArray("<x>").repeated(300) +
             QByteArray("</x>").repeated(300) + "</Configuration>"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(path, row.bytes);
        TConfigStore store(path);
        store.WriteValue("Theme", QString("changed before restore"));
        const TRestoreResult result = store.Restore();
        EXPECT_EQ(result.Outcome, TRestoreOutcome::Unreadable);
        EXPECT_FALSE(result.Error.isEmpty());

        // The user's file is kept byte for byte under a name no earlier copy has.
        const QString keptAs =
            path + (n == 0 ? ".unreadable" : ".unreadable-" + QString::number(n + 1));
        EXPECT_EQ(result.KeptAs, keptAs);
        EXPECT_EQ(ReadFile(keptAs), row.bytes);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(store.ReadValue("Theme"), QVariant(QString("Default")));

        // The next save writes a good file.
        ASSERT_TRUE(store.Save());
        TConfigStore again(path);
        EXPECT_EQ(again.Restore().Outcome, TRestoreOutcome::Loaded);
        QFile::remove(path);
        ++n;
    }
}

TEST_F(ConfigStore, DamagedFilesNeverStopTheProgramNorGetLost) {
    // A good file cut short or with bytes changed at seeded random places: each is either
    // read or kept aside untouched, and the store can always save a good file after it.
    TConfigStore writer(path);
    writer.Restore();
    writer.WriteValue("Theme", QString::fromUtf8("Wald & Wiese ü"));
    ASSERT_TRUE(writer.Save());
    const QByteArray good = ReadFile(path);

    std::mt19937 random(1215);
    for (int round = 0; round < 200; ++round) {
        QByteArray damaged = good;
        if (round % 2 == 0) {
            damaged.truncate(static_cast<qsizetype>(random() % good.size()));
        } else {
            for (int k = 0; k < 3; ++k)
                damaged[static_cast<qsizetype>(random() % good.size())] =
                    static_cast<char>(random());
        }
        WriteFile(path, damaged);
        TConfigStore store(path);
        const TRestoreResult result = store.Restore();
        if (result.Outcome == TRestoreOutcome::Unreadable) {
            EXPECT_EQ(ReadFile(result.KeptAs), damaged);
            QFile::remove(result.KeptAs);
        } else {
            EXPECT_EQ(result.Outcome, TRestoreOutcome::Loaded);
        }
        ASSERT_TRUE(store.Save());
        TConfigStore again(path);
        EXPECT_EQ(again.Restore().Outcome, TRestoreOutcome::Loaded) << round;
    }
}

TEST_F(ConfigStore, FileThatCannotBeWrittenKeepsValuesAndSaysSoOnce) {
    const QString blocked = dir.filePath("no-such-folder/Lumiroom.xml");
    TConfigStore store(blocked);
    QStringList messages;
    store.SetWriteFailureHandler([&](const QString& message) { messages << message; });
    store.WriteValue("Language", QString("Korea"));

    EXPECT_FALSE(store.Save());
    EXPECT_FALSE(store.Save());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("no-such-folder")) << messages[0].toStdString();
    EXPECT_FALSE(store.LastWriteError().isEmpty());
    EXPECT_EQ(store.ReadValue("Language"), QVariant(QString("Korea")));

    // Once the folder is there, saving works again and nothing more is said.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("no-such-folder")));
    EXPECT_TRUE(store.Save());
    EXPECT_TRUE(store.LastWriteError().isEmpty());
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(ConfigStore, SavingReplacesTheWholeFile) {
    // A long old file is replaced, not overwritten in place: nothing of it is left at the end.
    WriteFile(path, SettingsFile("<Theme>" + QByteArray(100000, 'x') + "</Theme>"));
    TConfigStore store(path);
    ASSERT_EQ(store.Restore().Outcome, TRestoreOutcome::Loaded);
    store.WriteValue("Theme", QString("Short"));
    ASSERT_TRUE(store.Save());
    TConfigStore again(path);
    ASSERT_EQ(again.Restore().Outcome, TRestoreOutcome::Loaded);
    EXPECT_EQ(again.ReadString("Theme"), "Short");
    EXPECT_LT(QFileInfo(path).size(), 4000);
}

TEST_F(ConfigStore, ValuesKeepTheirTextAndTypes) {
    TConfigStore store(path);
    store.Restore();
    // Characters that XML must escape, letters beyond ASCII, and a control character that
    // XML cannot carry at all (dropped rather than making the file unreadable).
    store.WriteValue("Theme", QString::fromUtf8("<Wood & \"Stone\"> 'ü' 日本\x01 end"));
    store.WriteValue("Language", QString("  padded  "));
    ASSERT_TRUE(store.Save());

    TConfigStore again(path);
    ASSERT_EQ(again.Restore().Outcome, TRestoreOutcome::Loaded);
    EXPECT_EQ(again.ReadString("Theme"), QString::fromUtf8("<Wood & \"Stone\"> 'ü' 日本 end"));
    EXPECT_EQ(again.ReadString("Language"), "  padded  ");

    // Unknown names yield nothing; writing one adds it; writing replaces value and type.
    EXPECT_FALSE(store.ReadValue("NoSuchValue").isValid());
    EXPECT_EQ(store.ReadInteger("NoSuchValue"), -1);
    store.WriteValue("NoSuchValue", 5);
    EXPECT_EQ(store.ReadValue("NoSuchValue"), QVariant(5));
    store.WriteValue("RanderingSpeed", QString("fast"));
    EXPECT_EQ(store.ReadValue("RanderingSpeed"), QVariant(QString("fast")));
    EXPECT_EQ(store.ReadInteger("RanderingSpeed"), -1);
}

TEST_F(ConfigStore, ExitSaveWritesALanguageChangedWithoutTheOptionsDialog) {
    TConfigStore store(path);
    store.Restore();
    ASSERT_TRUE(store.Save()); // the first start's save

    // The language menu changes the value in memory only...
    store.WriteValue("Language", QString("Korea"));
    TConfigStore before(path);
    before.Restore();
    EXPECT_EQ(before.ReadString("Language"), "");

    // ...and the save at exit writes it.
    ASSERT_TRUE(store.Save());
    TConfigStore after(path);
    after.Restore();
    EXPECT_EQ(after.ReadString("Language"), "Korea");
}

} // namespace

TEST_F(ConfigStore, AFullDiskKeepsTheFileAndSaysSo) {
    lumiroom::test::SmallFileSystem disk;
    const QString folder = dir.filePath("small");
    if (!disk.Mount(folder, 64 * 1024))
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const QString file = folder + "/Lumiroom.xml";
    TConfigStore first(file);
    first.Restore();
    first.WriteValue("Theme", QString("Mine"));
    ASSERT_TRUE(first.Save());
    const QByteArray before = ReadFile(file);
    ASSERT_GT(disk.Fill(), 0);

    // A settings file is a few hundred bytes: Qt's own file buffer would have held all of it
    // until closing, when the failed write went unnoticed and an empty file took the name.
    TConfigStore store(file);
    ASSERT_EQ(store.Restore().Outcome, TRestoreOutcome::Loaded);
    QStringList messages;
    store.SetWriteFailureHandler([&](const QString& message) { messages << message; });
    store.WriteValue("Theme", QString("Changed"));
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(ReadFile(file), before);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << messages[0].toStdString();
    EXPECT_EQ(store.ReadString("Theme"), "Changed") << "kept for the session";
}
