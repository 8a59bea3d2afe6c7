#pragma once

#include <QList>
#include <QString>

class QWidget;

// One interface language: its name (also its file's base name and the stored
// value of the "Language" setting), its action, its menu item and its flag.
struct TLanguageInfo {
    QString name;
    QString actionName;
    QString menuName;
    int flagImage;
};

// The 26 languages in menu order.
const QList<TLanguageInfo>& Languages();

// LanguageDir + name + ".dat".
QString LanguageFilePath(const QString& name);

// The language in use (the "Language" setting) and choosing another one.
QString CurrentLanguage();
void SelectLanguage(const QString& name);

// Translates a form's texts by component name from the current language file,
// and reads the message texts the code shows. Until language files are read,
// the forms keep their English texts.
void ApplyLanguage(QWidget* form);
void TranslateMessages();

// A message text of the code by its key ("msgName", "msgFileExist", ...) in the current language;
// English until the language files are read.
QString MessageText(const QString& key);
