// Clicks and keys on the shown form, as real input events on its window: what a click, Ctrl+click
// and Shift+click do to the selection, the focus moved by the arrow keys over a known arrangement,
// the selection from the keyboard, Enter, the menu key, typed names, and the focus mark on screen.
#include "physics/NewtonMousePick.h"
#include "platform/ShellItemId.h"
#include "render/GLSprite.h"
#include "render/GLViewer.h"
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Half of this, 0.05, is the centre height WriteLayout stores for an item, which puts its
// underside at y = 0, the plane that EmptyFloor and the band corners also use.
constexpr float Flat = 0.1f; // height of a rectangle item

// The trailing slash of a folder only tells SetUp what to create. WriteLayout and Item() strip it,
// and NameOf() returns names without it, so expectations say "Documents" where the table says
// "Documents/".
struct Place {
    const char* name; // in the desktop folder ("/" at the end: a folder), or "trash"
    float x, z;       // centre on the floor
};

// Three rows seen from above, the back row first (the camera looks down on the floor from the
// front, so a row further back is higher on the screen):
//
//   z = -6   apple      Banana     cherry
//   z =  0   Éclair     Documents
//   z =  4                         eagle (x = 5)
//   z =  6   trash
const Place Places[] = {
    {"apple.txt", -6, -6}, {"Banana.txt", 0, -6}, {"cherry.txt", 6, -6}, {"Éclair.txt", -6, 0},
    {"Documents/", 0, 0},  {"eagle.txt", 5, 4},   {"trash", -6, 6},
};

// Each test gets a fresh folder holding the files of Places, a layout file that pins them to known
// spots, and a form shown on both. The helpers translate between the names used in the tables, the
// form's items and pixels of the view, so a test can aim real events at an item and read back
// selection and focus by name.
class KeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter outlives the fixture object, so tests run in one process get /keys-1,
        // /keys-2 and so on. Some tests delete files, and a shared folder would carry that into
        // the next test.
        static int serial = 0;
        const QString root =
            lumiroom::test::CurrentHome()->Root() + QString("/keys-%1").arg(++serial);
        desktop = root + "/desktop";
        appDir = root + "/app/";
        QDir().mkpath(desktop);
        QDir().mkpath(appDir);
        for (const Place& p : Places) {
            const QString name = QString::fromUtf8(p.name);
            // No file is made for the trash, yet the item count checked below includes it: seven
            // places, six entries on disk. The form has to supply that item itself.
            if (name == "trash")
                continue;
            if (name.endsWith('/')) {
                ASSERT_TRUE(QDir().mkpath(desktop + "/" + name));
                continue;
            }
            QFile file(desktop + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("text\n");
        }
        // The layout must be on disk before the form is built on appDir and activated, or the
        // items would not stand where the tests expect them.
        WriteLayout();

        // A plain window of the test's own holds the form (see PointerTest), clear of the
        // display's real pointer.
        frame = std::make_unique<QWidget>();
        // The frame is the form's Qt parent, yet the form is also held by its own unique_ptr. It
        // must therefore be destroyed before the frame, which would otherwise delete it as a child
        // and leave the pointer to delete it again.
        form =
            std::make_unique<TOpenGLForm>(appDir, nullptr, frame.get(), QFile::encodeName(desktop));
        // Messages the room would show become test failures, so an unexpected error is reported
        // with its text.
        form->Room().ShowError = [](const QString& message) {
            ADD_FAILURE() << message.toStdString();
        };
        form->Config.RanderingAutoSleep = 600;
        form->Config.ExcuteEffectVisible = false;
        // Records the file name of each item the form asks to open and reports success. The names
        // gather in call order, which the Enter test compares.
        form->LaunchOpen = [this](const ShellItemId& id) {
            opened.push_back(QFileInfo(QFile::decodeName(id.LocalPath())).fileName());
            return true;
        };
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QRect place(screen.topLeft(), QSize(600, 400));
        // The check reaches 20 pixels beyond the window. On a 1920 x 1080 screen at the origin, a
        // pointer at (610, 100) is inside that margin, whose last column is 619, so the window
        // moves to (1320, 680) and keeps its size.
        if (place.adjusted(-20, -20, 20, 20).contains(QCursor::pos()))
            place.moveBottomRight(screen.bottomRight());
        frame->setWindowFlags(Qt::FramelessWindowHint);
        frame->setGeometry(place);
        form->setGeometry(0, 0, place.width(), place.height());
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        ASSERT_TRUE(form->Activated());
        // Repeated after activation so that the form fills the frame again whatever geometry
        // activation left. Clicks are sent to the frame's window in the view's coordinates, which
        // agree only while both share an origin.
        form->setGeometry(0, 0, place.width(), place.height());
        ASSERT_EQ(form->IconItems->Count(), int(std::size(Places)));
        frame->activateWindow();
        form->setFocus();
        // Let the items settle and a few frames be drawn.
        QTest::qWait(800);
        ASSERT_TRUE(form->Rendering());
    }

    void TearDown() override {
        // The form goes first because the frame is its parent. The members are declared in the
        // order that gives the same result should they be destroyed without this call.
        form.reset();
        frame.reset();
    }

    void WriteLayout() {
        TLayoutDocument document;
        for (const Place& p : Places) {
            QString name = QString::fromUtf8(p.name);
            if (name.endsWith('/'))
                name.chop(1);
            const QString key = name == "trash" ? QString("trash:///") : desktop + "/" + name;
            TItemLayout layout;
            layout.IconType = 0;
            layout.IconSize = 2.0f;
            // Elements 12 to 14 hold the translation, the same ones ScreenOf reads back from a
            // live item.
            layout.Matrix[12] = p.x;
            layout.Matrix[13] = Flat / 2;
            layout.Matrix[14] = p.z;
            document.WriteLayout(LayoutKey(key), layout);
        }
        ASSERT_TRUE(document.SaveToFile(appDir + "Items.xml").Ok);
    }

    // Searches by file name, since item paths are absolute; the trash is matched by its special
    // path. A miss records a failure but does not stop the test, so a caller that dereferences the
    // result must pass a name that exists. The pointer is good only while the item stays in the
    // room.
    TIconItem* Item(QString name) const {
        if (name.endsWith('/'))
            name.chop(1);
        for (int i = 0; i < form->IconItems->Count(); ++i) {
            TIconItem* item = form->IconItems->GetItem(i);
            if (QFileInfo(item->Path).fileName() == name ||
                (name == "trash" && item->Path == "trash:///"))
                return item;
        }
        ADD_FAILURE() << "no item " << name.toStdString();
        return nullptr;
    }
    // The reverse of Item(). A null item yields "(none)", so a comparison on an absent focus fails
    // with a readable message.
    QString NameOf(const TIconItem* item) const {
        if (!item)
            return QStringLiteral("(none)");
        return item->Path == "trash:///" ? QStringLiteral("trash")
                                         : QFileInfo(item->Path).fileName();
    }

    // Projects a world point to a pixel of the view. Normalised coordinates run from -1 to 1 with
    // y upwards, while pixels count downwards, hence the flipped y: in a 600 x 400 view (0, 0)
    // becomes (300, 200), and y = 1 becomes row 0.
    QPoint ScreenOf(QVector3D world) const {
        const TGLSceneViewer* v = form->GLSceneViewer.get();
        const QVector3D ndc = (v->ProjectionMatrix() * v->ViewMatrix()).map(world);
        return QPoint(int((ndc.x() + 1) / 2 * v->width()), int((1 - ndc.y()) / 2 * v->height()));
    }
    // Aims at the middle of the item's top face, the side the camera sees. It reads the current
    // matrix, so it still hits an item that has been moved.
    QPoint ScreenOf(const TIconItem* item) const {
        const TMatrix4 m = item->GetMatrix();
        return ScreenOf(QVector3D(m[12], m[13] + item->ItemHeight() / 2, m[14]));
    }
    // The nearest item is eagle at (5, 4), about 4.1 units away; Documents and cherry are both 6
    // away. A new entry in Places must leave this spot bare.
    QPoint EmptyFloor() const { return ScreenOf(QVector3D(6, 0, 0)); }

    QWindow* Window() const { return frame->windowHandle(); }
    // Goes through the native window rather than straight to the view, so Qt's own delivery picks
    // the widget under the point.
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(Window(), Qt::LeftButton, modifiers, at);
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(form.get(), Qt::Key(key), modifiers);
    }

    TRoomPointer& Pointer() const { return *form->Room().Pointer; }
    TIconItem* Focus() const { return Pointer().FocusItem(); }
    // A set, so comparisons ignore the order of selection. Tests that depend on the order look at
    // what opens or where the focus lands.
    std::set<QString> SelectedNames() const {
        std::set<QString> names;
        for (const TIconItem* item : Pointer().SelectList())
            names.insert(NameOf(item));
        return names;
    }
    // Sets the selection directly, without input events, and leaves the focus alone. Items are
    // added in the order given, and that order matters to the tests that open the selection or
    // start from its first item.
    void Select(std::initializer_list<const char*> names) {
        Pointer().ClearSelection();
        for (const char* name : names)
            Pointer().AddToSelection(Item(QString::fromUtf8(name)));
    }

    QString desktop;
    QString appDir;
    std::vector<QString> opened;
    std::unique_ptr<QWidget> frame;
    std::unique_ptr<TOpenGLForm> form;
};

// The cases share one room, so each resets both selection and focus. The focus starts on eagle,
// which no case clicks: a focus that fails to follow the click, or that a floor click moves, is
// then visible.
TEST_F(KeysTest, ClicksSelectAsIconViewsDo) {
    struct Case {
        const char* what;
        std::initializer_list<const char*> before; // selected before the click
        const char* on;                            // item clicked, or null: bare floor
        Qt::KeyboardModifiers modifiers;
        std::set<QString> after;
    };
    const Case cases[] = {
        {"click selects the item alone",
         {"apple.txt", "cherry.txt"},
         "Banana.txt",
         {},
         {"Banana.txt"}},
        {"Ctrl+click adds an unselected item",
         {"apple.txt"},
         "Banana.txt",
         Qt::ControlModifier,
         {"apple.txt", "Banana.txt"}},
        {"Ctrl+click takes a selected item out",
         {"apple.txt", "Banana.txt"},
         "Banana.txt",
         Qt::ControlModifier,
         {"apple.txt"}},
        {"Shift+click adds",
         {"apple.txt"},
         "cherry.txt",
         Qt::ShiftModifier,
         {"apple.txt", "cherry.txt"}},
        {"Shift+click keeps a selected item",
         {"apple.txt"},
         "apple.txt",
         Qt::ShiftModifier,
         {"apple.txt"}},
        {"click on bare floor empties the selection", {"apple.txt", "cherry.txt"}, nullptr, {}, {}},
        {"Ctrl+click on bare floor keeps it",
         {"apple.txt"},
         nullptr,
         Qt::ControlModifier,
         {"apple.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.before);
        Pointer().SetFocusItem(Item("eagle.txt"));
        Click(c.on ? ScreenOf(Item(QString::fromUtf8(c.on))) : EmptyFloor(), c.modifiers);
        EXPECT_EQ(SelectedNames(), c.after);
        EXPECT_EQ(NameOf(Focus()), c.on ? QString::fromUtf8(c.on) : QString("eagle.txt"))
            << "the focus follows a click on an item and stays on a click on the floor";
        // The press may take hold of the item's body; after the release nothing may still be held.
        EXPECT_EQ(form->MousePick->PickedBody(), nullptr);
        for (int i = 0; i < form->IconItems->Count(); ++i) {
            const TIconItem* item = form->IconItems->GetItem(i);
            // The state is kept twice, in the pointer's list and in a flag on each item, and the
            // two must agree for the untouched items as well.
            EXPECT_EQ(item->Selected, c.after.count(NameOf(item)) == 1)
                << NameOf(item).toStdString();
        }
    }
}

TEST_F(KeysTest, APressThatMovesIsAGrabAndSelectsNothing) {
    TIconItem* banana = Item("Banana.txt");
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        SCOPED_TRACE(int(modifiers));
        Select({"apple.txt"});
        // With no focus beforehand, the null check after the release shows that a grab does not
        // give the item the focus.
        Pointer().SetFocusItem(nullptr);
        const QPoint from = ScreenOf(banana);
        const QPoint to = from + QPoint(0, 40);
        QTest::mousePress(Window(), Qt::LeftButton, modifiers, from);
        EXPECT_EQ(form->MousePick->PickedBody(), banana->Body.get());
        // Out and back again: the pointer strayed, so the release where it began is no click.
        for (const QPoint at : {to, from}) {
            // The event is built by hand because QTest::mouseMove takes no modifiers, and the move
            // must carry both the held left button and Ctrl.
            QMouseEvent move(QEvent::MouseMove, at, form->GLSceneViewer->mapToGlobal(at),
                             Qt::NoButton, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(form->GLSceneViewer.get(), &move);
            // Gives the form time to run between the two moves, so the stray is seen before the
            // pointer returns to its start.
            QTest::qWait(60);
        }
        QTest::mouseRelease(Window(), Qt::LeftButton, modifiers, from);
        EXPECT_EQ(form->MousePick->PickedBody(), nullptr);
        EXPECT_EQ(SelectedNames(), modifiers ? std::set<QString>{"apple.txt"} : std::set<QString>{})
            << "a plain press empties the selection as before; Ctrl keeps it";
        EXPECT_FALSE(banana->Selected);
        EXPECT_EQ(Focus(), nullptr);
        // The second pass computes its start point anew from the item's matrix, so the item has to
        // lie still by then, wherever it landed.
        QTest::qWait(600); // the thrown item comes to rest
    }
}

TEST_F(KeysTest, BandsWithCtrlToggleAndWithShiftAdd) {
    // A band around the back row's left two (apple and Banana).
    const QPoint a = ScreenOf(QVector3D(-8.5f, 0, -8)), b = ScreenOf(QVector3D(2.5f, 0, -4));
    // Drags from a to b in six steps, the last landing exactly on b. The corner a is bare floor,
    // so the press starts a band rather than a grab. The band spans x from -8.5 to 2.5 and z from
    // -8 to -4, which leaves out cherry at x = 6 and the rows from z = 0 forward.
    const auto band = [&](Qt::KeyboardModifiers modifiers) {
        QTest::mousePress(Window(), Qt::LeftButton, modifiers, a);
        for (int i = 1; i <= 6; ++i) {
            const QPoint at = a + (b - a) * i / 6;
            QMouseEvent move(QEvent::MouseMove, at, form->GLSceneViewer->mapToGlobal(at),
                             Qt::NoButton, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(form->GLSceneViewer.get(), &move);
            QTest::qWait(30);
        }
        QTest::mouseRelease(Window(), Qt::LeftButton, modifiers, b);
    };
    Select({"Banana.txt", "eagle.txt"});
    band(Qt::ShiftModifier);
    EXPECT_EQ(SelectedNames(), (std::set<QString>{"apple.txt", "Banana.txt", "eagle.txt"}));
    Select({"Banana.txt", "eagle.txt"});
    band(Qt::ControlModifier);
    // Inside the band Banana was selected and drops out, while apple was not and comes in. Eagle
    // lies outside and keeps its state.
    EXPECT_EQ(SelectedNames(), (std::set<QString>{"apple.txt", "eagle.txt"}));
    // Starts from the selection the Ctrl band left, apple and eagle. A plain band replaces it, so
    // eagle must go.
    band({});
    EXPECT_EQ(SelectedNames(), (std::set<QString>{"apple.txt", "Banana.txt"}));
}

// A candidate is judged by how far it lies along the arrow's direction and, more heavily, by how
// far it lies off that line. From the trash going right, Documents is 6 along and 6 off, eagle 11
// along and 2 off, and eagle wins although it is farther away.
TEST_F(KeysTest, ArrowsMoveTheFocusToTheNearestItemThatWay) {
    struct Case {
        const char* from;
        int key;
        const char* to; // the same as `from`: nothing lies that way
    };
    // Straight neighbours in the rows and columns, an empty way, and eagle, which lies off
    // the lines: the off-axis weight picks it over nearer items further from the line.
    const Case cases[] = {
        {"Banana.txt", Qt::Key_Left, "apple.txt"},
        {"Banana.txt", Qt::Key_Right, "cherry.txt"},
        {"Banana.txt", Qt::Key_Down, "Documents"},
        {"Banana.txt", Qt::Key_Up, "Banana.txt"},
        {"apple.txt", Qt::Key_Down, "Éclair.txt"},
        {"apple.txt", Qt::Key_Left, "apple.txt"},
        {"Éclair.txt", Qt::Key_Right, "Documents"},
        {"Éclair.txt", Qt::Key_Down, "trash"},
        {"Éclair.txt", Qt::Key_Up, "apple.txt"},
        {"Documents", Qt::Key_Up, "Banana.txt"},
        // eagle lies 5 right and 4 forward; cherry 6 right and 6 back.
        {"Documents", Qt::Key_Right, "eagle.txt"},
        // eagle is 1 off cherry's column, Documents 6.
        {"cherry.txt", Qt::Key_Down, "eagle.txt"},
        {"eagle.txt", Qt::Key_Up, "cherry.txt"},
        // Documents is nearer (6 right, 6 back) but as far off the line as it is along it.
        {"trash", Qt::Key_Right, "eagle.txt"},
        {"trash", Qt::Key_Up, "Éclair.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + QKeySequence(c.key).toString().toStdString());
        Pointer().SetFocusItem(Item(QString::fromUtf8(c.from)));
        Key(c.key);
        EXPECT_EQ(NameOf(Focus()), QString::fromUtf8(c.to));
        // The selection is not reset between cases, so a selection made by any earlier arrow would
        // show here too.
        EXPECT_TRUE(Pointer().SelectList().empty()) << "a plain arrow selects nothing";
    }
}

TEST_F(KeysTest, TheFocusedItemsNameShowsBelowItUntilThePointerMoves) {
    Pointer().SetFocusItem(Item("Banana.txt"));
    Key(Qt::Key_Down);
    ASSERT_EQ(NameOf(Focus()), "Documents");
    // The title becomes visible within the key press itself, but its position is only settled by a
    // drawn frame, hence the wait before the coordinates are compared.
    EXPECT_TRUE(form->GL_TitleSprite->Visible());
    EXPECT_EQ(form->Room().TitleText, "Documents");
    QTest::qWait(200); // a frame places it
    const QRectF mark = form->Room().FocusMarkRect();
    EXPECT_NEAR(form->GL_TitleSprite->Position().x(), mark.center().x(), 1.0);
    EXPECT_GT(form->GL_TitleSprite->Position().y(), mark.bottom());
    QTest::keyClicks(form.get(), "ch");
    EXPECT_EQ(form->Room().TitleText, "cherry.txt");
    QTest::mouseMove(Window(), EmptyFloor());
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return !form->GL_TitleSprite->Visible(); }));
    EXPECT_EQ(NameOf(Focus()), "cherry.txt") << "the focus stays";
}

TEST_F(KeysTest, WithoutAFocusAnArrowStartsOnTheSelectionElseNearTheMiddle) {
    ASSERT_EQ(Focus(), nullptr);
    // The camera looks at a point above the floor's middle, where Documents lies.
    Key(Qt::Key_Right);
    EXPECT_EQ(NameOf(Focus()), "Documents");
    Pointer().SetFocusItem(nullptr);
    Select({"cherry.txt", "apple.txt"});
    // The key only gives the focus a place to start; it does not also step, or Banana would have
    // it. Cherry was selected before apple, so "first" means the order of selection, not of names
    // or places.
    Key(Qt::Key_Left);
    EXPECT_EQ(NameOf(Focus()), "cherry.txt") << "the first selected item";
    EXPECT_EQ(SelectedNames(), (std::set<QString>{"cherry.txt", "apple.txt"}));
}

TEST_F(KeysTest, ShiftArrowsExtendTheSelectionAndCtrlSpaceToggles) {
    Pointer().SetFocusItem(Item("Banana.txt"));
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(NameOf(Focus()), "apple.txt");
    EXPECT_EQ(SelectedNames(), (std::set<QString>{"apple.txt", "Banana.txt"}))
        << "the item the focus left and the one it reached";
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(NameOf(Focus()), "Éclair.txt");
    EXPECT_EQ(SelectedNames(), (std::set<QString>{"apple.txt", "Banana.txt", "Éclair.txt"}));
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(SelectedNames(), (std::set<QString>{"apple.txt", "Banana.txt"}));
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(SelectedNames(), (std::set<QString>{"apple.txt", "Banana.txt", "Éclair.txt"}));
    // A Shift+arrow with nowhere to go changes nothing.
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(NameOf(Focus()), "Éclair.txt");
    EXPECT_EQ(SelectedNames().size(), 3u);
}

TEST_F(KeysTest, EnterOpensTheSelectionElseTheFocusedItem) {
    Key(Qt::Key_Return);
    EXPECT_TRUE(opened.empty()) << "nothing focused, nothing selected: nothing opens";
    Pointer().SetFocusItem(Item("cherry.txt"));
    Key(Qt::Key_Return);
    EXPECT_EQ(opened, (std::vector<QString>{"cherry.txt"}));
    // The hook only appends, so the earlier opening has to be cleared before the next comparison.
    opened.clear();
    Select({"apple.txt", "eagle.txt"});
    // The focus is still on cherry, which must not open now that a selection exists. The keypad's
    // Enter is a separate key code from Return, so it is tried here.
    Key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(opened, (std::vector<QString>{"apple.txt", "eagle.txt"}));
}

TEST_F(KeysTest, TheMenuKeyOpensTheMenuOnTheFocusedItem) {
    Pointer().SetFocusItem(Item("Documents"));
    Key(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->PopupMenu->isVisible(); }));
    EXPECT_EQ(Pointer().ContextBody, Item("Documents")->Body.get());
    // The menu's position is in global coordinates and the mark in the view's, so the former is
    // mapped back. Rounding the mark outwards keeps a point on its fractional edge inside.
    const QRect mark = form->Room().FocusMarkRect().toAlignedRect();
    EXPECT_TRUE(mark.contains(form->GLSceneViewer->mapFromGlobal(form->PopupMenu->pos())))
        << "opened at the focused item";
    form->PopupMenu->close();
}

TEST_F(KeysTest, ARightClickRightAfterAMoveOpensTheMenuOnTheItemClicked) {
    // The last frame found another item (or none) under the pointer; the click comes before
    // the next frame: no frame runs between these calls.
    for (const char* before : {"apple.txt", static_cast<const char*>(nullptr)}) {
        // Sets the hovered body directly, to something other than the item about to be clicked. A
        // menu that trusted this older state instead of the click's own position would open on the
        // wrong item or on the floor.
        Pointer().HoverAt(before ? ScreenOf(Item(before)) : EmptyFloor());
        ASSERT_EQ(Pointer().EnteredBody, before ? Item(before)->Body.get() : nullptr);
        const QPoint at = ScreenOf(Item("Documents"));
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, form->GLSceneViewer->mapToGlobal(at));
        QApplication::sendEvent(form->GLSceneViewer.get(), &click);
        ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->PopupMenu->isVisible(); }));
        EXPECT_EQ(Pointer().ContextBody, Item("Documents")->Body.get())
            << "hovered before: " << (before ? before : "nothing");
        // Closed before the next round, whose wait for a visible menu would otherwise be met at
        // once by this one.
        form->PopupMenu->close();
    }
}

TEST_F(KeysTest, TypedLettersFindTheItemByItsName) {
    struct Case {
        const char* typed;
        const char* found;
    };
    // Names in order: apple, Banana, cherry, Documents, eagle, Éclair (é reads as e, so
    // "eagle" < "eclair"), and the Trash's own name.
    const Case
        cases[] =
            {
                {"b", "Banana.txt"},  {"B", "Banana.txt"},  {"e", "eagle.txt"},
                {"ec", "Éclair.txt"}, {"ÉC", "Éclair.txt"}, {"doc", "Documents"},
                {"ax", "apple.txt"}, // "a" finds apple, "ax" nothing: the focus stays on apple
            };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The trash is no case's answer, so typing that finds nothing cannot pass by leaving the
        // focus where it was.
        Pointer().SetFocusItem(Item("trash"));
        QTest::qWait(1100); // a pause: a new word begins
        QTest::keyClicks(form.get(), QString::fromUtf8(c.typed));
        EXPECT_EQ(NameOf(Focus()), QString::fromUtf8(c.found));
    }
}

TEST_F(KeysTest, TheFocusMarkIsDrawnAroundTheFocusedItemOnly) {
    // The columns of a rectangle whose top and bottom edges (give or take two pixels) both
    // hold the mark's light colour.
    const auto markPixels = [&](const QImage& picture, const QRect& ring) {
        // Looks at five pixels in a column, two either side of y, because rounding the mark's
        // rectangle can shift its edge. Points outside the picture are skipped.
        const auto lightNear = [&](int x, int y) {
            for (int dy = -2; dy <= 2; ++dy)
                if (picture.valid(x, y + dy) &&
                    picture.pixel(x, y + dy) == TOpenGLForm::FocusMarkLight)
                    return true;
            return false;
        };
        int columns = 0;
        // A column counts only if the light colour is at both edges, so a light patch in an icon
        // or label near one edge adds nothing. The thresholds are shares of the width: for a ring
        // 100 pixels wide, more than 80 columns must match when it is shown and fewer than 20 when
        // it is not.
        for (int x = ring.left(); x <= ring.right(); ++x)
            columns += lightNear(x, ring.top()) && lightNear(x, ring.bottom());
        return columns;
    };
    TIconItem* banana = Item("Banana.txt");
    Pointer().SetFocusItem(banana);
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->GLSceneViewer->PicturesDrawn() > 0; }));
    QTest::qWait(200);
    const QRect ring = form->Room().FocusMarkRect().toAlignedRect();
    ASSERT_FALSE(ring.isEmpty());
    EXPECT_TRUE(ring.contains(ScreenOf(banana)));
    // In this format pixels read back with alpha 255, so whatever alpha the grab holds cannot
    // spoil the exact colour comparison.
    QImage picture = form->GLSceneViewer->Grab().convertToFormat(QImage::Format_RGB32);
    const int shown = markPixels(picture, ring);
    EXPECT_GT(shown, ring.width() * 8 / 10) << "the light ring runs along the top and bottom";

    // Hovered and selected, an item has no ring; once the focus goes, nor does Banana.
    Select({"apple.txt"});
    Pointer().SetFocusItem(Item("cherry.txt"));
    QTest::qWait(300);
    picture = form->GLSceneViewer->Grab().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(markPixels(picture, ring), ring.width() / 5);
    // The item's box is widened by the mark's margin, to where a ring around apple would run if it
    // had one.
    const QRect appleBox = form->Room()
                               .ItemViewRect(Item("apple.txt"))
                               .toAlignedRect()
                               .adjusted(-int(TRoom::FocusMarkMargin), -int(TRoom::FocusMarkMargin),
                                         int(TRoom::FocusMarkMargin), int(TRoom::FocusMarkMargin));
    EXPECT_LT(markPixels(picture, appleBox), appleBox.width() / 5);
}

TEST_F(KeysTest, AnItemLeavingTheRoomTakesTheFocusWithIt) {
    Pointer().SetFocusItem(Item("eagle.txt"));
    ASSERT_TRUE(QFile::remove(desktop + "/eagle.txt"));
    // The removal reaches the room some time after the file is gone, so the test waits for the
    // count to fall from seven to six before looking at the focus.
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->IconItems->Count() == 6; }));
    EXPECT_EQ(Focus(), nullptr);
    Key(Qt::Key_Return);
    EXPECT_TRUE(opened.empty());
    Key(Qt::Key_Down); // starts again near the middle
    EXPECT_EQ(NameOf(Focus()), "Documents");
}

} // namespace

namespace {

TEST_F(KeysTest, TheViewIsAListOfTheItemsForScreenReaders) {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(form->GLSceneViewer.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->role(), QAccessible::List);
    EXPECT_EQ(view->text(QAccessible::Name), "Desktop");
    ASSERT_EQ(view->childCount(), form->IconItems->Count());
    // Maps the spoken name of each child to its spoken kind, so the kinds can be checked without
    // relying on the order of the items.
    std::map<QString, QString> kinds;
    for (int i = 0; i < view->childCount(); ++i) {
        QAccessibleInterface* child = view->child(i);
        ASSERT_NE(child, nullptr);
        // A screen reader may hold on to an entry between calls, so asking twice must give the
        // same object rather than a new one.
        EXPECT_EQ(child, view->child(i)) << "the same interface every time";
        EXPECT_EQ(view->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), view);
        EXPECT_EQ(child->role(), QAccessible::ListItem);
        kinds[child->text(QAccessible::Name)] = child->text(QAccessible::Description);
    }
    EXPECT_EQ(kinds["apple.txt"], "File");
    EXPECT_EQ(kinds["Documents"], "Folder");
    EXPECT_EQ(kinds[Item("trash")->DisplayName], "Trash");

    // The focus is announced only while a screen reader listens (atspi_focus.py hears it);
    // the view tells where it is at any time.
    EXPECT_EQ(view->focusChild(), nullptr);
    Pointer().SetFocusItem(Item("cherry.txt"));
    Key(Qt::Key_Left);
    QAccessibleInterface* focused = view->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), "Banana.txt");
    EXPECT_TRUE(
        focused->rect().contains(form->GLSceneViewer->mapToGlobal(ScreenOf(Item("Banana.txt")))));

    // An item that leaves takes its entry with it.
    QAccessibleInterface* banana = view->child(form->IconItems->IndexOf(Item("Banana.txt")));
    ASSERT_TRUE(QFile::remove(desktop + "/Banana.txt"));
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->IconItems->Count() == 6; }));
    EXPECT_EQ(view->childCount(), 6);
    EXPECT_EQ(view->focusChild(), nullptr);
    // The saved pointer may no longer refer to a live object, so it is compared only as an address
    // and must not be dereferenced.
    for (int i = 0; i < view->childCount(); ++i)
        EXPECT_NE(view->child(i), banana);
}

} // namespace
