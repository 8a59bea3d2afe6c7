// Every text the user reads comes from the language files, and every letter of them is drawn:
// the keys the code asks for against the 26 files, each file's texts laid out in the fonts
// the program draws them in, and the translators the main form installs (the code's texts,
// Qt's dialog buttons, the language's own date format).
#include "app/KBarPopupMenu.h"
#include "app/frmAbout.h"
#include "app/frmInstallTheme.h"
#include "app/frmMain.h"
#include "app/unitAppContext.h"
#include "app/unitLanguage.h"
#include "app/unitLanguageTranslator.h"
#include "platform/ShellItemId.h"
#include "platform/ShellVerbs.h"
#include "platform/UiText.h"
#include "scene/frmOpenGL.h"
#include "settings/frmOption.h"
#include "settings/unitColorButton.h"
#include "settings/unitConfig.h"
#include "settings/unitConfigScene.h"
#include "settings/unitConfigStore.h"
#include "settings/unitIniFile.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGlyphRun>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

namespace {

using lumiroom::test::WaitFor;

const QString ShippedLanguages = QStringLiteral(LUMIROOM_LANGUAGE_DIR) + QLatin1Char('/');
const QString SourceRoot = QStringLiteral(LUMIROOM_SOURCE_DIR) + QLatin1Char('/');

// The folders of the program's code: every text the user reads is asked for there.
const QStringList CodeFolders = {"app", "platform", "settings", "scene", "render", "physics"};

QString FileOf(const QString& language) {
    return ShippedLanguages + language + ".dat";
}

// "%1", "%2" ... of a text, sorted, so that the order a language puts them in does not count.
QStringList Placeholders(const QString& text) {
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression("%\\d").globalMatch(text);
    while (it.hasNext())
        found << it.next().captured();
    found.sort();
    return found;
}

// A C++ string literal's text: the escapes the sources use (\" \\ \n) undone.
QString Unescape(const QString& literal) {
    QString out;
    for (int i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\' && i + 1 < literal.size()) {
            const QChar next = literal[++i];
            out += next == 'n' ? QChar('\n') : next;
        } else {
            out += literal[i];
        }
    }
    return out;
}

// Every `UiText("key", "English" "more English")` of the code: key -> English text, and every
// place a key is used with another English text than before.
struct TCodeTexts {
    std::map<QString, QString> english;
    QStringList conflicts;
};

TCodeTexts ReadCodeTexts() {
    static const QRegularExpression call(
        R"re(\bUiText\(\s*"(\w+)"\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re");
    static const QRegularExpression literal(R"re("((?:[^"\\]|\\.)*)")re");
    TCodeTexts texts;
    for (const QString& folder : CodeFolders) {
        QDirIterator files(SourceRoot + folder, {"*.cpp", "*.h"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << "cannot read " << path.toStdString();
                continue;
            }
            const QString source = QString::fromUtf8(file.readAll());
            QRegularExpressionMatchIterator calls = call.globalMatch(source);
            while (calls.hasNext()) {
                const QRegularExpressionMatch match = calls.next();
                QString english;
                QRegularExpressionMatchIterator parts = literal.globalMatch(match.captured(2));
                while (parts.hasNext())
                    english += Unescape(parts.next().captured(1));
                const QString key = match.captured(1);
                const auto known = texts.english.find(key);
                if (known == texts.english.end())
                    texts.english.emplace(key, english);
                else if (known->second != english)
                    texts.conflicts << path.mid(SourceRoot.size()) + ": " + key;
            }
        }
    }
    return texts;
}

// A message as the translator hands it out: "#13#10" and "\n" made line breaks.
QString MessageValue(const TIniFile& file, const QString& key) {
    return file.ReadString("Message", key, QString()).replace("#13#10", "\n").replace("\\n", "\n");
}

TEST(LanguageKeys, EveryTextTheCodeAsksForIsInEveryFileWithItsPlaceholders) {
    const TCodeTexts code = ReadCodeTexts();
    // Guards against a pattern that no longer finds the calls: these are asked for by the
    // Trash's question, the properties dialog and the colour buttons.
    for (const char* key : {"msgEmptyTrashSure", "msgPropertyModified", "msgColorBlack"})
        ASSERT_EQ(code.english.count(key), 1u) << key << " not found in the sources";
    EXPECT_TRUE(code.conflicts.isEmpty())
        << "a key used with two English texts: " << code.conflicts.join(", ").toStdString();

    const TIniFile english(FileOf("English"));
    for (const auto& [key, text] : code.english)
        EXPECT_EQ(MessageValue(english, key), text)
            << "English.dat's " << key.toStdString() << " differs from the code's English";

    for (const TLanguageInfo& language : Languages()) {
        const TIniFile file(FileOf(language.name));
        ASSERT_TRUE(file.Exists()) << language.name.toStdString();
        for (const auto& [key, text] : code.english) {
            const std::string where =
                language.name.toStdString() + " [Message] " + key.toStdString();
            const QString value = MessageValue(file, key);
            if (value.isEmpty()) {
                ADD_FAILURE() << where << " is missing or empty";
                continue;
            }
            EXPECT_EQ(Placeholders(value), Placeholders(text))
                << where << " = " << value.toStdString();
        }
    }
}

TEST(LanguageKeys, EveryMessageOfTheEnglishFileIsInEveryFile) {
    const TIniFile english(FileOf("English"));
    const QStringList keys = english.ReadSection("Message");
    // The dialog buttons are asked for by Qt, not by a UiText of ours.
    for (const char* key :
         {"msgButtonOK", "msgButtonCancel", "msgButtonYes", "msgButtonNo", "msgButtonClose"})
        EXPECT_TRUE(keys.contains(key)) << key << " is missing from English.dat";
    for (const TLanguageInfo& language : Languages()) {
        const TIniFile file(FileOf(language.name));
        for (const QString& key : keys) {
            const std::string where =
                language.name.toStdString() + " [Message] " + key.toStdString();
            const QString designed = MessageValue(english, key);
            const QString value = MessageValue(file, key);
            if (value.isEmpty()) {
                ADD_FAILURE() << where << " is missing or empty";
                continue;
            }
            EXPECT_EQ(Placeholders(value), Placeholders(designed)) << where;
            if (designed.contains('&')) {
                EXPECT_TRUE(value.contains('&')) << where << " has no accelerator";
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Every letter drawn

// The letters of `text` that `font`, with the fallback fonts Qt finds for it, draws as a box,
// each as "U+XXXX 'c'": as glyph 0 of a font (its missing glyph), or, when no installed font
// has a letter at all, by Qt's box engine, which is no font file (it has no character map).
QStringList UndrawnLetters(const QFont& font, const QString& text) {
    const auto hasMissingGlyph = [&font](const QString& piece) {
        QTextLayout layout(piece, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns())
            if (run.glyphIndexes().contains(0u) || run.rawFont().fontTable("cmap").isEmpty())
                return true;
        return false;
    };
    QStringList letters;
    if (!hasMissingGlyph(text))
        return letters;
    for (const uint letter : text.toUcs4()) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&letter), 1);
        if (hasMissingGlyph(one))
            letters << QString("U+%1 '%2'").arg(letter, 4, 16, QChar('0')).toUpper().arg(one);
    }
    if (letters.isEmpty())
        letters << "a sequence of letters of \"" + text + "\"";
    letters.removeDuplicates();
    return letters;
}

// The texts a value shows: a form's "caption|hint", lines split at "#13#10" (a combo box's
// items) or "\n", accelerator marks taken out.
QStringList ShownTexts(const QString& section, const QString& value) {
    QStringList pieces = section == "Message" ? QStringList{value} : value.split('|');
    QStringList texts;
    for (QString piece : pieces) {
        piece.replace("#13#10", "\n").replace("\\n", "\n");
        for (QString line : piece.split('\n')) {
            line.replace("&&", "\x01").remove('&').replace("\x01", "&");
            if (!line.trimmed().isEmpty())
                texts << line;
        }
    }
    return texts;
}

// The tray menu's captioned separators: their captions are these messages.
const QStringList SeparatorCaptions = {"msgAction", "msgConfigurations", "msgInformations",
                                       "msgClose"};

TEST(LanguageGlyphs, EveryTextOfEveryFileIsDrawnInTheFontsThatShowIt) {
    const QFont appFont = QApplication::font();
    // The dialogs choose fonts of their own (the options dialog's, the install window's, the
    // about box's design fonts, matched by fontconfig): their components' texts are laid out in
    // the fonts the real components have. Menus and messages use the application's font.
    lumiroom::test::TempHome* home = lumiroom::test::CurrentHome();
    TMemoryConfigScene scene;
    TConfig config(home->Root() + "/glyph-themes/", &scene);
    TConfigStore store(home->Root() + "/glyph-settings.xml");
    TOptionForm options(config, store);
    const TAppContext context;
    TInstallThemeForm install(context);
    QAction donate("Donate");
    TAboutForm about(context, &donate);
    const std::map<QString, QWidget*> forms = {
        {"OptionForm", &options}, {"InstallThemeForm", &install}, {"AboutForm", &about}};
    const auto fontsFor = [&](const QString& section, const QString& key) {
        QList<QFont> fonts = {appFont};
        const auto form = forms.find(section);
        if (form == forms.end())
            return fonts;
        auto* widget = qobject_cast<QWidget*>(FindComponent(form->second, key));
        fonts << (widget ? widget->font() : form->second->font());
        return fonts;
    };

    int laidOut = 0;
    for (const TLanguageInfo& language : Languages()) {
        const TIniFile file(FileOf(language.name));
        for (const QString& section : file.Sections()) {
            for (const QString& key : file.ReadSection(section)) {
                const QString value = file.ReadString(section, key, QString());
                const std::string where = language.name.toStdString() + " [" +
                                          section.toStdString() + "] " + key.toStdString();
                for (const QString& text : ShownTexts(section, value)) {
                    for (const QFont& font : fontsFor(section, key)) {
                        const QStringList missing = UndrawnLetters(font, text);
                        EXPECT_TRUE(missing.isEmpty())
                            << where << ": no font draws " << missing.join(", ").toStdString()
                            << " in \"" << font.toString().toStdString() << "\"";
                    }
                    if (section == "Message" && SeparatorCaptions.contains(key)) {
                        const QFont bar = TBarPopupMenu::SeparatorCaptionFont(appFont, text);
                        const QStringList missingInBar = UndrawnLetters(bar, text);
                        EXPECT_TRUE(missingInBar.isEmpty())
                            << where << ": the side bar's caption font ("
                            << (bar.italic() ? "italic" : "upright") << ") draws no "
                            << missingInBar.join(", ").toStdString();
                    }
                    ++laidOut;
                }
            }
        }
    }
    // 26 files of some 250 texts each: a reader that found nothing would pass silently.
    EXPECT_GT(laidOut, 26 * 200);
}

TEST(LanguageGlyphs, SeparatorCaptionsStayItalicWhereTheItalicFaceDrawsThem) {
    const QFont appFont = QApplication::font();
    for (const char* language : {"English", "German", "Russian", "Greek"}) {
        const TIniFile file(FileOf(language));
        for (const QString& key : SeparatorCaptions) {
            const QString caption = file.ReadString("Message", key, QString());
            const QFont font = TBarPopupMenu::SeparatorCaptionFont(appFont, caption);
            EXPECT_TRUE(font.italic()) << language << " " << key.toStdString();
            EXPECT_EQ(font.pointSize(), 8);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The translators

// A language reader over the shipped files whose translators are installed for one language
// after another; it takes them out again as it goes.
class TranslatorTest : public ::testing::Test {
protected:
    void Use(const QString& language) {
        reader->SetFileName(language + ".dat");
        InstallLanguageTranslators(*reader);
    }
    void TearDown() override {
        reader.reset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    std::unique_ptr<TKLanguage> reader = std::make_unique<TKLanguage>(ShippedLanguages);
};

TEST_F(TranslatorTest, TheCodesTextsAndQtsButtonsFollowTheLanguage) {
    struct Case {
        const char* language;
        QLocale::Language locale;
    };
    // Greek and Slovenian have no Qt translation of their own on Debian 12: their buttons come
    // from the language files alone.
    for (const Case& c : {Case{"German", QLocale::German}, Case{"Arabic", QLocale::Arabic},
                          Case{"Japanese", QLocale::Japanese}, Case{"Greek", QLocale::Greek},
                          Case{"Slovenian", QLocale::Slovenian},
                          Case{"Brazil", QLocale::Portuguese}, Case{"English", QLocale::English}}) {
        SCOPED_TRACE(c.language);
        Use(c.language);
        const TIniFile file(FileOf(c.language));
        EXPECT_EQ(UiText("msgEmptyTrashSure", "Delete every item in the Trash for good?"),
                  file.ReadString("Message", "msgEmptyTrashSure", "?"));
        EXPECT_EQ(UiText("msgLauncherQuestion", "unused").count('\n'), 4);
        // A key no file has falls back to the code's English.
        EXPECT_EQ(UiText("msgNotInAnyLanguageFile", "Fallback"), "Fallback");
        EXPECT_EQ(QLocale().language(), c.locale);

        QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(),
                  file.ReadString("Message", "msgButtonYes", "?"));
        EXPECT_EQ(box.button(QMessageBox::No)->text(),
                  file.ReadString("Message", "msgButtonNo", "?"));
        QDialogButtonBox buttons(QDialogButtonBox::Close | QDialogButtonBox::Cancel);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Close)->text(),
                  file.ReadString("Message", "msgButtonClose", "?"));
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(),
                  file.ReadString("Message", "msgButtonCancel", "?"));
    }
}

TEST_F(TranslatorTest, QtsOwnTextsComeFromItsTranslationsWhereTheSystemHasThem) {
    const QString qtGerman = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm";
    ASSERT_TRUE(QFile::exists(qtGerman))
        << qtGerman.toStdString() << " is missing: install qt6-translations-l10n";
    Use("German");
    // A button the language files leave to Qt.
    QDialogButtonBox buttons(QDialogButtonBox::Apply);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Apply)->text(), "Anwenden");
    Use("English");
    QDialogButtonBox english(QDialogButtonBox::Apply);
    EXPECT_EQ(english.button(QDialogButtonBox::Apply)->text(), "Apply");
}

TEST_F(TranslatorTest, ReaderGoneMeansEnglishAndOpenPalettesFollowAChange) {
    Use("German");
    TColorButton button;
    const auto entry = [&button](const char* name) {
        return button.Palette()->findChild<QAction*>(name)->text();
    };
    EXPECT_EQ(entry("Black"), "Schwarz");
    EXPECT_EQ(entry("Other"), "&Andere...");
    Use("French");
    QCoreApplication::processEvents(); // the LanguageChange event
    EXPECT_EQ(entry("Black"), "Noir");
    EXPECT_EQ(entry("White"), "Blanc");

    reader.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(UiText("msgEmptyTrashSure", "Delete every item in the Trash for good?"),
              "Delete every item in the Trash for good?");
    EXPECT_EQ(entry("Black"), "Black");
}

// The properties dialog of our own (no file manager answers on the test's bus): its labels
// in the language, and the date in the language's own long format.
TEST_F(TranslatorTest, ThePropertiesDialogSpeaksTheLanguageAndItsDateFormat) {
    const QString path = lumiroom::test::CurrentHome()->Desktop() + "/notes.txt";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("some notes\n");
    }
    const QDateTime modified = QFileInfo(path).lastModified();
    for (const char* language : {"German", "Russian", "Korea"}) {
        SCOPED_TRACE(language);
        Use(language);
        const TIniFile file(FileOf(language));
        ASSERT_TRUE(ShowProperties({ShellItemIdFromPath(QFile::encodeName(path))}));
        QDialog* dialog = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "PropertiesDialog" && w->isVisible())
                    dialog = qobject_cast<QDialog*>(w);
            return dialog != nullptr;
        }));
        EXPECT_EQ(dialog->windowTitle(),
                  file.ReadString("Message", "msgPropertiesTitle", "?").arg("notes.txt"));
        auto* form = dialog->findChild<QFormLayout*>();
        ASSERT_NE(form, nullptr);
        auto* date = dialog->findChild<QLabel*>("Modified");
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(qobject_cast<QLabel*>(form->labelForField(date))->text(),
                  file.ReadString("Message", "msgPropertyModified", "?"));
        // Whole seconds: the dialog reads the time the file system keeps.
        const QDateTime shown = QDateTime::fromSecsSinceEpoch(modified.toSecsSinceEpoch());
        EXPECT_EQ(date->text(), LanguageLocale(language).toString(shown, QLocale::LongFormat));
        EXPECT_NE(date->text(), QLocale::c().toString(shown, QLocale::LongFormat));
        delete dialog;
    }
}

// ---------------------------------------------------------------------------------------------
// The real program: the main form installs the translators for the language it applies.

class ScopedLang {
public:
    explicit ScopedLang(const char* lang) {
        for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES"}) {
            const char* old = std::getenv(name);
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("LANG", lang, 1);
    }
    ~ScopedLang() {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

TEST(LanguageOfTheProgram, TheOptionsDialogAndTheRoomsMessagesFollowTheChosenLanguage) {
    ScopedLang locale("de_DE.UTF-8");
    const QString appDir = lumiroom::test::CurrentHome()->Root() + "/texts-app/";
    QDir(appDir).removeRecursively();
    QDir().mkpath(appDir + "Language");
    for (const QString& name : QDir(ShippedLanguages).entryList({"*.dat"}, QDir::Files))
        QFile::copy(ShippedLanguages + name, appDir + "Language/" + name);
    auto form = std::make_unique<TMainForm>(QStringList{}, appDir);
    form->show();
    ASSERT_TRUE(WaitFor([&] { return form->Activated(); }));
    QCoreApplication::processEvents();
    form->Timer1Timer();
    QCoreApplication::processEvents();
    ASSERT_FALSE(OpenGLForm.isNull());

    const auto check = [&](const QString& language) {
        SCOPED_TRACE(language.toStdString());
        const TIniFile file(appDir + "Language/" + language + ".dat");
        // The room's question before the Trash is emptied.
        EXPECT_EQ(UiText("msgEmptyTrashSure", "Delete every item in the Trash for good?"),
                  file.ReadString("Message", "msgEmptyTrashSure", "?"));
        // The options dialog as the main form makes it: "[None]" and the palette's colours.
        TOptionForm options(OpenGLForm->Config, *form->Store);
        options.Translate = [&form](QWidget& dialog) {
            ApplyLanguage(form->Context(), &dialog);
        };
        options.FormActivate();
        EXPECT_EQ(options.cbThemeList->itemText(0),
                  file.ReadString("Message", "msgThemeNone", "?"));
        EXPECT_EQ(options.cbCaptionColor->Palette()->findChild<QAction*>("Red")->text(),
                  file.ReadString("Message", "msgColorRed", "?"));
        options.reject();
    };
    check("German");
    for (QAction* action : form->ActionList2)
        if (action->data().toString() == "Turkish")
            action->trigger();
    QCoreApplication::processEvents(); // the command runs from the event loop
    QCoreApplication::processEvents();
    check("Turkish");
    form.reset();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace
