#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <utility>

class QAction;
class QWidget;
struct TAppContext;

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

// The file of a language in the language folder: languageDir + name + ".dat".
QString LanguageFilePath(const QString& languageDir, const QString& name);

// The language in use (the "Language" setting of the context's store) and choosing another
// one; without a store there is none, and a choice is not kept.
QString CurrentLanguage(const TAppContext& context);
void SelectLanguage(const TAppContext& context, const QString& name);

// True when `name` is one of the 26 language names, compared with case.
bool IsKnownLanguage(const QString& name);
// The language of the system locale (LC_ALL, LC_MESSAGES, LANG through their numeric locale
// identifiers); "English" for a locale no language stands for.
QString DefaultLanguage();
// The language of one numeric locale identifier (1042 "Korea", 3079 "German", ...).
QString LanguageForLocaleId(int localeId);
// Whether a language is written from right to left (Arabic, Hebrew).
bool IsRightToLeftLanguage(const QString& name);

// The reader of the language files, a component of the main form ("KLanguage"). One file at a
// time: FileName names the language most recently applied, and every form is translated from
// it. The file is read afresh at each call, so a file replaced on disk is seen at once.
class TKLanguage : public QObject {
    Q_OBJECT

public:
    // `languageDir` is the folder of the language files, with a trailing "/"; the reader reads
    // no file outside it.
    explicit TKLanguage(const QString& languageDir, QObject* parent = nullptr);

    const QString& LanguageDir() const { return languageDir; }
    // LanguageDir() + the file-name part of the value set (any folder in it is dropped), or
    // empty when an empty value was set.
    QString FileName() const { return fileName; }
    void SetFileName(const QString& value);

    // TranslateSection with the form's objectName as the section.
    void TranslateForm(QWidget* form) const;
    // Gives the form the texts of one section of the current file: "Caption", "FontName" and
    // "FontSize" first, then each key naming a component of the form (objectName, without
    // case), in file order. A text the file does not give keeps what the form shows. Does
    // nothing when the file does not exist.
    void TranslateSection(QWidget* form, const QString& section) const;
    // A text of the "Message" section with "#13#10" and "\n" made line breaks; the default
    // when the file or the key is missing or the value is empty.
    QString ReadMessage(const QString& key, const QString& defaultValue) const;

    // The code's message texts by key, as the last TranslateMessages read them.
    QHash<QString, QString> Messages;

private:
    QString languageDir;
    QString fileName;
};

// The component of `form` that a language file's key names: the first object below the form
// whose objectName equals `name` without regard to case, not looking into other forms the form
// owns; null when there is none.
QObject* FindComponent(QWidget* form, const QString& name);
// Applies a language file's value to one component by the rules of its kind (action, labelled
// edit, combo box, menu item, picture, flat button, other control); see unitLanguage.cpp.
void ApplyComponentValue(QObject* component, const QString& value);

// Translates a form with the context's reader from the language of the "Language" setting
// (the locale's language when the setting names none), stores that name in the setting and
// lays the program out right to left for Arabic and Hebrew. Without a reader, nothing happens.
void ApplyLanguage(const TAppContext& context, QWidget* form);
// Reads the code's message texts from the reader's current file into the reader, installs
// the translators of its language (InstallLanguageTranslators: UiText, Qt's dialogs, the
// locale) and gives each captioned separator (the tray menu's) the text of its message key.
// Without a reader, nothing happens.
void TranslateMessages(const TAppContext& context,
                       const QList<std::pair<QAction*, QString>>& separators = {});

// The message keys the code uses, with their English texts, in a fixed order.
const QList<std::pair<QString, QString>>& MessageDefaults();

// A message text of the code by its key ("msgName", "msgFileExist", ...) as the context's reader
// last read it; the English text when the language file has none or there is no reader.
QString MessageText(const TAppContext& context, const QString& key);
