// New items in a folder (an empty folder, a copy of a template) and the names a rename offers
// and keeps: a launcher's shown name, a compressed tar archive's two extensions.
#include "PlatformFixture.h"

#include "platform/LauncherName.h"
#include "platform/ShellVerbs.h"
#include "platform/Templates.h"

#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

using namespace platformtest;

namespace {

// Reads the variable on each call, so the path follows the temporary home that is current at that
// moment.
QByteArray UserDirsFile() {
    return qgetenv("XDG_CONFIG_HOME") + "/user-dirs.dirs";
}

// user-dirs.dirs of the temporary home holds `text` while it lives.
class UserDirs {
public:
    // Replaces the whole file, and the destructor deletes it rather than restoring earlier
    // content. Two of these must not overlap, since they share one path.
    explicit UserDirs(const QByteArray& text) { EXPECT_TRUE(WriteBytes(UserDirsFile(), text)); }
    ~UserDirs() { ::unlink(UserDirsFile().constData()); }
};

// An environment variable set (or unset, for a null value) while it lives.
class EnvValue {
public:
    // The old state is saved before the variable is changed. had is kept apart from old because
    // qgetenv gives an empty array both for an unset variable and for an empty one, and the
    // destructor has to tell them apart.
    EnvValue(const char* name, const char* value)
        : key(name), had(qEnvironmentVariableIsSet(name)) {
        old = qgetenv(name);
        value ? qputenv(name, value) : qunsetenv(name);
    }
    ~EnvValue() { had ? qputenv(key, old) : qunsetenv(key); }

private:
    // Just the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* key;
    bool had;
    QByteArray old;
};

QStringList NamesOf(const std::vector<TDocumentTemplate>& templates) {
    QStringList names;
    for (const TDocumentTemplate& file : templates)
        names << file.Name;
    return names;
}

} // namespace

TEST(Templates, TheFolderIsTheUserDirsEntryUnlessItIsHomeOrMissing) {
    const QByteArray home = qgetenv("HOME");
    ::mkdir(QByteArray(home + "/Vorlagen").constData(), 0755);
    // An empty expected value means that there is no templates folder. The second case writes an
    // absolute path with a trailing slash after an unrelated entry, and the result must come back
    // without the slash.
    const struct {
        QByteArray line;
        QByteArray expected;
    } cases[] = {
        {"XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n", home + "/Vorlagen"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_TEMPLATES_DIR=\"" + home + "/Vorlagen/\"\n",
         home + "/Vorlagen"},
        // How a user turns the folder off.
        {"XDG_TEMPLATES_DIR=\"$HOME/\"\n", {}},
        {"XDG_TEMPLATES_DIR=\"$HOME\"\n", {}},
        {"XDG_TEMPLATES_DIR=\"$HOME/Missing\"\n", {}},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.line.toStdString());
        // Lives for one round of the loop, so each case starts without the previous file and the
        // check after the loop finds none.
        UserDirs dirs(test.line);
        EXPECT_EQ(TemplatesFolderPath(), test.expected);
    }
    EXPECT_TRUE(TemplatesFolderPath().isEmpty()); // no user-dirs.dirs at all
}

TEST(Templates, PlainFilesAreListedAsPeopleSortThem) {
    ScratchFolder templates;
    for (const QByteArray& name :
         {QByteArray("Letter 10.odt"), QByteArray("letter 2.txt"), QByteArray("Script"),
          QByteArray(".hidden.txt"), QByteArray("draft.txt~")})
        ASSERT_TRUE(WriteBytes(templates / name, "x"));
    ASSERT_EQ(::mkdir((templates / "A folder").constData(), 0755), 0);
    // A link to a regular file counts as a template and is listed under the link's own name,
    // "Linked". The dangling link and the pipe below must be left out, as neither leads to a
    // regular file.
    ASSERT_EQ(::symlink((templates / "Script").constData(), (templates / "Linked.sh").constData()),
              0);
    ASSERT_EQ(::symlink("/nowhere", (templates / "Dangling.txt").constData()), 0);
    ASSERT_EQ(::mkfifo((templates / "Pipe.txt").constData(), 0644), 0);

    const std::vector<TDocumentTemplate> listed = ListTemplates(templates.Path());
    // The order ignores case and compares digits as numbers: "letter 2" comes before "Letter 10",
    // where a plain byte comparison would put the capital L first. Names lose their extension, and
    // the hidden file, the "~" backup and the folder are missing.
    EXPECT_EQ(NamesOf(listed), (QStringList{"letter 2", "Letter 10", "Linked", "Script"}));
    // Stops the test here if the count is wrong, because the next line indexes the list.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].Path, templates / "letter 2.txt");
    EXPECT_TRUE(ListTemplates(templates / "missing").empty());
    // An empty path is what TemplatesFolderPath returns when there is no folder, so its result can
    // be passed on without a check.
    EXPECT_TRUE(ListTemplates({}).empty());
}

TEST(Templates, ACopyTakesAFreeNumberedNameAndNeverOverwrites) {
    ScratchFolder templates, desktop;
    ASSERT_TRUE(WriteBytes(templates / "Note.txt", "Dear ...\n", 0444));
    ASSERT_TRUE(WriteBytes(desktop / "Note.txt", "mine"));
    ASSERT_TRUE(WriteBytes(desktop / "Note (2).txt", "mine too"));

    // Note.txt and Note (2).txt are taken, so the copy becomes Note (3).txt: the number goes
    // before the extension and counting starts at 2.
    const TNewItem first = MakeFromTemplate(templates / "Note.txt", desktop.Path());
    ASSERT_TRUE(first.Made()) << first.Problem.toStdString();
    EXPECT_EQ(first.Path, desktop / "Note (3).txt");
    EXPECT_EQ(ReadBytes(first.Path), "Dear ...\n");
    EXPECT_EQ(ReadBytes(desktop / "Note.txt"), "mine");
    EXPECT_EQ(ReadBytes(desktop / "Note (2).txt"), "mine too");
    // A read-only template still gives a document one can write.
    EXPECT_EQ(::access(first.Path.constData(), W_OK), 0);

    // The first copy now holds number 3, so the same call moves on to 4.
    const TNewItem second = MakeFromTemplate(templates / "Note.txt", desktop.Path());
    EXPECT_EQ(second.Path, desktop / "Note (4).txt");
}

TEST(Templates, ATemplateThatCannotBeCopiedLeavesNothingBehind) {
    ScratchFolder templates, desktop;
    // Opening a pipe for reading normally blocks until some program opens it for writing, and here
    // none does. The time limit below would reveal such a wait if it ended late.
    ASSERT_EQ(::mkfifo((templates / "Pipe.txt").constData(), 0644), 0);
    ASSERT_TRUE(WriteBytes(templates / "Note.txt", "x"));
    const auto started = std::chrono::steady_clock::now();
    const TNewItem pipe = MakeFromTemplate(templates / "Pipe.txt", desktop.Path());
    // A pipe is never opened for its writer to come.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(pipe.Made());
    EXPECT_TRUE(pipe.Problem.contains(QLatin1String("Pipe.txt"))) << pipe.Problem.toStdString();

    const TNewItem gone = MakeFromTemplate(templates / "Gone.txt", desktop.Path());
    EXPECT_FALSE(gone.Made());
    EXPECT_FALSE(gone.Problem.isEmpty());

    if (::geteuid() != 0) { // root writes into read-only folders
        // The template is readable, so the folder's mode is the one reason left to refuse. The
        // mode is put back before the results are checked, which leaves the scratch folder
        // writable again.
        ASSERT_EQ(::chmod(desktop.Path().constData(), 0555), 0);
        const TNewItem refused = MakeFromTemplate(templates / "Note.txt", desktop.Path());
        ::chmod(desktop.Path().constData(), 0755);
        EXPECT_FALSE(refused.Made());
        EXPECT_FALSE(refused.Problem.isEmpty());
    }
    // These checks come after the failed copies and look for the target names: a failure must not
    // leave an empty or partial file behind.
    EXPECT_FALSE(Exists(desktop / "Pipe.txt"));
    EXPECT_FALSE(Exists(desktop / "Gone.txt"));
    EXPECT_FALSE(Exists(desktop / "Note.txt"));
}

TEST(NewFolder, ATakenNameIsNumberedWhateverTookIt) {
    ScratchFolder desktop;
    const TNewItem first = MakeNewFolder(desktop.Path(), QStringLiteral("New Folder"));
    ASSERT_TRUE(first.Made()) << first.Problem.toStdString();
    EXPECT_EQ(first.Path, desktop / "New Folder");
    EXPECT_TRUE(IsFolderPath(first.Path));
    // A file of the next name counts as taken: the folder goes on to the number after it.
    ASSERT_TRUE(WriteBytes(desktop / "New Folder (2)", "a file"));
    const TNewItem second = MakeNewFolder(desktop.Path(), QStringLiteral("New Folder"));
    EXPECT_EQ(second.Path, desktop / "New Folder (3)");
    EXPECT_EQ(ReadBytes(desktop / "New Folder (2)"), "a file");
    // The name in the user's language, as the language files give it.
    EXPECT_EQ(MakeNewFolder(desktop.Path(), QStringLiteral("Neuer Ordner")).Path,
              desktop / "Neuer Ordner");
    // A missing parent folder is an error; it is not created along the way.
    EXPECT_FALSE(MakeNewFolder(desktop / "missing", QStringLiteral("New Folder")).Made());
}

TEST(Rename, ACompressedTarArchiveKeepsBothExtensions) {
    // Two extensions are kept together when a compression suffix follows ".tar" and a name comes
    // before it. So ".tar.gz" gives just ".gz", "archive.tar.gz.part" gives ".part", and the
    // leading dot of ".bashrc" starts no extension. Letter case is returned as found.
    const struct {
        QByteArray name;
        QByteArray extension;
    } cases[] = {
        {"archive.tar.gz", ".tar.gz"},
        {"archive.tar.bz2", ".tar.bz2"},
        {"archive.tar.xz", ".tar.xz"},
        {"archive.tar.zst", ".tar.zst"},
        {"archive.tar.lz", ".tar.lz"},
        {"archive.tar.Z", ".tar.Z"},
        {"ARCHIVE.TAR.GZ", ".TAR.GZ"},
        {"my.photos.tar.gz", ".tar.gz"},
        {"archive.tgz", ".tgz"},
        {"archive.tar", ".tar"},
        {"report.gz", ".gz"},
        {"notes.txt", ".txt"},
        {".tar.gz", ".gz"},
        {"Makefile", ""},
        {".bashrc", ""},
        {"archive.tar.gz.part", ".part"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name.toStdString());
        EXPECT_EQ(RenameExtensionOf(test.name), test.extension);
    }

    ScratchFolder desktop;
    ASSERT_TRUE(WriteBytes(desktop / "archive.tar.gz", "x"));
    const ShellItemIdPtr archive = ShellItemIdFromPath(desktop / "archive.tar.gz");
    // The two calls are counterparts: RenameBase offers the name without the extension, and
    // RenamedPath adds it back to what was typed, so "backup" becomes backup.tar.gz in the same
    // folder.
    EXPECT_EQ(RenameBase(*archive), QStringLiteral("archive"));
    EXPECT_EQ(RenamedPath(*archive, QStringLiteral("backup")), desktop / "backup.tar.gz");
}

TEST(Rename, ALauncherChangesTheNameItShowsInTheUsersLanguage) {
    ScratchFolder desktop;
    const QByteArray original = "# made by hand\n"
                                "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Editor\n"
                                "Name[de]=Bearbeiter\n"
                                "Name[fr]=Éditeur\n"
                                "Exec=true %f\n"
                                "\n"
                                "[Desktop Action New]\n"
                                "Name=New Window\n";
    const struct {
        const char* locale;
        const char* shown;
        const char* renamed;
        QByteArray expectedKey;
        QByteArray untouchedKey;
    } cases[] = {
        {"de_DE.UTF-8", "Bearbeiter", "Schreiber", "Name[de]=Schreiber", "Name=Editor"},
        {"fr_FR.UTF-8", "Éditeur", "Rédacteur", "Name[fr]=Rédacteur", "Name=Editor"},
        // No translation for the language: the untranslated name changes.
        {"it_IT.UTF-8", "Editor", "Scrittore", "Name=Scrittore", "Name[de]=Bearbeiter"},
        {"C", "Editor", "Writer", "Name=Writer", "Name[de]=Bearbeiter"},
    };
    // LANGUAGE takes precedence over the locale when translations are chosen, so a value from the
    // machine running the test would defeat the LC_ALL of each case. It must stay unset for the
    // whole loop.
    const EnvValue language("LANGUAGE", nullptr);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.locale);
        const EnvValue locale("LC_ALL", test.locale);
        const QByteArray path = desktop / "editor.desktop";
        // The original is written anew in each round, so a rename from the previous locale cannot
        // affect this one.
        ASSERT_TRUE(WriteBytes(path, original, 0755));
        EXPECT_EQ(LauncherShownName(path), QString::fromUtf8(test.shown));
        QString problem;
        ASSERT_TRUE(SetLauncherShownName(path, QString::fromUtf8(test.renamed), &problem))
            << problem.toStdString();
        EXPECT_EQ(LauncherShownName(path), QString::fromUtf8(test.renamed));
        const QByteArray written = ReadBytes(path);
        // The newline is part of the search, so the key's line must end right after the new name.
        EXPECT_TRUE(written.contains(test.expectedKey + '\n')) << written.toStdString();
        EXPECT_TRUE(written.contains(test.untouchedKey + '\n')) << written.toStdString();
        // The rest of the file stays: the comment, the other translations, the action's name.
        for (const QByteArray& kept :
             {QByteArray("# made by hand"), QByteArray("Exec=true %f"),
              QByteArray("Name=New Window"), QByteArray("[Desktop Action New]")})
            EXPECT_TRUE(written.contains(kept)) << kept.toStdString();
        // The original has "Name" four times: the plain key, two translations and the action's
        // name. Changing a value keeps four, while adding a new key such as Name[it] would make
        // five.
        EXPECT_EQ(written.count("Name"), original.count("Name"));
        struct stat st {};
        ASSERT_EQ(::stat(path.constData(), &st), 0);
        // A rewrite through a new file would lose the execute bits unless they were carried over,
        // and the launcher could then no longer be run.
        EXPECT_EQ(st.st_mode & 0777, 0755u); // still runnable
    }
}

TEST(Rename, WhatIsNoLauncherOrNoNameIsRefusedAndLeftAsItWas) {
    ScratchFolder desktop;
    const QByteArray launcher = desktop / "tool.desktop";
    ASSERT_TRUE(WriteBytes(launcher, "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\n"));
    // A newline is refused because a desktop entry holds one key per line: the text after it would
    // become a line of its own in the file.
    for (const QString& refused : {QString(), QStringLiteral("  "), QStringLiteral("two\nlines")}) {
        // Declared inside the loop so that a message from the previous round cannot satisfy the
        // check.
        QString problem;
        EXPECT_FALSE(SetLauncherShownName(launcher, refused, &problem));
        EXPECT_FALSE(problem.isEmpty());
    }
    EXPECT_EQ(LauncherShownName(launcher), QStringLiteral("Tool"));

    const QByteArray notEntry = desktop / "text.desktop";
    ASSERT_TRUE(WriteBytes(notEntry, "just words\n"));
    const QByteArray noName = desktop / "nameless.desktop";
    ASSERT_TRUE(WriteBytes(noName, "[Desktop Entry]\nType=Application\nExec=true\n"));
    // Three ways to have no name to change: no [Desktop Entry] group, a group without a Name key,
    // and no file. A missing key is not added; the call fails with a reason instead.
    for (const QByteArray& path : {notEntry, noName, desktop / "missing.desktop"}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = ReadBytes(path);
        EXPECT_TRUE(LauncherShownName(path).isEmpty());
        QString problem;
        EXPECT_FALSE(SetLauncherShownName(path, QStringLiteral("New"), &problem));
        EXPECT_FALSE(problem.isEmpty());
        // For the missing file both reads find nothing, so this also catches a call that would
        // create the file with some content.
        EXPECT_EQ(ReadBytes(path), before);
    }
}
