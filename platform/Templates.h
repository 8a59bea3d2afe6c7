#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// New items in a folder: an empty folder, or a copy of one of the user's document templates.
// Neither ever replaces an item: a taken name gets a number ("New Folder (2)",
// "Letter (2).odt"), found by trying to create the name itself, so an item that another program
// makes meanwhile is never overwritten either. Plain functions, any thread.

// The user's templates folder: XDG_TEMPLATES_DIR of user-dirs.dirs, without a trailing slash.
// Empty when the file names none, when it names the home folder itself (how a user turns the
// folder off) or when it is no folder.
QByteArray TemplatesFolderPath();

struct TDocumentTemplate {
    QByteArray Path; // the template's file (raw bytes)
    QString Name;    // what a menu shows: the file name without its extension
};

// The templates of a folder: its plain files (links to plain files too), without hidden files
// (a leading '.') and backups (a trailing '~'), sorted by Name as people sort (case and accents
// aside, "Letter 2" before "Letter 10"). Empty when the folder is empty or cannot be read.
std::vector<TDocumentTemplate> ListTemplates(const QByteArray& folder);

// What making a new item gave: the new item's path, or the reason it could not be made.
struct TNewItem {
    QByteArray Path;
    QString Problem;
    bool Made() const { return !Path.isEmpty(); }
};

// Makes an empty folder named `name` in `folder` (numbered when the name is taken).
TNewItem MakeNewFolder(const QByteArray& folder, const QString& name);

// Copies the template into `folder` under the template's own file name (numbered when taken).
// The copy is a new plain file with the template's bytes and read/write permissions as the umask
// allows; a copy that fails halfway is removed again.
TNewItem MakeFromTemplate(const QByteArray& templatePath, const QByteArray& folder);
