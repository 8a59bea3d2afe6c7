#include "app/unitLanguage.h"

#include <QHash>

#include "app/frmMain.h"
#include "settings/unitConfigStore.h"

const QList<TLanguageInfo>& Languages() {
    static const QList<TLanguageInfo> list = [] {
        struct Row {
            const char* name;
            const char* action;
            const char* menu;
            int flag;
        };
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

QString LanguageFilePath(const QString& name) {
    return LanguageDir + name + QStringLiteral(".dat");
}

QString CurrentLanguage() {
    return MainForm && MainForm->Store ? MainForm->Store->ReadString(QStringLiteral("Language"))
                                       : QString();
}

void SelectLanguage(const QString& name) {
    if (MainForm && MainForm->Store)
        MainForm->Store->WriteValue(QStringLiteral("Language"), name);
}

void ApplyLanguage(QWidget*) {}

void TranslateMessages() {}

QString MessageText(const QString& key) {
    static const QHash<QString, QString> english = {
        {QStringLiteral("msgName"), QStringLiteral("Name")},
        {QStringLiteral("msgFileExist"), QStringLiteral("File Exist!")},
        {QStringLiteral("msgUpdateProfileSure"), QStringLiteral("Update profile sure?")},
        {QStringLiteral("msgDeleteProfileSure"), QStringLiteral("Delete profile sure?")},
    };
    return english.value(key, key);
}
