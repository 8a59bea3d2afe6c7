// The link labels' colours, clicks and cursor, driven by synthetic pointer events; the about box:
// its note by language, its translation, and one box at a time through the main form.
#include "app/KURLLabel.h"
#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "app/unitVersion.h"
#include "scene/frmOpenGL.h"
#include "settings/unitConfigStore.h"
#include "settings/unitIniFile.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using lumiroom::test::WaitFor;

const QString ShippedLanguages = QStringLiteral(LUMIROOM_LANGUAGE_DIR);

// The colours of the about box's link, as its design gives them.
const QColor Navy(0, 0, 128);
const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);

// A link on a window of its own, recording what it does.
class LinkLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 100);
        link = new TKURLLabel(QStringLiteral("example.org"), &window);
        link->setGeometry(20, 20, 137, 20);
        link->SetNormalColor(Navy);
        link->OpenURL = [this](const QString& url) {
            opened << url;
            events << QStringLiteral("open");
        };
        QObject::connect(link, &TKLabel::OnClick, [this](TKLabel*) { events << "click"; });
        QObject::connect(link, &TKLabel::OnMouseEnter, [this](TKLabel*) { events << "enter"; });
        QObject::connect(link, &TKLabel::OnMouseLeave, [this](TKLabel*) { events << "leave"; });
        QObject::connect(link, &TKLabel::OnMouseDown,
                         [this](TKLabel*, Qt::MouseButton) { events << "down"; });
        QObject::connect(link, &TKLabel::OnMouseUp,
                         [this](TKLabel*, Qt::MouseButton) { events << "up"; });
        window.show();
        ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));
    }

    void Enter() {
        const QPointF inside(5, 5);
        QEnterEvent event(inside, link->mapTo(&window, inside), link->mapToGlobal(inside));
        QCoreApplication::sendEvent(link, &event);
    }
    void Leave() {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(link, &event);
    }

    QWidget window;
    TKURLLabel* link = nullptr;
    QStringList opened;
    QStringList events;
};

// The colour table: each step of one pointer's visit and the text colour after it.
TEST_F(LinkLabelTest, TextColourFollowsThePointerAndTheLeftButton) {
    link->SetURL(QStringLiteral("https://example.org"));
    const QPoint inside(10, 8);
    const QPoint outside(200, 60); // on the window, off the label
    struct Step {
        const char* what;
        std::function<void()> act;
        QColor colour;
        int opened;
    };
    const Step steps[] = {
        {"at rest", [] {}, Navy, 0},
        {"pointer enters", [&] { Enter(); }, Blue, 0},
        {"left press", [&] { QTest::mousePress(link, Qt::LeftButton, {}, inside); }, Red, 0},
        {"leaves, button held", [&] { Leave(); }, Red, 0},
        {"comes back, button held", [&] { Enter(); }, Red, 0},
        {"left release over it", [&] { QTest::mouseRelease(link, Qt::LeftButton, {}, inside); },
         Blue, 1},
        {"pointer leaves", [&] { Leave(); }, Navy, 1},
        {"right press, pointer away", [&] { QTest::mousePress(link, Qt::RightButton, {}, inside); },
         Navy, 1},
        {"right release", [&] { QTest::mouseRelease(link, Qt::RightButton, {}, inside); }, Navy, 1},
        {"enters again", [&] { Enter(); }, Blue, 1},
        {"right press inside", [&] { QTest::mousePress(link, Qt::RightButton, {}, inside); }, Blue,
         1},
        {"right release inside", [&] { QTest::mouseRelease(link, Qt::RightButton, {}, inside); },
         Blue, 1},
        {"left press again", [&] { QTest::mousePress(link, Qt::LeftButton, {}, inside); }, Red, 1},
        {"drags off", [&] { Leave(); }, Red, 1},
        {"released off the label",
         [&] { QTest::mouseRelease(link, Qt::LeftButton, {}, link->mapFrom(&window, outside)); },
         Navy, 1},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(link->FontColor(), step.colour) << step.what;
        EXPECT_EQ(link->palette().color(QPalette::WindowText), step.colour) << step.what;
        EXPECT_EQ(opened.size(), step.opened) << step.what;
    }
    EXPECT_EQ(opened, QStringList{"https://example.org"});
    // The label's own events still fire, each after its colour changed; the click before the
    // address opens.
    EXPECT_EQ(events.mid(0, 7),
              (QStringList{"enter", "down", "leave", "enter", "up", "click", "open"}));
}

TEST_F(LinkLabelTest, ColoursStartFromTheTextColourAndTheDefaults) {
    QWidget parent;
    QPalette green = parent.palette();
    green.setColor(QPalette::WindowText, Qt::darkGreen);
    parent.setPalette(green);
    TKSpeedLabel label(QStringLiteral("text"), &parent);
    EXPECT_EQ(label.NormalColor(), QColor(Qt::darkGreen)) << "the text colour at construction";
    EXPECT_EQ(label.MouseDownColor(), QColor(Qt::red));
    EXPECT_EQ(label.MouseEnterColor(), QColor(Qt::blue));
    label.SetNormalColor(Qt::magenta);
    EXPECT_EQ(label.FontColor(), QColor(Qt::magenta)) << "setting the normal colour shows at once";
}

TEST_F(LinkLabelTest, AnEmptyAddressOpensNothingButStillClicks) {
    EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(link->testAttribute(Qt::WA_SetCursor)) << "the default cursor, not one of its own";
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(10, 8));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(events.contains("click"));

    link->SetURL(QStringLiteral("https://example.org"));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    link->SetURL(QString());
    EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(link->testAttribute(Qt::WA_SetCursor));
}

TEST_F(LinkLabelTest, ADoubleClickOpensTheAddressOnce) {
    link->SetURL(QStringLiteral("https://example.org"));
    int doubleClicks = 0;
    QObject::connect(link, &TKLabel::OnDblClick, [&](TKLabel*) { ++doubleClicks; });
    // As a window delivers a double click to a widget: the second press comes as the double
    // click itself.
    const QPoint at(10, 8);
    QTest::mouseClick(link, Qt::LeftButton, {}, at);
    QTest::mouseDClick(link, Qt::LeftButton, {}, at);
    QTest::mouseRelease(link, Qt::LeftButton, {}, at);
    EXPECT_EQ(opened.size(), 1) << events.join(' ').toStdString();
    EXPECT_EQ(doubleClicks, 1);
}

// ---------------------------------------------------------------------------------------------
// The about box

// A main form over a portable folder in the temporary home whose "Language/" holds the shipped
// files named, with the "Language" setting as given.
class AboutFormTest : public ::testing::Test {
protected:
    void Make(const QString& language, const QStringList& files) {
        appDir = lumiroom::test::CurrentHome()->Root() + "/about-app/";
        QDir(appDir).removeRecursively();
        QDir().mkpath(appDir + "Language");
        for (const QString& name : files)
            ASSERT_TRUE(QFile::copy(ShippedLanguages + "/" + name + ".dat",
                                    appDir + "Language/" + name + ".dat"));
        form = std::make_unique<TMainForm>(QStringList{}, appDir);
        form->OpenWebPage = [this](const QString& url) {
            opened << url;
        };
        form->Store->WriteValue("Language", language);
    }
    void MakeResident() {
        form->show();
        ASSERT_TRUE(WaitFor([&] { return form->Activated(); }));
        form->Timer1Timer();
        QCoreApplication::processEvents();
        ASSERT_FALSE(OpenGLForm.isNull());
    }
    void TearDown() override {
        form.reset();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    static bool HasHangul(const QString& text) {
        for (QChar c : text)
            if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
                return true;
        return false;
    }

    QString appDir;
    std::unique_ptr<TMainForm> form;
    QStringList opened;
};

TEST_F(AboutFormTest, TheNoteIsKoreanForKoreaAloneAndEnglishOtherwise) {
    // A stored name that is no language is replaced by the locale's: an English one here.
    const std::pair<const char*, std::optional<QByteArray>> saved[] = {
        {"LANG", qEnvironmentVariableIsSet("LANG") ? std::optional(qgetenv("LANG")) : std::nullopt},
        {"LC_ALL",
         qEnvironmentVariableIsSet("LC_ALL") ? std::optional(qgetenv("LC_ALL")) : std::nullopt}};
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "en_US.UTF-8");
    struct Case {
        const char* language;
        QStringList files;
        bool korean;
    };
    const Case cases[] = {
        {"Korea", {"Korea", "English"}, true},
        {"Korea", {"English"}, true}, // the setting decides, not the file
        {"English", {"Korea", "English"}, false},
        {"Japanese", {"Korea", "Japanese"}, false},
        {"French", {"Korea", "English"}, false}, // its file is missing
        {"korea", {"Korea", "English"}, false},  // not a language: the locale's (English) instead
    };
    for (const Case& c : cases) {
        Make(c.language, c.files);
        TAboutForm about(form->Context(), form->acDonate);
        const QString note = about.Memo1->toPlainText();
        EXPECT_EQ(HasHangul(note), c.korean) << c.language;
        EXPECT_EQ(note, TAboutForm::NoteFor(c.korean ? "Korea" : "English")) << c.language;
        EXPECT_TRUE(note.contains("Lumiroom")) << c.language;
        EXPECT_GT(note.count("\n\n"), 1) << "a few paragraphs";
        form.reset();
    }
    for (const auto& [name, value] : saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

TEST_F(AboutFormTest, IsTranslatedAtCreationAndKeepsItsNoteThroughALanguageChange) {
    Make("Korea", {"Korea", "English", "German"});
    MakeResident();
    form->Store->WriteValue("Language", "Korea");
    const TIniFile korean(appDir + "Language/Korea.dat");
    TAboutForm about(form->Context(), form->acDonate);
    EXPECT_EQ(about.windowTitle(), korean.ReadString("AboutForm", "Caption", "?"));
    EXPECT_EQ(about.btnOK->text(), korean.ReadString("AboutForm", "btnOK", "?"));
    EXPECT_EQ(about.Image2->toolTip(), korean.ReadString("AboutForm", "Image2", "?"));
    EXPECT_EQ(about.Label2->text(), QString("v") + LumiroomVersion) << "the box keeps its version";
    const QString koreanNote = about.Memo1->toPlainText();
    ASSERT_TRUE(HasHangul(koreanNote));
    about.show();

    // A language chosen from the tray menu while the box is open.
    for (QAction* action : form->ActionList2)
        if (action->data().toString() == "German")
            action->trigger();
    const TIniFile german(appDir + "Language/German.dat");
    ASSERT_TRUE(WaitFor(
        [&] { return about.windowTitle() == german.ReadString("AboutForm", "Caption", "?"); }));
    EXPECT_EQ(about.Label3->text(), german.ReadString("AboutForm", "Label3", "?"));
    EXPECT_EQ(about.Memo1->toPlainText(), koreanNote) << "the note is chosen once, at creation";
    EXPECT_EQ(about.Label2->text(), QString("v") + LumiroomVersion);
}

TEST_F(AboutFormTest, TheKoreanNoteHasAGlyphForEveryCharacter) {
    Make("Korea", {"Korea"});
    TAboutForm about(form->Context(), form->acDonate);
    // Laid out in the note's own font, paragraph by paragraph: fontconfig's fallback must find
    // a font with Hangul, or the note shows empty boxes (glyph 0).
    int glyphs = 0;
    for (const QString& paragraph : about.Memo1->toPlainText().split('\n', Qt::SkipEmptyParts)) {
        QTextLayout layout(paragraph, about.Memo1->font());
        layout.beginLayout();
        while (layout.createLine().isValid()) {
        }
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns())
            for (quint32 index : run.glyphIndexes()) {
                EXPECT_NE(index, 0u) << "a character without a glyph in "
                                     << run.rawFont().familyName().toStdString();
                ++glyphs;
            }
    }
    EXPECT_GT(glyphs, 100);
}

// The about boxes on screen.
QList<TAboutForm*> AboutBoxes() {
    QList<TAboutForm*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<TAboutForm*>(w); box && box->isVisible())
            boxes << box;
    return boxes;
}

Display* XDisplay() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

// The root window's children, bottom to top: the screen's stacking order. The test display has
// no window manager, so top-level windows are the root's own children.
QList<Window> RootChildren() {
    Display* d = XDisplay();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    QList<Window> windows;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            windows << children[i];
        XFree(children);
    }
    return windows;
}

// Higher is nearer the user; -1 for no window on the root.
int StackingIndex(Window window) {
    return int(RootChildren().indexOf(window));
}

// The top-level window of another program, found by its class name.
Window FindWindowOfClass(const char* resourceClass) {
    for (Window window : RootChildren()) {
        XClassHint hint{};
        if (!XGetClassHint(XDisplay(), window, &hint))
            continue;
        const bool match = hint.res_class && std::strcmp(hint.res_class, resourceClass) == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (match)
            return window;
    }
    return 0;
}

// What a click on another program's window does without a window manager: it comes up and
// takes the keyboard.
void BringForward(Window window) {
    Display* d = XDisplay();
    XRaiseWindow(d, window);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
}

// The program resident and another program's window over the about box: a second "About"
// and a click on the tray icon bring the one box back in front.
TEST_F(AboutFormTest, ASecondAboutOrATrayClickBringsTheOneBoxForward) {
    QProcess cover;
    cover.start("xmessage", {"-geometry", "900x700+0+0", "another program"});
    ASSERT_TRUE(cover.waitForStarted(10000)) << "xmessage";
    Window other = 0;
    ASSERT_TRUE(WaitFor([&] { return (other = FindWindowOfClass("Xmessage")) != 0; }));

    Make("English", {"English"});
    MakeResident();
    ASSERT_TRUE(form->acAbout->isEnabled());
    form->acAbout->trigger(); // run from the event loop, as the menu runs it
    ASSERT_TRUE(WaitFor([] { return AboutBoxes().size() == 1; }));
    TAboutForm* box = AboutBoxes().first();
    EXPECT_EQ(form->AboutForm, box);
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(box->size(), QSize(529, 267));
    const auto onTop = [&] {
        return StackingIndex(Window(box->winId())) > StackingIndex(other);
    };
    const auto coverIt = [&] {
        BringForward(other);
        return WaitFor([&] { return !onTop(); });
    };

    // A second "About" raises the box. (It takes the keyboard too when the user chose it: the
    // focus request carries the time of the user's last click, which a command run by the
    // test lacks, so only the stacking is checked.)
    ASSERT_TRUE(coverIt());
    form->acAbout->trigger();
    EXPECT_TRUE(WaitFor(onTop)) << "a second About brings the open box to the front";
    EXPECT_EQ(AboutBoxes(), QList<TAboutForm*>{box}) << "still one box";

    // A left click on the tray icon while the box is open raises it, and the room stays as it
    // was.
    ASSERT_TRUE(coverIt());
    form->JvTrayIcon1Click(Qt::LeftButton, 1260, 10);
    EXPECT_TRUE(WaitFor(onTop)) << "a tray click brings the open box to the front";
    EXPECT_EQ(AboutBoxes(), QList<TAboutForm*>{box});
    EXPECT_TRUE(OpenGLForm->isVisible()) << "the tray click must not toggle the room";

    // The link and the donation button open their pages through the main form; OK closes the
    // box for good.
    QTest::mouseClick(box->KURLLabel2, Qt::LeftButton, {}, QPoint(60, 6));
    QTest::mouseClick(box->Image2, Qt::LeftButton, {}, QPoint(30, 15));
    EXPECT_TRUE(WaitFor([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (QStringList{"https://lumiroom.org", TMainForm::DonatePage()}));
    const QPointer<TAboutForm> closing = box;
    box->btnOK->click();
    EXPECT_TRUE(WaitFor([&] { return closing.isNull(); })) << "a closed box is deleted";
    EXPECT_TRUE(form->AboutForm.isNull());

    form.reset();
    cover.kill();
    cover.waitForFinished();
}

TEST_F(AboutFormTest, EnterAndEscapeCloseTheBox) {
    Make("English", {"English"});
    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_Return, QDialog::Accepted},
                                            {Qt::Key_Escape, QDialog::Rejected}};
    for (const auto& [key, result] : keys) {
        TAboutForm about(form->Context(), form->acDonate);
        about.show();
        about.activateWindow();
        ASSERT_TRUE(WaitFor([&] { return about.isActiveWindow(); }));
        // The keys reach the box wherever the keyboard is in it: the note is the one place
        // that takes the focus.
        QWidget* focus = about.focusWidget() ? about.focusWidget() : &about;
        QTest::keyClick(focus, key);
        EXPECT_FALSE(about.isVisible()) << key;
        EXPECT_EQ(about.result(), result) << key;
    }
}

TEST_F(AboutFormTest, ExitWithTheBoxOpenClosesIt) {
    Make("English", {"English"});
    MakeResident();
    form->acAboutExecute();
    ASSERT_EQ(AboutBoxes().size(), 1);
    const QPointer<TAboutForm> box = form->AboutForm;
    form->acExitExecute();
    EXPECT_TRUE(AboutBoxes().isEmpty());
    EXPECT_TRUE(OpenGLForm.isNull());
    form.reset();
    EXPECT_TRUE(box.isNull()) << "the main form owns the box";
}

} // namespace
