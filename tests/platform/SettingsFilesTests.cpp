// Automatic start, the file association of theme packages and the locale table.
#include "PlatformFixture.h"

#include "platform/AutoStart.h"
#include "platform/FileAssociation.h"
#include "platform/SystemLocale.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace platformtest;

namespace {
// Checks the settings files written for the desktop: the autostart entry, the MIME type with its
// desktop entry and default program, and the mapping from locale names to numeric identifiers.
// Values are written through the platform functions and read back both by their counterparts and
// as raw bytes; two tests also let the system's own tools judge the result. The environment
// variables for the data and configuration folders decide where files land, so tests that redirect
// them save the old values first and put them back. This path has a blank on purpose, which makes
// quoting matter throughout.
const QString program = QStringLiteral("/opt/Lumi Room/bin/lumiroom");

// Writes an autostart entry by hand, so that the reader meets lines that WriteAutoStart would not
// produce. The extra text goes in before Exec and has to bring its own line break, as
// "Hidden=true\n" does. A failed ASSERT in this function leaves the function but not the calling
// test.
void WriteEntry(const QByteArray& execLine, const QByteArray& extra = {}) {
    const QByteArray path = QFile::encodeName(AutoStartEntryPath());
    // Opening a file for writing creates the file but not its folder, so the folder is made first.
    QDir().mkpath(QFileInfo(AutoStartEntryPath()).path());
    ASSERT_TRUE(WriteBytes(path, "[Desktop Entry]\nType=Application\nName=Lumiroom\n" + extra +
                                     "Exec=" + execLine + "\n"));
}
} // namespace

TEST(AutoStart, OnOffAndReadingQuotedOrNot) {
    const QString entry = AutoStartEntryPath();
    EXPECT_EQ(entry, qEnvironmentVariable("XDG_CONFIG_HOME") +
                         QStringLiteral("/autostart/lumiroom.desktop"));
    // Switching off with no entry present must succeed as well.
    ASSERT_TRUE(WriteAutoStart(false, program));
    // The optional tells "off" from "could not be read": false here is an answer, not a missing
    // one.
    EXPECT_EQ(ReadAutoStart(program), std::optional<bool>(false));

    ASSERT_TRUE(WriteAutoStart(true, program));
    EXPECT_TRUE(QFileInfo::exists(entry));
    EXPECT_EQ(ReadAutoStart(program), std::optional<bool>(true));
    const QByteArray written = ReadBytes(QFile::encodeName(entry));
    // The line breaks at both ends pin the whole line: the path is quoted because of its blank,
    // and no argument follows it.
    EXPECT_TRUE(written.contains("\nExec=\"/opt/Lumi Room/bin/lumiroom\"\n")) << written.data();
    // "On" means that the entry starts this very program, so the same file reads as off for
    // another path.
    EXPECT_EQ(ReadAutoStart(QStringLiteral("/usr/bin/other")), std::optional<bool>(false));

    struct Case {
        QByteArray exec;
        QByteArray extra;
        bool on;
    };
    // The command must be exactly the program, however it is written. An unquoted path with a
    // blank is still accepted, but a further argument, a longer path or a missing closing quote
    // reads as off, and Hidden=true switches off an entry whose command matches.
    const Case cases[] = {
        {"\"/opt/Lumi Room/bin/lumiroom\"", {}, true},
        {"/opt/Lumi Room/bin/lumiroom", {}, true},   // not quoted
        {"/opt/Lumi\\sRoom/bin/lumiroom", {}, true}, // \s is a blank in a string value
        {"\"/opt/Lumi Room/bin/lumiroom\" --tray", {}, false},
        {"\"/opt/Lumi Room/bin/lumiroom-old\"", {}, false}, // another path
        {"\"/opt/Lumi Room/bin/lumiroom", {}, false},       // unterminated quote
        {"\"/opt/Lumi Room/bin/lumiroom\"", "Hidden=true\n", false},
    };
    for (const Case& c : cases) {
        WriteEntry(c.exec, c.extra);
        EXPECT_EQ(ReadAutoStart(program), std::optional<bool>(c.on)) << c.exec.data();
    }

    // The last case left a file that already reads as off because of Hidden. Switching off must
    // delete that file too, which is why its existence is checked separately.
    ASSERT_TRUE(WriteAutoStart(false, program));
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_EQ(ReadAutoStart(program), std::optional<bool>(false));
}

TEST(AutoStart, ExecQuotingRoundTripsAwkwardPaths) {
    // Between them these hold the characters that need escaping inside quotes, the percent sign
    // that starts a field code, a line break that would end the entry line, and letters outside
    // ASCII.
    const QString awkward[] = {
        QStringLiteral("/home/u/my \"quoted\" $HOME `tick` back\\slash/lumiroom"),
        QStringLiteral("/home/u/100% sure/lumiroom"),
        QStringLiteral("/home/u/new\nline/-rf"),
        QStringLiteral("/home/u/\u00fcml\u00e4ut/lumiroom"),
    };
    for (const QString& path : awkward) {
        SCOPED_TRACE(path.toStdString());
        const QString quoted = QuoteExecArgument(path);
        EXPECT_FALSE(quoted.contains(QLatin1Char('\n'))) << "an Exec= value is one line";
        // The appended %f makes the split prove two things: the quoted path ends where it should,
        // and the field code stays a separate second argument.
        const std::optional<QStringList> args = SplitExecLine(quoted + QStringLiteral(" %f"));
        ASSERT_TRUE(args);
        ASSERT_EQ(args->size(), 2);
        EXPECT_EQ(args->at(0), path);
        // The same path also goes through a real file, which adds the encoding and the line
        // reading to the round trip.
        ASSERT_TRUE(WriteAutoStart(true, path));
        EXPECT_EQ(ReadAutoStart(path), std::optional<bool>(true));
    }
    // A percent sign is doubled even inside quotes, since a single one would be read as a field
    // code.
    EXPECT_EQ(QuoteExecArgument(QStringLiteral("a%b")), QStringLiteral("\"a%%b\""));
    // Two layers in order: the quote becomes backslash and quote for Exec, then that backslash is
    // doubled for the string value. One character turns into three, and a reader has to undo the
    // layers in reverse.
    EXPECT_EQ(QuoteExecArgument(QStringLiteral("a\"b")), QStringLiteral("\"a\\\\\"b\""))
        << "the quote is escaped for Exec, then the backslash for the string value";
    // Takes away the entry that the last awkward path left behind.
    ASSERT_TRUE(WriteAutoStart(false, program));
}

TEST(FileAssociation, WritesTheTypeEntryAndDefaultAndIsStableOverStarts) {
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QByteArray package =
        QFile::encodeName(dataHome + QStringLiteral("/mime/packages/lumiroom-theme.xml"));
    const QByteArray entry =
        QFile::encodeName(dataHome + QStringLiteral("/applications/lumiroom.desktop"));
    const QByteArray mimeApps = QFile::encodeName(configHome + QStringLiteral("/mimeapps.list"));
    // Seeds a default for another type, an outdated default for the theme type and a second
    // section. Registration may replace just the middle one.
    ASSERT_TRUE(WriteBytes(mimeApps, "[Default Applications]\ntext/plain=editor.desktop;\n"
                                     "application/x-lumiroom-theme=old.desktop;\n"
                                     "[Added Associations]\nimage/png=viewer.desktop;\n"));

    const QString description = QStringLiteral("Lumiroom <Theme> & more (lumiroom.example)");
    // The type name follows from the extension: ".lumiroom-theme" becomes
    // "application/x-lumiroom-theme" with the glob "*.lumiroom-theme". The last argument is the
    // icon.
    const TAssociationResult first = RegisterFileAssociation(
        QStringLiteral(".lumiroom-theme"), description, program, QStringLiteral("lumiroom"));
    ASSERT_TRUE(first.Ok) << first.Error.toStdString();
    EXPECT_TRUE(first.TypeWasNew);

    const QByteArray xml = ReadBytes(package);
    EXPECT_TRUE(xml.contains("<mime-type type=\"application/x-lumiroom-theme\">"));
    EXPECT_TRUE(xml.contains("<glob pattern=\"*.lumiroom-theme\"/>"));
    // The description is free text inside XML, so angle brackets and the ampersand must come out
    // as entities or the package would not parse.
    EXPECT_TRUE(
        xml.contains("<comment>Lumiroom &lt;Theme&gt; &amp; more (lumiroom.example)</comment>"));
    const QByteArray desktop = ReadBytes(entry);
    // The program's folder has a blank: the line starts with a link of a plain name to it.
    const QString link = dataHome + QStringLiteral("/lumiroom/bin/lumiroom");
    // The link's path needs no quotes, so the entry holds it bare; only the link's target carries
    // the blank.
    EXPECT_TRUE(desktop.contains("\nExec=" + QFile::encodeName(link) + " %f\n")) << desktop.data();
    EXPECT_EQ(QFile::symLinkTarget(link), program);
    EXPECT_TRUE(desktop.contains("\nMimeType=application/x-lumiroom-theme;\n"));
    EXPECT_TRUE(desktop.contains("\nIcon=lumiroom\n"));
    const QByteArray defaults = ReadBytes(mimeApps);
    EXPECT_TRUE(defaults.contains("application/x-lumiroom-theme=lumiroom.desktop;"));
    // The outdated default must be replaced, not joined by the new one in the list.
    EXPECT_FALSE(defaults.contains("old.desktop"));
    EXPECT_TRUE(defaults.contains("text/plain=editor.desktop;")) << "other defaults are kept";
    EXPECT_TRUE(defaults.contains("[Added Associations]\nimage/png=viewer.desktop;"));

    // Equal contents alone would not show a rewrite. A file replaced by renaming a new one over it
    // gets another inode number, so the number is kept for comparison.
    struct stat before {};
    ASSERT_EQ(::stat(entry.constData(), &before), 0);
    // Registration is repeated with the same arguments, as happens on a later start; type, entry
    // and defaults must come out byte for byte the same.
    const TAssociationResult second = RegisterFileAssociation(
        QStringLiteral(".lumiroom-theme"), description, program, QStringLiteral("lumiroom"));
    ASSERT_TRUE(second.Ok);
    EXPECT_FALSE(second.TypeWasNew) << "the caches are refreshed only for a new type";
    EXPECT_EQ(ReadBytes(package), xml);
    EXPECT_EQ(ReadBytes(entry), desktop);
    EXPECT_EQ(ReadBytes(mimeApps), defaults);
    struct stat after {};
    ASSERT_EQ(::stat(entry.constData(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged file is not rewritten";
}

TEST(FileAssociation, ReportsAFolderItCannotWrite) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    ScratchFolder blocked;
    // A plain file named "mime" stands where the folder for the type packages has to go, so
    // creating that folder fails whatever rights the user has.
    ASSERT_TRUE(WriteBytes(blocked / "mime", "a file where a folder should be"));
    qputenv("XDG_DATA_HOME", blocked.Path());
    const TAssociationResult result = RegisterFileAssociation(QStringLiteral(".lumiroom-theme"),
                                                              QStringLiteral("Lumiroom"), program);
    // The variable is put back right after the call, before the result is judged.
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Error.isEmpty());
}

// What the desktop's own tools make of the files: the desktop entry passes
// desktop-file-validate, and the refreshed caches know the type, its glob and its program.
TEST(FileAssociation, TheDesktopsToolsAcceptTheFilesAndTheirCachesKnowTheType) {
    // GTEST_SKIP returns from the test, so a missing tool ends it here before the environment is
    // touched.
    for (const char* tool : {"desktop-file-validate", "update-mime-database"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    ScratchFolder data;
    qputenv("XDG_DATA_HOME", data.Path());
    // Every character the Exec rules make special, and markup in the description.
    const QString awkward = QStringLiteral("/opt/Lumi \"Room\" $HOME `x` 100%/bin/lumiroom");
    // The icon is given as a full path with a blank this time, not as a theme name; the validator
    // has to accept that form too.
    const TAssociationResult result = RegisterFileAssociation(
        QStringLiteral(".lumiroom-theme"), QStringLiteral("Lumiroom <b>&</b> (lumiroom.example)"),
        awkward, QStringLiteral("/opt/Lumi Room/share/lumiroom.png"));
    // Restored ahead of the fatal checks below: an ASSERT that fails returns at once and would
    // leave later tests with a folder that is already deleted.
    qputenv("XDG_DATA_HOME", saved);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    // The data folder is new, so the type must count as new. That is what makes registration
    // refresh the caches which the end of this test reads.
    ASSERT_TRUE(result.TypeWasNew);

    QProcess validate;
    // Merging the channels collects the validator's whole output in one read, wherever it prints
    // its messages.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"),
                   {QString::fromLocal8Bit(data / "applications/lumiroom.desktop")});
    ASSERT_TRUE(validate.waitForFinished(30000));
    const QByteArray said = validate.readAll();
    EXPECT_EQ(validate.exitCode(), 0) << said.data();
    // The text is searched as well as the exit code, because a mere warning need not change the
    // code.
    EXPECT_FALSE(said.contains("error")) << said.data();
    EXPECT_FALSE(said.contains("warning")) << said.data();

    // The Exec line starts the program: through a link of a plain name to its awkward path.
    const QByteArray entry = ReadBytes(data / "applications/lumiroom.desktop");
    // The 6 is the length of the line break plus "Exec=", which puts the index on the first
    // character of the value. The value then runs up to the next line break, so its length is that
    // position minus this one.
    const qsizetype exec = entry.indexOf("\nExec=") + 6;
    const std::optional<QStringList> split =
        SplitExecLine(QString::fromUtf8(entry.mid(exec, entry.indexOf('\n', exec) - exec)));
    ASSERT_TRUE(split.has_value());
    ASSERT_EQ(split->size(), 2);
    EXPECT_TRUE(IsPlainExecPath(split->front())) << split->front().toStdString();
    // The entry shows the plain link and the link leads to the awkward path, so no reader of the
    // Exec line has to unquote it.
    EXPECT_EQ(QFile::symLinkTarget(split->front()), awkward);
    EXPECT_EQ(split->back(), QStringLiteral("%f"));

    // Lines in globs2 hold a weight, the type and the glob, separated by colons. Starting the
    // search text at the first colon leaves the weight open.
    EXPECT_TRUE(
        ReadBytes(data / "mime/globs2").contains(":application/x-lumiroom-theme:*.lumiroom-theme"));
    // This tool is optional: without it the cache file is not expected, and the rest of the test
    // still counts.
    if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()) {
        EXPECT_TRUE(ReadBytes(data / "applications/mimeinfo.cache")
                        .contains("application/x-lumiroom-theme=lumiroom.desktop;"));
    }
}

TEST(FileAssociation, PlainExecPaths) {
    struct Case {
        const char* path;
        bool plain;
    };
    // Plain means a full path that reads the same with no quoting to the Exec rules and to a
    // shell. UTF-8 letters and signs such as + , @ : = pass. Blanks, quotes, $, `, %, backslash,
    // glob signs, ~, ; and # each spoil it, even if they occur once.
    const Case cases[] = {
        {"/home/u/lumiroom/build/bin/lumiroom", true},
        {"/opt/lumi-room_2.0/bin/lumiroom+x,y@z:w=v", true},
        {"/home/\xed\x95\x9c/\xeb\xb0\x94\xed\x83\x95/lumiroom", true}, // UTF-8 folder names
        {"lumiroom", false},                                            // not a full path
        {"/opt/Lumi Room/lumiroom", false},
        {"/opt/lumi\troom/lumiroom", false},
        {"/opt/\"lumi\"/lumiroom", false},
        {"/opt/lumi'room/lumiroom", false},
        {"/opt/$HOME/lumiroom", false},
        {"/opt/`x`/lumiroom", false},
        {"/opt/100%/lumiroom", false}, // a field code to the Exec rules
        {"/opt/a\\b/lumiroom", false},
        {"/opt/[ab]/lumiroom", false}, // a glob to the shell that xdg-open runs
        {"/opt/a*/lumiroom", false},
        {"/opt/~u/lumiroom", false},
        {"/opt/a;b/lumiroom", false},
        {"/opt/a#b/lumiroom", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainExecPath(QString::fromUtf8(c.path)), c.plain) << c.path;
}

// A portable copy's entry never hides the installed package's: it has a name of its own, and an
// older version's lumiroom.desktop of the same program goes (another program's stays).
TEST(FileAssociation, APortableCopysEntryHasANameOfItsOwn) {
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    ScratchFolder folder;
    // Both folders are redirected, because registration writes the entry below the data folder and
    // the default below the configuration folder.
    qputenv("XDG_DATA_HOME", folder / "data");
    qputenv("XDG_CONFIG_HOME", folder / "config");
    const QString portable = QStringLiteral("/home/u/lumiroom/build/bin/lumiroom");
    ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(folder / "data/applications")));
    const QByteArray installed = folder / "data/applications/lumiroom.desktop";
    // The old entry quotes its path although the path is plain, while the new one is written bare.
    // Recognising it as the same program therefore needs the parsed command, not a comparison of
    // the lines.
    ASSERT_TRUE(WriteBytes(installed, "[Desktop Entry]\nType=Application\nName=Lumiroom\n"
                                      "Exec=\"/home/u/lumiroom/build/bin/lumiroom\" %f\n"));
    // The empty braces leave out the icon; the last argument names the entry file, so it does not
    // take the name lumiroom.desktop.
    const TAssociationResult result =
        RegisterFileAssociation(QStringLiteral(".lumiroom-theme"), QStringLiteral("Lumiroom"),
                                portable, {}, PortableEntryName());
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    const QByteArray entry = ReadBytes(folder / "data/applications/lumiroom-portable.desktop");
    // This path is plain already, so Exec names the program itself and no link stands in between.
    EXPECT_TRUE(entry.contains("\nExec=/home/u/lumiroom/build/bin/lumiroom %f\n")) << entry.data();
    EXPECT_FALSE(Exists(installed)) << "an older version's entry of this same copy";
    // The default must name the portable entry, since the lumiroom.desktop it might otherwise
    // point to has just been removed.
    EXPECT_TRUE(ReadBytes(folder / "config/mimeapps.list")
                    .contains("application/x-lumiroom-theme=lumiroom-portable.desktop;"));

    // The user's own lumiroom.desktop for another program is left alone.
    const QByteArray other = "[Desktop Entry]\nType=Application\nName=Lumiroom\n"
                             "Exec=/usr/local/bin/lumiroom %f\n";
    // Same file name and same program name, but another folder: the full path decides whose entry
    // this is. The bytes must be unchanged after a second registration.
    ASSERT_TRUE(WriteBytes(installed, other));
    ASSERT_TRUE(RegisterFileAssociation(QStringLiteral(".lumiroom-theme"),
                                        QStringLiteral("Lumiroom"), portable, {},
                                        PortableEntryName())
                    .Ok);
    EXPECT_EQ(ReadBytes(installed), other);
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

// The openers a user's browser and file manager use run the entry: Debian's generic xdg-open
// (no desktop environment of its own, the path browsers take for downloads) and GIO's `gio
// open`. The program is a script that writes down its arguments; its folder is plain, has a
// blank, or has characters that the Exec rules and the shell treat specially.
TEST(FileAssociation, XdgOpenAndGioOpenRunTheEntry) {
    // These are outside programs, so the test skips itself if one is absent instead of failing.
    for (const char* tool : {"xdg-open", "gio", "mimetype", "update-mime-database"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/test installs it)";
    // From harmless to hard: the third name has an apostrophe, double quotes, a dollar sign,
    // blanks and a percent sign, which between them upset both shell quoting and field codes.
    const char* folders[] = {"plain", "with blank", "it's \"$HOME\" 100%"};
    for (const char* name : folders) {
        SCOPED_TRACE(name);
        ScratchFolder home;
        const QString root = QString::fromLocal8Bit(home.Path());
        const QString programFolder = root + QStringLiteral("/programs/") + QString::fromUtf8(name);
        ASSERT_TRUE(QDir().mkpath(programFolder));
        // Hides the constant of the same name at the top: the openers really start this program,
        // so it has to exist on disk.
        const QString program = programFolder + QStringLiteral("/lumiroom");
        const QString record = root + QStringLiteral("/opened");
        // The script writes one argument per line to the file named in its environment, so an
        // argument split at a blank shows up as two lines. Mode 0755 makes it executable.
        ASSERT_TRUE(WriteBytes(QFile::encodeName(program),
                               "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$LUMIROOM_TEST_RECORD\"\n",
                               0755));
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", home / "data");
        qputenv("XDG_CONFIG_HOME", home / "config");
        const TAssociationResult result =
            RegisterFileAssociation(QStringLiteral(".lumiroom-theme"), QStringLiteral("Lumiroom"),
                                    program, {}, PortableEntryName());
        // The test's own environment goes back before the checks; the openers get the scratch
        // folders through their own environment below.
        qputenv("XDG_DATA_HOME", savedData);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        ASSERT_TRUE(result.Ok) << result.Error.toStdString();
        // The package name has a blank too, so the argument must stay in one piece on its way to
        // the program, not just the program's path.
        const QString package = root + QStringLiteral("/Night Sky.lumiroom-theme");
        // The content starts like a zip archive, so a guess from the bytes would point to an
        // archive program. The theme type has to come from the file name.
        ASSERT_TRUE(WriteBytes(QFile::encodeName(package), "PK\x03\x04 not really a zip"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these variables xdg-open recognises no desktop environment and takes its generic
        // path, whatever session runs the tests.
        for (const char* variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                     "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID",
                                     "XDG_SESSION_DESKTOP", "BROWSER"})
            env.remove(QString::fromLatin1(variable));
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        // Pins the system-wide data folder, so entries from other places in the tester's setup
        // cannot join the lookup.
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
        env.insert(QStringLiteral("LUMIROOM_TEST_RECORD"), record);
        if (!env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0")); // xdg-open asks for one
        const QStringList openers[] = {{QStringLiteral("xdg-open"), package},
                                       {QStringLiteral("gio"), QStringLiteral("open"), package}};
        for (const QStringList& opener : openers) {
            SCOPED_TRACE(opener.front().toStdString());
            // Clears the record of the previous opener; otherwise the wait below would be
            // satisfied by the old file and a broken opener would pass.
            QFile::remove(record);
            QProcess open;
            open.setProcessEnvironment(env);
            open.setProcessChannelMode(QProcess::MergedChannels);
            open.start(opener.front(), opener.mid(1));
            ASSERT_TRUE(open.waitForFinished(30000));
            EXPECT_EQ(open.exitCode(), 0) << open.readAll().data();
            // gio open starts the program and returns: the record comes soon after.
            EXPECT_TRUE(WaitFor([&] { return QFileInfo(record).size() > 0; }, 10000));
            EXPECT_EQ(ReadBytes(QFile::encodeName(record)), QFile::encodeName(package) + '\n');
        }
    }
}

TEST(SystemLocale, PosixNamesMapToLocaleIdentifiers) {
    struct Case {
        const char* name;
        int id;
    };
    // The codeset after the dot and the modifier after @ do not count. Germany, Switzerland and
    // Austria give 1031, 2055 and 3079, steps of 1024 on the same language. A known language with
    // a region not listed falls back to the language alone, as de_BE gives 1031, while an unknown
    // language, "C", "POSIX" and the empty name give 0.
    const Case cases[] = {
        {"ko_KR.UTF-8", 1042},
        {"de_AT.UTF-8", 3079},
        {"de_CH", 2055},
        {"de_DE@euro", 1031},
        {"de", 1031},
        {"en_US.UTF-8", 1033},
        {"en_GB", 2057},
        {"fr_CA.UTF-8", 3084},
        {"fr_CH", 4108},
        {"zh_CN.GB2312", 2052},
        {"zh_TW.UTF-8", 1028},
        {"zh_HK", 3076},
        {"pt_BR", 1046},
        {"pt_PT", 2070},
        {"es_MX", 2058},
        {"es_ES", 3082},
        {"nb_NO", 1044},
        {"nn_NO", 2068},
        {"nl_BE", 2067},
        {"it_CH", 2064},
        {"ja_JP.eucJP", 1041},
        {"sv_SE", 1053},
        {"sl_SI", 1060},
        {"tr_TR", 1055},
        {"de_BE", 1031},
        {"C", 0},
        {"POSIX", 0},
        {"C.UTF-8", 0},
        {"", 0},
        {"xx_YY", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocaleIdFromPosixName(QString::fromLatin1(c.name)), c.id) << c.name;
}

TEST(SystemLocale, ReadsLcAllThenLcMessagesThenLang) {
    const QByteArray savedAll = qgetenv("LC_ALL");
    const QByteArray savedMessages = qgetenv("LC_MESSAGES");
    const QByteArray savedLang = qgetenv("LANG");
    // The stronger variables are cleared first, or a value from the tester's session would hide
    // LANG. They are then added from weakest to strongest, with the weaker ones left set, so each
    // step proves an override: 1042, then 3079, then 1036.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "ko_KR.UTF-8");
    EXPECT_EQ(SystemLocaleId(), 1042);
    qputenv("LC_MESSAGES", "de_AT.UTF-8");
    EXPECT_EQ(SystemLocaleId(), 3079);
    qputenv("LC_ALL", "fr_FR.UTF-8");
    EXPECT_EQ(SystemLocaleId(), 1036);
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANG");
    // With none of the three set there is no locale to report, and the answer is 0 as for "C".
    EXPECT_EQ(SystemLocaleId(), 0);
    // qgetenv returns a null array for a variable that was not set and an empty one for a variable
    // set to nothing. Unsetting the first kind and writing back the second restores the exact
    // state.
    auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("LC_ALL", savedAll);
    restore("LC_MESSAGES", savedMessages);
    restore("LANG", savedLang);
}
