// Languages: the value rules per kind of component, the reader over a language file, the
// locale's language, and the real main form translating itself and the 3D desktop from the
// shipped files.
#include "app/KBarPopupMenu.h"
#include "app/frmAbout.h"
#include "app/frmInstallTheme.h"
#include "app/frmMain.h"
#include "app/unitAppContext.h"
#include "app/unitLanguage.h"
#include "app/unitProfiles.h"
#include "platform/SystemLocale.h"
#include "scene/frmOpenGL.h"
#include "settings/frmOption.h"
#include "settings/unitColorButton.h"
#include "settings/unitConfigStore.h"
#include "settings/unitIniFile.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

using lumiroom::test::WaitFor;

// The folder arrives from the build as a macro holding a string literal. It is used without a
// trailing slash, so callers put "/" between it and a file name.
const QString ShippedLanguages = QStringLiteral(LUMIROOM_LANGUAGE_DIR);

// Replaces the whole file, since opening with WriteOnly truncates it; the rules test relies on
// this when it writes Rules.dat again for the next case. The parent folder is made first because
// QFile does not create folders. The bytes reach the disk when the QFile is destroyed on return,
// so a reader made afterwards sees them. A failed ASSERT leaves this helper but does not stop the
// calling test.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A file that cannot be opened and an empty file both give an empty array, so callers can test for
// either with one isEmpty().
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the locale variables for one test and puts them back afterwards.
class ScopedLocale {
public:
    // All three variables are recorded before the first one is changed. A null argument unsets its
    // variable, so ScopedLocale("en_US.UTF-8") also clears LC_ALL and LC_MESSAGES; otherwise a
    // value from the machine running the tests would win over LANG.
    ScopedLocale(const char* lang, const char* lcAll = nullptr, const char* lcMessages = nullptr) {
        for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES"}) {
            const char* old = std::getenv(name);
            // The value is copied into a string because the pointer from getenv may become invalid
            // once setenv or unsetenv touches the variable. nullopt records that it was not set at
            // all, which differs from being set to "".
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        Set("LANG", lang);
        Set("LC_ALL", lcAll);
        Set("LC_MESSAGES", lcMessages);
    }
    // A variable that was absent before is unset again rather than left as an empty one.
    ~ScopedLocale() {
        for (const auto& [name, value] : saved)
            Set(name, value ? value->c_str() : nullptr);
    }

private:
    static void Set(const char* name, const char* value) {
        // Null and "" are different requests: null removes the variable, while "" sets it to an
        // empty value, as the sv_SE case of the locale test needs.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // The names are string literals, so keeping bare pointers to them is enough; the old values
    // need storage of their own.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

// ---------------------------------------------------------------------------------------------
// The value rules

// A form with one component of each kind, named as a designed form names them.
struct KindsForm {
    // Owns the components below directly or through a parent such as the menu or the tab widget,
    // so the raw pointers are never deleted by hand and are valid as long as this struct is.
    QWidget form;
    QAction* acCut = nullptr;
    QMenu* mnIconSize = nullptr;
    QAction* mnIconSize_16 = nullptr;
    QComboBox* cbLightingShadow = nullptr;
    QLabel* Image2 = nullptr;
    QToolButton* btnFlat = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* edName = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* btnOK = nullptr;
    QGroupBox* gbLighting = nullptr;
    QTabWidget* tabs = nullptr;
    QWidget* tsEffect = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    // Builds the starting state the rule cases compare against. Where a case expects no change,
    // its expected text is the one set here, such as "F" on the flat button.
    KindsForm() {
        form.setObjectName("KindsForm");
        acCut = new QAction("Cut", &form);
        acCut->setObjectName("acCut");
        acCut->setToolTip("Cut");
        mnIconSize = new QMenu("Icon Size", &form);
        mnIconSize->setObjectName("mnIconSize");
        mnIconSize_16 = mnIconSize->addAction("16 x 16");
        mnIconSize_16->setObjectName("mnIconSize_16");
        cbLightingShadow = new QComboBox(&form);
        cbLightingShadow->setObjectName("cbLightingShadow");
        cbLightingShadow->addItems({"False", "True"});
        // The second item is chosen because a translation that rebuilt the list and fell back to
        // the first item would then be noticed.
        cbLightingShadow->setCurrentIndex(1);
        Image2 = new QLabel(&form);
        Image2->setObjectName("Image2");
        QPixmap picture(8, 8);
        picture.fill(Qt::blue);
        // A label showing a picture has an empty text. That sets Image2 apart from Label3, which
        // is of the same class: the value goes to the tool tip here and to the text there.
        Image2->setPixmap(picture);
        btnFlat = new QToolButton(&form);
        btnFlat->setObjectName("btnFlat");
        // Auto-raise makes this the flat button of the rules. Its value must change the tool tip
        // alone, while btnOK, an ordinary push button, takes the caption as well.
        btnFlat->setAutoRaise(true);
        btnFlat->setText("F");
        edName = new QLineEdit(&form);
        edName->setObjectName("edName");
        lblName = new QLabel("Name", &form);
        // The label is given no object name, so the key "edName" can reach it only through this
        // buddy link from the label to the edit.
        lblName->setBuddy(edName);
        Label3 = new QLabel("Notice", &form);
        Label3->setObjectName("Label3");
        btnOK = new QPushButton("OK", &form);
        btnOK->setObjectName("btnOK");
        gbLighting = new QGroupBox("Lighting", &form);
        gbLighting->setObjectName("gbLighting");
        tabs = new QTabWidget(&form);
        tsEffect = new QWidget;
        tsEffect->setObjectName("tsEffect");
        // Adding the page gives it to the tab widget, which also keeps the caption. The key names
        // the page, so translating it has to go from the page to the tab that shows it.
        tabs->addTab(tsEffect, "Effect");
        Memo1 = new QPlainTextEdit("note", &form);
        Memo1->setObjectName("Memo1");
    }
};

// The cases run in order on one form, and some expect what an earlier one left behind: "|hint
// only" and the empty value must still show "Aus&schneiden" from the case before them. Moving or
// removing a case can therefore change what its followers should expect.
TEST(LanguageValueRules, EachKindTakesWhatItShows) {
    // What each component shows after one value, as "text" and "hint" read back from it.
    struct Case {
        // Written to the file exactly as given, so "ACCUT" next to "acCut" checks that component
        // names are matched without regard to case.
        const char* key;
        QString value;
        QString text; // the caption, label, title, tab text or items joined by ","
        QString hint; // the tool tip
    };
    // For example, "Cu&t|Cut the &selection" is split at "|": the caption stays "Cu&t" with its
    // accelerator, and the hint loses the "&" and becomes "Cut the selection". "#13#10" stands for
    // one line break, but a backslash followed by n stays as typed in a component's value, unlike
    // in a message.
    const Case cases[] = {
        // Actions: caption before "|", hint after it without "&"; no "|": both the whole text.
        {"acCut", "Cu&t|Cut the &selection", "Cu&t", "Cut the selection"},
        {"ACCUT", "Aus&schneiden", "Aus&schneiden", "Ausschneiden"},
        {"acCut", "|hint only", "Aus&schneiden", "Ausschneiden"}, // empty caption: nothing
        {"acCut", "", "Aus&schneiden", "Ausschneiden"},
        {"acCut", "Two#13#10lines", "Two\nlines", "Two\nlines"},
        {"acCut", "stays\\nas typed", "stays\\nas typed", "stays\\nas typed"},
        // Menu items and submenus: caption only.
        {"mnIconSize_16", "&Klein|small", "&Klein", ""},
        {"mnIconSize", "Symbol&größe", "Symbol&größe", ""},
        // Combo box: one item per line, the chosen item kept.
        {"cbLightingShadow", "Nein#13#10Ja", "Nein,Ja", ""},
        // Picture: hint := the caption part, "&" kept.
        {"Image2", "Spenden & helfen|ignored", "", "Spenden & helfen"},
        // Flat button: only the hint.
        {"btnFlat", "&Web|Open the &site", "F", "Open the site"},
        // Labelled edit: the label's caption and the edit's hint.
        {"edName", "&Name|Your name", "&Name", "Your name"},
        // Other controls: their text; the hint only when the value gives one.
        {"Label3", "Hinweis", "Hinweis", ""},
        {"btnOK", "&OK|Keep the changes", "&OK", "Keep the changes"},
        {"gbLighting", "Licht", "Licht", ""},
        {"tsEffect", "Wirkung|Effects", "Wirkung", "Effects"},
        {"Memo1", "one#13#10two|", "one\ntwo", ""},
    };
    // One form serves the whole table, which is what lets a case check that an earlier text was
    // kept.
    KindsForm k;
    // Reads back what the user would see, as caption and hint. The key is lowered first because
    // the cases spell it in mixed case.
    const auto shown = [&k](const QString& key) -> std::pair<QString, QString> {
        const QString name = key.toLower();
        if (name == "accut")
            return {k.acCut->text(), k.acCut->toolTip()};
        // QAction answers with its own text when no tool tip was set, so the hint is given as
        // empty here instead of being read from the action.
        if (name == "mniconsize_16")
            return {k.mnIconSize_16->text(), QString()};
        if (name == "mniconsize")
            return {k.mnIconSize->title(), QString()};
        // The items are joined into one string, so "Nein#13#10Ja" reads back as "Nein,Ja" and a
        // lost or extra item changes the result.
        if (name == "cblightingshadow") {
            QStringList items;
            for (int i = 0; i < k.cbLightingShadow->count(); ++i)
                items << k.cbLightingShadow->itemText(i);
            return {items.join(','), k.cbLightingShadow->toolTip()};
        }
        if (name == "image2")
            return {k.Image2->text(), k.Image2->toolTip()};
        if (name == "btnflat")
            return {k.btnFlat->text(), k.btnFlat->toolTip()};
        // A labelled edit is spread over two widgets: the caption is read from the label and the
        // tool tip from the edit.
        if (name == "edname")
            return {k.lblName->text(), k.edName->toolTip()};
        if (name == "label3")
            return {k.Label3->text(), k.Label3->toolTip()};
        if (name == "btnok")
            return {k.btnOK->text(), k.btnOK->toolTip()};
        if (name == "gblighting")
            return {k.gbLighting->title(), k.gbLighting->toolTip()};
        // The caption belongs to the tab widget, at index 0 because this page is the sole one,
        // while the tool tip belongs to the page.
        if (name == "tseffect")
            return {k.tabs->tabText(0), k.tsEffect->toolTip()};
        if (name == "memo1")
            return {k.Memo1->toPlainText(), k.Memo1->toolTip()};
        // A key without a branch above reads back as two empty strings, so a case for a new
        // component needs its own branch here.
        return {};
    };
    // Each case goes through the reader, as a language file's section would.
    for (const Case& c : cases) {
        const QString dir = lumiroom::test::CurrentHome()->Root() + "/rules/";
        // The section is written as "KindsForm" and asked for as "kindsform" below, so each case
        // also depends on section names being matched without case.
        Write(dir + "Rules.dat",
              "[KindsForm]\n" + QByteArray(c.key) + "=" + c.value.toUtf8() + "\n");
        // A new reader is made after the file is written, so no case can see values an earlier
        // reader took from the previous contents.
        TKLanguage reader(dir);
        reader.SetFileName("Rules.dat");
        reader.TranslateSection(&k.form, "kindsform");
        const auto [text, hint] = shown(c.key);
        EXPECT_EQ(text, c.text) << c.key << " = " << c.value.toStdString();
        EXPECT_EQ(hint, c.hint) << c.key << " = " << c.value.toStdString();
    }
    // Both items were replaced by the combo box case, and the choice must still be the second one,
    // now "Ja".
    EXPECT_EQ(k.cbLightingShadow->currentIndex(), 1) << "translating must not change a choice";
}

TEST(LanguageValueRules, AFormsKeysNeverReachADialogItOwns) {
    // The main form owns the about box; both have a "btnOK" of their own.
    QWidget owner;
    auto* own = new QPushButton("OK", &owner);
    // A QMenu is itself a window in Qt, yet its entries must be found from the form. The lookup
    // therefore cannot simply stop at each window it meets; it has to tell menus from dialogs.
    auto* menu = new QMenu(&owner);
    auto* entry = menu->addAction("Open");
    entry->setObjectName("mnOpen");
    auto* dialog = new QWidget(&owner, Qt::Dialog);
    auto* dialogOk = new QPushButton("OK", dialog);
    dialogOk->setObjectName("btnOK");
    // The owner's own button has no name yet, so the dialog's button is the one match in the whole
    // tree. Finding nothing here proves that the dialog is left out, and not merely that the
    // owner's button is met first. The naming below must stay after this check.
    EXPECT_EQ(FindComponent(&owner, "btnok"), nullptr);
    own->setObjectName("btnOK");
    EXPECT_EQ(FindComponent(&owner, "BTNOK"), own);
    EXPECT_EQ(FindComponent(&owner, "mnopen"), entry) << "a menu is part of its form";
    // The dialog is closed to a search that starts at its owner, but not to one that starts at the
    // dialog itself.
    EXPECT_EQ(FindComponent(dialog, "btnOK"), dialogOk);
}

TEST(LanguageValueRules, AComboBoxKeepsTheItemsTheValueDoesNotReach) {
    // A theme list: "[None]" from the language, the theme folders after it from the disk.
    QWidget form;
    auto* list = new QComboBox(&form);
    list->setObjectName("cbThemeList");
    list->addItems({"[None]", "Default", "Wood"});
    // "Wood" lies beyond the single line of the value, so both the item and the choice have to
    // survive the translation.
    list->setCurrentIndex(2);
    int changes = 0;
    // Connected after the list is filled and the choice made, so these set-up steps are not
    // counted as changes.
    QObject::connect(list, &QComboBox::currentIndexChanged, [&] { ++changes; });
    // One line replaces item 0 and leaves items 1 and 2 alone. Clearing and refilling the list
    // would lose the theme names and also move the current index, which the counter would show.
    ApplyComponentValue(list, "[Keines]");
    EXPECT_EQ(list->itemText(0), "[Keines]");
    EXPECT_EQ(list->itemText(1), "Default");
    EXPECT_EQ(list->currentIndex(), 2);
    EXPECT_EQ(changes, 0) << "a change handler would apply the option again";
}

// ---------------------------------------------------------------------------------------------
// The reader

class ReaderTest : public ::testing::Test {
protected:
    // The folder is named after the running test and removed first, so files of an earlier run
    // cannot answer a lookup. It is not created here: Write makes it when a test needs a file, and
    // for the other tests it stays absent.
    void SetUp() override {
        dir = lumiroom::test::CurrentHome()->Root() + "/reader-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        QDir(dir).removeRecursively();
    }
    // Ends in "/", because the expected paths are formed by adding the file name directly.
    QString dir;
};

// No file is written here, so the path does not depend on the file being there. Of
// "/elsewhere/../x/German.dat" just "German.dat" is kept and placed in the reader's folder. An
// empty name must give an empty path and not the folder itself.
TEST_F(ReaderTest, FileNameDropsAnyFolderAndEmptyStaysEmpty) {
    TKLanguage reader(dir);
    reader.SetFileName("Korea.dat");
    EXPECT_EQ(reader.FileName(), dir + "Korea.dat");
    reader.SetFileName("/elsewhere/../x/German.dat");
    EXPECT_EQ(reader.FileName(), dir + "German.dat");
    reader.SetFileName("");
    EXPECT_EQ(reader.FileName(), "");
}

TEST_F(ReaderTest, AFormSectionGivesTitleFontAndTextsByNameWithoutCase) {
    // Sections and keys are spelled in another case than the code asks for. The message holds both
    // forms of line break, one message is empty, one key names no component, and "btnok" comes
    // twice in different case so that the first entry must win.
    Write(dir + "Test.dat", "[message]\n"
                            "msgName=First#13#10Second\\nThird\n"
                            "msgEmpty=\n"
                            "[KINDSFORM]\n"
                            "caption=Fenster\n"
                            "FontName=No Such Font Family 4711\n"
                            "FontSize=13.5\n"
                            "ButtonThatIsNot=x\n"
                            "btnok=&Gut\n"
                            "btnOK=second entry is never seen\n");
    KindsForm k;
    TKLanguage reader(dir);
    reader.SetFileName("Test.dat");
    // The section is found through the form's object name, so a form without a name, or with a
    // changed one, would lose its translation.
    reader.TranslateForm(&k.form);
    EXPECT_EQ(k.form.windowTitle(), "Fenster");
    EXPECT_EQ(k.btnOK->text(), "&Gut");
    // The half point must survive, so the size has to be read and set as a real number and not as
    // an integer.
    EXPECT_EQ(k.form.font().pointSizeF(), 13.5);
    // The missing family resolves through fontconfig to one the system has.
    const QString resolved = QFontInfo(k.form.font()).family();
    EXPECT_FALSE(resolved.isEmpty());
    EXPECT_TRUE(QFontDatabase::families().contains(resolved)) << resolved.toStdString();

    // Messages turn both "#13#10" and a typed backslash-n into a line break; a component's value
    // turns only the first.
    EXPECT_EQ(reader.ReadMessage("MSGNAME", "Name"), "First\nSecond\nThird");
    // An empty entry counts as a missing one: both give the default passed by the caller.
    EXPECT_EQ(reader.ReadMessage("msgEmpty", "Empty"), "Empty");
    EXPECT_EQ(reader.ReadMessage("msgMissing", "Missing"), "Missing");
}

// The form is kept through the loop, so a bad size that slipped through would also show in the
// following rounds. "9pt" checks that the whole value must be a number, and that a leading 9 is
// not enough.
TEST_F(ReaderTest, AFontSizeThatIsNoPositiveNumberLeavesTheSize) {
    KindsForm k;
    const qreal before = k.form.font().pointSizeF();
    for (const char* size : {"big", "0", "-3", "9pt", ""}) {
        Write(dir + "Size.dat", "[KindsForm]\nFontSize=" + QByteArray(size) + "\n");
        TKLanguage reader(dir);
        reader.SetFileName("Size.dat");
        reader.TranslateForm(&k.form);
        EXPECT_EQ(k.form.font().pointSizeF(), before) << size;
    }
}

TEST_F(ReaderTest, WithoutTheFileNothingChangesAndMessagesAreTheDefaults) {
    KindsForm k;
    TKLanguage reader(dir);
    reader.SetFileName("Missing.dat");
    // A missing file is an ordinary case: the call returns with button and title untouched, where
    // an empty title is the form's starting state.
    reader.TranslateForm(&k.form);
    EXPECT_EQ(k.btnOK->text(), "OK");
    EXPECT_EQ(k.form.windowTitle(), "");
    EXPECT_EQ(reader.ReadMessage("msgName", "Name"), "Name");
}

TEST_F(ReaderTest, KeysBeyondTheKeyListBlockAreNotSeen) {
    // 16384 bytes of names and terminators: 1 final terminator, then "kNNNN" + terminator
    // (6 bytes) fits 2730 times; the component's key comes after them.
    QByteArray text = "[KindsForm]\n";
    // Adding 10000 and keeping the last four digits pads the number: i = 7 gives "10007" and then
    // the name "k0007". All names are thus five bytes, six with the terminator, which the sum
    // above depends on.
    for (int i = 0; i < 2730; ++i)
        text += "k" + QByteArray::number(10000 + i).right(4) + "=x\n";
    // The filler takes 1 + 2730 * 6 = 16381 of the 16384 bytes. "btnOK" needs six with its
    // terminator and three are left, so the key falls outside the block although it stands in the
    // file.
    text += "btnOK=Late\nLabel3=x\n";
    Write(dir + "Long.dat", text);
    KindsForm k;
    TKLanguage reader(dir);
    reader.SetFileName("Long.dat");
    reader.TranslateForm(&k.form);
    EXPECT_EQ(k.btnOK->text(), "OK");
}

// The language functions work on what the context hands them, with no main form: a reader and a
// store of the test's own.
TEST_F(ReaderTest, AContextOfItsOwnTranslatesFormsAndGivesTheMessagesOfItsReader) {
    // Needed by the last step: the fallback from an unknown stored name follows the locale, and
    // without this the result would depend on the machine.
    ScopedLocale locale("en_US.UTF-8");
    Write(dir + "German.dat", "[KindsForm]\n"
                              "btnOK=&Gut\n"
                              "[Message]\n"
                              "msgFileExist=Die Datei gibt es schon!\n"
                              "msgClose=Schließen\n");
    // Store and reader are declared before the context that points to them, so they are destroyed
    // after it.
    TConfigStore store(dir + "Lumiroom.xml");
    store.WriteValue("Language", "German");
    TKLanguage reader(dir);
    TAppContext context;
    context.Store = &store;
    context.Language = &reader;

    KindsForm k;
    // Goes from the stored name "German" to German.dat in the reader's folder and then translates
    // the form. Setting the file name is part of the call, so the test never does it itself.
    ApplyLanguage(context, &k.form);
    EXPECT_EQ(reader.FileName(), dir + "German.dat");
    EXPECT_EQ(k.btnOK->text(), "&Gut");
    QAction close("Close");
    // Pairs an action with the key of its message, for captions that come from the [Message]
    // section and not from a form's section.
    TranslateMessages(context, {{&close, "msgClose"}});
    EXPECT_EQ(close.text(), "Schließen");
    EXPECT_EQ(MessageText(context, "msgFileExist"), "Die Datei gibt es schon!");
    EXPECT_EQ(MessageText(context, "msgName"), "Name") << "a message the file lacks is English";
    // A key without an English default comes back as itself, so a mistyped key shows up on screen
    // instead of as an empty text.
    EXPECT_EQ(MessageText(context, "msgNoSuchKey"), "msgNoSuchKey");

    // Another context at the same time, without a reader: its forms keep their texts and its
    // messages are the English ones, whatever the first context's reader read.
    TAppContext bare;
    KindsForm other;
    // With neither store nor reader set, the call must return without touching the form.
    ApplyLanguage(bare, &other.form);
    EXPECT_EQ(other.btnOK->text(), "OK");
    EXPECT_EQ(MessageText(bare, "msgFileExist"), "File Exist!");
    EXPECT_EQ(CurrentLanguage(bare), "");

    // A stored name that is no language: the locale's language is applied and stored instead.
    store.WriteValue("Language", "Klingon");
    ApplyLanguage(context, &k.form);
    // English.dat was never written in this test. The choice is still made and stored, because
    // picking a language does not depend on its file.
    EXPECT_EQ(reader.FileName(), dir + "English.dat");
    EXPECT_EQ(CurrentLanguage(context), "English");
}

// ---------------------------------------------------------------------------------------------
// The locale's language

TEST(DefaultLanguage, FollowsThePosixLocale) {
    // Null leaves a variable unset and "" sets it to nothing; both must fall through to the next
    // one. The territory counts as well as the language: it_IT gives Italian but it_CH gives
    // English, and the two pt entries give different languages.
    const struct {
        const char* lang;
        const char* lcAll;
        const char* lcMessages;
        const char* language;
    } cases[] = {
        {"ko_KR.UTF-8", nullptr, nullptr, "Korea"},
        {"en_US.UTF-8", nullptr, nullptr, "English"},
        {"it_CH.UTF-8", nullptr, nullptr, "English"}, // 2064: not in the table
        {"it_IT.UTF-8", nullptr, nullptr, "Italian"},
        {"de_AT.UTF-8", nullptr, nullptr, "German"},
        {"zh_TW.UTF-8", nullptr, nullptr, "Chinese(Traditional)"},
        {"zh_HK.UTF-8", nullptr, nullptr, "Chinese(Traditional)"},
        {"zh_CN.UTF-8", nullptr, nullptr, "Chinese(Simplified)"},
        {"pt_BR.UTF-8", nullptr, nullptr, "Brazil"},
        {"pt_PT.UTF-8", nullptr, nullptr, "Portuguese"},
        {"es_MX.UTF-8", nullptr, nullptr, "Spanish"},
        {"nn_NO.UTF-8", nullptr, nullptr, "Norwegian"},
        {"he_IL.UTF-8", nullptr, nullptr, "Hebrew"},
        {"C", nullptr, nullptr, "English"},
        {nullptr, nullptr, nullptr, "English"},
        {"en_US.UTF-8", "ja_JP.UTF-8", nullptr, "Japanese"}, // LC_ALL first
        {"en_US.UTF-8", nullptr, "fr_CA.UTF-8", "French"},   // then LC_MESSAGES
        {"sv_SE.UTF-8", "", "", "Swedish"},                  // empty ones do not count
    };
    for (const auto& c : cases) {
        // Lives for one round of the loop, so the environment is put back before the next case
        // sets its own values.
        ScopedLocale locale(c.lang, c.lcAll, c.lcMessages);
        EXPECT_EQ(DefaultLanguage(), c.language) << (c.lang ? c.lang : "(none)");
    }
}

TEST(DefaultLanguage, EveryNameOfTheTableIsAKnownLanguage) {
    // Walks the whole 16-bit range, so ids outside the table must also give a usable name. ASSERT
    // stops at the first bad id, where EXPECT could report thousands.
    for (int id = 0; id < 65536; ++id) {
        const QString name = LanguageForLocaleId(id);
        ASSERT_TRUE(IsKnownLanguage(name)) << id;
    }
    EXPECT_FALSE(IsKnownLanguage("korea")) << "names are compared with case";
    EXPECT_FALSE(IsKnownLanguage(""));
}

// ---------------------------------------------------------------------------------------------
// The real forms and the shipped files

// The keys of the forms that are not built into this program yet, as their designs name the
// components that carry text.
const std::map<QString, QStringList>& DesignedKeys() {
    static const std::map<QString, QStringList> keys = {
        {"OptionForm",
         {"Caption",
          "cbAutoStart",
          "btnOK",
          "btnCancel",
          "btnDefault",
          "tsEffect",
          "gbRandering",
          "lblRanderingAutoSleep",
          "lblRanderingSpeed",
          "lblRanderingSpeedFast",
          "lblRanderingSpeedSlow",
          "lblRanderingShowFPS",
          "lblRanderingAutoSec",
          "cbRanderingShowFPS",
          "gbLighting",
          "lblLightingColor",
          "lblLightingPosition",
          "lblLightingShadow",
          "cbLightingPosition",
          "cbLightingShadow",
          "gbExcuteEffect",
          "lblExcuteEffectVisible",
          "lblExcuteEffectRotate",
          "lblExcuteEffectSpeed",
          "lblExcuteEffectFast",
          "lblExcuteEffectSlow",
          "cbExcuteEffectVisible",
          "cbExcuteEffectRotate",
          "gbMonitor",
          "lblMonitorNo",
          "tsIcons",
          "gbDefaultIcons",
          "lblDefaultIconType",
          "lblDefaultIconSize",
          "cbDefaultIconType",
          "cbDefaultIconSize",
          "gbColors",
          "lblSelectedIconColor",
          "lblSelectedIconColorTransparent",
          "lblEnteredIconColor",
          "lblEnteredIconColorTransparent",
          "lblSelectBoxColor",
          "lblSelectBoxColorTransparent",
          "lblDefaultIconColor",
          "lblDefaultIconColorTransparent",
          "gbCaption",
          "lblCaptionTextColor",
          "lblCaptionVisible",
          "lblCaptionBackground",
          "cbCaptionVisible",
          "tsTheme",
          "gbThemeLocal",
          "lblThemeLists",
          "cbThemeList",
          "lblThemeBackground",
          "gbThemeWeb",
          "lblWebConnection",
          "btnWebConnection99"}},
    };
    return keys;
}

// The components of a form that show a text a language file should give: named actions and
// menu items with a caption, submenus, and controls with a text. The language actions are
// left out: their captions are the language names the program stores; so are the tray menu's
// captioned separators, whose captions are messages.
QStringList TranslatableComponents(QWidget* form, const QList<QAction*>& separators = {}) {
    // The names keep their spelling and the order in which they are found. The lowered copies
    // serve just to spot duplicates, since language keys are matched without case.
    QStringList names;
    QSet<QString> seen;
    // An unnamed object is dropped silently because no key could reach it. A form that lost its
    // names would thus ask for fewer keys and still pass, so the caller checks a few known names
    // by hand.
    const auto add = [&](const QString& name) {
        if (!name.isEmpty() && !seen.contains(name.toLower())) {
            seen.insert(name.toLower());
            names << name;
        }
    };
    for (QObject* object : form->findChildren<QObject*>()) {
        if (auto* action = qobject_cast<QAction*>(object)) {
            // An action without data passes the language test, as the empty name is no known
            // language. The captioned separators must be handed in by the caller, because they
            // carry ordinary captions.
            if (!action->isSeparator() && !action->text().isEmpty() &&
                !IsKnownLanguage(action->data().toString()) && !separators.contains(action))
                add(action->objectName());
        } else if (auto* menu = qobject_cast<QMenu*>(object)) {
            if (!menu->title().isEmpty())
                add(menu->objectName());
        } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            // Covers push buttons, tool buttons and check boxes alike. One without a text, such as
            // an icon button, is not asked for.
            if (!button->text().isEmpty())
                add(button->objectName());
        } else if (auto* label = qobject_cast<QLabel*>(object)) {
            // A label with a tool tip but no text counts too, because a picture shows its
            // translated value as the hint.
            if (!label->text().isEmpty() || !label->toolTip().isEmpty())
                add(label->objectName());
        } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
            // Group boxes are taken without looking at the title, so a named one needs a key even
            // while its title is empty.
            add(group->objectName());
        }
    }
    return names;
}

// A main form over a portable folder in the temporary home whose "Language/" holds `files`
// (name -> bytes), or the shipped files when `shipped`.
class LanguageFormTest : public ::testing::Test {
protected:
    // Starts from an emptied folder, so settings and files of an earlier call are gone. The
    // shipped files are copied first and `files` is written over them, so a test can replace one
    // language and keep the rest. All of this has to be done before the main form is built, since
    // it chooses and loads its language while starting.
    void Make(bool shipped, const std::map<QString, QByteArray>& files = {}) {
        appDir = lumiroom::test::CurrentHome()->Root() + "/lang-app/";
        QDir(appDir).removeRecursively();
        QDir().mkpath(appDir + "Language");
        if (shipped)
            for (const QString& name : QDir(ShippedLanguages).entryList({"*.dat"}, QDir::Files))
                QFile::copy(ShippedLanguages + "/" + name, appDir + "Language/" + name);
        for (const auto& [name, bytes] : files)
            Write(appDir + "Language/" + name + ".dat", bytes);
        form = std::make_unique<TMainForm>(QStringList{}, appDir);
        form->show();
        // A failed ASSERT here ends this helper alone; the test that called it goes on.
        ASSERT_TRUE(WaitFor([&] { return form->Activated(); }));
        QCoreApplication::processEvents();
    }
    // Calls the timer's handler directly instead of waiting for it. The desktop form exists
    // afterwards, so tests that use OpenGLForm must call this after Make.
    void MakeResident() {
        form->Timer1Timer();
        QCoreApplication::processEvents();
        ASSERT_FALSE(OpenGLForm.isNull());
    }
    // Goes through the menu action, as a user would, and finds it by the stored name in its data.
    // A name that no action carries triggers nothing and leaves the language as it was, which the
    // caller's checks then have to show.
    void Choose(const QString& language) {
        for (QAction* action : form->ActionList2)
            if (action->data().toString() == language)
                action->trigger();
        QCoreApplication::processEvents(); // the command runs from the event loop
        QCoreApplication::processEvents();
    }
    // The layout direction belongs to the application and not to the form, so a test that ends in
    // Arabic or Hebrew would leave the next one laid out from right to left.
    void TearDown() override {
        form.reset();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    QString appDir;
    std::unique_ptr<TMainForm> form;
};

TEST_F(LanguageFormTest, FirstStartUnderAKoreanLocaleComesUpInKorean) {
    // Must stand before Make, because the locale is read while the main form starts.
    ScopedLocale locale("ko_KR.UTF-8");
    Make(true);
    // The expected texts come from the language file itself, read without the translating code, so
    // rewording a translation does not break the test. The "?" given as default makes a missing
    // key fail the comparison instead of matching an empty text.
    const TIniFile korean(appDir + "Language/Korea.dat");
    EXPECT_EQ(form->Store->ReadString("Language"), "Korea");
    EXPECT_EQ(form->acExit->text(),
              korean.ReadString("MainForm", "acExit", "?").section('|', 0, 0));
    EXPECT_NE(form->acExit->text(), "Exit");
    EXPECT_EQ(form->mnLanguage->title(), korean.ReadString("MainForm", "mnLanguage", "?"));
    EXPECT_EQ(form->spClose->text(), korean.ReadString("Message", "msgClose", "?"));
    EXPECT_EQ(MessageText(form->Context(), "msgFileExist"),
              korean.ReadString("Message", "msgFileExist", "?"));
    // The message has a place for the refused name, and the comparison fills it with ".." as the
    // program must do.
    EXPECT_EQ(ProfileNameProblem(form->Context(), ".."),
              korean.ReadString("Message", "msgProfileNameRefused", "?").arg(".."));

    // The desktop form is created after the language was chosen, so it has to come up translated
    // without any change of language to trigger it.
    MakeResident();
    const auto entry = OpenGLForm->PopupMenu->findChild<QAction*>("mnOpen");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), korean.ReadString("OpenGLForm", "mnOpen", "?").section('|', 0, 0));
    EXPECT_EQ(OpenGLForm->acRefresh->text(),
              korean.ReadString("OpenGLForm", "acRefresh", "?").section('|', 0, 0));
    EXPECT_EQ(qApp->layoutDirection(), Qt::LeftToRight);

    // The choice outlives the program.
    form->close();
    // The form is gone before a second store reads the file, so the value must really have reached
    // the disk and cannot come from the form's own store.
    form.reset();
    TConfigStore store(appDir + "Lumiroom.xml");
    store.Restore();
    EXPECT_EQ(store.ReadString("Language"), "Korea");
}

TEST_F(LanguageFormTest, EnglishAndUnlistedLocalesChooseEnglish) {
    // The two locales reach English by different ways: en_US is listed as English, while it_CH has
    // no entry and falls back to it.
    for (const char* lang : {"en_US.UTF-8", "it_CH.UTF-8"}) {
        ScopedLocale locale(lang);
        Make(true);
        EXPECT_EQ(form->Store->ReadString("Language"), "English") << lang;
        EXPECT_EQ(form->acExit->text(), "E&xit") << lang;
        // Make assigns the new form after building it. Without this reset, the folder would be
        // removed under the running form and two main forms would exist for a while.
        form.reset();
    }
}

TEST_F(LanguageFormTest, AStoredNameThatIsNoLanguageIsReplacedByTheLocales) {
    ScopedLocale locale("de_DE.UTF-8");
    appDir = lumiroom::test::CurrentHome()->Root() + "/lang-app/";
    QDir(appDir).removeRecursively();
    QDir().mkpath(appDir);
    {
        TConfigStore store(appDir + "Lumiroom.xml");
        store.WriteValue("Language", "Klingon");
        ASSERT_TRUE(store.Save());
    }
    Make(true);
    EXPECT_EQ(form->Store->ReadString("Language"), "German");
}

TEST_F(LanguageFormTest, AFileMissingKeysKeepsThePreviousTexts) {
    ScopedLocale locale("en_US.UTF-8");
    // This short German file takes the place of the shipped one and has no [OpenGLForm] section,
    // so the whole desktop form must keep its texts.
    Make(true, {{"German", "[MainForm]\nacExit=&Beenden\n[Message]\nmsgClose=Schließen\n"}});
    MakeResident();
    // The English captions are noted from the running forms before the change, so the test does
    // not repeat their wording.
    const QString englishHelp = form->acHelp->text();
    const QString englishRefresh = OpenGLForm->acRefresh->text();

    Choose("German");
    EXPECT_EQ(form->Store->ReadString("Language"), "German");
    EXPECT_EQ(form->acExit->text(), "&Beenden");
    EXPECT_EQ(form->acHelp->text(), englishHelp) << "a key the file lacks keeps its text";
    EXPECT_EQ(OpenGLForm->acRefresh->text(), englishRefresh);
    EXPECT_EQ(form->spClose->text(), "Schließen");
    EXPECT_EQ(form->spAction->text(), "Action") << "a missing message is the English one";

    // A language whose file is missing: the texts stay, the choice is stored.
    ASSERT_TRUE(QFile::remove(appDir + "Language/Turkish.dat"));
    Choose("Turkish");
    EXPECT_EQ(form->Store->ReadString("Language"), "Turkish");
    EXPECT_EQ(form->acExit->text(), "&Beenden");
    // Messages and component texts behave differently without a file. The message falls back to
    // its English default, while acExit above still shows the German caption, since a component
    // keeps its last text.
    EXPECT_EQ(form->spClose->text(), "Close");

    // The menu shows the languages that have a file, the chosen one in bold.
    form->UpdateLanguageMenu();
    // Visibility and bold type are independent: Turkish is hidden now that its file is gone, yet
    // it is still the chosen language and therefore bold.
    for (QAction* action : form->ActionList2) {
        const QString name = action->data().toString();
        EXPECT_EQ(action->isVisible(), QFile::exists(appDir + "Language/" + name + ".dat"))
            << name.toStdString();
        EXPECT_EQ(action->font().bold(), name == "Turkish") << name.toStdString();
    }
}

TEST_F(LanguageFormTest, AChangeTranslatesTheOpenDialogsAtOnce) {
    ScopedLocale locale("en_US.UTF-8");
    Make(true);
    MakeResident();
    // Stand-ins for the options dialog and the about box, found as the real ones are: as
    // windows by their form names.
    QWidget options;
    options.setObjectName("OptionForm");
    auto* cancel = new QPushButton("Cancel", &options);
    cancel->setObjectName("btnCancel");
    auto* shadow = new QComboBox(&options);
    shadow->setObjectName("cbLightingShadow");
    shadow->addItems({"False", "True"});
    // Set before the change so that the checks below can tell a translated item from a moved
    // choice: the second item becomes "Oui" and stays selected.
    shadow->setCurrentIndex(1);
    QWidget about;
    about.setObjectName("AboutForm");
    auto* notice = new QLabel("notice", &about);
    notice->setObjectName("Label3");
    options.show();
    about.show();

    // A single choice has to reach the open windows as well as the main form and the desktop;
    // nothing in the test translates them by itself.
    Choose("French");
    const TIniFile french(appDir + "Language/French.dat");
    EXPECT_EQ(cancel->text(), french.ReadString("OptionForm", "btnCancel", "?"));
    EXPECT_EQ(shadow->itemText(1), "Oui");
    EXPECT_EQ(shadow->currentIndex(), 1);
    // The "Caption" key of a form's section is its window title, not a component of that name.
    EXPECT_EQ(options.windowTitle(), french.ReadString("OptionForm", "Caption", "?"));
    EXPECT_EQ(notice->text(), french.ReadString("AboutForm", "Label3", "?"));
    EXPECT_EQ(about.windowTitle(), french.ReadString("AboutForm", "Caption", "?"));
    EXPECT_EQ(OpenGLForm->PopupMenu->findChild<QAction*>("Paste1")->text(), "Co&ller");
}

// Where the tray menu's side bar and its items are while the menu is open.
struct BarAndItems {
    // Both rectangles are compared with each other and with the menu's width, so they have to be
    // in the menu's own coordinates.
    QRect bar;
    QRect exit;
    int width = 0;
};
// The geometry is read while the menu is open, after its layout for the current direction, and
// returned as a copy because the menu is hidden again. EXPECT is used since ASSERT cannot leave a
// function that returns a value.
BarAndItems OpenTrayMenu(TMainForm* form) {
    TBarPopupMenu* menu = form->BarPopupMenu1;
    menu->popup(QPoint(40, 40));
    EXPECT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    BarAndItems shown{menu->BarRect(), menu->actionGeometry(form->acExit), menu->width()};
    menu->hide();
    return shown;
}

TEST_F(LanguageFormTest, ArabicAndHebrewLayTheProgramOutRightToLeft) {
    ScopedLocale locale("en_US.UTF-8");
    Make(true);
    MakeResident();
    const BarAndItems leftToRight = OpenTrayMenu(form.get());
    EXPECT_EQ(leftToRight.bar.left(), 0);
    // QRect::right() is the last column inside the rectangle, left + width - 1. A bar 20 wide at 0
    // ends at 19, so an item starting at 20 passes.
    EXPECT_GE(leftToRight.exit.left(), leftToRight.bar.right());
    for (const char* language : {"Arabic", "Hebrew"}) {
        Choose(language);
        EXPECT_EQ(qApp->layoutDirection(), Qt::RightToLeft) << language;
        // The menus were built while the program ran from left to right, so they have to follow
        // the change and not just take the direction at creation.
        EXPECT_EQ(form->BarPopupMenu1->layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(OpenGLForm->PopupMenu->layoutDirection(), Qt::RightToLeft);
        EXPECT_NE(form->acExit->text(), "E&xit") << language;
        // The side bar moves to the leading edge, the right one, and the items stay clear
        // of it.
        const BarAndItems shown = OpenTrayMenu(form.get());
        // In a menu 200 wide, a bar of 20 must cover columns 180 to 199; the items then have to
        // end at 180 or before.
        EXPECT_EQ(shown.bar.right(), shown.width - 1) << language;
        EXPECT_LE(shown.exit.right(), shown.bar.left()) << language;
    }
    // The way back is checked too: a language written from left to right must undo the direction
    // the previous one set.
    Choose("English");
    EXPECT_EQ(qApp->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(form->acExit->text(), "E&xit");
}

// The accelerator letter of a caption ("Cu&t" -> 't'), or nothing.
std::optional<QChar> Mnemonic(const QString& caption) {
    const qsizetype at = caption.indexOf('&');
    // A "&" at the very end has no letter after it: in "Cut&" it stands at 3 and the size is 4, so
    // there is no accelerator.
    if (at < 0 || at + 1 >= caption.size())
        return std::nullopt;
    // Lowered so that "&Copy" and "&cut" count as a clash, since accelerators do not depend on
    // case. For "Cu&t" the "&" is at 2 and the result is the letter at 3.
    return caption[at + 1].toLower();
}

TEST_F(LanguageFormTest, NoTwoEntriesOfAMenuShareAnAcceleratorInAnyLanguage) {
    ScopedLocale locale("en_US.UTF-8");
    Make(true);
    MakeResident();
    const auto entries = [](QMenu* menu) {
        QList<QAction*> shown;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && !action->text().isEmpty())
                shown << action;
        return shown;
    };
    // The room's menu shows one of two sets: over an item, or over the empty floor.
    QMenu* room = OpenGLForm->PopupMenu;
    // A name that is not found gives a null action, which the ASSERT in the loop below turns into
    // a failure.
    const auto named = [room](std::initializer_list<const char*> names) {
        QList<QAction*> shown;
        for (const char* name : names)
            shown << room->findChild<QAction*>(name);
        return shown;
    };
    // The two sets are kept apart because they are never shown together, so an entry of one may
    // use the same letter as an entry of the other. Both are written by hand: a new entry in the
    // room's menu is checked only once it is added here. The actions stay the same objects through
    // all languages, so they are looked up once.
    const QList<QAction*> overItem =
        named({"mnOpen", "mnOpenWith", "mnEmptyRecycleBin", "mnIconSize", "mnIconType",
               "mnArrangeIcons", "Undo1", "Cut1", "Copy1", "Delete1", "Rename1", "mnProperty"});
    const QList<QAction*> overFloor =
        named({"mnIconSize", "mnIconType", "mnArrangeIcons", "Undo1", "mnRefresh", "mnNewFolder",
               "mnNewDocument", "Paste1", "mnProperty"});
    for (const TLanguageInfo& language : Languages()) {
        // Languages follow each other in one running program. A caption missing from a file would
        // keep the previous language's letter here, so this check leans on the files being
        // complete, which the next test verifies.
        Choose(language.name);
        const std::pair<const char*, QList<QAction*>> menus[] = {
            {"tray menu", entries(form->BarPopupMenu1)},
            {"Icon Position", entries(form->mnIconPosition)},
            {"room, over an item", overItem},
            {"room, over the floor", overFloor},
            {"Icon Type", entries(OpenGLForm->mnIconType)},
            {"Arrange Icons", entries(OpenGLForm->mnArrangeIcons)},
        };
        for (const auto& [menu, shown] : menus) {
            // Starts empty for each menu, because a letter has to be unique within one menu and
            // not across them.
            QSet<QChar> used;
            for (QAction* action : shown) {
                ASSERT_NE(action, nullptr);
                const std::optional<QChar> letter = Mnemonic(action->text());
                if (!letter)
                    continue;
                // EXPECT lets the loop go on, so one run lists all clashes of all languages.
                EXPECT_FALSE(used.contains(*letter)) << language.name.toStdString() << ", " << menu
                                                     << ": " << action->text().toStdString();
                used.insert(*letter);
            }
        }
    }
}

TEST_F(LanguageFormTest, EveryShippedFileGivesEveryTextOfEveryForm) {
    ScopedLocale locale("en_US.UTF-8");
    Make(true);
    MakeResident();
    std::map<QString, QStringList> required = DesignedKeys();
    // The list is taken from the running form, so a new named component needs its key in all
    // languages without any change here. The four captioned separators are left out because their
    // texts are checked as messages.
    required["MainForm"] = TranslatableComponents(
        form.get(), {form->spAction, form->spConfigurations, form->spInformations, form->spClose});
    required["OpenGLForm"] = TranslatableComponents(OpenGLForm);
    // Needs the configuration of the desktop form, so MakeResident has to come first.
    TOptionForm options(OpenGLForm->Config, *form->Store);
    // The colour buttons' palettes name their colours by message keys, not by form keys.
    QList<QAction*> palettes;
    for (TColorButton* button : options.findChildren<TColorButton*>())
        palettes += button->Palette()->actions();
    required["OptionForm"] = TranslatableComponents(&options, palettes);
    // The install window's labels show the package and its entries; its title is translated.
    TInstallThemeForm install(form->Context());
    // "Caption" is added by hand because the window title is no component, and the walk over the
    // form's children cannot find it.
    required["InstallThemeForm"] = QStringList{"Caption"} + TranslatableComponents(&install);
    // The about box's version and note are its own: their keys are there, and empty.
    TAboutForm about(form->Context(), form->acDonate);
    // Memo1 is added by hand as well, since a plain text edit is none of the kinds the walk
    // collects.
    required["AboutForm"] = TranslatableComponents(&about) << "Caption"
                                                           << "Memo1";
    EXPECT_TRUE(required["AboutForm"].contains("KURLLabel2"));
    EXPECT_TRUE(required["AboutForm"].contains("Image2"));
    EXPECT_TRUE(required["OptionForm"].contains("btnDefault"));
    // The forms list what they show; guard against a form losing its names.
    EXPECT_TRUE(required["MainForm"].contains("acExit"));
    EXPECT_TRUE(required["MainForm"].contains("mnLanguage"));
    EXPECT_TRUE(required["OpenGLForm"].contains("mnIconType_Cube"));
    EXPECT_TRUE(required["OpenGLForm"].contains("Undo1"));
    QStringList messages;
    for (const auto& [key, english] : MessageDefaults())
        messages << key;

    // Serves as the reference for which values are empty, have placeholders or have an
    // accelerator. English is also in the list of languages checked, so a key missing from the
    // reference is reported too.
    const TIniFile english(ShippedLanguages + "/English.dat");
    for (const TLanguageInfo& language : Languages()) {
        const QString path = ShippedLanguages + "/" + language.name + ".dat";
        const QByteArray bytes = Read(path);
        ASSERT_FALSE(bytes.isEmpty()) << "no file for " << language.name.toStdString();
        // Bytes that are not valid UTF-8 are decoded to a replacement character, so encoding the
        // text again gives other bytes. A lone 0xE9, for example, comes back as three bytes.
        EXPECT_TRUE(QString::fromUtf8(bytes).toUtf8() == bytes)
            << language.name.toStdString() << " is not UTF-8";
        const TIniFile file(path);
        int total = 0;
        int asEnglish = 0;
        const auto check = [&](const QString& section, const QString& key) {
            // The marker tells a key that is absent from one that is there with an empty value,
            // which some keys of the about box have on purpose.
            const QString value = file.ReadString(section, key, "(missing)");
            const QString where = language.name + " [" + section + "] " + key;
            if (value == "(missing)") {
                ADD_FAILURE() << where.toStdString() << " is missing";
                // A missing key is reported once and left out of both counts, so it does not shift
                // the share of English texts.
                return;
            }
            const QString designed = english.ReadString(section, key, QString());
            // The about box's version and note are its own: their keys are there, and empty.
            EXPECT_EQ(value.section('|', 0, 0).isEmpty(), designed.section('|', 0, 0).isEmpty())
                << where.toStdString() << " = " << value.toStdString();
            // The name and the reason a message puts in stay in every language.
            for (const char* placeholder : {"%1", "%2"}) {
                // Without its placeholder, a message would have nowhere to put the name or the
                // reason, and the user would not see it.
                if (designed.contains(placeholder)) {
                    EXPECT_TRUE(value.contains(placeholder)) << where.toStdString();
                }
            }
            // Where the English text has an accelerator, the translation has one too.
            if (designed.section('|', 0, 0).contains('&') && key != "Image2") {
                // Image2 is exempt because its value becomes a tool tip with "&" kept as an
                // ordinary character, so a translation may do without it.
                EXPECT_TRUE(value.section('|', 0, 0).contains('&')) << where.toStdString();
            }
            ++total;
            // The comparison adds 1 for a text equal to the English one and 0 otherwise. The whole
            // value counts, hint included.
            asEnglish += value == designed;
        };
        for (const auto& [section, keys] : required)
            for (const QString& key : keys)
                check(section, key);
        for (const QString& key : messages)
            check("Message", key);
        // Words that stay the same in some languages ("OK", "Web") are fine; a copy of the
        // English file is not.
        if (language.name != "English") {
            // Fewer than one text in five may equal the English one, written as a product to avoid
            // integer division. Of 200 texts, 39 give 195 and pass, while 40 give 200 and fail.
            EXPECT_LT(asEnglish * 5, total) << language.name.toStdString() << ": " << asEnglish
                                            << " of " << total << " texts are the English ones";
        }
    }
}

} // namespace
