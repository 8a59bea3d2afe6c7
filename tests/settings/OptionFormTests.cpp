// The options dialog over the real room: live changes, Cancel, Default, the size list, the
// automatic start entry, the monitor list, and the keyboard.
#include "platform/AutoStart.h"
#include "render/GLCadencer.h"
#include "render/GLObjects.h"
#include "scene/DesktopItemsFixture.h"
#include "settings/frmOption.h"
#include "settings/unitColorButton.h"
#include "settings/unitConfigStore.h"
#include "support/QtPrinters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

namespace {

using lumiroom::test::WaitFor;

// A program path with a blank, so that quoting matters.
const QString Program = "/opt/Lumi Room/bin/lumiroom";

// A missing file, an empty one and a folder in the file's place all come back as an empty array.
// Where that difference matters, the caller has to check separately that the path exists.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test follows the same order: first the files and theme folders it needs, then Start() for
// the room, then the settings it begins with, and last Open(). The dialog works on form->Config,
// the room's own record, so a change in a control can be read both from the record and from the
// scene objects. What OK saves is read from the store.
class OptionFormTest : public lumiroom::test::DesktopItemsTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, since the lines below use the current home and
        // appDir.
        DesktopItemsTest::SetUp();
        const QString autostart = lumiroom::test::CurrentHome()->ConfigHome() + "/autostart";
        QFile::remove(autostart); // a test may have left a plain file in its place
        // The two calls complement each other: QFile::remove() deletes a plain file and leaves a
        // folder alone, removeRecursively() deletes a folder and has no effect on a missing one.
        // Whichever kind an earlier test left, the next one starts without an autostart path.
        QDir(autostart).removeRecursively();
        store = std::make_unique<TConfigStore>(appDir + "Lumiroom.xml");
    }
    void TearDown() override {
        dialog.reset(); // it refers to the room's record
        DesktopItemsTest::TearDown();
    }

    // Shows a new dialog over the room, answering its questions as `answerYes` says.
    void Open() {
        // The new dialog is constructed before the assignment destroys the previous one, so for a
        // moment both refer to the same record. Tests that open a second dialog have closed the
        // first with OK, Cancel or Enter by then.
        dialog = std::make_unique<TOptionForm>(form->Config, *store);
        dialog->ProgramPath = Program;
        // The hooks are in place before show(), so a question or an error raised by the first
        // activation lands in the lists instead of a message box that would block the test. The
        // lambda reads answerYes when the question comes, not when the dialog is made.
        dialog->Confirm = [this](const QString& question) {
            questions << question;
            return answerYes;
        };
        dialog->ShowError = [this](const QString& message) {
            dialogErrors << message;
        };
        dialog->show();
        // Updating stays set until the dialog has filled its controls; a test must not touch them
        // earlier, or its change could be taken for part of the filling. A failing ASSERT leaves
        // this helper alone, and the test body goes on.
        ASSERT_TRUE(WaitFor([&] { return !dialog->Updating; })) << "the first activation ran";
    }

    // The diffuse colour of every item in the room.
    QList<QVector4D> ItemColours() const {
        // The list follows the item order, and QVector4D compares its floats exactly. An expected
        // colour must therefore be computed to the very same float: 80 / 100.0f equals 0.8f.
        QList<QVector4D> colours;
        for (int i = 0; i < form->IconItems->Count(); ++i)
            colours << form->IconItems->GetItem(i)->GLObject->Material.FrontProperties.Diffuse;
        return colours;
    }

    // A theme folder whose "All" picture is one colour.
    void MakeTheme(const QString& name, QColor colour) {
        // The folder name is the theme's name, the one that the dialog lists and that SetTheme()
        // takes. The picture's path in the ini file is relative to this folder.
        const QString folder = appDir + "Theme/" + name + "/";
        QDir().mkpath(folder);
        QFile ini(folder + "theme.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[All]\r\nImage=all.png\r\n");
        QImage picture(8, 8, QImage::Format_RGB32);
        // With one colour all over, and PNG being lossless, a single pixel is enough to tell which
        // theme the floor shows.
        picture.fill(colour);
        ASSERT_TRUE(picture.save(folder + "all.png"));
    }
    // The picture the floor draws, or a null image for its plain colour.
    QImage FloorPicture() const {
        // Resolved() yields the material really drawn, which may be a shared one from the library,
        // so the result shows what reached the scene and not merely which theme name is set.
        const TGLMaterial& m = form->GL_Floor_Bottom->Material.Resolved();
        return m.Texture.Active() ? m.Texture.Image() : QImage();
    }

    // Declared before the dialog, which holds a reference to it, so that the store is destroyed
    // after the dialog.
    std::unique_ptr<TConfigStore> store;
    std::unique_ptr<TOptionForm> dialog;
    bool answerYes = true;
    // Questions pile up over the whole test, while dialogErrors is cleared by tests that count the
    // errors of one step.
    QStringList questions;
    QStringList dialogErrors;
};

// Where a track bar draws its handle.
QPoint HandleCentre(QSlider* bar) {
    // QSlider::initStyleOption() is protected, so the option is filled by hand from the public
    // getters. A field left out would make the style compute another place for the handle than the
    // one it paints.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.tickPosition = bar->tickPosition();
    option.tickInterval = bar->tickInterval();
    // False fits a horizontal bar in a left-to-right layout with its minimum at the left; a
    // vertical bar would need another value.
    option.upsideDown = false;
    option.subControls = QStyle::SC_All;
    // The rectangle is in the bar's own coordinates, the ones the QTest mouse functions expect.
    return bar->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar)
        .center();
}

// Picks a colour from a colour button's drop-down palette, as a user does.
void Pick(TColorButton* button, const char* colourName) {
    // Entries are found by object name, not by their text: the last one is named "Other" but reads
    // "&Other...".
    QAction* entry = button->Palette()->findChild<QAction*>(colourName);
    ASSERT_NE(entry, nullptr) << colourName << " is not in the palette";
    // trigger() runs the action without opening the menu, so no popup loop has to be served. As in
    // Open(), a failed ASSERT above ends just this helper.
    entry->trigger();
}

TEST_F(OptionFormTest, SpeedTrackBarPacesTheRoomWhileDraggedAndCancelPutsItBack) {
    Start();
    // Set before Open(), so 10 is both what the dialog shows and what Cancel has to restore.
    form->Config.SetRanderingSpeed(10);
    Open();
    QSlider* bar = dialog->tbRanderingSpeed;
    ASSERT_EQ(bar->value(), 10);

    // The centre is taken after the dialog is shown, when the bar has its final size. A press
    // beside the handle would page the bar instead of starting a drag, and nothing after it would
    // test dragging.
    const QPoint grip = HandleCentre(bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    ASSERT_TRUE(bar->isSliderDown()) << "the press must land on the handle";
    QTest::mouseMove(bar, grip + QPoint(bar->width() / 4, 0));
    ASSERT_TRUE(bar->isSliderDown());
    // The value reached depends on the bar's width and style, so it is read rather than assumed.
    // It is compared with the cadencer while the button is still down, which proves that the room
    // follows the drag and not just the release.
    const int dragged = bar->value();
    EXPECT_GT(dragged, 10);
    EXPECT_EQ(form->GLCadencer.SleepLength(), dragged) << "the room is paced while dragging";
    EXPECT_EQ(QToolTip::text(), QString::number(dragged)) << "the position shows in a tooltip";
    // Released at the point of the last move, so that the release adds no change of its own.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(bar->width() / 4, 0));

    dialog->btnCancel->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // Both ends are checked: the cadencer that paces the room and the record that the next save
    // would read.
    EXPECT_EQ(form->GLCadencer.SleepLength(), 10);
    EXPECT_EQ(form->Config.RanderingSpeed(), 10);
}

TEST_F(OptionFormTest, DefaultColourRecoloursEveryItemSelectedTooAndCancelPutsItBack) {
    Touch("a.txt");
    Touch("b.txt");
    Start();
    ASSERT_TRUE(WaitFor([&] { return form->IconItems->Count() == 3; })) << "two files, the Trash";
    // A selected item can show a colour other than the default one. Selecting it first makes the
    // test fail if the dialog skips such items.
    ItemNamed("b.txt")->SetSelected(true);
    // Copies taken before the dialog opens, once as the record holds the colour and once as a
    // material does.
    const TSceneColor before = form->Config.DefaultIconColor();
    const QVector4D beforeColour = SceneColorToVector(before);
    Open();
    ASSERT_EQ(dialog->tbDefaultIconColor->value(), AlphaToPercent(before.Alpha));

    Pick(dialog->cbDefaultIconColor, "Red");
    // The palette entry gives red, green and blue; the alpha comes from the track bar next to it,
    // in whole percent. A bar at 40, for instance, gives 40 / 100.0f = 0.4f.
    const float alpha = dialog->tbDefaultIconColor->value() / 100.0f;
    EXPECT_EQ(ItemColours(), QList<QVector4D>(3, QVector4D(1, 0, 0, alpha)))
        << "every item at once, the selected one included";
    // Moving the bar must keep the red picked before and replace the alpha alone.
    dialog->tbDefaultIconColor->setValue(80);
    EXPECT_EQ(ItemColours(), QList<QVector4D>(3, QVector4D(1, 0, 0, 0.8f)));
    EXPECT_EQ(form->Config.DefaultIconColor(), (TSceneColor{1, 0, 0, 0.8f}));

    dialog->reject();
    // The exact earlier floats must return. Rebuilding the alpha from the bar would not do, as the
    // bar knows whole percents and the old alpha may lie between two of them.
    EXPECT_EQ(ItemColours(), QList<QVector4D>(3, beforeColour));
    EXPECT_EQ(form->Config.DefaultIconColor(), before);
}

TEST_F(OptionFormTest, NoThemeMakesTheWallsPlainAtOnceAndCancelReloadsTheTheme) {
    MakeTheme("Stone", Qt::red);
    MakeTheme("Wood", Qt::yellow);
    Start();
    form->Config.SetTheme("Stone");
    // Without this check the later "walls are plain" could pass because the first theme had not
    // loaded at all.
    ASSERT_FALSE(FloorPicture().isNull());
    Open();
    QStringList items;
    for (int i = 0; i < dialog->cbThemeList->count(); ++i)
        items << dialog->cbThemeList->itemText(i);
    items.sort(); // folders come in the file system's order
    // "[" comes after the capital letters in character order, so sorting moves "[None]" behind
    // "Wood". Its real place at the top is checked on the unsorted list in the next line.
    EXPECT_EQ(items, (QStringList{"Stone", "Wood", "[None]"}));
    EXPECT_EQ(dialog->cbThemeList->itemText(0), "[None]");
    EXPECT_EQ(dialog->cbThemeList->currentText(), "Stone");

    // Entry 0 stands for no theme and is stored as an empty name, not as the text "[None]".
    dialog->cbThemeList->setCurrentIndex(0);
    EXPECT_TRUE(FloorPicture().isNull()) << "the walls are plain at once";
    EXPECT_EQ(form->Config.Theme(), "");
    dialog->cbThemeList->setCurrentText("Wood");
    EXPECT_EQ(FloorPicture().pixelColor(0, 0), QColor(Qt::yellow));

    dialog->btnCancel->click();
    EXPECT_EQ(form->Config.Theme(), "Stone");
    ASSERT_FALSE(FloorPicture().isNull()) << "Cancel loads the previous theme again";
    // The colour tells Stone from Wood: a picture that is merely present could still be the yellow
    // one picked before Cancel.
    EXPECT_EQ(FloorPicture().pixelColor(0, 0), QColor(Qt::red));

    // A theme whose folder is gone shows "[None]" and keeps its name until another is picked;
    // a name differing only in letter case finds its folder in the list.
    for (const auto& [theme, shown] :
         {std::pair<QString, QString>{"Gone", "[None]"}, {"wOOD", "Wood"}}) {
        // Neither name is that of an existing folder, letter for letter. The call stands outside a
        // try block, so a theme without a folder must not throw, unlike one with a damaged
        // picture.
        form->Config.SetTheme(theme);
        Open();
        EXPECT_EQ(dialog->cbThemeList->currentText(), shown) << theme.toStdString();
        dialog->btnOK->click();
        // OK without a pick keeps the name as it was set: "Gone" is not emptied although the list
        // shows "[None]", and "wOOD" is not respelled as "Wood".
        EXPECT_EQ(store->ReadString("Theme"), theme);
    }
}

TEST_F(OptionFormTest, AThemePictureThatCannotBeReadIsToldAndCancelStillPutsEverythingBack) {
    // "all.png" holds no picture: loading the theme raises the picture reader's error.
    MakeTheme("Broken", Qt::red);
    {
        // Truncating replaces the good picture MakeTheme() wrote and leaves theme.ini valid, so
        // the load gets as far as the picture and fails there.
        QFile damaged(appDir + "Theme/Broken/all.png");
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a picture");
    }
    MakeTheme("Stone", Qt::red);
    Start();
    form->Config.SetTheme("Stone");
    // A colour used nowhere else in the test, so finding it again at the end proves that it was
    // put back.
    form->Config.SetThemeBackground(ColorValueFromRgb(1, 2, 3));

    Open();
    dialog->cbThemeList->setCurrentText("Broken");
    // The dialog catches the error and passes it to ShowError once. The name is changed all the
    // same, as the next line shows, so the record and the list agree.
    EXPECT_EQ(dialogErrors.size(), 1) << "the user hears of the picture, the program goes on";
    EXPECT_EQ(form->Config.Theme(), "Broken");
    dialog->btnCancel->click();
    EXPECT_EQ(form->Config.Theme(), "Stone");
    EXPECT_FALSE(FloorPicture().isNull());

    // Cancel back to a theme that fails: the settings after the theme are put back all the same.
    try {
        // Called directly, SetTheme() lets the picture error through, so the test swallows it.
        // "Broken" still becomes the current theme, and the dialog opened next takes it as the one
        // to go back to.
        form->Config.SetTheme("Broken");
    } catch (const std::exception&) {
    }
    Open();
    // Going to "[None]" first makes Cancel load "Broken" again, which is where the error has to
    // arise.
    dialog->cbThemeList->setCurrentIndex(0);
    // The background must differ from 1, 2, 3 before Cancel; otherwise the last check would pass
    // even if Cancel stopped at the failing theme.
    Pick(dialog->cbThemeBackground, "Lime");
    // Cleared right before Cancel, so that the one error counted below is the one Cancel raised.
    dialogErrors.clear();
    dialog->btnCancel->click();
    EXPECT_EQ(dialogErrors.size(), 1);
    EXPECT_EQ(form->Config.Theme(), "Broken");
    EXPECT_EQ(form->Config.ThemeBackground(), ColorValueFromRgb(1, 2, 3));
}

TEST_F(OptionFormTest, ShowNamesHangsTheNamesInTheRoomAtOnceAndCancelTakesThemAway) {
    Touch("a.txt");
    Start();
    ASSERT_TRUE(WaitFor([&] { return form->IconItems->Count() == 2; })) << "a file, the Trash";
    form->Config.RanderingAutoSleep = 600;
    form->SetRendering(true);
    const TIconItem* item = ItemNamed("a.txt");
    Open();
    ASSERT_EQ(dialog->cbShowNames->currentIndex(), 0) << "off by default";

    dialog->cbShowNames->setCurrentIndex(1);
    // The record changes within the call that sets the list. The name picture is made later by the
    // running room, so it is waited for while the flag is checked at once.
    EXPECT_TRUE(form->Config.ShowNames);
    EXPECT_TRUE(WaitFor([&] { return item->GLObject->NamePicture() != nullptr; }))
        << "the room shows the names while the dialog is open";
    EXPECT_EQ(item->GLObject->NameText(), "a.txt");
    dialog->btnCancel->click();
    EXPECT_FALSE(form->Config.ShowNames);
    // Taking the names away is also left to the room, hence the second wait.
    EXPECT_TRUE(WaitFor([&] { return item->GLObject->NamePicture() == nullptr; }));

    // Kept with OK, and stored.
    Open();
    dialog->cbShowNames->setCurrentIndex(1);
    dialog->btnOK->click();
    EXPECT_TRUE(form->Config.ShowNames);
    // Writing the record out shows that the flag OK left in it is also the one that reaches the
    // store.
    SaveConfig(form->Config, *store);
    EXPECT_TRUE(store->ReadBoolean("ShowNames"));
}

TEST_F(OptionFormTest, OtherColourAsksTheColourDialogAndACancelledOneChangesNothing) {
    Start();
    form->Config.SetThemeBackground(ColorValueFromRgb(0, 128, 192));
    Open();
    TColorButton* button = dialog->cbThemeBackground;
    // The hook notes the colour it is offered and stands in for the modal colour dialog. It holds
    // references to these locals, so changing `answer` later changes the reply without a new hook;
    // it must not run after the test body has ended.
    QList<QColor> offered;
    QColor answer; // invalid: the user cancels the colour dialog
    button->AskColor = [&](const QColor& current) {
        offered << current;
        return answer;
    };
    Pick(button, "Other");
    EXPECT_EQ(offered, QList<QColor>{QColor(0, 128, 192)}) << "it starts from the shown colour";
    EXPECT_EQ(form->Config.ThemeBackground(), ColorValueFromRgb(0, 128, 192));

    // The same entry is picked again, now with a valid reply, so the two results differ by the
    // reply alone.
    answer = QColor(10, 20, 30);
    Pick(button, "Other");
    EXPECT_EQ(form->Config.ThemeBackground(), ColorValueFromRgb(10, 20, 30));
    // The change has to reach the plane's own material too, each channel divided by 255 and the
    // alpha fixed at 1.
    EXPECT_EQ(form->GL_Floor_Back->Material.FrontProperties.Diffuse,
              QVector4D(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1));
    EXPECT_EQ(button->Palette()->actions().last()->text(), "&Other...") << "the last entry";
    dialog->reject();
    EXPECT_EQ(form->Config.ThemeBackground(), ColorValueFromRgb(0, 128, 192));
}

TEST_F(OptionFormTest, SizeListShowsTheStoredScaleAndSavesItBackUnlessTouched) {
    Start();
    struct Case {
        int stored;
        QString shown;
        int picked; // item chosen by the user; -1: the list is not touched
        int saved;  // the scale x 100 the store receives on OK
    };
    // The list offers 0.4, 0.7, 1.1, 2.0, 3.0 as "16 x 16" ... "256 x 256"; anything else shows
    // as "32 x 32" but is only replaced when the user picks an item.
    const Case cases[] = {
        {110, "64 x 64", -1, 110}, {40, "16 x 16", -1, 40}, {300, "256 x 256", -1, 300},
        {55, "32 x 32", -1, 55},   {55, "32 x 32", 0, 40},  {70, "32 x 32", 3, 200},
    };
    // Each case goes the whole way: store, record, dialog, OK, store. A stored 55 loads as 0.55,
    // which matches no entry, shows "32 x 32" and is saved as 55 again; if the user picks entry 0,
    // 0.4 replaces it and 40 is saved. A stored 70 is exactly the second entry, and picking entry
    // 3 saves 200.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store->WriteValue("DefaultIconSize", c.stored);
        ASSERT_TRUE(LoadConfig(form->Config, *store).Complete);
        Open();
        EXPECT_EQ(dialog->cbDefaultIconSize->currentText(), c.shown);
        // For -1 the list gets no call whatever. The picks all differ from the entry shown,
        // because setCurrentIndex() with the current index sends no change signal and would not
        // count as a choice.
        if (c.picked >= 0)
            dialog->cbDefaultIconSize->setCurrentIndex(c.picked);
        dialog->btnOK->click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(store->ReadInteger("DefaultIconSize"), c.saved);
    }
}

TEST_F(OptionFormTest, DefaultThenOkStoresTheDefaultsButKeepsThemeAndTurnsAutoStartOn) {
    MakeTheme("Stone", Qt::red);
    Start();
    TConfig& config = form->Config;
    config.SetTheme("Stone");
    // From here on the settings are moved away from what Default should produce, so that a setting
    // Default forgets is noticed in the loop further down.
    config.SetRanderingSpeed(55);
    config.SetLightingPosition(0);
    config.SetLightingShadow(false);
    config.ExcuteEffectVisible = true;
    config.ExcuteEffectSpeed = 200;
    config.DefaultIconSize = 3.0f;
    config.SetDefaultIconColor({1, 0, 0, 1});
    config.CaptionVisible = false;
    config.SetThemeBackground(0x0000FF);
    Open();
    // The box must start off, or finding it checked after Default would prove nothing.
    ASSERT_FALSE(dialog->cbAutoStart->isChecked());

    dialog->btnDefault->click();
    EXPECT_EQ(questions, QStringList{"Default sure?"});
    EXPECT_EQ(dialog->cbThemeList->currentText(), "Stone") << "the theme choice stays";
    EXPECT_TRUE(dialog->cbAutoStart->isChecked());
    EXPECT_EQ(config.RanderingSpeed(), 10) << "the defaults reach the room before OK";
    // This reads the plane's own material and not Resolved(): the Stone picture still covers the
    // floor, while the plain colour beneath it must already be the default one.
    EXPECT_EQ(form->GL_Floor_Bottom->Material.FrontProperties.Diffuse,
              QVector4D(0, 128 / 255.0f, 192 / 255.0f, 1));
    dialog->btnOK->click();

    // Every stored value is the program's default but these three, which Default leaves or sets
    // differently; the language is not the dialog's.
    const QStringList different = {"Language", "ExcuteEffectVisible", "Theme", "MonitorNo"};
    // Walking the table of stored settings covers a setting added later without a change here. It
    // fails until Default handles the new setting or its name joins the list above.
    for (const TStoredSetting& setting : StoredSettings()) {
        if (different.contains(setting.Name))
            continue;
        // Compared as text, so that a number read back from the store and the default may be held
        // as different variant types.
        EXPECT_EQ(store->ReadValue(setting.Name).toString(), setting.Default.toString())
            << setting.Name.toStdString();
    }
    EXPECT_FALSE(store->ReadBoolean("ExcuteEffectVisible"));
    EXPECT_EQ(store->ReadString("Theme"), "Stone");
    EXPECT_EQ(store->ReadInteger("MonitorNo"), 0);
    EXPECT_EQ(AutoStartState(Program), TAutoStartState::On);
    // The line breaks on both sides make this match one whole line, and the quotes keep the blank
    // in the path from splitting the command in two.
    EXPECT_TRUE(
        ReadBytes(AutoStartEntryPath()).contains("\nExec=\"/opt/Lumi Room/bin/lumiroom\"\n"));
    EXPECT_TRUE(dialogErrors.isEmpty()) << dialogErrors.join('\n').toStdString();
}

TEST_F(OptionFormTest, DefaultAnsweredNoChangesNothing) {
    Start();
    form->Config.SetRanderingSpeed(55);
    form->Config.SetDefaultIconColor({1, 0, 0, 1});
    form->Config.ExcuteEffectVisible = true;
    // A copy of the entire record, so the later comparison covers settings that this test does not
    // name.
    const TConfigValue before = form->Config.GetConfigValue();
    answerYes = false;
    Open();
    dialog->btnDefault->click();
    EXPECT_EQ(questions, QStringList{"Default sure?"});
    EXPECT_EQ(form->Config.GetConfigValue(), before);
    EXPECT_EQ(dialog->tbRanderingSpeed->value(), 55);
    EXPECT_EQ(dialog->cbExcuteEffectVisible->currentText(), "True");
    EXPECT_FALSE(dialog->cbAutoStart->isChecked());
    // Updating is the flag Open() waits on; it has to be off after a refused Default as well.
    EXPECT_FALSE(dialog->Updating);
}

TEST_F(OptionFormTest, AutoStartBoxFollowsTheEntryAndOkRewritesOrRemovesIt) {
    Start();
    const QString entry = AutoStartEntryPath();
    const QString folder = QFileInfo(entry).path();
    // Writes a minimal entry and puts `exec` in as it is, so each case decides for itself whether
    // the path is quoted.
    const auto writeEntry = [&](const QByteArray& exec) {
        QDir().mkpath(folder);
        QFile f(entry);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Lumiroom\nExec=" + exec + "\n");
    };
    // Ours: the entry starts this program. None: no regular file is left at the entry's path.
    // Untouched: the path exists or not as before, with the same bytes.
    enum class After { Ours, None, Untouched };
    struct Case {
        const char* name;
        // A function, so that the files are made when the case's turn comes and not while the
        // table is built.
        std::function<void()> setUp;
        bool shown;   // the box at activation
        bool checked; // the box when OK is pressed
        After after;
        bool error; // the user is told of an error
    };
    const QByteArray quoted = "\"/opt/Lumi Room/bin/lumiroom\"";
    const Case cases[] = {
        {"no entry, turned on", [] {}, false, true, After::Ours, false},
        {"no entry, left off", [] {}, false, false, After::None, false},
        {"quoted path, kept", [&] { writeEntry(quoted); }, true, true, After::Untouched, false},
        {"quoted path, turned off", [&] { writeEntry(quoted); }, true, false, After::None, false},
        {"unquoted path, kept", [&] { writeEntry("/opt/Lumi Room/bin/lumiroom"); }, true, true,
         After::Untouched, false},
        {"another program, left off", [&] { writeEntry("\"/usr/bin/other\""); }, false, false,
         After::None, false},
        {"another program, turned on", [&] { writeEntry("\"/usr/bin/other\""); }, false, true,
         After::Ours, false},
        {"the autostart folder cannot be made",
         [&] {
             QFile f(folder); // a plain file where the folder belongs
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         false, true, After::None, true},
        {"the entry cannot be read, left as shown", [&] { QDir().mkpath(entry); }, false, false,
         After::Untouched, true},
    };
    // OK acts on the box, not on who wrote the entry: with the box off, another program's entry is
    // removed; with it on, that entry is replaced by ours. An entry that already starts this
    // program stays byte for byte, even with its path unquoted. In the last case a folder lies
    // where the entry file belongs, so reading it fails and OK must leave it there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As in SetUp(), both kinds are removed, since a case may leave a plain file or a folder
        // at this path.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        c.setUp();
        const QByteArray bytesBefore = ReadBytes(entry);
        // ReadBytes() gives an empty array for a folder and for nothing at all, so existence is
        // noted as well.
        const bool existedBefore = QFileInfo::exists(entry);
        // Cleared before Open(), so an error reported at activation counts for the case just like
        // one reported by OK.
        dialogErrors.clear();
        Open();
        EXPECT_EQ(dialog->cbAutoStart->isChecked(), c.shown);
        dialog->cbAutoStart->setChecked(c.checked);
        dialog->btnOK->click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << "an autostart error never traps the user";
        EXPECT_EQ(!dialogErrors.isEmpty(), c.error) << dialogErrors.join('\n').toStdString();
        switch (c.after) {
        case After::Ours:
            EXPECT_EQ(AutoStartState(Program), TAutoStartState::On);
            EXPECT_TRUE(ReadBytes(entry).contains("\nExec=" + quoted + "\n"));
            break;
        case After::None:
            EXPECT_FALSE(QFileInfo(entry).isFile());
            break;
        case After::Untouched:
            EXPECT_EQ(QFileInfo::exists(entry), existedBefore);
            EXPECT_EQ(ReadBytes(entry), bytesBefore);
            break;
        }
    }
    QFile::remove(folder);
}

// Two monitors side by side (RandR monitors over the test display's one screen), until the end
// of the test.
class TwoMonitors {
public:
    TwoMonitors() {
        // Each part is pixels/millimetres, then the offset: Left is 640 wide at x = 0, Right 640
        // wide at x = 640, together 1280 x 800. The first takes over the output named "screen",
        // and "none" gives the second no output of its own. execute() returns when the program has
        // ended.
        QProcess::execute("xrandr", {"--setmonitor", "Left", "640/169x800/211+0+0", "screen"});
        QProcess::execute("xrandr", {"--setmonitor", "Right", "640/169x800/211+640+0", "none"});
        // The application learns of the monitors through later events, so the constructor waits
        // for them. If the wait fails, `ready` stays false and the test stops on it, since ASSERT
        // cannot be used in a constructor.
        ready = WaitFor([] { return QGuiApplication::screens().size() == 2; });
    }
    // Runs on an early return from a failed ASSERT too, so later tests find one screen again. The
    // wait lets the application notice before the next test starts.
    ~TwoMonitors() {
        QProcess::execute("xrandr", {"--delmonitor", "Right"});
        QProcess::execute("xrandr", {"--delmonitor", "Left"});
        WaitFor([] { return QGuiApplication::screens().size() == 1; });
    }
    bool ready = false;
};

TEST_F(OptionFormTest, ChoosingTheSecondMonitorMovesTheRoomAtOnceAndCancelMovesItBack) {
    // Declared before Start(), so the room finds both monitors from the beginning, and destroyed
    // at the end of the test body, ahead of TearDown().
    TwoMonitors monitors;
    ASSERT_TRUE(monitors.ready);
    Start();
    const QList<QRect> areas = form->Config.Scene().MonitorWorkAreas();
    ASSERT_EQ(areas.size(), 2);
    form->Config.SetMonitorNo(0);
    // The room must have settled on the first area before the dialog opens; otherwise a late move
    // could be taken for the effect of Cancel.
    ASSERT_TRUE(WaitFor([&] { return form->geometry() == areas[0]; }));

    Open();
    ASSERT_EQ(dialog->cbMonitorNo->count(), 2);
    EXPECT_EQ(dialog->cbMonitorNo->itemText(1), "Monitor 2");
    dialog->cbMonitorNo->setFocus();
    // A key press takes the user's path through the list, which a call of setCurrentIndex() would
    // not.
    QTest::keyClick(dialog->cbMonitorNo, Qt::Key_Down); // the user picks the next entry
    EXPECT_EQ(form->Config.MonitorNo(), 1);
    EXPECT_TRUE(WaitFor([&] { return form->geometry() == areas[1]; }))
        << ::testing::PrintToString(form->geometry());
    dialog->btnCancel->click();
    EXPECT_EQ(form->Config.MonitorNo(), 0);
    EXPECT_TRUE(WaitFor([&] { return form->geometry() == areas[0]; }))
        << ::testing::PrintToString(form->geometry());

    // Default shows the first entry but leaves the room where the user put it.
    Open();
    QTest::keyClick(dialog->cbMonitorNo, Qt::Key_Down);
    ASSERT_EQ(form->Config.MonitorNo(), 1);
    dialog->btnDefault->click();
    // What is shown and what is kept part here: the list stands at 0, yet OK stores 1, because
    // Default moves the list without counting it as the user's choice.
    EXPECT_EQ(dialog->cbMonitorNo->currentIndex(), 0);
    dialog->btnOK->click();
    EXPECT_EQ(store->ReadInteger("MonitorNo"), 1);
    EXPECT_EQ(form->geometry(), areas[1]);
    // The second monitor vanishes when this body ends, before TearDown() runs. So the dialog is
    // closed and the room brought back to the first monitor while both still exist.
    dialog.reset();
    form->Config.SetMonitorNo(0);
}

TEST_F(OptionFormTest, EscapeCancelsEnterIsOkAndTheKeyboardReachesEveryControl) {
    Start();
    form->Config.SetRanderingSpeed(10);
    // focusWidget() is null unless a window of the program is active, and the key presses below
    // are sent to it. Returning the result lets each caller stop with an ASSERT before that
    // happens.
    const auto activate = [&] {
        dialog->activateWindow();
        return QTest::qWaitForWindowActive(dialog.get());
    };

    Open();
    ASSERT_TRUE(activate());
    // A change to undo: without it, finding 10 again would not show that Escape cancels.
    dialog->tbRanderingSpeed->setValue(70);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(form->Config.RanderingSpeed(), 10);

    Open();
    ASSERT_TRUE(activate());
    dialog->seRanderingAutoSleep->setFocus();
    QTest::keyClicks(dialog->seRanderingAutoSleep, "5");
    QTest::keyClick(dialog->seRanderingAutoSleep, Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << "Enter in a field presses OK";
    // The store is compared with the record and not with a number, because what the typed digit
    // yields depends on the text and the limits of the field.
    EXPECT_EQ(store->ReadInteger("RanderingAutoSleep"), form->Config.RanderingAutoSleep);

    // Tab from the page tabs walks the first page's rows, then the bottom row.
    Open();
    ASSERT_TRUE(activate());
    // Starting from the page tabs makes the first Tab land on the first row of the page.
    dialog->PageControl1->tabBar()->setFocus(Qt::TabFocusReason);
    QStringList order;
    // One step for each of the 14 names expected below. Every Tab goes to the widget that has the
    // focus at that moment, as real key presses do.
    for (int i = 0; i < 14; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{"seRanderingAutoSleep", "tbRanderingSpeed", "cbRanderingShowFPS",
                                  "cbLightingColor", "cbLightingPosition", "cbLightingShadow",
                                  "cbMonitorNo", "cbExcuteEffectVisible", "cbExcuteEffectRotate",
                                  "tbExcuteEffectSpeed", "cbAutoStart", "btnDefault", "btnOK",
                                  "btnCancel"}));

    // Every label of a control carries an accelerator that gives its control the keyboard.
    QTest::keyClick(dialog.get(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->tbRanderingSpeed);
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // A label without a buddy belongs to no control and needs no accelerator.
        if (!label->buddy())
            continue;
        EXPECT_TRUE(label->text().contains('&')) << label->objectName().toStdString();
        EXPECT_FALSE(label->buddy()->objectName().isEmpty());
    }
    // The "Fast" end of each speed bar is its left end.
    for (const char* name : {"RanderingSpeed", "ExcuteEffect"}) {
        // The names are put together from the loop value: "RanderingSpeed" gives
        // lblRanderingSpeedFast and lblRanderingSpeedSlow.
        auto* fast = dialog->findChild<QLabel*>(QStringLiteral("lbl%1Fast").arg(name));
        auto* slow = dialog->findChild<QLabel*>(QStringLiteral("lbl%1Slow").arg(name));
        ASSERT_TRUE(fast && slow) << name;
        // Global coordinates make the two comparable even if the labels have different parents.
        EXPECT_LT(fast->mapToGlobal(QPoint()).x(), slow->mapToGlobal(QPoint()).x()) << name;
    }
    dialog->reject();
}

TEST_F(OptionFormTest, EveryControlCarriesItsComponentNameAndTheWebButtonOpensItsSite) {
    Start();
    Open();
    const char* names[] = {"PageControl1",
                           "tsEffect",
                           "tsIcons",
                           "tsTheme",
                           "seRanderingAutoSleep",
                           "tbRanderingSpeed",
                           "cbRanderingShowFPS",
                           "cbLightingColor",
                           "cbLightingPosition",
                           "cbLightingShadow",
                           "cbExcuteEffectVisible",
                           "cbExcuteEffectRotate",
                           "tbExcuteEffectSpeed",
                           "cbMonitorNo",
                           "cbDefaultIconType",
                           "cbDefaultIconSize",
                           "cbDefaultIconColor",
                           "tbDefaultIconColor",
                           "cbEnteredIconColor",
                           "tbEnteredIconColor",
                           "cbSelectedIconColor",
                           "tbSelectedIconColor",
                           "cbSelectBoxColor",
                           "tbSelectBoxColor",
                           "cbCaptionVisible",
                           "cbCaptionColor",
                           "cbCaptionBackground",
                           "cbShowNames",
                           "cbThemeList",
                           "cbThemeBackground",
                           "btnWebConnection99",
                           "cbAutoStart",
                           "btnDefault",
                           "btnOK",
                           "btnCancel"};
    // Exactly one match each: zero means a control was lost or renamed, two would make a lookup by
    // name ambiguous. The search goes through all levels, so controls on pages not in front are
    // found too.
    for (const char* name : names)
        EXPECT_EQ(dialog->findChildren<QWidget*>(name).size(), 1) << name;
    EXPECT_EQ(dialog->objectName(), "OptionForm") << "the tray finds an open dialog by it";

    QStringList opened;
    // Records the address in place of opening a browser.
    dialog->OpenWebPage = [&](const QString& url) {
        opened << url;
    };
    // The one string serves as the button's text and as the page it opens, so both are checked
    // against it.
    dialog->SetThemeSite("https://lumiroom.example/themes");
    EXPECT_EQ(dialog->btnWebConnection99->text(), "https://lumiroom.example/themes");
    dialog->btnWebConnection99->click();
    EXPECT_EQ(opened, QStringList{"https://lumiroom.example/themes"});
    dialog->reject();
}

} // namespace
