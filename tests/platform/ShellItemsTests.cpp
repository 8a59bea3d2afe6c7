// Item identifiers, names, icon locations, environment expansion and the user's folders.
#include "PlatformFixture.h"

#include "platform/DesktopFolder.h"
#include "platform/ShellHelpers.h"
#include "platform/ShellItemId.h"

#include <QDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platformtest;

namespace {
// After e9 UTF-8 needs continuation bytes and gets a space, and ff never occurs in UTF-8 at all.
// Any detour through a plain UTF-8 decode therefore loses these bytes, which is what the tests
// using this name detect.
const QByteArray nonUtf8Name = QByteArrayLiteral("caf\xe9 \xff.txt"); // Latin-1 bytes
}

// Items can be compared in two ways: SameBytes looks at the content, while comparing the raw
// pointers tells whether it is the same object. The list tests rely on the second to tell a
// deleted entry from a later one of the same name.
TEST(ShellItemId, EqualityComparesBytesIdentityComparesObjects) {
    const ShellItemIdPtr a = ShellItemIdFromPath("/home/u/Desktop/a b.txt");
    const ShellItemIdPtr b = ShellItemIdFromPath("/home/u/Desktop/a b.txt");
    // Differs from the others only in the case of the last letter, so a comparison that ignores
    // case would wrongly match it.
    const ShellItemIdPtr c = ShellItemIdFromPath("/home/u/Desktop/a b.txT");
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(SameBytes(a, b));
    // Both pointers are still held here, so the addresses cannot coincide through reuse of freed
    // memory.
    EXPECT_NE(a.get(), b.get()) << "each call makes a new object: identity must differ";
    EXPECT_FALSE(SameBytes(a, c));
    // Checks equal bytes only; whether both calls return one shared object is left open.
    EXPECT_TRUE(SameBytes(TrashItemId(), TrashItemId()));
    // Null is a legal argument: it equals another null and differs from every real item compared
    // here.
    EXPECT_FALSE(SameBytes(a, nullptr));
    EXPECT_TRUE(SameBytes(ShellItemIdPtr(), ShellItemIdPtr()));
    // The URI form percent-encodes the space as %20, while FileName gives the raw name back.
    EXPECT_EQ(a->Uri(), QByteArray("file:///home/u/Desktop/a%20b.txt"));
    EXPECT_EQ(a->FileName(), QByteArray("a b.txt"));
}

// Sends a path through the URI form and back. A Linux file name is a string of bytes in no fixed
// encoding, so every step has to keep them unchanged or the file could no longer be opened.
TEST(ShellItemId, KeepsBytesThatAreNotUtf8) {
    const QByteArray path = "/tmp/" + nonUtf8Name;
    const ShellItemIdPtr id = ShellItemIdFromPath(path);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->LocalPath(), path);
    EXPECT_EQ(id->FileName(), nonUtf8Name);
    const ShellItemIdPtr back = ShellItemIdFromUri(id->Uri());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->LocalPath(), path);
}

TEST(ShellItemId, AcceptsOnlyLocalFilesAndTheTrashFromUris) {
    struct Case {
        const char* uri;
        const char* path; // expected local path; null when rejected; "" for the Trash
    };
    // The host may be empty or localhost, and escapes are decoded, so %0A becomes a real newline
    // in the path. Another host, another scheme, a bare path, plain text and a file: URI without
    // an absolute path all give a null item.
    const Case cases[] = {
        {"file:///tmp/x", "/tmp/x"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {"file:///tmp/with%0Anewline", "/tmp/with\nnewline"},
        {"trash:///", ""},
        {"file://otherhost/tmp/x", nullptr},
        {"http://example.org/x", nullptr},
        {"/tmp/x", nullptr},
        {"some text", nullptr},
        {"file:relative", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        const ShellItemIdPtr id = ShellItemIdFromUri(c.uri);
        // The null test must come first, because the next branch reads the first character through
        // the pointer.
        if (!c.path) {
            EXPECT_FALSE(id);
        } else if (!*c.path) {
            ASSERT_TRUE(id);
            EXPECT_TRUE(id->IsTrash());
        } else {
            ASSERT_TRUE(id);
            EXPECT_EQ(id->LocalPath(), QByteArray(c.path));
        }
    }
    // The path variant has the same rule: only an absolute path makes an item, so a relative or
    // empty one gives null.
    EXPECT_FALSE(ShellItemIdFromPath("relative/path"));
    EXPECT_FALSE(ShellItemIdFromPath(""));
}

// A parsing name is text that must lead back to the same item, even where the path is not valid
// UTF-8. For a valid path it is the path itself; for the raw one the test fixes no spelling and
// only demands that the way back yields the same bytes.
TEST(ShellHelpers, ParsingNamesRoundTripEveryPath) {
    const QByteArray plain = "/home/u/Desktop/Report 2024.txt";
    const QByteArray raw = "/home/u/Desktop/" + nonUtf8Name;
    EXPECT_EQ(GetItemParsingName(*ShellItemIdFromPath(plain)), QString::fromUtf8(plain));
    EXPECT_EQ(GetItemParsingName(*TrashItemId()), QStringLiteral("trash:///"));
    for (const QByteArray& path : {plain, raw}) {
        const QString name = GetItemParsingName(*ShellItemIdFromPath(path));
        const ShellItemIdPtr back = ItemIdFromParsingName(name);
        ASSERT_TRUE(back) << name.toStdString();
        EXPECT_EQ(back->LocalPath(), path);
        // The same promise for the two text helpers alone: PathToText may not lose a byte that
        // TextToPath cannot restore.
        EXPECT_EQ(TextToPath(PathToText(path)), path);
    }
    EXPECT_TRUE(ItemIdFromParsingName(QStringLiteral("trash:///"))->IsTrash());
    // The GUID notation of the Windows shell is not understood and gives null, unlike the trash
    // URI above.
    EXPECT_FALSE(ItemIdFromParsingName(QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}")));
}

// Builds one file of each kind in a scratch folder, then runs a table over them. The display name
// comes from the file name or from Name= in a desktop entry; the icon location comes from the file
// itself, the target of a link, or the path written in the entry.
TEST(ShellHelpers, DisplayNamesAndIconLocations) {
    ScratchFolder folder;
    const QByteArray picture = folder / "photo.png";
    const QByteArray iconFile = folder / "app.png";
    ASSERT_TRUE(WriteBytes(picture, "not really a png"));
    ASSERT_TRUE(WriteBytes(iconFile, "icon"));
    ASSERT_EQ(::mkdir((folder / "Projects").constData(), 0755), 0);
    ASSERT_EQ(::symlink(picture.constData(), (folder / "photo link").constData()), 0);
    // The target is relative, so it has to be resolved against the folder of the link and not the
    // working directory; the table expects the full path.
    ASSERT_EQ(::symlink("photo.png", (folder / "relative link").constData()), 0);
    // The target does not exist, yet it is still reported as the icon location.
    ASSERT_EQ(::symlink("/nowhere/at/all", (folder / "broken").constData()), 0);
    // Has a translated name beside the plain one. The table expects the plain "Text Editor", so
    // the test must run under a locale that is not German.
    ASSERT_TRUE(WriteBytes(folder / "editor.desktop", "[Desktop Entry]\nType=Application\n"
                                                      "Name=Text Editor\nName[de]=Texteditor\n"
                                                      "Exec=gedit\nIcon=" +
                                                          iconFile + "\n"));
    ASSERT_TRUE(WriteBytes(folder / "themed.desktop", "[Desktop Entry]\nType=Application\n"
                                                      "Name=Calculator\nExec=calc\n"
                                                      "Icon=accessories-calculator\n"));
    ASSERT_TRUE(WriteBytes(folder / "pic.desktop", "[Desktop Entry]\nType=Link\nName=Holiday\n"
                                                   "URL=file://" +
                                                       picture + "\n"));
    // Has the extension but no readable entry. It still counts as a shortcut, but its name and
    // icon location fall back to the file itself.
    ASSERT_TRUE(WriteBytes(folder / "broken.desktop", "this is no desktop entry\n\x01\x02"));
    ASSERT_TRUE(WriteBytes(folder / nonUtf8Name, "x"));

    struct Case {
        QByteArray name;
        QString display;
        // Expected path as raw bytes, since it may hold a name that is not UTF-8.
        QByteArray iconFile;
        // True for symbolic links and for .desktop files, including the one that cannot be parsed.
        bool shortcut;
        bool fromShortcutText; // a written location (Icon=, URL=), not a real file's path
    };
    // The last row shows that display names may lose information: fromUtf8 puts replacement
    // characters where the bytes are invalid, while the icon location in the same row keeps the
    // exact bytes.
    const Case cases[] = {
        {"photo.png", QStringLiteral("photo.png"), picture, false, false},
        {"Projects", QStringLiteral("Projects"), folder / "Projects", false, false},
        {"photo link", QStringLiteral("photo link"), picture, true, false},
        {"relative link", QStringLiteral("relative link"), folder / "photo.png", true, false},
        {"broken", QStringLiteral("broken"), "/nowhere/at/all", true, false},
        {"editor.desktop", QStringLiteral("Text Editor"), iconFile, true, true},
        // A themed Icon= name is no file: the entry itself is the location, the name goes to
        // the system icon.
        {"themed.desktop", QStringLiteral("Calculator"), folder / "themed.desktop", true, false},
        {"pic.desktop", QStringLiteral("Holiday"), picture, true, true},
        {"broken.desktop", QStringLiteral("broken.desktop"), folder / "broken.desktop", true,
         false},
        {nonUtf8Name, QString::fromUtf8(nonUtf8Name), folder / nonUtf8Name, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const ShellItemIdPtr id = ShellItemIdFromPath(folder / c.name);
        ASSERT_TRUE(id);
        EXPECT_EQ(GetItemDisplayName(*id), c.display);
        const TIconLocation location = GetItemIconLocation(*id);
        EXPECT_EQ(location.FileName, c.iconFile);
        EXPECT_EQ(location.Index, 0);
        EXPECT_EQ(location.FromShortcutText, c.fromShortcutText);
        EXPECT_EQ(IsShortcut(*id), c.shortcut);
    }
    // The Trash has a name but no file behind it, so its icon location is empty and callers must
    // not treat it as a path.
    EXPECT_EQ(GetItemDisplayName(*TrashItemId()), QStringLiteral("Trash"));
    EXPECT_TRUE(GetItemIconLocation(*TrashItemId()).FileName.isEmpty());
    EXPECT_FALSE(IsShortcut(*TrashItemId()));
}

// Writes a binary .lnk by hand and expects its local target as icon location, then tries files
// that only carry the extension.
TEST(ShellHelpers, WindowsShortcutFilesGiveTheirLocalTarget) {
    ScratchFolder folder;
    // A minimal shell link: 0x4C-byte header with HasLinkInfo, then a LinkInfo block whose
    // local base path is C:\Tools\app.exe (layout of the shell link binary format).
    QByteArray lnk(0x4C, '\0');
    lnk[0] = 0x4C;
    lnk[0x14] = 0x02; // LinkFlags: HasLinkInfo
    const QByteArray base = "C:\\Tools\\app.exe";
    // Seven fields of four bytes each, all little-endian. Setting only the lowest byte of a field
    // is enough for values this small; the others stay zero.
    QByteArray info(28, '\0');
    // Header, path and closing zero: 28 + 16 + 1 = 45, which fits in the single byte written next.
    // A base path long enough to push the sum past 255 would need the second byte too.
    const int infoSize = 28 + base.size() + 1;
    info[0] = char(infoSize);
    info[4] = 28;  // header size
    info[8] = 1;   // VolumeIDAndLocalBasePath
    // The path starts right behind the 28-byte header, so this has to match the order in which the
    // parts are joined below.
    info[16] = 28; // local base path offset
    lnk += info + base + '\0';
    // The extension is in capitals on purpose: it must be recognised whatever its case.
    ASSERT_TRUE(WriteBytes(folder / "App.LNK", lnk));
    ASSERT_TRUE(WriteBytes(folder / "junk.lnk", "not a link at all"));

    const ShellItemIdPtr good = ShellItemIdFromPath(folder / "App.LNK");
    // The backslashes of the stored path come back as forward slashes; the drive letter stays.
    EXPECT_EQ(GetItemIconLocation(*good).FileName, QByteArray("C:/Tools/app.exe"));
    EXPECT_TRUE(GetItemIconLocation(*good).FromShortcutText);
    EXPECT_TRUE(IsShortcut(*good));
    // Unreadable content makes the file its own icon location, but the extension alone still makes
    // it a shortcut.
    const ShellItemIdPtr junk = ShellItemIdFromPath(folder / "junk.lnk");
    EXPECT_EQ(GetItemIconLocation(*junk).FileName, folder / "junk.lnk");
    EXPECT_FALSE(GetItemIconLocation(*junk).FromShortcutText);
    EXPECT_TRUE(IsShortcut(*junk));
    // A pipe named like a shortcut or a launcher is read without waiting for a writer
    // (before, the desktop hung at start on such a file).
    for (const char* name : {"pipe.lnk", "pipe.desktop"}) {
        // An ordinary blocking open of a pipe for reading waits until someone opens it for
        // writing, and nobody does here. A regression would show as a hanging test, not as a
        // failed check.
        ASSERT_EQ(::mkfifo((folder / name).constData(), 0644), 0);
        const ShellItemIdPtr pipe = ShellItemIdFromPath(folder / name);
        EXPECT_EQ(GetItemIconLocation(*pipe).FileName, folder / name) << name;
        EXPECT_FALSE(GetItemDisplayName(*pipe).isEmpty()) << name;
    }
}

// Covers variables, the home folder, trimming and the length limit. What does not form a complete
// variable reference has to come through unchanged.
TEST(ShellHelpers, ExpandEnvStrings) {
    qputenv("LR_TEST_DIR", "/opt/things");
    // Set but empty, against the unset one below: both expand to nothing.
    qputenv("LR_EMPTY", "");
    qunsetenv("LR_UNSET");
    const QString home = QDir::homePath();
    struct Case {
        const char* in;
        QString out;
    };
    // Braces end a name early, so ${LR_TEST_DIR}x gives /opt/thingsx. A tilde counts only at the
    // start, blanks are trimmed at both ends, and a dollar sign before a space or digit, or with
    // an unclosed brace, stays as text.
    const Case cases[] = {
        {"$LR_TEST_DIR/icon.png", QStringLiteral("/opt/things/icon.png")},
        {"${LR_TEST_DIR}x/icon.png", QStringLiteral("/opt/thingsx/icon.png")},
        {"~/pictures/a.png", home + QStringLiteral("/pictures/a.png")},
        {"~", home},
        {"a~b", QStringLiteral("a~b")},
        {"  \t/usr/share/x.png \r\n", QStringLiteral("/usr/share/x.png")},
        {"$LR_UNSET/x", QStringLiteral("/x")},
        {"[$LR_EMPTY]", QStringLiteral("[]")},
        {"cost $ 5", QStringLiteral("cost $ 5")},
        {"${LR_TEST_DIR", QStringLiteral("${LR_TEST_DIR")},
        {"$1abc", QStringLiteral("$1abc")},
        {"", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandEnvStrings(QString::fromUtf8(c.in)), c.out) << c.in;
    // The result is cut to 1024 characters, here from 3000.
    EXPECT_EQ(ExpandEnvStrings(QString(3000, QLatin1Char('a'))).size(), 1024);
}

// The desktop folder comes from XDG_DESKTOP_DIR in user-dirs.dirs, or else is Desktop under the
// home folder. The file is rewritten between calls, so each call has to read it afresh.
TEST(DesktopFolder, ReadsUserDirsElseDesktopAndCreatesIt) {
    // The test deletes and overwrites user-dirs.dirs below this folder, so both variables must
    // point to a throwaway place before it runs.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    const QByteArray home = qgetenv("HOME");
    const QByteArray userDirs = configHome + "/user-dirs.dirs";

    ::unlink(userDirs.constData());
    EXPECT_EQ(DesktopFolderPath(), home + "/Desktop");

    // The value needs three steps: $HOME is replaced, \" becomes a plain quote, and the slash at
    // the end is dropped. The download line above it must be passed over.
    ASSERT_TRUE(WriteBytes(userDirs, "# written by xdg-user-dirs-update\n"
                                     "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                     "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch \\\"neu\\\"/\"\n"));
    const QByteArray expected = home + "/Schreibtisch \"neu\"";
    EXPECT_EQ(DesktopFolderPath(), expected);
    EXPECT_TRUE(IsFolder(expected)) << "a missing desktop folder is created";

    // The closing quote is missing, so the line does not count and the default applies again.
    ASSERT_TRUE(WriteBytes(userDirs, "XDG_DESKTOP_DIR=\"/absolute/elsewhere/../x\n"));
    EXPECT_EQ(DesktopFolderPath(), home + "/Desktop") << "an unterminated value is ignored";
    ::unlink(userDirs.constData());
}

// The folder must be a real directory that only its owner can enter, both in the normal case and
// when the environment offers an unsuitable one.
TEST(DesktopFolder, RuntimeFolderIsPrivate) {
    const QString folder = RuntimeFolder();
    ASSERT_FALSE(folder.isEmpty());
    struct stat st {};
    // lstat does not follow links, so a symbolic link in place of the folder would fail the
    // directory check.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // 077 selects the permission bits of group and others; none may be set.
    EXPECT_EQ(st.st_mode & 077, 0u);

    // A runtime folder others can enter is not used; the fallback is private too.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    ScratchFolder open;
    ::chmod(open.Path().constData(), 0755);
    qputenv("XDG_RUNTIME_DIR", open.Path());
    const QString fallback = RuntimeFolder();
    // Restored before the assertions, because a failing ASSERT leaves the function at once and
    // would pass the changed variable on to later tests.
    qputenv("XDG_RUNTIME_DIR", saved);
    ASSERT_FALSE(fallback.isEmpty());
    EXPECT_NE(QFile::encodeName(fallback), open.Path());
    ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, ::getuid());
}
