// The pointer on the 3D desktop, driven with real input events on the shown
// form: grabbing and throwing, the rubber band, the double-click and its
// window, hover colours, the brightened picture and the caption.
#include "physics/NewtonMousePick.h"
#include "platform/ShellHelpers.h"
#include "platform/ShellVerbs.h"
#include "platform/SysListView32.h"
#include "render/GLSprite.h"
#include "render/GLViewer.h"
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"
#include "settings/unitSceneColor.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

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

#include <set>

namespace {

constexpr float Flat = 0.1f; // height of a rectangle item

struct Place {
    const char* name; // file in the desktop folder, or "trash" for the Trash
    float x, y, z;    // centre
    float size;
};

// Where every item of the test's desktop lies. gamma rests on delta and covers
// it completely as the camera sees them.
const Place Places[] = {
    {"alpha.txt", -5.0f, Flat / 2, 0.0f, 2.0f},     {"beta.txt", 0.0f, Flat / 2, 0.0f, 2.0f},
    {"delta.txt", 5.0f, Flat / 2, 0.0f, 1.4f},      {"gamma.txt", 5.0f, Flat * 1.5f, 0.0f, 2.6f},
    {"launch.desktop", 0.0f, Flat / 2, 5.0f, 2.0f}, {"trash", -8.0f, Flat / 2, 8.0f, 1.0f},
};

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        const QString root =
            lumiroom::test::CurrentHome()->Root() + QString("/pointer-%1").arg(++serial);
        desktop = root + "/desktop";
        appDir = root + "/app/";
        QDir().mkpath(desktop);
        QDir().mkpath(appDir);
        marker = root + "/launched";
        for (const Place& p : Places) {
            const QString name = QString::fromLatin1(p.name);
            if (name == "trash")
                continue;
            QFile file(desktop + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            if (name.endsWith(".desktop")) {
                file.write("[Desktop Entry]\nType=Application\nName=Launcher\nExec=touch " +
                           QFile::encodeName(marker) + "\n");
                file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
                file.close();
                // The user has let this launcher run before.
                ASSERT_TRUE(TrustLauncher(QFile::encodeName(file.fileName())));
            } else {
                file.write("text\n");
            }
        }
        WriteLayout();

        // The form lives in a plain window of the test's own: a top-level desktop
        // form would take another test's desktop window as the desktop to live in,
        // or be taken by one.
        frame = std::make_unique<QWidget>();
        form =
            std::make_unique<TOpenGLForm>(appDir, nullptr, frame.get(), QFile::encodeName(desktop));
        form->Room().ShowError = [](const QString& message) {
            ADD_FAILURE() << message.toStdString();
        };
        form->Config.RanderingAutoSleep = 600;
        // The events here are made in this process. The real pointer of the
        // display must not add its own, so the window keeps clear of it.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QRect place(screen.topLeft(), QSize(600, 360));
        for (const QPoint corner : {screen.topRight(), screen.bottomLeft(), screen.bottomRight()}) {
            if (!place.adjusted(-20, -20, 20, 20).contains(QCursor::pos()))
                break;
            place.moveTopLeft(screen.topLeft());
            if (corner.x() == screen.right())
                place.moveRight(corner.x());
            if (corner.y() == screen.bottom())
                place.moveBottom(corner.y());
        }
        frame->setWindowFlags(Qt::FramelessWindowHint);
        frame->setGeometry(place);
        form->setGeometry(0, 0, place.width(), place.height());
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        ASSERT_TRUE(form->Activated());
        form->setGeometry(0, 0, place.width(), place.height());
        ASSERT_EQ(form->IconItems->Count(), int(std::size(Places)));
        // Let the items settle and a few frames be drawn.
        QTest::qWait(800);
        ASSERT_TRUE(form->Rendering());
    }

    void TearDown() override {
        form.reset();
        frame.reset();
    }

    void WriteLayout() {
        TLayoutDocument document;
        for (const Place& p : Places) {
            const QString name = QString::fromLatin1(p.name);
            const QString key = name == "trash" ? QString("trash:///") : desktop + "/" + name;
            TItemLayout layout;
            layout.IconType = 0;
            layout.IconSize = p.size;
            layout.Matrix[12] = p.x;
            layout.Matrix[13] = p.y;
            layout.Matrix[14] = p.z;
            document.WriteLayout(LayoutKey(key), layout);
        }
        ASSERT_TRUE(document.SaveToFile(appDir + "Items.xml").Ok);
    }

    TIconItem* Item(const QString& name) const {
        for (int i = 0; i < form->IconItems->Count(); ++i) {
            TIconItem* item = form->IconItems->GetItem(i);
            if (QFileInfo(item->Path).fileName() == name ||
                (name == "trash" && item->Path == "trash:///"))
                return item;
        }
        ADD_FAILURE() << "no item " << name.toStdString();
        return nullptr;
    }

    // The view pixel where a world point is drawn.
    QPoint ScreenOf(QVector3D world) const {
        const TGLSceneViewer* v = form->GLSceneViewer.get();
        const QVector3D ndc = (v->ProjectionMatrix() * v->ViewMatrix()).map(world);
        return QPoint(int((ndc.x() + 1) / 2 * v->width()), int((1 - ndc.y()) / 2 * v->height()));
    }
    // The middle of an item's top face, on screen.
    QPoint ScreenOf(const TIconItem* item) const {
        const TMatrix4 m = item->GetMatrix();
        return ScreenOf(QVector3D(m[12], m[13] + item->ItemHeight() / 2, m[14]));
    }
    QVector3D PositionOf(const TIconItem* item) const {
        const TMatrix4 m = item->GetMatrix();
        return {m[12], m[13], m[14]};
    }
    // A point of bare floor, far from every item.
    QPoint EmptyFloor() const { return ScreenOf(QVector3D(-5, 0, 6)); }

    QWindow* Window() const { return frame->windowHandle(); }
    void Move(QPoint at) { QTest::mouseMove(Window(), at); }
    void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(Window(), button, {}, at);
    }
    void Release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(Window(), button, {}, at);
    }
    // A left drag in steps, a frame or two apart, then the release.
    void Drag(QPoint from, QPoint to, int steps = 8) {
        Press(from);
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            QMouseEvent move(QEvent::MouseMove, at, form->GLSceneViewer->mapToGlobal(at),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(form->GLSceneViewer.get(), &move);
            QTest::qWait(40);
        }
        Release(to);
    }
    // Rests the pointer on a point until the hover test has run there.
    void HoverOver(QPoint at, NewtonBody* expected) {
        Move(at);
        ASSERT_TRUE(
            lumiroom::test::WaitFor([&] { return form->Room().Pointer->EnteredBody == expected; }));
    }

    std::set<QString> SelectedNames() const {
        std::set<QString> names;
        for (const TIconItem* item : form->Room().Pointer->SelectList())
            names.insert(QFileInfo(item->Path).fileName());
        return names;
    }

    // The selection's invariant: in the list exactly while flagged, in the
    // selected colour while flagged.
    void ExpectSelectionConsistent() const {
        for (int i = 0; i < form->IconItems->Count(); ++i) {
            const TIconItem* item = form->IconItems->GetItem(i);
            const bool listed = std::find(form->Room().Pointer->SelectList().begin(),
                                          form->Room().Pointer->SelectList().end(),
                                          item) != form->Room().Pointer->SelectList().end();
            EXPECT_EQ(item->Selected, listed) << item->Path.toStdString();
        }
    }

    static QVector4D Vector(const TSceneColor& c) { return {c.Red, c.Green, c.Blue, c.Alpha}; }
    QVector4D ColourOf(const TIconItem* item) const {
        return item->GLObject->Material.FrontProperties.Diffuse;
    }

    QString desktop;
    QString appDir;
    QString marker;
    std::unique_ptr<QWidget> frame;
    std::unique_ptr<TOpenGLForm> form;
};

TEST_F(PointerTest, PressOnAnItemGrabsItEmptiesTheSelectionAndThrowsIt) {
    TIconItem* alpha = Item("alpha.txt");
    TIconItem* beta = Item("beta.txt");
    // Select both with a band, then press on one of them.
    Drag(ScreenOf(QVector3D(-7.5f, 0, -2.5f)), ScreenOf(QVector3D(2.5f, 0, 2.5f)));
    ASSERT_EQ(SelectedNames(), (std::set<QString>{"alpha.txt", "beta.txt"}));

    const QVector3D start = PositionOf(beta);
    const QPoint from = ScreenOf(beta);
    Press(from);
    EXPECT_EQ(form->MousePick->PickedBody(), beta->Body);
    EXPECT_FALSE(form->Room().Pointer->SelectBoxActive);
    EXPECT_TRUE(form->Room().Pointer->SelectList().empty());
    EXPECT_FALSE(beta->Selected) << "a grabbed item is never selected by the press";
    EXPECT_FALSE(alpha->Selected);
    EXPECT_EQ(ColourOf(beta), Vector(form->Config.DefaultIconColor()));
    ExpectSelectionConsistent();

    // Drag it towards the back of the room and let go: it follows and stays there.
    const QPoint to = ScreenOf(QVector3D(0, 0, -6));
    for (int i = 1; i <= 10; ++i) {
        const QPoint at = from + (to - from) * i / 10;
        QMouseEvent move(QEvent::MouseMove, at, form->GLSceneViewer->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->GLSceneViewer.get(), &move);
        QTest::qWait(60);
    }
    QTest::qWait(1000);
    Release(to);
    EXPECT_EQ(form->MousePick->PickedBody(), nullptr);
    EXPECT_TRUE(form->Room().Pointer->SelectList().empty()) << "releasing a grab selects nothing";
    QTest::qWait(800);
    const QVector3D end = PositionOf(beta);
    EXPECT_LT(end.z(), start.z() - 3.0f) << "dragged away from the viewer";
    EXPECT_LT(end.y(), 1.0f) << "the spring never lifts an item";
}

TEST_F(PointerTest, PressOnASleepingDesktopWakesItAndGrabs) {
    TIconItem* beta = Item("beta.txt");
    form->SetRendering(false);
    ASSERT_FALSE(form->GLSceneViewer->isEnabled());
    // Asleep, the view lets the pointer through to the form, which still handles it.
    const QPoint at = ScreenOf(beta);
    Press(at);
    EXPECT_TRUE(form->Rendering());
    EXPECT_EQ(form->MousePick->PickedBody(), beta->Body);
    EXPECT_EQ(form->Room().Pointer->MousePos, at);
    Release(at);
    EXPECT_EQ(form->MousePick->PickedBody(), nullptr);

    form->SetRendering(false);
    Press(EmptyFloor());
    EXPECT_TRUE(form->Room().Pointer->SelectBoxActive);
    Release(EmptyFloor());
    EXPECT_FALSE(form->Room().Pointer->SelectBoxActive);
}

TEST_F(PointerTest, BandSelectsEveryItemDrawnInsideItWhicheverWayItIsDragged) {
    const QPoint a = ScreenOf(QVector3D(2.5f, 0, -2.5f));
    const QPoint b = ScreenOf(QVector3D(7.5f, 0, 2.5f));
    struct Case {
        const char* what;
        QPoint from, to;
    };
    for (const Case& c : {Case{"down and right", a, b}, Case{"up and left", b, a},
                          Case{"down and left", QPoint(b.x(), a.y()), QPoint(a.x(), b.y())},
                          Case{"up and right", QPoint(a.x(), b.y()), QPoint(b.x(), a.y())}}) {
        SCOPED_TRACE(c.what);
        Press(c.from);
        EXPECT_TRUE(form->Room().Pointer->SelectBoxActive);
        EXPECT_EQ(form->MousePick->PickedBody(), nullptr);
        EXPECT_TRUE(form->Room().Pointer->SelectList().empty())
            << "each new press empties the selection";
        Drag(c.from, c.to);
        EXPECT_FALSE(form->Room().Pointer->SelectBoxActive);
        // delta lies wholly under gamma and is selected all the same, after it.
        ASSERT_EQ(form->Room().Pointer->SelectList().size(), 2u);
        EXPECT_EQ(form->Room().Pointer->SelectList()[0], Item("gamma.txt")) << "nearest first";
        EXPECT_EQ(form->Room().Pointer->SelectList()[1], Item("delta.txt"));
        for (const TIconItem* item : form->Room().Pointer->SelectList())
            EXPECT_EQ(ColourOf(item), Vector(form->Config.SelectedIconColor));
        ExpectSelectionConsistent();
    }
}

TEST_F(PointerTest, OnePixelBandSelectsWhatIsDrawnUnderThatPixel) {
    // A click on bare floor empties the selection and selects nothing.
    Drag(ScreenOf(QVector3D(2.5f, 0, -2.5f)), ScreenOf(QVector3D(7.5f, 0, 2.5f)));
    ASSERT_EQ(form->Room().Pointer->SelectList().size(), 2u);
    Press(EmptyFloor());
    EXPECT_TRUE(form->Room().Pointer->SelectBoxActive);
    Release(EmptyFloor());
    EXPECT_FALSE(form->Room().Pointer->SelectBoxActive);
    EXPECT_TRUE(form->Room().Pointer->SelectList().empty());

    // A band that never grew still looks at the one pixel under it: whatever is
    // drawn there (here beta, as when the press slipped past its body's edge).
    const QPoint at = ScreenOf(Item("beta.txt"));
    form->Room().Pointer->SelectBoxActive = true;
    form->Room().Pointer->SelectBox = {at.x(), at.y(), at.x(), at.y()};
    form->GLSceneViewerMouseUp(Qt::LeftButton, {}, at.x(), at.y());
    EXPECT_EQ(SelectedNames(), (std::set<QString>{"beta.txt"}));
    ExpectSelectionConsistent();

    // A band that holds no item selects nothing.
    Drag(ScreenOf(QVector3D(-3, 0, 6)), ScreenOf(QVector3D(-1, 0, 8)));
    EXPECT_TRUE(form->Room().Pointer->SelectList().empty());
}

TEST_F(PointerTest, PressJustAfterADoubleClickNeitherGrabsNorBandsNorClears) {
    TIconItem* beta = Item("beta.txt");
    struct Case {
        const char* what;
        double sinceDoubleClick; // seconds
        bool onItem;
        bool acts;
    };
    for (const Case& c :
         {Case{"item, within", 0.0, true, false}, Case{"floor, within", 0.0, false, false},
          Case{"floor, near the edge", 0.03, false, false}, Case{"item, after", 0.2, true, true},
          Case{"floor, after", 0.2, false, true}}) {
        SCOPED_TRACE(c.what);
        form->Room().Pointer->LastDblClick = form->Now() - 1.0;
        Drag(ScreenOf(QVector3D(2.5f, 0, -2.5f)), ScreenOf(QVector3D(7.5f, 0, 2.5f)));
        ASSERT_EQ(form->Room().Pointer->SelectList().size(), 2u);
        const QPoint at = c.onItem ? ScreenOf(beta) : EmptyFloor();
        form->Room().Pointer->LastDblClick = form->Now() - c.sinceDoubleClick;
        Press(at);
        EXPECT_EQ(form->Room().Pointer->SelectList().empty(), c.acts);
        EXPECT_EQ(form->MousePick->PickedBody() == beta->Body, c.acts && c.onItem);
        EXPECT_EQ(form->Room().Pointer->SelectBoxActive, c.acts && !c.onItem);
        EXPECT_EQ(form->Room().Pointer->MousePos, at) << "every press records the position";
        Release(at);
        form->Room().Pointer->ClearSelection();
    }
}

TEST_F(PointerTest, DoubleClickOpensTheItemUnderThePointerAndNothingElsewhere) {
    TIconItem* launcher = Item("launch.desktop");
    HoverOver(ScreenOf(launcher), launcher->Body);
    Drag(ScreenOf(QVector3D(2.5f, 0, -2.5f)), ScreenOf(QVector3D(7.5f, 0, 2.5f)));
    ASSERT_FALSE(form->Room().Pointer->SelectList().empty());
    HoverOver(ScreenOf(launcher), launcher->Body);

    const double before = form->Now();
    QTest::mouseDClick(Window(), Qt::LeftButton, {}, ScreenOf(launcher));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 5000))
        << "the launcher's command ran";
    EXPECT_GE(form->Room().Pointer->LastDblClick, before);
    EXPECT_EQ(form->MousePick->PickedBody(), nullptr) << "the double-click lets go";
    EXPECT_EQ(form->Room().Pointer->SelectList(), std::vector<TIconItem*>{launcher})
        << "its first click selected the launcher alone";
    EXPECT_FALSE(form->Room().Pointer->SelectBoxActive);

    // On bare floor: nothing opens, the time is still recorded.
    QFile::remove(marker);
    HoverOver(EmptyFloor(), nullptr);
    const double second = form->Now();
    QTest::mouseDClick(Window(), Qt::LeftButton, {}, EmptyFloor());
    EXPECT_GE(form->Room().Pointer->LastDblClick, second);
    EXPECT_FALSE(form->Room().Pointer->SelectBoxActive);
    QTest::qWait(1500);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(PointerTest, RightAndMiddlePressesOnlyHideTheCaption) {
    TIconItem* alpha = Item("alpha.txt");
    Drag(ScreenOf(QVector3D(2.5f, 0, -2.5f)), ScreenOf(QVector3D(7.5f, 0, 2.5f)));
    const auto selection = form->Room().Pointer->SelectList();
    ASSERT_EQ(selection.size(), 2u);
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(int(button));
        HoverOver(ScreenOf(alpha), alpha->Body);
        ASSERT_TRUE(form->GL_TitleSprite->Visible());
        const QPoint at = ScreenOf(alpha) + QPoint(2, 1);
        Press(at, button);
        EXPECT_FALSE(form->GL_TitleSprite->Visible());
        EXPECT_EQ(form->Room().Pointer->MousePos, at);
        EXPECT_EQ(form->MousePick->PickedBody(), nullptr);
        EXPECT_FALSE(form->Room().Pointer->SelectBoxActive);
        EXPECT_EQ(form->Room().Pointer->SelectList(), selection);
        Release(at, button);
        EXPECT_EQ(form->Room().Pointer->SelectList(), selection);
        if (button == Qt::RightButton) {
            // The right button's click opens the room's menu over the item.
            EXPECT_TRUE(lumiroom::test::WaitFor([&] { return form->PopupMenu->isVisible(); }));
            EXPECT_EQ(form->Room().Pointer->ContextBody, alpha->Body.get());
            form->PopupMenu->hide();
        }
        HoverOver(EmptyFloor(), nullptr);
    }
}

TEST_F(PointerTest, HoverColoursBrightensThePictureAndShowsTheName) {
    TIconItem* alpha = Item("alpha.txt");
    TIconItem* beta = Item("beta.txt");
    const float lit = TRoomPointer::HoverBrightness;

    HoverOver(ScreenOf(alpha), alpha->Body);
    EXPECT_EQ(ColourOf(alpha), Vector(form->Config.EnteredIconColor));
    EXPECT_TRUE(form->GL_TitleSprite->Visible());
    EXPECT_EQ(form->Room().TitleText, alpha->DisplayName);
    EXPECT_EQ(alpha->DisplayName, "alpha.txt");
    EXPECT_EQ(alpha->GLObject->PictureBrightness(), lit);
    EXPECT_EQ(beta->GLObject->PictureBrightness(), 1.0f);

    // Straight from one item onto the next: the first is itself again.
    HoverOver(ScreenOf(beta), beta->Body);
    EXPECT_EQ(ColourOf(alpha), Vector(form->Config.DefaultIconColor()));
    EXPECT_EQ(alpha->GLObject->PictureBrightness(), 1.0f);
    EXPECT_EQ(beta->GLObject->PictureBrightness(), lit);
    EXPECT_EQ(ColourOf(beta), Vector(form->Config.EnteredIconColor));
    EXPECT_EQ(form->Room().TitleText, "beta.txt");

    // The caption sits below the pointer, sized to its picture.
    QTest::qWait(200);
    const QImage caption = form->GL_TitleSprite->Material.Texture.Image();
    EXPECT_EQ(form->GL_TitleSprite->Width, caption.width());
    EXPECT_EQ(form->GL_TitleSprite->Height, caption.height());
    EXPECT_FLOAT_EQ(form->GL_TitleSprite->Position().y(),
                    form->Room().Pointer->MousePos.y() + 32.0f);

    HoverOver(EmptyFloor(), nullptr);
    EXPECT_FALSE(form->GL_TitleSprite->Visible());
    EXPECT_EQ(beta->GLObject->PictureBrightness(), 1.0f);
    EXPECT_EQ(ColourOf(beta), Vector(form->Config.DefaultIconColor()));
}

TEST_F(PointerTest, ReshapedItemUnderThePointerIsBrightenedOnceNotTwice) {
    TIconItem* alpha = Item("alpha.txt");
    HoverOver(ScreenOf(alpha), alpha->Body);
    ASSERT_EQ(alpha->GLObject->PictureBrightness(), TRoomPointer::HoverBrightness);

    // A new shape means a new body: the old one is left, the new one entered.
    NewtonBody* old = alpha->Body;
    alpha->SetIconType(1);
    ASSERT_NE(alpha->Body, old);
    EXPECT_EQ(alpha->GLObject->PictureBrightness(), 1.0f);
    ASSERT_TRUE(
        lumiroom::test::WaitFor([&] { return form->Room().Pointer->EnteredBody == alpha->Body; }));
    EXPECT_EQ(alpha->GLObject->PictureBrightness(), TRoomPointer::HoverBrightness);
    EXPECT_TRUE(form->GL_TitleSprite->Visible());

    HoverOver(EmptyFloor(), nullptr);
    EXPECT_EQ(alpha->GLObject->PictureBrightness(), 1.0f);
}

// Awake, the loop steps the world at its pace, but a frame whose picture would equal the last one
// is not drawn: a resting room with the pointer still costs no frames, a hover change one.
TEST_F(PointerTest, ARestingRoomDrawsNoFramesAndAHoverChangeDrawsOne) {
    // The 300 ms tick turns the web address, a change of its own: not part of this.
    form->Timer1.stop();
    TIconItem* alpha = Item("alpha.txt");
    const TGLSceneViewer* viewer = form->GLSceneViewer.get();
    auto drawnWithin = [&](int milliseconds) {
        const quint64 before = viewer->PicturesDrawn();
        QTest::qWait(milliseconds);
        return viewer->PicturesDrawn() - before;
    };
    HoverOver(EmptyFloor(), nullptr);
    ASSERT_TRUE(form->Rendering());
    // Once every item has come to rest, nothing moves and nothing changes colour.
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return drawnWithin(300) == 0; }, 15000))
        << "the room never came to rest";
    EXPECT_EQ(drawnWithin(600), 0u);
    ASSERT_TRUE(form->Rendering()) << "the loop went on stepping";

    // Onto an item: its colour, its picture's brightness and the caption change in one frame.
    quint64 before = viewer->PicturesDrawn();
    HoverOver(ScreenOf(alpha), alpha->Body);
    QTest::qWait(300);
    EXPECT_EQ(viewer->PicturesDrawn() - before, 1u);
    EXPECT_EQ(drawnWithin(300), 0u);

    // Off it again: one more.
    before = viewer->PicturesDrawn();
    HoverOver(EmptyFloor(), nullptr);
    QTest::qWait(300);
    EXPECT_EQ(viewer->PicturesDrawn() - before, 1u);
}

TEST_F(PointerTest, TheRubberBandIsDrawnAsItComesMovesAndGoes) {
    form->Timer1.stop();
    const TGLSceneViewer* viewer = form->GLSceneViewer.get();
    const QPoint from = ScreenOf(QVector3D(-7.5f, 0, -2.5f));
    Move(from);
    QTest::qWait(300);
    quint64 before = viewer->PicturesDrawn();
    Press(from);
    QTest::qWait(150);
    EXPECT_GE(viewer->PicturesDrawn() - before, 1u) << "the band's first pixel";
    for (int i = 1; i <= 4; ++i) {
        before = viewer->PicturesDrawn();
        const QPoint at = from + QPoint(20 * i, 10 * i);
        QMouseEvent move(QEvent::MouseMove, at, form->GLSceneViewer->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->GLSceneViewer.get(), &move);
        QTest::qWait(150);
        EXPECT_GE(viewer->PicturesDrawn() - before, 1u) << "step " << i;
    }
    before = viewer->PicturesDrawn();
    Release(from + QPoint(80, 40));
    QTest::qWait(150);
    EXPECT_GE(viewer->PicturesDrawn() - before, 1u) << "the band is gone from the picture";
}

TEST_F(PointerTest, ColourRulesOfEnterLeaveSelectAndClear) {
    TIconItem* item = Item("alpha.txt");
    const QVector4D plain = Vector(form->Config.DefaultIconColor());
    const QVector4D entered = Vector(form->Config.EnteredIconColor);
    const QVector4D selected = Vector(form->Config.SelectedIconColor);
    ASSERT_NE(plain, entered);
    ASSERT_NE(plain, selected);

    enum Step { Enter, Leave, Select, Clear };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        QVector4D colour;
    };
    const Case cases[] = {
        {"entered", {Enter}, entered},
        {"entered, left", {Enter, Leave}, plain},
        {"selected, entered", {Select, Enter}, selected},
        {"selected, entered, left", {Select, Enter, Leave}, selected},
        {"entered, then selected", {Enter, Select}, selected},
        {"selected while hovered, then cleared", {Select, Enter, Clear}, plain},
        {"cleared while hovered, left, entered", {Select, Enter, Clear, Leave, Enter}, entered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (Step step : c.steps) {
            switch (step) {
            case Enter:
                form->Room().Pointer->ItemEntered(item->Body);
                break;
            case Leave:
                form->Room().Pointer->ItemLeft(item->Body);
                break;
            case Select: {
                TGLPickHit hit;
                hit.Object = item->GLObject;
                form->Room().Pointer->AddPickedToSelection({hit});
                break;
            }
            case Clear:
                form->Room().Pointer->ClearSelection();
                break;
            }
        }
        EXPECT_EQ(ColourOf(item), c.colour);
        ExpectSelectionConsistent();
        if (form->Room().Pointer->EnteredBody)
            form->Room().Pointer->ItemLeft(item->Body);
        form->Room().Pointer->ClearSelection();
    }
    // Notifications for a body no item has do nothing.
    int dummy = 0;
    auto* stranger = reinterpret_cast<NewtonBody*>(&dummy);
    form->Room().Pointer->ItemEntered(stranger);
    EXPECT_EQ(form->Room().Pointer->EnteredBody, nullptr);
    EXPECT_FALSE(form->GL_TitleSprite->Visible());
}

TEST_F(PointerTest, CaptionPictureAndItsSwitch) {
    TIconItem* alpha = Item("alpha.txt");
    form->Config.CaptionColor = ColorValueFromRgb(255, 255, 0);
    form->Config.CaptionBackground = ColorValueFromRgb(0, 0, 160);
    form->Room().ShowTitle(true, "Quarterly report");
    const QImage caption =
        form->GL_TitleSprite->Material.Texture.Image().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(caption.isNull());
    EXPECT_GT(caption.width(), 40);
    EXPECT_EQ(caption.pixelColor(0, 0), QColor(0, 0, 160)) << "background";
    bool text = false, shadow = false;
    for (int y = 0; y < caption.height(); ++y)
        for (int x = 0; x < caption.width(); ++x) {
            const QColor c = caption.pixelColor(x, y);
            text |= c == QColor(255, 255, 0);
            shadow |= c == QColor(0, 0, 0);
        }
    EXPECT_TRUE(text) << "the caption colour";
    EXPECT_TRUE(shadow) << "the one-pixel shadow";
    // Wider text, wider picture; hiding redraws it for no text.
    const int wide = caption.width();
    form->Room().ShowTitle(true, "Quarterly report, second draft");
    EXPECT_GT(form->GL_TitleSprite->Width, wide);
    form->Room().ShowTitle(false, QString());
    EXPECT_FALSE(form->GL_TitleSprite->Visible());
    EXPECT_EQ(form->GL_TitleSprite->Width, 4.0f);

    // Switched off, no hover ever shows it.
    form->Config.CaptionVisible = false;
    HoverOver(ScreenOf(alpha), alpha->Body);
    QTest::qWait(200);
    EXPECT_FALSE(form->GL_TitleSprite->Visible());
    EXPECT_EQ(ColourOf(alpha), Vector(form->Config.EnteredIconColor)) << "hover still colours";
}

TEST_F(PointerTest, RemovedItemsLeaveTheSelectionAndTheCaptionAtOnce) {
    TIconItem* alpha = Item("alpha.txt");
    Drag(ScreenOf(QVector3D(-7.5f, 0, -2.5f)), ScreenOf(QVector3D(2.5f, 0, 2.5f)));
    ASSERT_EQ(SelectedNames(), (std::set<QString>{"alpha.txt", "beta.txt"}));
    HoverOver(ScreenOf(alpha), alpha->Body);
    ASSERT_TRUE(form->GL_TitleSprite->Visible());

    ASSERT_TRUE(QFile::remove(desktop + "/alpha.txt"));
    form->SysListView32->Rescan();
    ASSERT_TRUE(lumiroom::test::WaitFor(
        [&] { return form->IconItems->Count() == int(std::size(Places)) - 1; }));
    EXPECT_EQ(SelectedNames(), (std::set<QString>{"beta.txt"}));
    EXPECT_EQ(form->Room().Pointer->EnteredBody, nullptr);
    EXPECT_FALSE(form->GL_TitleSprite->Visible());
    ExpectSelectionConsistent();

    // Reloading the layout rebuilds every item: nothing stays selected.
    form->LoadLayout("Items");
    EXPECT_TRUE(form->Room().Pointer->SelectList().empty());
    ExpectSelectionConsistent();
}

TEST_F(PointerTest, MirroringPutsTheSelectionIntoTheFolderList) {
    Drag(ScreenOf(QVector3D(-7.5f, 0, -2.5f)), ScreenOf(QVector3D(2.5f, 0, 2.5f)));
    ASSERT_EQ(form->Room().Pointer->SelectList().size(), 2u);
    TSysListView32& list = *form->SysListView32;
    list.SetSelected(list.IndexOfIdentity(Item("launch.desktop")->PIDL.get()), true);

    auto selectedObjects = [&] {
        std::set<const ShellItemId*> ids;
        for (const TShellListEntry& e : list.Entries())
            if (e.Selected)
                ids.insert(e.Id.get());
        return ids;
    };
    form->Room().MirrorSelection();
    EXPECT_EQ(selectedObjects(),
              (std::set<const ShellItemId*>{form->Room().Pointer->SelectList()[0]->PIDL.get(),
                                            form->Room().Pointer->SelectList()[1]->PIDL.get()}));

    const TIconItem* gamma = Item("gamma.txt");
    form->Room().MirrorItem(gamma->PIDL.get());
    EXPECT_EQ(selectedObjects(), (std::set<const ShellItemId*>{gamma->PIDL.get()}));

    // An equal identifier that is not the entry's own object selects nothing.
    const ShellItemIdPtr copy = ItemIdFromParsingName(gamma->Path);
    ASSERT_TRUE(copy);
    form->Room().MirrorItem(copy.get());
    EXPECT_TRUE(selectedObjects().empty());

    form->Room().Pointer->ClearSelection();
    form->Room().MirrorSelection();
    EXPECT_TRUE(selectedObjects().empty());
}

TEST_F(PointerTest, LeavingTheRoomEndsTheHoverAndTheCaptionGoesAtOnceAsleepOrAwake) {
    TIconItem* alpha = Item("alpha.txt");
    const QColor background = ColorValueToQColor(form->Config.CaptionBackground);
    // Whether the picture shows the caption's box where the sprite stands.
    auto captionShown = [&] {
        const QImage picture = form->GLSceneViewer->Grab();
        const qreal ratio = picture.devicePixelRatio();
        // The sprite's rectangle (its position is its middle), in the picture's pixels.
        const float w = form->GL_TitleSprite->Width, h = form->GL_TitleSprite->Height;
        const QRect box(int((form->GL_TitleSprite->Position().x() - w / 2) * ratio),
                        int((form->GL_TitleSprite->Position().y() - h / 2) * ratio), int(w * ratio),
                        int(h * ratio));
        int found = 0, all = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                ++all;
                found += std::abs(c.red() - background.red()) < 20 &&
                         std::abs(c.green() - background.green()) < 20 &&
                         std::abs(c.blue() - background.blue()) < 20;
            }
        // The box is mostly its background (the name takes the rest).
        return all > 0 && found * 3 >= all;
    };
    for (const bool asleep : {true, false}) {
        SCOPED_TRACE(asleep ? "asleep" : "awake");
        HoverOver(ScreenOf(alpha), alpha->Body);
        ASSERT_TRUE(form->GL_TitleSprite->Visible());
        QTest::qWait(100);
        ASSERT_TRUE(captionShown());
        // The room falls asleep with the pointer resting on the item, or is still awake.
        if (asleep)
            form->SetRendering(false);
        const quint64 drawn = form->GLSceneViewer->PicturesDrawn();

        // The pointer goes straight onto a panel or the tray icon: all the room hears is that
        // it left (the form hears it while the view sleeps, the view while it is awake).
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(
            asleep ? static_cast<QObject*>(form.get()) : form->GLSceneViewer.get(), &leave);
        EXPECT_FALSE(form->GL_TitleSprite->Visible());
        EXPECT_EQ(form->Room().Pointer->EnteredBody, nullptr);
        EXPECT_EQ(form->Room().Pointer->BrightenedBody(), nullptr);
        EXPECT_EQ(ColourOf(alpha), Vector(form->Config.DefaultIconColor()));
        if (asleep) {
            // At once, or from the event loop when Qt defers a repaint that follows the last
            // composition too closely; once either way.
            EXPECT_TRUE(lumiroom::test::WaitFor([&] {
                return form->GLSceneViewer->PicturesDrawn() >= drawn + 1;
            })) << "the picture without the caption was never drawn";
            QTest::qWait(100);
            EXPECT_EQ(form->GLSceneViewer->PicturesDrawn(), drawn + 1) << "drawn once";
            EXPECT_FALSE(form->Rendering()) << "the room stays asleep";
        } else {
            QTest::qWait(150);
        }
        EXPECT_FALSE(captionShown()) << "the caption is still in the picture";
        form->SetRendering(true);
        Move(EmptyFloor());
        QTest::qWait(100);
    }
}

} // namespace
