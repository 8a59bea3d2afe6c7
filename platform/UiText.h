#pragma once

#include <QCoreApplication>
#include <QString>

// A text the user reads, in the interface language: the language file's "[Message]" text named
// `key`, or `english` when the file has none. The main form installs the translator that reads
// the language files (app/unitLanguage); a program or a test that installs none reads English.
// Every key used here is in every language file (the language tests read the sources for them).
inline QString UiText(const char* key, const char* english) {
    return QCoreApplication::translate("Message", english, key);
}
