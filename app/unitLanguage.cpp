/*
 * Keeps the table of interface languages, settles which one is in use, and holds the English texts
 * of the messages the code shows. The choice lives as a name in the store's "Language" setting,
 * while the context's reader holds the file that texts come from, so changing the setting alone
 * translates nothing. ApplyLanguage joins the two: it turns the setting into a known name, points
 * the reader at that language's file and translates one form. TranslateMessages reads from
 * whatever file the reader then has, so it belongs after ApplyLanguage. MessageText serves the
 * texts it gathered and falls back to the English ones.
 */
#include "app/unitLanguage.h"

#include "app/KBarPopupMenu.h"
#include "app/unitAppContext.h"
#include "app/unitLanguageTranslator.h"
#include "platform/SystemLocale.h"
#include "settings/unitConfigStore.h"

#include <QAction>
#include <QApplication>

#include <algorithm>

// Built on the first call and kept until the program ends, so references to the list and its
// entries stay valid. The names here are what IsKnownLanguage accepts, so a language missing from
// the table is replaced by the default one when ApplyLanguage runs.
const QList<TLanguageInfo>& Languages() {
    static const QList<TLanguageInfo> list = [] {
        struct Row {
            const char* name;
            const char* action;
            const char* menu;
            // Stored rather than derived from the row's position, because the two Chinese rows
            // share picture 3. From there on the flag is one less than the zero-based row: Czech
            // is row 5 with flag 4, Turkish row 25 with flag 24.
            int flag;
        };
        // The menu names are identifiers and need not match the language beside them: Arabic's is
        // "mnFrench". Take them from the row instead of building them from the language name.
        static constexpr Row rows[] = {
            {"Korea", "acKorea", "mnKorea", 0},
            {"Arabic", "acArabic", "mnFrench", 1},
            {"Brazil", "acBrazil", "mnNorwegian", 2},
            {"Chinese(Simplified)", "acChineseSimplified", "mnRussian", 3},
            {"Chinese(Traditional)", "acChineseTraditional", "mnItalian", 3},
            {"Czech", "acCzech", "mnCzech", 4},
            {"Danish", "acDanish", "mnGerman", 5},
            {"Dutch", "acDutch", "mnEnglish", 6},
            {"English", "acEnglish", "English1", 7},
            {"Finnish", "acFinnish", "Finnish1", 8},
            {"French", "acFrench", "French1", 9},
            {"German", "acGerman", "German1", 10},
            {"Greek", "acGreek", "Greek1", 11},
            {"Hebrew", "acHebrew", "Hebrew1", 12},
            {"Hungarian", "acHungarian", "Hungarian1", 13},
            {"Italian", "acItalian", "Italian1", 14},
            {"Japanese", "acJapanese", "Japanese1", 15},
            {"Norwegian", "acNorwegian", "Norwegian1", 16},
            {"Polish", "acPolish", "Polish1", 17},
            {"Portuguese", "acPortuguese", "Portuguese1", 18},
            {"Russian", "acRussian", "Portuguese2", 19},
            {"Slovak", "acSlovak", "Slovak1", 20},
            {"Slovenian", "acSlovenian", "Slovenian1", 21},
            {"Spanish", "acSpanish", "Spanish1", 22},
            {"Swedish", "acSwedish", "Swedish1", 23},
            {"Turkish", "acTurkish", "urkish1", 24},
        };
        QList<TLanguageInfo> out;
        for (const Row& r : rows)
            out.append({QString::fromLatin1(r.name), QString::fromLatin1(r.action),
                        QString::fromLatin1(r.menu), r.flag});
        return out;
    }();
    return list;
}

// Joins the parts as they are, so languageDir must already end in "/".
QString LanguageFilePath(const QString& languageDir, const QString& name) {
    return languageDir + name + QStringLiteral(".dat");
}

// Returns the setting unchecked, so the result may be empty or name no language; ApplyLanguage is
// where such a value is replaced.
QString CurrentLanguage(const TAppContext& context) {
    return context.Store ? context.Store->ReadString(QStringLiteral("Language")) : QString();
}

// Writes the name without checking it and leaves the reader and the forms alone; the new language
// shows after the next ApplyLanguage.
void SelectLanguage(const TAppContext& context, const QString& name) {
    if (context.Store)
        context.Store->WriteValue(QStringLiteral("Language"), name);
}

bool IsKnownLanguage(const QString& name) {
    const QList<TLanguageInfo>& languages = Languages();
    return std::any_of(languages.begin(), languages.end(),
                       [&name](const TLanguageInfo& info) { return info.name == name; });
}

// The whole identifier is compared, not just its language bits, because variants of one language
// can need different files: 1046 (1024 + 22) is "Brazil" and 2070 (2048 + 22) is "Portuguese",
// though both have 22 in the low ten bits. A country variant therefore needs its own row, and an
// identifier without one gives "English".
QString LanguageForLocaleId(int localeId) {
    struct Row {
        int id;
        const char* name;
    };
    // Numeric locale identifiers (language in the low ten bits, country variant above).
    static constexpr Row rows[] = {
        {1025, "Arabic"},
        {1028, "Chinese(Traditional)"},
        {3076, "Chinese(Traditional)"},
        {1029, "Czech"},
        {1030, "Danish"},
        {1031, "German"},
        {2055, "German"},
        {3079, "German"},
        {1032, "Greek"},
        {1035, "Finnish"},
        {1036, "French"},
        {2060, "French"},
        {3084, "French"},
        {4108, "French"},
        {1037, "Hebrew"},
        {1038, "Hungarian"},
        {1040, "Italian"},
        {1041, "Japanese"},
        {1042, "Korea"},
        {1043, "Dutch"},
        {2067, "Dutch"},
        {1044, "Norwegian"},
        {2068, "Norwegian"},
        {1045, "Polish"},
        {1046, "Brazil"},
        {1049, "Russian"},
        {1051, "Slovak"},
        {1053, "Swedish"},
        {1055, "Turkish"},
        {1060, "Slovenian"},
        {2052, "Chinese(Simplified)"},
        {2058, "Spanish"},
        {3082, "Spanish"},
        {21514, "Spanish"},
        {58378, "Spanish"},
        {2070, "Portuguese"},
    };
    for (const Row& row : rows)
        if (row.id == localeId)
            return QString::fromLatin1(row.name);
    return QStringLiteral("English");
}

QString DefaultLanguage() {
    return LanguageForLocaleId(SystemLocaleId());
}

// Compares with case, like IsKnownLanguage; a name that matches neither counts as left to right.
bool IsRightToLeftLanguage(const QString& name) {
    return name == QLatin1String("Arabic") || name == QLatin1String("Hebrew");
}

// With no reader or no form it returns before anything changes, the stored setting included. If
// the language's file does not exist, the form keeps its texts, but the layout direction and the
// setting still follow the name.
void ApplyLanguage(const TAppContext& context, QWidget* form) {
    if (!context.Language || !form)
        return;
    QString name = CurrentLanguage(context);
    // Catches an empty setting as well as an unknown or differently cased name: "german" is not
    // "German", so it gives way to the locale's language.
    if (!IsKnownLanguage(name))
        name = DefaultLanguage();
    // Must come before TranslateForm, which reads the reader's current file. The bare file name is
    // enough, since the reader puts its own folder in front.
    context.Language->SetFileName(name + QStringLiteral(".dat"));
    // Before the texts, so that they are laid out in the language's direction.
    QGuiApplication::setLayoutDirection(IsRightToLeftLanguage(name) ? Qt::RightToLeft
                                                                    : Qt::LeftToRight);
    context.Language->TranslateForm(form);
    // Stores the name actually used, so a setting that was empty or unknown holds a valid language
    // from here on.
    SelectLanguage(context, name);
}

// This list decides which keys TranslateMessages reads, so a new message needs an entry here;
// without one MessageText returns the key itself, even if the language file has a text for it.
// Translations must keep the "%1" and "%2" places, which stay unfilled in this list.
const QList<std::pair<QString, QString>>& MessageDefaults() {
    static const QList<std::pair<QString, QString>> defaults = {
        {QStringLiteral("msgAction"), QStringLiteral("Action")},
        {QStringLiteral("msgConfigurations"), QStringLiteral("Configurations")},
        {QStringLiteral("msgInformations"), QStringLiteral("Informations")},
        {QStringLiteral("msgClose"), QStringLiteral("Close")},
        {QStringLiteral("msgName"), QStringLiteral("Name")},
        {QStringLiteral("msgFileExist"), QStringLiteral("File Exist!")},
        {QStringLiteral("msgUpdateProfileSure"), QStringLiteral("Update profile sure?")},
        {QStringLiteral("msgDeleteProfileSure"), QStringLiteral("Delete profile sure?")},
        {QStringLiteral("msgDefaultSure"), QStringLiteral("Default sure?")},
        // Why a theme package was not installed: "%1" in msgThemePackage is the package's
        // file name and "%2" one of the reasons after it; in the reasons "%1" is the entry of
        // the package at fault or the limit it broke, "%2" the size limit or the system's words.
        {QStringLiteral("msgThemePackage"),
         QStringLiteral("The theme package \"%1\" cannot be installed: %2.")},
        {QStringLiteral("msgThemeName"),
         QStringLiteral("its name without the extension cannot name a theme folder")},
        {QStringLiteral("msgThemeUnreadable"), QStringLiteral("it cannot be read (%1)")},
        {QStringLiteral("msgThemeNotZip"),
         QStringLiteral("it is not a zip archive, or it is incomplete")},
        {QStringLiteral("msgThemeDamaged"), QStringLiteral("it is damaged (%1)")},
        {QStringLiteral("msgThemeTooMany"), QStringLiteral("it holds more than %1 entries")},
        {QStringLiteral("msgThemeFileTooLarge"),
         QStringLiteral("\"%1\" unpacks to more than %2 MiB")},
        {QStringLiteral("msgThemeTooLarge"),
         QStringLiteral("its files unpack to more than %1 MiB")},
        {QStringLiteral("msgThemeCompressed"),
         QStringLiteral("it unpacks to more than %1 times its size, as a zip bomb does")},
        {QStringLiteral("msgThemeEncrypted"),
         QStringLiteral("\"%1\" is encrypted, and themes are not")},
        {QStringLiteral("msgThemeEntryName"),
         QStringLiteral("the entry name \"%1\" is not allowed")},
        {QStringLiteral("msgThemeNotFile"),
         QStringLiteral("\"%1\" is a link or a special file, not a plain file")},
        {QStringLiteral("msgThemeWrite"), QStringLiteral("\"%1\" cannot be written (%2)")},
        // Why a profile command did nothing; "%1" is the profile's name, "%2" the reason
        // the system gave.
        {QStringLiteral("msgProfileNameRefused"), QStringLiteral("\"%1\" cannot name a profile.")},
        {QStringLiteral("msgProfileNameSlash"),
         QStringLiteral("A profile's name may not hold \"/\".")},
        {QStringLiteral("msgProfileNameControl"),
         QStringLiteral("A profile's name may not hold control characters.")},
        {QStringLiteral("msgProfileNameTooLong"),
         QStringLiteral("The name is too long for a profile.")},
        {QStringLiteral("msgProfileGone"), QStringLiteral("The profile \"%1\" no longer exists.")},
        {QStringLiteral("msgProfileUnreadable"),
         QStringLiteral("The profile \"%1\" could not be read: %2.")},
        {QStringLiteral("msgProfileTooLarge"),
         QStringLiteral("The profile \"%1\" is larger than any layout file.")},
        {QStringLiteral("msgProfileDamaged"),
         QStringLiteral("The profile \"%1\" is damaged (%2); the room stays as it is.")},
        {QStringLiteral("msgProfileFolder"),
         QStringLiteral("The profile folder %1 could not be made.")},
    };
    return defaults;
}

void TranslateMessages(const TAppContext& context,
                       const QList<std::pair<QAction*, QString>>& separators) {
    TKLanguage* reader = context.Language;
    if (!reader)
        return;
    // The texts the code asks for by key (UiText) and Qt's dialog buttons follow the file too.
    InstallLanguageTranslators(*reader);
    // Dropping the previous language's texts first leaves nothing of it behind. A key the new file
    // lacks gets its English text from ReadMessage, so the table ends up with an entry for each
    // default.
    reader->Messages.clear();
    for (const auto& [key, english] : MessageDefaults())
        reader->Messages.insert(key, reader->ReadMessage(key, english));
    // Runs after the table is filled, because MessageText takes the captions from it. A null
    // separator is skipped.
    for (const auto& [separator, key] : separators)
        if (separator)
            TBarPopupMenu::SetSeparatorCaption(separator, MessageText(context, key));
}

// Looks in the reader's table first, then in the English defaults, which also serve before
// TranslateMessages has first run. An unknown key comes back unchanged, so it shows up in the
// interface instead of an empty text.
QString MessageText(const TAppContext& context, const QString& key) {
    if (context.Language) {
        const auto found = context.Language->Messages.constFind(key);
        if (found != context.Language->Messages.cend())
            return *found;
    }
    for (const auto& [name, english] : MessageDefaults())
        if (name == key)
            return english;
    return key;
}
