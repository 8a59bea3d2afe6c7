// The main form: splash to resident, the tray click rules, the menu.
#include "app/KBarPopupMenu.h"
#include "app/frmMain.h"
#include "scene/frmOpenGL.h"
#include "settings/frmOption.h"
#include "settings/unitConfigStore.h"
#include "support/QtPrinters.h"
#include "support/ScreenShot.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// An action that opens a submenu is listed by the object name of its QMenu, the others by their
// own. That is why "mnLanguage" and "mnIconPosition" can stand beside "acOption" in the expected
// lists.
QStringList Names(const QList<QAction*>& actions) {
    QStringList names;
    for (QAction* a : actions)
        names << (a->menu() ? a->menu()->objectName() : a->objectName());
    return names;
}

// Reads a window's _NET_WM_STATE atoms as names.
QStringList NetWmState(QWidget* w) {
    // This interface exists only under Qt's X11 platform, so a test that calls this needs to run
    // there. The Display belongs to Qt and is not closed here.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* d = x11->display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QStringList names;
    // The call also reports Success for a window without the property and then leaves data null,
    // so both are tested. The length 64 counts 32-bit units, which is room for 64 atoms. False
    // keeps the property on the window after the read.
    if (XGetWindowProperty(d, static_cast<Window>(w->winId()),
                           XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        // Xlib hands out 32-bit property items as an array of longs, the size of an Atom, so the
        // buffer can be read as atoms directly.
        auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(d, atoms[i]);
            names << QString::fromLatin1(name);
            // XGetAtomName allocates each name. It is freed only after fromLatin1 has made its own
            // copy.
            XFree(name);
        }
        XFree(data);
    }
    return names;
}

// Gives each test a main form of its own, working in an "app" folder below the test's home. Tests
// that need only the menu or its commands use the form as built, while those about the 3D desktop
// call MakeResident first.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        appDir = lumiroom::test::CurrentHome()->Root() + "/app/";
        QDir().mkpath(appDir);
        form = std::make_unique<TMainForm>(QStringList{}, appDir);
        opened.clear();
        // Page requests are recorded in opened, in the order they come, so no browser starts. The
        // handler captures the fixture, which is sound because TearDown destroys the form while
        // the fixture still exists.
        form->OpenWebPage = [this](const QString& url) {
            opened << url;
        };
    }
    void TearDown() override {
        // The form has to be destroyed before the check, since OpenGLForm is a global that
        // outlives the fixture. A desktop left over here would be seen by the next test.
        form.reset();
        ASSERT_TRUE(OpenGLForm.isNull()) << "the 3D desktop must go with the main form";
    }

    // Shows the splash and runs the splash timer's tick at once.
    void MakeResident() {
        form->show();
        // The tick may be run by hand only once the form is activated. Calling it directly saves
        // the timer's 2000 ms, and processEvents then handles what the tick has posted.
        ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->Activated(); }));
        form->Timer1Timer();
        QCoreApplication::processEvents();
    }

    // Ends with a slash, since file names are appended to it directly.
    QString appDir;
    std::unique_ptr<TMainForm> form;
    QStringList opened;
};

// The captioned separators are named actions too, so a missing or moved one fails this list just
// as a command would.
TEST_F(MainFormTest, MenuHoldsTheCommandsInOrder) {
    EXPECT_EQ(Names(form->BarPopupMenu1->actions()),
              (QStringList{"spAction", "acShow3DDesktop", "mnIconPosition", "spConfigurations",
                           "mnLanguage", "acOption", "spInformations", "acHelp", "acGoogleGroups",
                           "acDonate", "acAbout", "spClose", "acExit"}));
    EXPECT_EQ(Names(form->mnIconPosition->actions()),
              (QStringList{"N1", "acCreateProfile", "mnUpdateProfile", "mnDeleteProfile"}));
    // The mark is set from the start, although no 3D desktop exists yet at this point.
    EXPECT_TRUE(form->acShow3DDesktop->isChecked());
    EXPECT_EQ(form->acShow3DDesktop->text(), "Show 3D Desktop");
    EXPECT_EQ(form->acExit->text(), "Exit");
    EXPECT_EQ(form->spInformations->text(), "Informations");

    const QList<QAction*> languages = form->mnLanguage->actions();
    // actions() also returns hidden entries, so the count does not depend on which language files
    // are present.
    ASSERT_EQ(languages.size(), 26);
    EXPECT_EQ(languages.first()->text(), "Korea");
    EXPECT_EQ(languages[8]->text(), "English");
    EXPECT_EQ(languages.last()->text(), "Turkish");
    // Compares pointers: the menu and ActionList2 share the same QAction, so triggering an entry
    // of the list is the same as choosing it in the menu.
    EXPECT_EQ(languages.first(), form->ActionList2.first());
}

// Follows one start in real time, unlike the tests that use MakeResident. The checks must come in
// this order: Timer1 and the splash size before the end, then the desktop prepared but hidden,
// then the resident state.
TEST_F(MainFormTest, SplashEndsInTheResidentState) {
    form->show();
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->Activated(); }));
    ASSERT_NE(form->Timer1, nullptr);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 2000);
    EXPECT_EQ(form->size(), QSize(189, 34));
    // The splash's time is used: the 3D desktop is made meanwhile, every item in place, but it
    // shows only when the splash ends.
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return OpenGLForm && OpenGLForm->Prepared(); }));
    EXPECT_NE(form->Timer1, nullptr) << "still the splash";
    EXPECT_FALSE(OpenGLForm->isVisible()) << "the 3D desktop shows only after the splash";
    EXPECT_TRUE(form->isVisible());

    // The real timer ends the splash about two seconds after activation.
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->IsResident(); }, 5000));
    // Timer1 and Image1 are null from here on, so code that runs in the resident state must not
    // use them.
    EXPECT_EQ(form->Timer1, nullptr);
    EXPECT_EQ(form->Image1, nullptr);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->height(), 0);
    ASSERT_FALSE(OpenGLForm.isNull());
    EXPECT_TRUE(OpenGLForm->isVisible());
    EXPECT_TRUE(form->JvTrayIcon1->isVisible());
    // The resident form must stay out of the taskbar, which is asked for through this window
    // state.
    EXPECT_TRUE(NetWmState(form.get()).contains("_NET_WM_STATE_SKIP_TASKBAR"));
}

TEST_F(MainFormTest, LeftClickTogglesTheDesktopAndItsCheckMark) {
    // Before the desktop exists a click changes nothing.
    form->JvTrayIcon1Click(Qt::LeftButton, 10, 10);
    EXPECT_TRUE(form->acShow3DDesktop->isChecked());

    MakeResident();
    ASSERT_TRUE(OpenGLForm->isVisible());
    // The window and the check mark are tested together after each step, because both the tray
    // click and the menu command must keep them equal: shown and checked, hidden and unchecked,
    // shown and checked again.
    form->JvTrayIcon1Click(Qt::LeftButton, 10, 10);
    EXPECT_FALSE(OpenGLForm->isVisible());
    EXPECT_FALSE(form->acShow3DDesktop->isChecked());
    form->JvTrayIcon1Click(Qt::LeftButton, 10, 10);
    EXPECT_TRUE(OpenGLForm->isVisible());
    EXPECT_TRUE(form->acShow3DDesktop->isChecked());

    // The menu command does the same.
    form->acShow3DDesktopExecute();
    EXPECT_FALSE(OpenGLForm->isVisible());
    EXPECT_FALSE(form->acShow3DDesktop->isChecked());
    EXPECT_TRUE(NetWmState(form.get()).contains("_NET_WM_STATE_SKIP_TASKBAR"));
}

TEST_F(MainFormTest, LeftClickBringsAnOpenDialogForwardInstead) {
    MakeResident();
    for (const char* name : {"OptionForm", "AboutForm"}) {
        // A plain QWidget with the right object name is enough to hold back the toggle, so
        // renaming either dialog would break this rule. The widget dies at the end of each pass,
        // so the second name is tested alone.
        QWidget dialog;
        dialog.setObjectName(QString::fromLatin1(name));
        dialog.show();
        form->JvTrayIcon1Click(Qt::LeftButton, 10, 10);
        EXPECT_TRUE(OpenGLForm->isVisible()) << name << " open: the desktop must not toggle";
        EXPECT_TRUE(form->acShow3DDesktop->isChecked());
    }
}

TEST_F(MainFormTest, RightClickOpensTheMenuOnlyWhenTheDesktopExists) {
    int shown = 0;
    // The right click returns only after the menu has closed, so the checks and the closing are
    // set up beforehand and run from inside the menu's own event loop. Without the 50 ms timer the
    // test would hang there.
    QObject::connect(form->BarPopupMenu1, &QMenu::aboutToShow, [&] {
        ++shown;
        EXPECT_FALSE(OpenGLForm && OpenGLForm->Rendering())
            << "no rendering while the menu is open";
        QTimer::singleShot(50, form->BarPopupMenu1, &QMenu::close);
    });
    // No desktop exists yet, so the click must not open the menu and shown stays 0.
    form->JvTrayIcon1Click(Qt::RightButton, 20, 20);
    EXPECT_EQ(shown, 0);

    MakeResident();
    form->JvTrayIcon1Click(Qt::RightButton, 20, 20);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(OpenGLForm->Rendering()) << "rendering resumes when the menu closes";

    // The middle button does neither: the menu count stays at 1 and the desktop stays visible.
    form->JvTrayIcon1Click(Qt::MiddleButton, 20, 20);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(OpenGLForm->isVisible());
}

TEST_F(MainFormTest, RoomStaysOnScreenWhileTheMenuIsOpen) {
    MakeResident();
    ASSERT_TRUE(OpenGLForm);
    OpenGLForm->Timer1.stop(); // no auto-sleep and no frame-counter resets: the test decides
    OpenGLForm->SetRendering(true);
    const int before = OpenGLForm->GLSceneViewer->FrameCount();
    // Waits for at least four new frames, for example 14 when before is 10, so that the picture
    // taken next shows a drawn room.
    ASSERT_TRUE(lumiroom::test::WaitFor(
        [&] { return OpenGLForm->GLSceneViewer->FrameCount() > before + 3; }));
    // Away from the menu, which opens at the top left: the floor and the right wall.
    const QPointF floor(0.5, 0.85), right(0.95, 0.5);
    const QImage awake = lumiroom::test::ScreenShotOf(*OpenGLForm);
    // Guards the comparison below: if the room were never drawn, two equally black pictures would
    // match and the test would pass for nothing.
    ASSERT_GT(lumiroom::test::MeanColourAt(awake, floor).blue(), 40);

    QImage withMenu;
    QObject::connect(form->BarPopupMenu1, &QMenu::aboutToShow, [&] {
        // aboutToShow comes before the menu is on screen, hence the delay. The picture is taken
        // while the menu is open, and closing it then lets the right click return.
        QTimer::singleShot(100, form->BarPopupMenu1, [&] {
            withMenu = lumiroom::test::ScreenShotOf(*OpenGLForm, 500);
            form->BarPopupMenu1->close();
        });
    });
    form->JvTrayIcon1Click(Qt::RightButton, 20, 20);
    // Stays null if the menu never opened, which would leave nothing to compare.
    ASSERT_FALSE(withMenu.isNull());
    for (QPointF at : {floor, right}) {
        const QColor seen = lumiroom::test::MeanColourAt(withMenu, at);
        const QColor expected = lumiroom::test::MeanColourAt(awake, at);
        EXPECT_TRUE(lumiroom::test::SameColour(seen, expected))
            << "with the menu open the screen shows " << seen.name().toStdString() << " at "
            << at.x() << "," << at.y() << " where the room showed "
            << expected.name().toStdString();
    }
}

// Runs without MakeResident: the three commands need no 3D desktop. The addresses are checked by
// their endings, in the order of the calls.
TEST_F(MainFormTest, WebPageCommandsOpenTheirPages) {
    form->acHelpExecute();
    form->acGoogleGroupsExecute();
    form->acDonateExecute();
    ASSERT_EQ(opened.size(), 3);
    EXPECT_TRUE(opened[0].endsWith("/entry/Help-Summary-en")) << opened[0].toStdString();
    EXPECT_TRUE(opened[1].endsWith("/group/zadudurudariro")) << opened[1].toStdString();
    EXPECT_TRUE(opened[2].endsWith("/entry/Donate")) << opened[2].toStdString();
    for (const QString& url : opened)
        EXPECT_TRUE(url.startsWith("https://"));
}

TEST_F(MainFormTest, LanguageMenuShowsOnlyLanguagesWithFilesAndMarksTheCurrentOne) {
    QDir().mkpath(appDir + "Language");
    for (const char* name : {"English", "German", "Chinese(Simplified)"}) {
        QFile f(appDir + "Language/" + QString::fromLatin1(name) + ".dat");
        // The file is left empty, as its presence alone makes the language visible in the menu.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The bold entry follows the stored setting, so the value is written before the menu is
    // updated.
    form->Store->WriteValue("Language", "German");
    form->UpdateLanguageMenu();

    QStringList visible;
    QStringList bold;
    for (QAction* a : form->mnLanguage->actions()) {
        if (a->isVisible())
            visible << a->text();
        if (a->font().bold())
            bold << a->text();
    }
    // The expected order is the menu's own, not the order in which the files were made.
    EXPECT_EQ(visible, (QStringList{"Chinese(Simplified)", "English", "German"}));
    EXPECT_EQ(bold, QStringList{"German"});
}

TEST_F(MainFormTest, ExitSavesTheSettingsAndClosesTheDesktop) {
    MakeResident();
    // A language chosen from the menu is saved at exit, without the options dialog.
    form->ActionList2[11]->trigger(); // German
    // The chosen command does not have to take effect inside trigger(), so the test waits for the
    // stored value before it exits.
    ASSERT_TRUE(lumiroom::test::WaitFor(
        [&] { return form->Store->ReadString("Language") == QString("German"); }));
    QSignalSpy closing(form.get(), &TMainForm::Closing);
    // A QPointer becomes null when its object is destroyed, so this proves that this very desktop
    // is gone, and not just that the global was cleared.
    QPointer<TOpenGLForm> desktop = OpenGLForm;
    form->acExitExecute();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_TRUE(desktop.isNull()) << "closing destroys the 3D desktop";
    EXPECT_FALSE(form->JvTrayIcon1->isVisible());
    QFile file(appDir + "Lumiroom.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    EXPECT_TRUE(xml.contains("<Language>German</Language>")) << xml.toStdString();
    // This test never sets this value, so its presence shows that exit writes more than the
    // changed settings.
    EXPECT_TRUE(xml.contains("<RanderingAutoSleep>10</RanderingAutoSleep>")) << xml.toStdString();
}

// The options dialogs on screen.
QList<TOptionForm*> OptionDialogs() {
    // Counts visible dialogs only, so one that is closed but not yet deleted does not disturb the
    // callers' counts.
    QList<TOptionForm*> dialogs;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TOptionForm*>(w); dialog && dialog->isVisible())
            dialogs << dialog;
    return dialogs;
}

TEST_F(MainFormTest, OptionShowsOneDialogAndOkWritesTheSettingsFileAtOnce) {
    MakeResident();
    ASSERT_TRUE(form->acOption->isEnabled());
    OpenGLForm->Config.SetRanderingSpeed(10);
    int dialogsOnScreen = 0;
    // The command runs the dialog modally; the user acts from inside its loop.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(lumiroom::test::WaitFor([] { return OptionDialogs().size() == 1; }));
        TOptionForm* dialog = OptionDialogs().first();
        EXPECT_EQ(form->OptionForm, dialog);
        form->acOptionExecute(); // a second "Option" brings the same dialog forward
        dialogsOnScreen = OptionDialogs().size();
        dialog->tbRanderingSpeed->setValue(45);
        // The slider changes the live configuration at once, before OK: 10 becomes 45 here, and OK
        // only has to keep and save it.
        EXPECT_EQ(OpenGLForm->Config.RanderingSpeed(), 45);
        EXPECT_TRUE(OpenGLForm->Rendering()) << "the room wakes to show the change";
        dialog->btnOK->click();
    });
    form->acOptionExecute();
    EXPECT_EQ(dialogsOnScreen, 1);
    // The pointer must be empty after the dialog closes, or a later "Option" could take the old
    // dialog for an open one.
    EXPECT_TRUE(form->OptionForm.isNull());
    EXPECT_TRUE(OptionDialogs().isEmpty());
    QFile file(appDir + "Lumiroom.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "OK writes the file at once";
    EXPECT_TRUE(file.readAll().contains("<RanderingSpeed>45</RanderingSpeed>"));
}

TEST_F(MainFormTest, ExitWithTheOptionsDialogOpenCancelsItBeforeTheRoomGoes) {
    MakeResident();
    OpenGLForm->Config.SetRanderingSpeed(10);
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(lumiroom::test::WaitFor([] { return OptionDialogs().size() == 1; }));
        OptionDialogs().first()->tbRanderingSpeed->setValue(45);
        // Exit is called from inside the dialog's modal loop. The slider has already put 45 into
        // the live configuration, so cancelling must bring back 10 before the settings are
        // written, and that needs the room's configuration still alive.
        form->acExitExecute();
    });
    // Returns after the exit has run within it, so what follows the dialog in this command must
    // cope with a desktop that no longer exists.
    form->acOptionExecute();
    EXPECT_TRUE(OpenGLForm.isNull());
    QFile file(appDir + "Lumiroom.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<RanderingSpeed>10</RanderingSpeed>"))
        << "the unconfirmed change is not saved";
}

TEST(BarPopupMenu, SeparatorCaptionsFollowTheirText) {
    TBarPopupMenu menu;
    QAction* sep = menu.AddCaptionedSeparator("spTest", "Action");
    menu.addAction("Item");
    EXPECT_EQ(sep->objectName(), "spTest");
    EXPECT_FALSE(sep->isEnabled()) << "a caption is not a command";
    // The caption is kept in both the text and the tool tip, and a change of language has to renew
    // both.
    TBarPopupMenu::SetSeparatorCaption(sep, "Aktion");
    EXPECT_EQ(sep->text(), "Aktion");
    EXPECT_EQ(sep->toolTip(), "Aktion");
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return menu.isVisible(); }));
    // The side bar is drawn at the menu's left edge: its top pixel carries the
    // gradient's start colour (128, 255, 128).
    const QImage picture = menu.grab().toImage();
    // The tolerance of 6 allows for the gradient having moved on slightly by this pixel: red and
    // blue may lie between 122 and 134, and green must be at least 249.
    const QColor top = picture.pixelColor(4, 1);
    EXPECT_NEAR(top.red(), 128, 6);
    EXPECT_NEAR(top.green(), 255, 6);
    EXPECT_NEAR(top.blue(), 128, 6);
    menu.close();
}

} // namespace
