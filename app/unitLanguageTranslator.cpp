/*
 * Supplies Qt's translation lookup with texts from a language file and chooses the locale that
 * belongs to the language. InstallLanguageTranslators drives the rest: it takes the language name
 * from the reader's file name, sets the default locale, then stacks Qt's own translator, where one
 * loads, under TLanguageTranslator. Load fills the hash that translate reads later, so a lookup
 * never touches the file.
 */
#include "app/unitLanguageTranslator.h"

#include "app/unitLanguage.h"
#include "settings/unitIniFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

#include <memory>

namespace {

const QString MessageSection = QStringLiteral("Message");

// The standard buttons whose texts the language files give (Qt's own source texts).
struct TButtonText {
    const char* qtText;
    const char* key;
};
// qtText is compared exactly with the source text Qt passes, so the ampersands in "&Yes" and "&No"
// are part of the match.
constexpr TButtonText ButtonTexts[] = {
    {"OK", "msgButtonOK"},  {"Cancel", "msgButtonCancel"}, {"&Yes", "msgButtonYes"},
    {"&No", "msgButtonNo"}, {"Close", "msgButtonClose"},
};

} // namespace

TLanguageTranslator::TLanguageTranslator(QObject* parent) : QTranslator(parent) {
    // InstallLanguageTranslators finds the instance again by this name, so the two spellings must
    // agree.
    setObjectName(QStringLiteral("LanguageTranslator"));
}

TLanguageTranslator::~TLanguageTranslator() {
    QLocale::setDefault(QLocale::system());
}

void TLanguageTranslator::Load(const QString& file) {
    // Cleared before the file is checked, so the texts of the previous language cannot outlive a
    // failed load.
    messages.clear();
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    const TIniFile ini(file);
    for (const QString& key : ini.ReadSection(MessageSection)) {
        QString text = ini.ReadString(MessageSection, key, QString());
        // The file spells line breaks as plain characters: "One#13#10Two" becomes two lines, while
        // a lone "#13" stays as it is.
        text.replace(QLatin1String("#13#10"), QLatin1String("\n"))
            .replace(QLatin1String("\\n"), QLatin1String("\n"));
        // An empty text is left out so that the lookup gives a null string; Qt would take an empty
        // one that is not null as a translation and show a blank.
        if (!text.isEmpty())
            messages.insert(key.toUtf8(), text);
    }
}

QString TLanguageTranslator::translate(const char* context, const char* sourceText,
                                       const char* disambiguation, int) const {
    if (!context || !sourceText)
        return QString();
    if (qstrcmp(context, "Message") == 0 && disambiguation)
        return messages.value(QByteArray(disambiguation));
    // A button whose key the file lacks also gives a null string here, which lets Qt's own
    // translator answer.
    if (qstrcmp(context, "QPlatformTheme") == 0)
        for (const TButtonText& button : ButtonTexts)
            if (qstrcmp(sourceText, button.qtText) == 0)
                return messages.value(QByteArray(button.key));
    return QString();
}

// The match is exact and minds letter case: "german" finds no row and gets en_US, like any other
// name outside the table.
QLocale LanguageLocale(const QString& name) {
    struct Row {
        const char* name;
        QLocale::Language language;
        QLocale::Territory territory;
    };
    static constexpr Row rows[] = {
        {"Arabic", QLocale::Arabic, QLocale::SaudiArabia},
        {"Brazil", QLocale::Portuguese, QLocale::Brazil},
        {"Chinese(Simplified)", QLocale::Chinese, QLocale::China},
        {"Chinese(Traditional)", QLocale::Chinese, QLocale::Taiwan},
        {"Czech", QLocale::Czech, QLocale::CzechRepublic},
        {"Danish", QLocale::Danish, QLocale::Denmark},
        {"Dutch", QLocale::Dutch, QLocale::Netherlands},
        {"English", QLocale::English, QLocale::UnitedStates},
        {"Finnish", QLocale::Finnish, QLocale::Finland},
        {"French", QLocale::French, QLocale::France},
        {"German", QLocale::German, QLocale::Germany},
        {"Greek", QLocale::Greek, QLocale::Greece},
        {"Hebrew", QLocale::Hebrew, QLocale::Israel},
        {"Hungarian", QLocale::Hungarian, QLocale::Hungary},
        {"Italian", QLocale::Italian, QLocale::Italy},
        {"Japanese", QLocale::Japanese, QLocale::Japan},
        {"Korea", QLocale::Korean, QLocale::SouthKorea},
        {"Norwegian", QLocale::NorwegianBokmal, QLocale::Norway},
        {"Polish", QLocale::Polish, QLocale::Poland},
        {"Portuguese", QLocale::Portuguese, QLocale::Portugal},
        {"Russian", QLocale::Russian, QLocale::Russia},
        {"Slovak", QLocale::Slovak, QLocale::Slovakia},
        {"Slovenian", QLocale::Slovenian, QLocale::Slovenia},
        {"Spanish", QLocale::Spanish, QLocale::Spain},
        {"Swedish", QLocale::Swedish, QLocale::Sweden},
        {"Turkish", QLocale::Turkish, QLocale::Turkey},
    };
    for (const Row& row : rows)
        if (name == QLatin1String(row.name))
            return QLocale(row.language, row.territory);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

void InstallLanguageTranslators(TKLanguage& reader) {
    const QString file = reader.FileName();
    const QString name = QFileInfo(file).completeBaseName();
    // An unknown name gets the English locale, yet its file is still loaded below and its texts
    // are used.
    const QLocale locale = LanguageLocale(IsKnownLanguage(name) ? name : QStringLiteral("English"));
    QLocale::setDefault(locale);

    // Made afresh for each language; the old ones take themselves out as they go.
    delete reader.findChild<QTranslator*>(QStringLiteral("QtTranslator"),
                                          Qt::FindDirectChildrenOnly);
    auto* own = reader.findChild<TLanguageTranslator*>(QStringLiteral("LanguageTranslator"),
                                                       Qt::FindDirectChildrenOnly);
    // The translator is reused, but has to come out first: the install at the end puts it in front
    // of the Qt translator added in between.
    if (own)
        QCoreApplication::removeTranslator(own);
    else
        own = new TLanguageTranslator(&reader);

    // English needs none of Qt's; a language Qt ships no file for keeps Qt's English.
    if (locale.language() != QLocale::English) {
        auto qt = std::make_unique<QTranslator>();
        qt->setObjectName(QStringLiteral("QtTranslator"));
        // Qt tries the full locale name and then shorter ones, such as qtbase_de_DE and qtbase_de.
        // If none loads, the unique_ptr frees the translator; otherwise the reader becomes its
        // owner.
        if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            qt->setParent(&reader);
            QCoreApplication::installTranslator(qt.release());
        }
    }
    // Installed last, so asked first: the language file's texts win over Qt's.
    own->Load(file);
    // The texts must be loaded by now, because installing sends the LanguageChange on which
    // widgets fetch their texts again.
    QCoreApplication::installTranslator(own);
}
