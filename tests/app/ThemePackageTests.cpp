// Theme packages: the reader's rules on its own, and installing packages into the real main
// form's theme folder (a portable folder in the temporary home) with the room up, as a
// command-line argument or a hand-off would.
#include "ThemePackageBuilder.h"
#include "app/frmInstallTheme.h"
#include "app/frmMain.h"
#include "app/unitAppContext.h"
#include "app/unitLanguage.h"
#include "app/unitThemeArchive.h"
#include "app/unitThemePackage.h"
#include "scene/frmOpenGL.h"
#include "settings/frmOption.h"
#include "settings/unitConfigStore.h"
#include "settings/unitTheme.h"
#include "support/QtPrinters.h"
#include "support/SmallFileSystem.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

using lumiroom::test::ReadAll;
using lumiroom::test::TPackageItem;
using lumiroom::test::WaitFor;
using lumiroom::test::WriteAll;
using lumiroom::test::WritePackage;

// An empty folder below the test's home. What an earlier call left under the same name is removed
// first. The path ends in a slash, so callers append file names directly and Tree can cut it off
// as a prefix.
QString Scratch(const QString& name) {
    const QString dir = lumiroom::test::CurrentHome()->Root() + "/" + name + "/";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// A real one-colour PNG, for themes whose picture the room has to load.
QByteArray PngOf(const QColor& colour) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every path below `root` (files, folders, links), relative to it.
QStringList Tree(const QString& root) {
    QStringList paths;
    // Hidden and System also list dot files and links whose target is gone, so a forgotten
    // temporary file or a stray link shows up in a comparison. Linked folders are listed but not
    // entered.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // Cutting root.size() characters gives relative paths only when root ends in a slash, as
    // Scratch's result does.
    while (it.hasNext())
        paths << it.next().mid(root.size());
    // The iterator promises no order, and the tests compare whole lists.
    paths.sort();
    return paths;
}

// The last dot decides: "Deep.Blue.v2.lumiroom-theme" loses only its final part, and
// "..lumiroom-theme" leaves ".". An empty name, a leading dot, a backslash, a control character
// and blanks alone are not plain.
TEST(ThemePackageNames, TheNameIsTheFileNameLessItsLastExtensionAndMustBeAPlainFolderName) {
    const struct {
        QString package;
        QString name;
        bool plain;
    } cases[] = {
        {"/home/u/Blue sky.lumiroom-theme", "Blue sky", true},
        {"Deep.Blue.v2.lumiroom-theme", "Deep.Blue.v2", true},
        {"/t/NoExtension", "NoExtension", true},
        {"/t/trailing.", "trailing", true},
        {"/t/.lumiroom-theme", "", false},
        {"/t/..lumiroom-theme", ".", false},
        {"/t/...lumiroom-theme", "..", false},
        {"/t/.hidden.lumiroom-theme", ".hidden", false},
        {"/t/back\\slash.lumiroom-theme", "back\\slash", false},
        {"/t/tab\there.lumiroom-theme", "tab\there", false},
        {"/t/   .lumiroom-theme", "   ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThemeNameOfPackage(c.package), c.name) << c.package.toStdString();
        // Checks the expected name, not the one just computed, so a mistake in the first function
        // does not hide one in the second.
        EXPECT_EQ(IsPlainThemeName(c.name), c.plain) << c.name.toStdString();
    }
}

// An entry whose headers say fewer bytes than its data holds: the reader hands over no more
// than the headers say, and calls the package damaged.
TEST(ThemePackageReader, AnEntryThatUnderstatesItsSizeGivesNoMoreThanItDeclares) {
    const QString dir = Scratch("understated");
    // 4 MiB of data, whose headers are then changed to declare 1000 bytes.
    ASSERT_TRUE(WritePackage(dir + "p.zip", {{"big.bmp", QByteArray(4 << 20, 'a')}}));
    QByteArray bytes = ReadAll(dir + "p.zip");
    lumiroom::test::DeclareFirstEntrySize(bytes, 1000);

    TThemePackageReader reader(bytes);
    // An error object converts to true when something is wrong, so ASSERT_FALSE means that the
    // scan found no problem. The false size comes to light only when the entry is unpacked.
    ASSERT_FALSE(reader.Scan());
    ASSERT_EQ(reader.Files().size(), 1u);
    EXPECT_EQ(reader.Files()[0].Size, 1000);
    std::int64_t given = 0;
    const TThemePackageError error =
        reader.Unpack(reader.Files()[0], [&](const char*, std::int64_t size) {
            // The sink counts what it is handed and accepts every piece, so only the reader itself
            // can stop the flow.
            given += size;
            return true;
        });
    EXPECT_EQ(error.Problem, TThemePackageProblem::Damaged);
    EXPECT_LE(given, 1000);
}

TEST(ThemePackageReader, ProgressCountsBytesUpToTheTotalAndCancelUndoesEverything) {
    const QString dir = Scratch("progress");
    QByteArray noise(3 << 20, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) ^ (i >> 9)); // packs poorly, like a picture
    // Two entries, one of them in a folder, of 3145728 and 1000 bytes; the total must be 3146728.
    ASSERT_TRUE(WritePackage(dir + "p.zip", {{"a.bmp", noise}, {"b/c.bmp", noise.left(1000)}}));

    TThemePackageReader reader(dir + "p.zip");
    ASSERT_FALSE(reader.Scan());
    EXPECT_EQ(reader.TotalSize(), noise.size() + 1000);
    std::vector<TThemeProgress> seen;
    ASSERT_FALSE(ExtractThemeFiles(reader, dir + "Theme/p",
                                   [&](const TThemeProgress& p) { seen.push_back(p); }));
    ASSERT_GE(seen.size(), 4u) << "a 3 MiB entry reports on its way";
    // Progress may repeat a value but must not fall, also not where the second file begins.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i].Done, seen[i - 1].Done);
    // The last report has to reach the total exactly, or a progress bar would end short of full.
    EXPECT_EQ(seen.back().Done, reader.TotalSize());
    EXPECT_EQ(seen.back().Total, reader.TotalSize());
    EXPECT_EQ(ReadAll(dir + "Theme/p/a.bmp"), noise);
    // The entry was "b/c.bmp"; its folder is dropped and the file lands beside a.bmp.
    EXPECT_EQ(ReadAll(dir + "Theme/p/c.bmp"), noise.left(1000));

    // Stopped half-way through the first file: nothing of the package stays.
    std::atomic<bool> cancel = false;
    TThemePackageReader again(dir + "p.zip");
    ASSERT_FALSE(again.Scan());
    // The flag is raised from the progress callback at the first report that counts any bytes. A
    // report with Done at 0 would not raise it, so the cancel comes when unpacking is under way.
    const TThemePackageError stopped = ExtractThemeFiles(
        again, dir + "Theme/q",
        [&](const TThemeProgress& p) {
            if (p.Done > 0)
                cancel = true;
        },
        &cancel);
    EXPECT_EQ(stopped.Problem, TThemePackageProblem::Cancelled);
    // The target folder did not exist before this call, so undoing the install has to remove the
    // folder too, not just the files in it.
    EXPECT_FALSE(QFileInfo::exists(dir + "Theme/q"));
}

TEST(ThemePackageReader, AFullDiskAddsNothingAndKeepsWhatWasThere) {
    const QString dir = Scratch("full-disk");
    // The first entry exists in the theme already, the second is small, and the third, at 64 KiB,
    // is larger than the whole 32 KiB disk.
    ASSERT_TRUE(WritePackage(dir + "p.zip", {{"old.png", PngOf(Qt::red)},
                                             {"theme.ini", "[All]\nImage=old.png\n"},
                                             {"new.bmp", QByteArray(64 * 1024, 'n')}}));
    lumiroom::test::SmallFileSystem disk;
    // Mounted before the theme is made, since a mount hides what its folder held until then. Where
    // mounting is not permitted the test is skipped, not failed.
    if (!disk.Mount(dir + "Theme", 32 * 1024))
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    // A theme installed before, then the disk fills up.
    ASSERT_TRUE(QDir().mkpath(dir + "Theme/p"));
    // Written before the disk is filled, while there is still room for it. Its text differs from
    // the package's old.png, so an overwrite would show in the last check.
    ASSERT_TRUE(WriteAll(dir + "Theme/p/old.png", "kept"));
    ASSERT_GT(disk.Fill(), 0);

    TThemePackageReader reader(dir + "p.zip");
    ASSERT_FALSE(reader.Scan());
    // The empty braces pass no progress callback; the extraction has to do without one.
    const TThemePackageError error = ExtractThemeFiles(reader, dir + "Theme/p", {});
    EXPECT_EQ(error.Problem, TThemePackageProblem::CannotWrite);
    // The detail is the system's own text for a full disk, so the comparison follows the locale
    // the test runs in.
    EXPECT_EQ(error.Detail, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    // Even the small theme.ini must be absent: an install that fails leaves none of its new files
    // behind.
    EXPECT_EQ(Tree(dir + "Theme/p/"), QStringList{"old.png"});
    EXPECT_EQ(ReadAll(dir + "Theme/p/old.png"), "kept");
}

// The install with a context of the test's own and no main form: a portable folder, a store
// that is never saved, and spies for the hooks and the messages, each call recorded in order.
class OwnContextInstallTest : public ::testing::Test {
protected:
    // The context comes first because the store's path is taken from its folders. The theme starts
    // as "Default", so a test can tell a selection from a refusal.
    void SetUp() override {
        dir = Scratch("own-context");
        context = Spied("app", calls);
        store = std::make_unique<TConfigStore>(context.Folders.AppDir + "Lumiroom.xml");
        context.Store = store.get();
        store->WriteValue("Theme", "Default");
    }

    // Each hook appends a line to record, so one list shows both which hooks ran and in what
    // order. The hooks hold a reference to it, and the list must outlive the context. Store and
    // Language are left for the caller to set.
    TAppContext Spied(const QString& app, QStringList& record) const {
        TAppContext spied;
        spied.Folders = TAppFolders::Portable(dir + app);
        spied.ShowMessage = [&record](const QString& message) {
            record << "message: " + message;
        };
        spied.SaveSettingsSoon = [&record] {
            record << "save soon";
        };
        spied.ShowThemeInRoom = [&record](const QString& theme) {
            record << "room: " + theme;
        };
        spied.RefreshOptions = [&record] {
            record << "options";
        };
        return spied;
    }
    QString Package(const QString& name, const QColor& colour) const {
        const QString package = dir + name + ".lumiroom-theme";
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void and
        // this one returns the path.
        EXPECT_TRUE(WritePackage(
            package, {{"theme.ini", "[All]\nImage=all.png\n"}, {"all.png", PngOf(colour)}}));
        return package;
    }

    QString dir;
    QStringList calls;
    TAppContext context;
    std::unique_ptr<TConfigStore> store;
};

// Runs the same install with and without applyNow. Both rows must select the theme, save it and
// unpack its files; applyNow adds only the room and the options dialog.
TEST_F(OwnContextInstallTest, TheStoreGetsTheThemeAndTheHooksRunAsAskedFor) {
    const struct {
        const char* name;
        bool applyNow;
        QStringList calls;
    } cases[] = {
        // Selected, saved soon, shown in the room, listed in an open options dialog.
        {"Dawn", true, {"save soon", "room: Dawn", "options"}},
        // During the splash: selected and saved soon; the room is made with it later.
        {"Dusk", false, {"save soon"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        InstallThemePackage(context, Package(c.name, Qt::blue), c.applyNow);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(store->ReadString("Theme"), c.name);
        EXPECT_TRUE(QFileInfo(dir + "app/Theme/" + c.name + "/all.png").isFile());
    }

    // A context with folders alone: the package installs, nothing else is asked for.
    TAppContext bare;
    bare.Folders = TAppFolders::Portable(dir + "bare");
    InstallThemePackage(bare, Package("Noon", Qt::white), true);
    EXPECT_TRUE(QFileInfo(dir + "bare/Theme/Noon/theme.ini").isFile());
}

TEST_F(OwnContextInstallTest, ARefusalIsToldInTheReadersLanguageAndSelectsNothing) {
    QDir().mkpath(dir + "Language");
    // In the outer message %1 takes the package's file name without its folder, and %2 the reason,
    // which has an entry of its own. The expected sentence therefore shows that both parts were
    // translated.
    ASSERT_TRUE(WriteAll(dir + "Language/German.dat",
                         "[Message]\n"
                         "msgThemePackage=Das Paket \"%1\" geht nicht: %2.\n"
                         "msgThemeNotZip=kein ZIP-Archiv\n"));
    TKLanguage reader(dir + "Language/");
    reader.SetFileName("German.dat");
    // The context only points at the reader, which therefore has to stay alive through the install
    // below.
    context.Language = &reader;
    TranslateMessages(context);

    const QString package = dir + "broken.lumiroom-theme";
    ASSERT_TRUE(WriteAll(package, "GIF89a this is a picture, not a package"));
    InstallThemePackage(context, package, true);
    EXPECT_EQ(calls, QStringList{"message: Das Paket \"broken.lumiroom-theme\" geht nicht: kein "
                                 "ZIP-Archiv."});
    EXPECT_EQ(store->ReadString("Theme"), "Default");
    EXPECT_FALSE(QFileInfo::exists(dir + "app/Theme/broken"));
}

// A hand-off that arrives while a package installs waits for it, and is then installed for the
// context it came with, not the one of the install that was running.
TEST_F(OwnContextInstallTest, APackageHandedOverMeanwhileFollowsWithItsOwnContext) {
    // Declared before the context whose hooks write to it. The separate list shows which context
    // each hook call belonged to.
    QStringList otherCalls;
    TAppContext other = Spied("other", otherCalls);
    TConfigStore otherStore(other.Folders.AppDir + "Lumiroom.xml");
    other.Store = &otherStore;
    const QString second = Package("Second", Qt::green);
    // Replaces the spy with one that starts a second install from inside the first. The line added
    // after that call records what the other store holds when the call returns.
    context.SaveSettingsSoon = [&] {
        calls << "save soon";
        InstallThemePackage(other, second, true);
        calls << "handed over: " + otherStore.ReadString("Theme");
    };

    InstallThemePackage(context, Package("First", Qt::red), true);
    // "Default" was not written by the test: it is what this store answers while no theme has been
    // selected. It shows that the inner call returned before its package was installed, and the
    // first install's room and options calls come after it.
    EXPECT_EQ(calls, (QStringList{"save soon", "handed over: Default", "room: First", "options"}))
        << "the second package waits until the first is done";
    // No event loop runs between the call and this check, so the outer call must itself install
    // the waiting package before it returns.
    EXPECT_EQ(otherCalls, (QStringList{"save soon", "room: Second", "options"}));
    EXPECT_EQ(store->ReadString("Theme"), "First");
    EXPECT_EQ(otherStore.ReadString("Theme"), "Second");
    EXPECT_TRUE(QFileInfo(dir + "other/Theme/Second/all.png").isFile());
    // The second package belongs in the other context's folder and must not appear in the first
    // one's.
    EXPECT_FALSE(QFileInfo::exists(dir + "app/Theme/Second"));
}

// The resident main form over a portable folder with an empty desktop, its messages caught.
class ThemeInstallTest : public ::testing::Test {
protected:
    // Brings the form to the state a user has after the splash. The order matters: the message
    // hook is set before the form is shown, so that no message box holds up the run, and the room
    // is asked for only once the form is activated.
    void SetUp() override {
        home = lumiroom::test::CurrentHome();
        appDir = Scratch("theme-app");
        packages = Scratch("packages");
        QDir(home->Desktop()).removeRecursively();
        QDir().mkpath(home->Desktop());
        form = std::make_unique<TMainForm>(QStringList{}, appDir);
        form->ShowMessage = [this](const QString& message) {
            messages << message;
        };
        form->show();
        ASSERT_TRUE(WaitFor([&] { return form->Activated(); }));
        // Calls the splash timer's handler directly, which spares each test the wait for the
        // splash to end.
        form->Timer1Timer();
        ASSERT_TRUE(WaitFor([&] { return bool(OpenGLForm); }));
    }
    // The message hook writes to messages, which is declared after form and would be destroyed
    // before it. Resetting here ends the form while the whole fixture still exists.
    void TearDown() override { form.reset(); }

    QString Themes() const { return appDir + "Theme/"; }
    // The choice as the store holds it. OpenGLForm->Config.Theme() is what the room uses, and the
    // tests check the two separately because either could change without the other.
    QString SelectedTheme() const { return form->Store->ReadString("Theme"); }

    // A theme whose one picture dresses floor and walls.
    static std::vector<TPackageItem> PlainTheme(const QString& folder, const QColor& colour) {
        // Has entries for the folders themselves as well as a picture one level down. The ini
        // names the picture without its folder, which works because installed files land side by
        // side.
        const QByteArray f = folder.toUtf8();
        return {{f + "/", {}, TPackageItem::Folder},
                {f + "/theme.ini", "[All]\nImage=all.png\n"},
                {f + "/pictures/", {}, TPackageItem::Folder},
                {f + "/pictures/all.png", PngOf(colour)}};
    }

    // Borrowed from the test environment; the fixture does not delete it.
    const lumiroom::test::TempHome* home = nullptr;
    QString appDir;
    QString packages;
    std::unique_ptr<TMainForm> form;
    QStringList messages;
};

TEST_F(ThemeInstallTest, NestedFoldersLandFlatInAFolderNamedAfterThePackageAndTheRoomShowsIt) {
    const QString package = packages + "Deep.Blue.v2.lumiroom-theme";
    // The folder inside the package is "Deep Blue", unlike the file name, so the checks below show
    // which of the two names the theme.
    ASSERT_TRUE(WritePackage(package, PlainTheme("Deep Blue", Qt::blue)));
    InstallThemePackage(form->Context(), package, true);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    const QString folder = Themes() + "Deep.Blue.v2/";
    EXPECT_EQ(Tree(folder), (QStringList{"all.png", "theme.ini"}))
        << "no folder of the package is made";
    EXPECT_EQ(SelectedTheme(), "Deep.Blue.v2");
    EXPECT_EQ(OpenGLForm->Config.Theme(), "Deep.Blue.v2");
    EXPECT_TRUE(InstallThemeForm.isNull()) << "the window is gone after the install";

    // A path that names no file, or a folder, does nothing at all.
    InstallThemePackage(form->Context(), packages + "missing.lumiroom-theme", true);
    InstallThemePackage(form->Context(), packages, true);
    InstallThemePackage(form->Context(), "", true);
    EXPECT_TRUE(messages.isEmpty());
    // None of the three calls above may change the choice made by the first install.
    EXPECT_EQ(SelectedTheme(), "Deep.Blue.v2");
}

TEST_F(ThemeInstallTest, AnExistingThemeKeepsItsFilesAndLinksGainsNewOnesAndIsSelectedAgain) {
    const QString folder = Themes() + "Mine/";
    QDir().mkpath(folder);
    ASSERT_TRUE(WriteAll(folder + "theme.ini", "old"));
    // A link that points out of the theme folder is never written through.
    const QString outside = packages + "outside.txt";
    // The link's target lies outside the theme folder, and its content would change if the install
    // opened wall.png for writing.
    ASSERT_TRUE(WriteAll(outside, "untouched"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(folder + "wall.png").constData()),
              0);
    // Moves the selection away from "Mine", so the last check proves that installing over an
    // existing theme selects it again.
    form->Store->WriteValue("Theme", "Default");

    const QString package = packages + "Mine.lumiroom-theme";
    // Once the folders are dropped these four entries come down to three names. theme.ini and
    // wall.png are taken already, the second as a link, so only floor.png is new, and it comes
    // twice.
    ASSERT_TRUE(WritePackage(package, {{"theme.ini", "new"},
                                       {"sub/wall.png", "through the link"},
                                       {"floor.png", "added"},
                                       {"other/floor.png", "second of the name"}}));
    InstallThemePackage(form->Context(), package, true);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(ReadAll(folder + "theme.ini"), "old");
    EXPECT_EQ(ReadAll(outside), "untouched");
    // Replacing the link with a regular file would also leave the target untouched, so the link
    // itself is checked too.
    EXPECT_TRUE(QFileInfo(folder + "wall.png").isSymLink());
    EXPECT_EQ(ReadAll(folder + "floor.png"), "added") << "the first entry of a name wins";
    EXPECT_EQ(Tree(folder), (QStringList{"floor.png", "theme.ini", "wall.png"}))
        << "no temporary file is left";
    EXPECT_EQ(SelectedTheme(), "Mine");
}

// Packages that must not install: each one leaves every folder as it was, tells the user
// which package and why, and leaves the selected theme alone.
TEST_F(ThemeInstallTest, HostilePackagesWriteNothingSayWhyAndSelectNothing) {
    // The process id keeps test runs on the same machine from meeting in one path.
    const QString absolute = QString("/tmp/lumiroom-absolute-%1").arg(::getpid());
    QByteArray understated;
    {
        const QString scratch = Scratch("understated-package");
        // The second entry comes after the one with the false size, so the package fails while
        // there is still a file to unpack.
        ASSERT_TRUE(WritePackage(scratch + "p.zip",
                                 {{"first.bmp", QByteArray(4 << 20, 'a')}, {"second.bmp", "b"}}));
        understated = ReadAll(scratch + "p.zip");
        lumiroom::test::DeclareFirstEntrySize(understated, 1000);
    }
    QByteArray truncated;
    {
        const QString scratch = Scratch("truncated-package");
        ASSERT_TRUE(WritePackage(scratch + "p.zip", PlainTheme("T", Qt::red)));
        truncated = ReadAll(scratch + "p.zip");
        // A zip's directory is at its end, so losing the second half removes what a reader looks
        // for first.
        truncated.chop(truncated.size() / 2);
    }
    std::vector<TPackageItem> many;
    // Ten times the limit of 1000 entries that the message names.
    for (int i = 0; i < 10000; ++i)
        many.push_back({QByteArray::number(i) + ".bmp", "x"});
    // Five entries of 60 MiB: each is under the 64 MiB limit for one file, but together they make
    // 300 MiB, above the 256 MiB limit for a package.
    std::vector<TPackageItem> large;
    for (int i = 0; i < 5; ++i)
        large.push_back({QByteArray::number(i) + ".bmp", {}, TPackageItem::File, 60 << 20});

    // Each row is meant to meet the rule its reason names. The "tight" row, for one, is 20 MiB,
    // within both size limits, but its zeros pack so well that the ratio of 100 is passed. Where a
    // good entry such as "ok.bmp" comes first, it must not be left behind when a later one is
    // refused.
    const struct {
        const char* name;
        std::vector<TPackageItem> items; // written by libzip, unless bytes are given
        QByteArray bytes;
        const char* reason; // a part of the message that says why
    } cases[] = {
        {"dotdot", {{"ok.bmp", "x"}, {"../x", "climbs out"}}, {}, "\"../x\" is not allowed"},
        {"absolute", {{absolute.toUtf8(), "absolute"}}, {}, "is not allowed"},
        {"climbs", {{"a/../../b", "climbs out"}}, {}, "\"a/../../b\" is not allowed"},
        {"backslashes", {{"..\\..\\evil.bmp", "climbs out"}}, {}, "is not allowed"},
        {"dot", {{"a/.", "dot"}}, {}, "\"a/.\" is not allowed"},
        // Control characters show as "?" in the message.
        {"newline", {{"ok.bmp", "x"}, {"wall\n.bmp", "x"}}, {}, "\"wall?.bmp\" is not allowed"},
        // An escape sequence that survives the archive's names: the 8-bit introducer U+009B
        // (libzip reads a bare ESC byte as the CP437 arrow, which is harmless).
        {"escape",
         {{"ok.bmp", "x"}, {QByteArray("\xc2\x9b") + "31mred.bmp", "x"}},
         {},
         "\"?31mred.bmp\" is not allowed"},
        {"control in a folder", {{"a\x7f/ok.bmp", "x"}}, {}, "is not allowed"},
        {"symlink",
         {{"ok.bmp", "x"}, {"link.bmp", "/etc/passwd", TPackageItem::Symlink}},
         {},
         "\"link.bmp\" is a link or a special file"},
        {"device", {{"null", "", TPackageItem::Device}}, {}, "\"null\" is a link or a special"},
        {"empty name",
         {},
         lumiroom::test::RawStoredZip({{"ok.bmp", "x"}, {"", "nameless"}}),
         "the entry name \"\" is not allowed"},
        {"many", many, {}, "more than 1000 entries"},
        {"bomb",
         {{"bomb.bmp", {}, TPackageItem::File, std::int64_t(1) << 30}},
         {},
         "\"bomb.bmp\" unpacks to more than 64 MiB"},
        {"large", large, {}, "unpack to more than 256 MiB"},
        {"tight",
         {{"tight.bmp", {}, TPackageItem::File, 20 << 20}},
         {},
         "more than 100 times its size"},
        {"understated", {}, understated, "is damaged (first.bmp"},
        {"truncated", {}, truncated, "not a zip archive, or it is incomplete"},
        {"not a zip", {}, "GIF89a this is a picture, not a package", "not a zip archive"},
        {"encrypted",
         {{"ok.bmp", "x"}, {"secret.bmp", "hidden", TPackageItem::Encrypted}},
         {},
         "\"secret.bmp\" is encrypted"},
    };
    // A relative path that escaped would be resolved against the current folder, so that folder is
    // an empty one the test can watch.
    const QString cwd = Scratch("cwd");
    QDir::setCurrent(cwd);
    form->Store->WriteValue("Theme", "Default");
    // What the room shows at this point, to be compared after each refusal.
    const QString shown = OpenGLForm->Config.Theme();
    // Where an entry that escaped would land: beside or above the theme folder, in the
    // current folder, beside the package.
    const auto everything = [&] {
        QStringList all = Tree(appDir);
        // The settings and the layout may be written at any time.
        all.removeAll("Lumiroom.xml");
        all.removeAll("Items.xml");
        // Lists only the top level of the home, which is enough to see something new appear beside
        // the scratch folders.
        all << QDir(home->Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        all << Tree(cwd) << Tree(packages);
        return all;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = packages + c.name + ".lumiroom-theme";
        // A row without bytes is packed from its items by libzip; the others are written as they
        // stand.
        if (c.bytes.isEmpty())
            ASSERT_TRUE(WritePackage(package, c.items));
        else
            ASSERT_TRUE(WriteAll(package, c.bytes));
        // Taken after the package is written, so the package itself is in both lists and does not
        // count as a change.
        const QStringList before = everything();
        messages.clear();

        InstallThemePackage(form->Context(), package, true);
        // Fatal, because the checks below read messages[0]. A second message would fail too: the
        // user is told once for each package.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("The theme package \"" + QString(c.name) +
                                           ".lumiroom-theme\" cannot be installed: "))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(c.reason)) << messages[0].toStdString();
        EXPECT_EQ(everything(), before);
        EXPECT_FALSE(QFileInfo::exists(absolute));
        EXPECT_FALSE(QFileInfo::exists(Themes() + c.name));
        EXPECT_EQ(SelectedTheme(), "Default");
        EXPECT_EQ(OpenGLForm->Config.Theme(), shown) << "the room keeps what it shows";
        QFile::remove(package);
    }

    // A package whose name cannot name a theme folder is refused before it is opened.
    for (const char* name : {".lumiroom-theme", ".hidden.lumiroom-theme"}) {
        messages.clear();
        // The content is a valid theme, so the name is the only reason left to refuse it.
        ASSERT_TRUE(WritePackage(packages + name, PlainTheme("T", Qt::red)));
        InstallThemePackage(form->Context(), packages + name, true);
        ASSERT_EQ(messages.size(), 1) << name;
        EXPECT_TRUE(messages[0].contains("cannot name a theme folder")) << name;
        EXPECT_EQ(SelectedTheme(), "Default");
    }
    // A theme folder that was never created also gives an empty list.
    EXPECT_EQ(Tree(Themes()), QStringList{}) << "nothing was made in the theme folder";
}

TEST_F(ThemeInstallTest, AHandOffRefreshesAnOpenOptionsDialog) {
    // Built on the room's own config and the form's store, so a choice made by the install reaches
    // the dialog from the same places as in the program.
    TOptionForm options(OpenGLForm->Config, *form->Store);
    options.show();
    form->OptionForm = &options;
    ASSERT_TRUE(WaitFor([&] { return options.cbThemeList->count() > 0; }));
    // Makes sure the name is not listed beforehand; otherwise finding it afterwards would prove
    // nothing.
    EXPECT_EQ(options.cbThemeList->findText("Sunset"), -1);

    const QString package = packages + "Sunset.lumiroom-theme";
    ASSERT_TRUE(WritePackage(package, PlainTheme("Sunset", QColor(250, 120, 20))));
    // Goes through the form's entry point for hand-offs rather than InstallThemePackage. The
    // checks follow with no wait, so the install and the refresh must be finished when it returns.
    form->HandOff(package);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(options.cbThemeList->currentText(), "Sunset");
    EXPECT_EQ(OpenGLForm->Config.Theme(), "Sunset");
    // Cancel now keeps the installed theme: it is what the dialog was refreshed from.
    options.reject();
    EXPECT_EQ(OpenGLForm->Config.Theme(), "Sunset");
    // The dialog is a local of this test, so the form lets go of it before it is destroyed.
    form->OptionForm.clear();
}

// The worker unpacks while the UI thread runs its events: the window is up with the package's
// name and events queued before the install are handled before it ends.
TEST_F(ThemeInstallTest, TheWindowIsUpAndEventsRunWhileALargePackageUnpacks) {
    // 48 MiB stays under the 64 MiB limit for one file. Changing every eighth byte keeps the
    // packed size from shrinking to where the 100-times limit would refuse the package, as it does
    // for plain zeros.
    QByteArray noise(48 << 20, '\0');
    for (qsizetype i = 0; i < noise.size(); i += 8)
        noise[i] = char(i * 2654435761u >> 13);
    const QString package = packages + "Large.lumiroom-theme";
    ASSERT_TRUE(WritePackage(package, {{"large.bmp", noise}}));
    // Gives the 48 MiB back before the install needs memory of its own.
    noise.clear();

    bool ran = false;
    QString shownName;
    QString title;
    // Queued before the install starts and run only if the install lets events through. The window
    // is looked at here because it is gone again by the time the call returns.
    QTimer::singleShot(0, [&] {
        ran = true;
        // Without a visible window both strings stay empty, and the checks below fail instead of
        // the test crashing on a null pointer.
        if (InstallThemeForm && InstallThemeForm->isVisible()) {
            shownName = InstallThemeForm->Label1->text();
            title = InstallThemeForm->windowTitle();
        }
    });
    InstallThemePackage(form->Context(), package, true);
    EXPECT_TRUE(ran);
    EXPECT_EQ(shownName, "Large.lumiroom-theme");
    EXPECT_EQ(title, "Install Theme");
    EXPECT_EQ(SelectedTheme(), "Large");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// Given on the command line, a package is installed during the splash: the room starts with it.
TEST(ThemeInstallAtStart, APackageOnTheCommandLineIsInstalledBeforeTheRoomIsMade) {
    const QString appDir = Scratch("theme-start-app");
    const QString packages = Scratch("start-packages");
    const QString package = packages + "Morning.lumiroom-theme";
    ASSERT_TRUE(WritePackage(
        package, {{"theme.ini", "[All]\nImage=all.png\n"}, {"all.png", PngOf(Qt::yellow)}}));
    // The package goes in as a start argument, and no test code calls the install. The message
    // hook is in place before show().
    TMainForm form(QStringList{package}, appDir);
    QStringList messages;
    form.ShowMessage = [&](const QString& message) {
        messages << message;
    };
    form.show();
    // Activation alone is not enough to wait for; the stored theme shows that the install has got
    // as far as selecting it.
    ASSERT_TRUE(
        WaitFor([&] { return form.Activated() && form.Store->ReadString("Theme") == "Morning"; }));
    EXPECT_FALSE(OpenGLForm) << "the splash is still up";
    // Ends the splash by hand. The room must exist as soon as this returns, so there is no wait
    // before the next check.
    form.Timer1Timer();
    ASSERT_TRUE(OpenGLForm);
    EXPECT_EQ(OpenGLForm->Config.Theme(), "Morning");
    EXPECT_TRUE(QFileInfo::exists(appDir + "Theme/Morning/all.png"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// The association is written at every start; when it cannot be, a box says so and the program
// starts all the same.
TEST(ThemeFileType, AnAssociationThatCannotBeWrittenIsToldAndTheStartGoesOn) {
    // The data folder's path leads to a regular file, so no folder can be made below it, whatever
    // rights the test runs with.
    const QString blocked = Scratch("blocked-data") + "file";
    ASSERT_TRUE(WriteAll(blocked, "a file where the data folder should be"));
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Changed only while the form is constructed, which is when the association is written. It is
    // put back at once so that later steps and tests see the usual data folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocked));
    auto form = std::make_unique<TMainForm>(QStringList{}, Scratch("blocked-app"));
    qputenv("XDG_DATA_HOME", saved);
    QMessageBox* box = nullptr;
    // The test has no pointer to the box, so it looks through the top-level windows until a
    // visible message box appears.
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        return box != nullptr;
    }));
    EXPECT_TRUE(box->text().startsWith("Theme packages could not be made to open with Lumiroom"))
        << box->text().toStdString();
    // The box is closed before the form is shown; the activation that follows proves that the
    // failure did not stop the start.
    box->close();
    form->show();
    EXPECT_TRUE(WaitFor([&] { return form->Activated(); }));
}

} // namespace
