// New items and where items fall: "New Folder" and "New Document" make an item that lands under
// the menu's point and is put up for renaming; pasted and dropped items land where the menu was
// opened or the drop was made, side by side; "Open With" and the chooser open items with the
// application chosen; renaming a launcher changes the name it shows. On the real form over a
// desktop folder in a temporary home; the applications are scripts of the test, registered as
// installing a program registers them.
#include "DesktopItemsFixture.h"
#include "RoomFixture.h"

#include "platform/OpenWith.h"
#include "platform/ShellVerbs.h"
#include "platform/SysListView32.h"
#include "render/GLViewer.h"
#include "scene/unitLayout.h"
#include "support/QtPrinters.h"

#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

#include <cmath>

namespace {

using lumiroom::test::UprightLayoutAt;
using lumiroom::test::WaitFor;

// Where a body lies on the floor: its x and z.
float DistanceOnFloor(const TMatrix4& m, const TVec3& point) {
    return std::hypot(m[12] - point[0], m[14] - point[2]);
}

// A program of the test, registered for a type in the temporary home: a script that records the
// arguments it was started with.
class RecorderApp {
public:
    explicit RecorderApp(const QByteArray& type) {
        const QByteArray home = QFile::encodeName(lumiroom::test::CurrentHome()->Root());
        script = home + "/lr-record.sh";
        output = home + "/lr-recorded";
        QFile file(QFile::decodeName(script));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" " + output +
                   "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(Applications());
        QFile entry(Applications() + "/lr-recorder.desktop");
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script +
                    " %F\nMimeType=" + type + ";\n");
        entry.close();
        UpdateDatabase();
    }
    ~RecorderApp() {
        QFile::remove(Applications() + "/lr-recorder.desktop");
        UpdateDatabase();
        QFile::remove(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/mimeapps.list");
    }
    static QString Applications() {
        return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/applications";
    }
    // What installing a program does: the folder's index of types, which GIO reads.
    static void UpdateDatabase() {
        QProcess update;
        update.start(QStringLiteral("update-desktop-database"), {Applications()});
        ASSERT_TRUE(update.waitForFinished(10000)) << "update-desktop-database is missing";
    }
    // The arguments of the last start, one a line; empty when there was none in time.
    QByteArray Recorded(int timeoutMs = 5000) const {
        WaitFor([this] { return QFileInfo::exists(QFile::decodeName(output)); }, timeoutMs);
        QFile file(QFile::decodeName(output));
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QFile::remove(QFile::decodeName(output));
        return data;
    }
    QByteArray script;
    QByteArray output;
};

class NewItemsTest : public lumiroom::test::DesktopItemsTest {
protected:
    // The desktop's files (a name ending in '/' is a folder), each resting at its own place.
    void StartWith(const QStringList& files) {
        std::vector<TLayoutEntry> entries;
        float x = -6;
        for (const QString& name : files) {
            if (name.endsWith('/'))
                QDir().mkpath(desktop + "/" + name);
            else
                Touch(name);
            entries.push_back({LayoutKey(desktop + "/" + QString(name).remove('/')),
                               UprightLayoutAt(x, 0.1f, -7)});
            x += 2.5f;
        }
        TLayoutDocument doc;
        ASSERT_TRUE(doc.SaveLayout(appDir + "Items.xml", entries).Ok);
        Start();
        ASSERT_TRUE(WaitFor([&] { return form->IconItems->Count() == files.size() + 1; }));
        form->AskName = [this](const QString& caption, const QString& base) {
            asked << caption << base;
            return answer;
        };
    }
    void TearDown() override {
        QFile::remove(lumiroom::test::CurrentHome()->ConfigHome() + "/user-dirs.dirs");
        DesktopItemsTest::TearDown();
    }
    // The item of that name once it has come and landed on the floor (or on what lies there).
    TIconItem* Landed(const QString& name) {
        TIconItem* item = nullptr;
        WaitFor(
            [&] {
                item = ItemNamed(name);
                return item && item->GetMatrix()[13] < 1.0f;
            },
            5000);
        return item && item->GetMatrix()[13] < 1.0f ? item : nullptr;
    }
    // The menu opened over empty floor at a point of the view.
    void MenuOverFloorAt(QPoint point) {
        form->PopupPoint = point;
        MenuOver(nullptr);
    }
    QStringList DesktopNames() const {
        return QDir(desktop).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name);
    }
    // The entries a submenu shows.
    static QStringList Shown(const QMenu* menu) {
        QStringList shown;
        for (QAction* entry : menu->actions())
            if (!entry->isSeparator() && entry->isVisible())
                shown << entry->text() + (entry->isEnabled() ? "" : "-");
        return shown;
    }

    QStringList asked;
    std::optional<QString> answer;
};

TEST_F(NewItemsTest, ANewFolderLandsUnderTheMenuAndIsPutUpForRenaming) {
    StartWith({"a.txt"});
    const QPoint corner(110, 330);
    const TVec3 expected = form->Room().FloorPointAt(corner);
    // The point means something: far from where the middle of the view looks.
    const TVec3 middle = form->Room().FloorPointAt(form->GLSceneViewer->rect().center());
    ASSERT_GT(std::hypot(expected[0] - middle[0], expected[2] - middle[2]), 2.0f);

    answer = QStringLiteral("Projects");
    MenuOverFloorAt(corner);
    Entry("mnNewFolder")->trigger();
    EXPECT_EQ(asked, QStringList({"Rename - New Folder", "New Folder"}));
    EXPECT_EQ(DesktopNames(), QStringList({"Projects", "a.txt"}));
    TIconItem* projects = Landed("Projects");
    ASSERT_NE(projects, nullptr);
    EXPECT_LT(DistanceOnFloor(projects->GetMatrix(), expected), 0.7f);

    // Declined, the name stays; the next one is numbered.
    asked.clear();
    answer.reset();
    MenuOverFloorAt(corner);
    Entry("mnNewFolder")->trigger();
    MenuOverFloorAt(corner);
    Entry("mnNewFolder")->trigger();
    EXPECT_EQ(asked.mid(0, 2), QStringList({"Rename - New Folder", "New Folder"}));
    EXPECT_EQ(asked.mid(2), QStringList({"Rename - New Folder (2)", "New Folder (2)"}));
    EXPECT_EQ(DesktopNames(), QStringList({"New Folder", "New Folder (2)", "Projects", "a.txt"}));
    ASSERT_NE(Landed("New Folder (2)"), nullptr);
    EXPECT_LT(DistanceOnFloor(ItemNamed("New Folder")->GetMatrix(), expected), 1.5f);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
}

TEST_F(NewItemsTest, NewDocumentOffersTheUsersTemplatesAndCopiesOneUnderAFreeName) {
    const QString templates = lumiroom::test::CurrentHome()->Root() + "/Modelle";
    QDir(templates).removeRecursively();
    QDir().mkpath(templates);
    for (const auto& [name, bytes] : {std::pair<QString, QByteArray>{"Note.txt", "Dear ...\n"},
                                      {"Sheet 10.csv", "a,b\n"},
                                      {"Sheet 9.csv", "c,d\n"}}) {
        QFile file(templates + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QFile dirs(lumiroom::test::CurrentHome()->ConfigHome() + "/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_TEMPLATES_DIR=\"$HOME/Modelle\"\n");
    dirs.close();
    StartWith({"Note.txt"});

    const QPoint point(520, 300);
    const TVec3 expected = form->Room().FloorPointAt(point);
    MenuOverFloorAt(point);
    form->FillNewDocumentMenu();
    EXPECT_EQ(Shown(form->mnNewDocument), QStringList({"Note", "Sheet 9", "Sheet 10"}));
    answer.reset();
    form->mnNewDocument->actions().front()->trigger();
    EXPECT_EQ(asked, QStringList({"Rename - Note (2)", "Note (2)"}));
    EXPECT_EQ(DesktopNames(), QStringList({"Note (2).txt", "Note.txt"}));
    QFile copy(desktop + "/Note (2).txt"), original(desktop + "/Note.txt");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "Dear ...\n");
    EXPECT_EQ(original.readAll(), "x") << "never overwritten";
    TIconItem* note = Landed("Note (2).txt");
    ASSERT_NE(note, nullptr);
    EXPECT_LT(DistanceOnFloor(note->GetMatrix(), expected), 0.7f);

    // Filled again each time it opens: an emptied folder, or none at all, offers nothing.
    QDir(templates).removeRecursively();
    QDir().mkpath(templates);
    form->FillNewDocumentMenu();
    EXPECT_EQ(Shown(form->mnNewDocument), QStringList({"No templates-"}));
    QFile::remove(dirs.fileName());
    form->FillNewDocumentMenu();
    EXPECT_EQ(Shown(form->mnNewDocument), QStringList({"No templates-"}));
}

TEST_F(NewItemsTest, PastedItemsLandSideBySideWhereTheMenuOrThePointerWas) {
    StartWith({"a.txt"});
    const QString elsewhere = lumiroom::test::CurrentHome()->Root() + "/paste-source";
    QDir(elsewhere).removeRecursively();
    QDir().mkpath(elsewhere);
    std::vector<ShellItemIdPtr> copied;
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        QFile file(elsewhere + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        copied.push_back(ShellItemIdFromPath(QFile::encodeName(file.fileName())));
    }
    ASSERT_TRUE(SetClipboardItems(copied, false));

    const QPoint menuPoint(470, 330);
    const TVec3 atMenu = form->Room().FloorPointAt(menuPoint);
    MenuOverFloorAt(menuPoint);
    Entry("Paste1")->trigger();
    std::vector<TIconItem*> pasted;
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        pasted.push_back(Landed(name));
        ASSERT_NE(pasted.back(), nullptr) << name;
        EXPECT_LT(DistanceOnFloor(pasted.back()->GetMatrix(), atMenu), 1.8f) << name;
    }
    // Side by side, not on top of each other.
    for (size_t i = 0; i < pasted.size(); ++i)
        for (size_t j = i + 1; j < pasted.size(); ++j) {
            const TMatrix4 other = pasted[j]->GetMatrix();
            EXPECT_GT(DistanceOnFloor(pasted[i]->GetMatrix(), {other[12], 0, other[14]}), 0.8f);
        }

    // Ctrl+V puts them under the pointer; taken names are numbered and land there too.
    const QPoint pointer(150, 250);
    form->GLSceneViewerMouseMove(Qt::NoButton, Qt::NoModifier, pointer.x(), pointer.y());
    const TVec3 atPointer = form->Room().FloorPointAt(pointer);
    form->acPaste->trigger();
    for (const char* name : {"one (2).txt", "two (2).txt", "three (2).txt"}) {
        TIconItem* item = Landed(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_LT(DistanceOnFloor(item->GetMatrix(), atPointer), 1.8f) << name;
    }
}

TEST_F(NewItemsTest, AShortcutLandsWhereItWasDropped) {
    StartWith({"here.txt"});
    const QString elsewhere = lumiroom::test::CurrentHome()->Root() + "/drop-source";
    QDir().mkpath(elsewhere);
    QFile song(elsewhere + "/song.ogg");
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(song.fileName())});
    const QPoint at(560, 120);
    const TVec3 expected = form->Room().FloorPointAt(form->GLSceneViewer->mapFrom(form.get(), at));
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(form.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(form.get(), &drop);
    TIconItem* shortcut = Landed("song.ogg");
    ASSERT_NE(shortcut, nullptr) << DesktopNames().join(", ").toStdString() << " "
                                 << (ItemNamed("song.ogg") ? ItemNamed("song.ogg")->GetMatrix()[13]
                                                           : -1.0f)
                                 << errors.join("; ").toStdString();
    EXPECT_LT(DistanceOnFloor(shortcut->GetMatrix(), expected), 0.7f);
}

TEST_F(NewItemsTest, OpenWithListsTheTypesApplicationsAndOpensWithTheOneChosen) {
    RecorderApp recorder("text/plain");
    StartWith({"a.txt", "notes/"});
    MenuOver(ItemNamed("a.txt"));
    ASSERT_TRUE(Entry("mnOpenWith")->isVisible());
    ASSERT_TRUE(WaitFor([&] {
        form->FillOpenWithMenu();
        return Shown(form->mnOpenWith).contains("Recorder");
    }));
    const QStringList shown = Shown(form->mnOpenWith);
    EXPECT_EQ(shown.back(), "Other Application...");
    EXPECT_EQ(shown.size(), int(AppsForType("text/plain").size()) + 1);
    for (QAction* entry : form->mnOpenWith->actions())
        if (entry->text() == "Recorder")
            entry->trigger();
    EXPECT_EQ(recorder.Recorded(), QFile::encodeName(desktop) + "/a.txt\n");

    // The chooser: the item's name and type go in, the application chosen opens it.
    QStringList chooserAsked;
    form->ChooseApplication = [&](const QString& name, const QString& type) {
        chooserAsked << name << type;
        return std::optional<TOpenGLForm::TOpenWithAnswer>({"lr-recorder.desktop", false});
    };
    MenuOver(ItemNamed("notes"));
    Entry("mnOpenWithOther")->trigger();
    EXPECT_EQ(chooserAsked, QStringList({"notes", "inode/directory"}));
    EXPECT_EQ(recorder.Recorded(), QFile::encodeName(desktop) + "/notes\n");

    // Over the Trash and over empty floor there is nothing to open with.
    MenuOver(nullptr);
    EXPECT_FALSE(Entry("mnOpenWith")->isVisible());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
}

TEST_F(NewItemsTest, OpeningAnItemWhoseTypeHasNoProgramAsksWhichToUse) {
    RecorderApp recorder("text/plain");
    StartWith({"a.txt"});
    const QString data = desktop + "/sample.lrdata";
    {
        QFile file(data);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x00\x01\x02\x03\xff\xfe", 6));
    }
    ASSERT_TRUE(WaitFor([&] { return ItemNamed("sample.lrdata") != nullptr; }));
    const QString type = ItemContentType(QFile::encodeName(data));
    if (!AppsForType(type).empty())
        GTEST_SKIP() << "this machine has a program for " << type.toStdString();
    form->Config.ExcuteEffectVisible = false;

    // Cancelled: nothing opens, and there is nothing to tell.
    int chooserRuns = 0;
    std::optional<TOpenGLForm::TOpenWithAnswer> choice;
    form->ChooseApplication = [&](const QString& name, const QString& askedType) {
        ++chooserRuns;
        EXPECT_EQ(name, "sample.lrdata");
        EXPECT_EQ(askedType, type);
        return choice;
    };
    form->LaunchItem(ItemNamed("sample.lrdata"));
    EXPECT_EQ(chooserRuns, 1);
    EXPECT_TRUE(recorder.Recorded(300).isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();

    // Chosen and made the default: it opens now, and the next time without asking.
    choice = TOpenGLForm::TOpenWithAnswer{"lr-recorder.desktop", true};
    form->LaunchItem(ItemNamed("sample.lrdata"));
    EXPECT_EQ(recorder.Recorded(), QFile::encodeName(data) + "\n");
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<TAppChoice> apps = AppsForType(type);
        return !apps.empty() && apps.front().Id == "lr-recorder.desktop";
    }));
    form->LaunchItem(ItemNamed("sample.lrdata"));
    EXPECT_EQ(recorder.Recorded(), QFile::encodeName(data) + "\n");
    EXPECT_EQ(chooserRuns, 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
}

TEST_F(NewItemsTest, RenamingALauncherChangesTheNameItShowsNotItsFile) {
    const QByteArray oldLocale = qgetenv("LC_ALL");
    qputenv("LC_ALL", "de_DE.UTF-8");
    StartWith({"archive.tar.gz"});
    {
        QFile launcher(desktop + "/tool.desktop");
        ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
        launcher.write("[Desktop Entry]\nType=Application\nName=Tool\nName[de]=Werkzeug\n"
                       "Exec=true\n");
    }
    ASSERT_TRUE(WaitFor([&] { return ItemNamed("tool.desktop") != nullptr; }));
    EXPECT_EQ(ItemNamed("tool.desktop")->DisplayName, "Werkzeug");
    const TMatrix4 place = ItemNamed("tool.desktop")->GetMatrix();

    answer = QStringLiteral("Hammer");
    Select({ItemNamed("tool.desktop")});
    form->acRename->trigger();
    EXPECT_EQ(asked, QStringList({"Rename - Werkzeug", "Werkzeug"}));
    EXPECT_EQ(DesktopNames(), QStringList({"archive.tar.gz", "tool.desktop"}));
    ASSERT_NE(ItemNamed("tool.desktop"), nullptr);
    EXPECT_EQ(ItemNamed("tool.desktop")->DisplayName, "Hammer");
    EXPECT_LT(DistanceOnFloor(ItemNamed("tool.desktop")->GetMatrix(), {place[12], 0, place[14]}),
              0.05f);
    QFile launcher(desktop + "/tool.desktop");
    ASSERT_TRUE(launcher.open(QIODevice::ReadOnly));
    const QByteArray written = launcher.readAll();
    EXPECT_TRUE(written.contains("Name[de]=Hammer\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("Name=Tool\n")) << written.toStdString();

    // A compressed archive offers the name before both its extensions.
    asked.clear();
    answer = QStringLiteral("backup");
    Select({ItemNamed("archive.tar.gz")});
    form->acRename->trigger();
    EXPECT_EQ(asked, QStringList({"Rename - archive", "archive"}));
    EXPECT_EQ(DesktopNames(), QStringList({"backup.tar.gz", "tool.desktop"}));
    oldLocale.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", oldLocale);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
}

// The room alone: names expected at a point take their places there once, numbered variants
// too, side by side; what was not expected, or came too late, falls at random from high up.
using ExpectedPlaceTest = lumiroom::test::RoomTest;

TEST_F(ExpectedPlaceTest, ExpectedNamesFallAtTheirPointOnceUntilTheyExpire) {
    now = 100.0;
    Start();
    const float spacing = 1.2f; // the grid's step around the point
    room->ExpectItemsAt({"a.txt", "b.txt", "c.txt", "d.txt"}, {3.0f, 0.0f, -2.0f});
    EXPECT_EQ(room->ExpectedItems(), 4);
    Touch("a.txt");
    Touch("b (2).txt"); // the name a paste gives when "b.txt" is taken
    Touch("other.txt");
    room->SysListView32->Rescan();
    // Four names: a square of two by two around the point, filled row by row.
    const struct {
        const char* name;
        float x, z;
    } expected[] = {{"a.txt", 3.0f - spacing / 2, -2.0f - spacing / 2},
                    {"b (2).txt", 3.0f + spacing / 2, -2.0f - spacing / 2}};
    for (const auto& item : expected) {
        SCOPED_TRACE(item.name);
        ASSERT_NE(ItemNamed(item.name), nullptr);
        const QVector3D at = PositionOf(ItemNamed(item.name));
        EXPECT_NEAR(at.x(), item.x, 1e-4f);
        EXPECT_NEAR(at.z(), item.z, 1e-4f);
        EXPECT_FLOAT_EQ(at.y(), TRoom::ExpectedItemDropHeight);
    }
    EXPECT_GE(PositionOf(ItemNamed("other.txt")).y(), 10.0f) << "not expected: a random place";
    EXPECT_EQ(room->ExpectedItems(), 2);

    // Taken once: a second "a.txt" would fall at random.
    QFile::remove(desktop + "/a.txt");
    room->SysListView32->Rescan();
    Touch("a.txt");
    room->SysListView32->Rescan();
    EXPECT_GE(PositionOf(ItemNamed("a.txt")).y(), 10.0f);

    // Expired on the room's clock.
    *now += TRoom::ExpectedItemLifetime + 0.5;
    EXPECT_EQ(room->ExpectedItems(), 0);
    Touch("c.txt");
    room->SysListView32->Rescan();
    EXPECT_GE(PositionOf(ItemNamed("c.txt")).y(), 10.0f);

    // A point beyond the walls is held inside them.
    room->ExpectItemAt("far.txt", {50.0f, 0.0f, -50.0f});
    Touch("far.txt");
    room->SysListView32->Rescan();
    EXPECT_FLOAT_EQ(PositionOf(ItemNamed("far.txt")).x(), 9.0f);
    EXPECT_FLOAT_EQ(PositionOf(ItemNamed("far.txt")).z(), -9.0f);
}

TEST_F(ExpectedPlaceTest, TheFloorPointUnderAViewPointIsWhereTheViewShowsIt) {
    Start();
    const QVector3D points[] = {{0, 0.05f, 0}, {-6, 0.05f, 4}, {5, 0.05f, -7}, {8, 0.05f, 8}};
    for (const QVector3D& point : points) {
        SCOPED_TRACE(testing::Message() << point.x() << ", " << point.z());
        const TVec3 back = room->FloorPointAt(ScreenOf(point));
        // One pixel of the 1280 x 800 view covers well under a tenth of a unit of the floor.
        EXPECT_NEAR(back[0], point.x(), 0.1f);
        EXPECT_NEAR(back[2], point.z(), 0.1f);
        EXPECT_FLOAT_EQ(back[1], 0.05f);
    }
    // Above the floor's far edge, the point is still inside the room.
    for (const QPoint corner : {QPoint(0, 0), QPoint(1279, 0), QPoint(0, 799), QPoint(1279, 799)}) {
        const TVec3 inside = room->FloorPointAt(corner);
        EXPECT_LE(std::abs(inside[0]), 9.0f);
        EXPECT_LE(std::abs(inside[2]), 9.0f);
    }
}

} // namespace
