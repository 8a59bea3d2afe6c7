#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>

#include <vector>

// Choosing the application that opens an item: the applications registered for its content
// type, every installed application, launching items with one, and making one the type's
// default. Applications are named by their desktop file id ("org.example.Editor.desktop"), as
// GIO and mimeapps.list name them. Lists read GIO's application database; UI thread (the icons).

// One application as a menu or a chooser shows it.
struct TAppChoice {
    QString Id;   // the desktop file id
    QString Name; // the name it shows
    QIcon Icon;   // its icon from the icon theme or its file; null when it has none
};

// The content type GIO gives the file (by its name, and by its first bytes when the name says
// nothing); empty when the file cannot be read.
QString ItemContentType(const QByteArray& path);
// The type as people read it ("Plain text document"); the type itself when GIO has no words.
QString ContentTypeDescription(const QString& contentType);
// The icon theme's picture of the type (the first of GIO's names for it the theme has); null
// when the theme has none.
QIcon ContentTypeIcon(const QString& contentType);

// The applications that open the type, each once: the type's default first, then those
// recommended for it (set by the user or named by the application for the type itself), then
// the rest registered for it (for a parent type, such as text/plain for a source file).
std::vector<TAppChoice> AppsForType(const QString& contentType);
// Every installed application that menus show (not NoDisplay=true, not hidden, meant for this
// desktop), sorted by name as people sort.
std::vector<TAppChoice> AllApps();

// Starts the application with the files (raw paths). Programs start in the home folder unless
// the application names its own (Path=). False with the reason for the user in problem when it
// could not be started (an unknown id, a program that is gone).
bool OpenWithApp(const QString& appId, const std::vector<QByteArray>& paths,
                 QString* problem = nullptr);

// Makes the application the default for the type (the user's mimeapps.list). False with the
// reason for the user in problem.
bool SetDefaultAppForType(const QString& appId, const QString& contentType,
                          QString* problem = nullptr);
