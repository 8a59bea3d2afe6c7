#pragma once

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QTranslator>

class TKLanguage;

// Answers the program's texts from one language file: `UiText(key, english)` asks for context
// "Message" with the key as the disambiguation, and gets the file's "[Message]" text of that key
// ("#13#10" and "\n" made line breaks). The standard buttons of Qt's dialogs (context
// "QPlatformTheme") get the file's msgButton* texts, so that every language has them, also
// those Qt ships no translation for. Empty for anything else, so that Qt falls back to the
// next translator and at last to the English text. Lives on the UI thread.
class TLanguageTranslator : public QTranslator {
    Q_OBJECT

public:
    explicit TLanguageTranslator(QObject* parent = nullptr);
    // The language's locale goes with it: the system's is the default again.
    ~TLanguageTranslator() override;

    // Reads the "[Message]" section of `file` afresh; a missing file leaves no texts.
    void Load(const QString& file);

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return messages.isEmpty(); }

private:
    QHash<QByteArray, QString> messages;
};

// The locale of a language name ("German" de_DE, "Brazil" pt_BR, "Korea" ko_KR ...): its date,
// number and size formats and the name of Qt's own translation files.
QLocale LanguageLocale(const QString& name);

// Installs, for the language of the reader's current file, Qt's own translation of its dialogs
// (qtbase_xx.qm from Qt's translations folder, when the system has it) and the language
// file's texts over it, and makes the language's locale the default one (dates and sizes in
// its format). Reinstalling sends every widget a LanguageChange event. The translators are
// children of the reader and go with it, and the default locale with them.
void InstallLanguageTranslators(TKLanguage& reader);
