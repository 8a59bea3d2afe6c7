#pragma once

#include "platform/ShellItemId.h"
#include "platform/SysListView32.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class QMimeData;
class QWidget;

// The desktop's commands on items. None of them ever overwrites or loses a file: a taken name
// gets a numbered variant ("name (2).ext"), deleting moves to the Trash, a failed copy or move
// leaves the source in place. No command goes through a shell.

// Opens an item with its default action: GIO's default handler for files and folders, a
// .desktop entry launched as an application (a link entry opens its URL), the Trash in the file
// manager. Programs start in the user's home folder (a launcher's own Path= wins). A launcher
// runs only when the user may execute it and has trusted it (TrustLauncher); one whose program
// is missing is never opened as text instead. Safe on any thread (GIO only); returns false when
// nothing could be started, with the reason for the user in problem.
bool OpenItem(const ShellItemId& id, QString* problem = nullptr);

// What opening an item needs before it starts, found without starting anything.
struct TOpenCheck {
    // Why the item cannot be opened, for the user; empty when it can.
    QString Problem;
    // For a launcher the user has not trusted yet, the command line it runs: ask first.
    QString UntrustedCommand;
    // The item is there, but no program is set for its type (Problem says so): the user may
    // choose one.
    bool NoProgram = false;
};
TOpenCheck CheckOpen(const ShellItemId& id);

// Launchers the user has allowed to run: each is trusted as its bytes are now (a changed file
// loses the trust), kept in $XDG_DATA_HOME/lumiroom/trusted-launchers. Launchers in the system's
// application folders ($XDG_DATA_DIRS/applications) are trusted as shipped.
bool IsTrustedLauncher(const QByteArray& path);
// False when the trust could not be stored.
bool TrustLauncher(const QByteArray& path);

// Opens a web address in the default browser. Only http, https and mailto are opened.
bool OpenWebAddress(const QString& url);

// Starts a program with an argument list, never through a shell. False when it cannot start.
bool RunCommandLine(const QString& program, const QStringList& arguments);
// The desktop environment's display settings program, when one is installed; false otherwise.
bool OpenDisplaySettings();

// Clipboard (UI thread). Puts the items as text/uri-list plus the cut/copy markers file
// managers read (x-special/gnome-copied-files, application/x-kde-cutselection) and the paths as
// plain text. The Trash itself is never put on the clipboard.
bool SetClipboardItems(const std::vector<ShellItemIdPtr>& ids, bool cut);
// True when the clipboard holds at least one local file (the "Paste" enabled rule).
bool ClipboardHasFiles();
struct TClipboardFiles {
    std::vector<QByteArray> Paths; // raw local paths; other URLs are dropped
    bool Cut = false;
};
TClipboardFiles ReadClipboardFiles();
// Builds the mime data SetClipboardItems puts on the clipboard (for drags as well).
QMimeData* MakeFileMimeData(const std::vector<ShellItemIdPtr>& ids, bool cut);
// Reads local files out of mime data (text/uri-list, else x-special/gnome-copied-files).
TClipboardFiles ReadFileMimeData(const QMimeData* data);
// Decodes a drop's text/uri-list into items; lines that are not local files are skipped.
std::vector<ShellItemIdPtr> DecodeUriList(const QByteArray& uriList);

// Pastes the clipboard's files into folder: copies them, or moves them after a cut (and then
// clears the clipboard, as file managers do). A folder is never pasted into itself or below
// itself; an item cut and pasted into its own folder stays where it is.
TVerbResult PasteClipboardInto(const QByteArray& folder);
// The same for a given list of paths (the clipboard-free part, used by paste and tests).
TVerbResult PasteFiles(const std::vector<QByteArray>& paths, bool move, const QByteArray& folder);

// A free name in folder for name: name itself when free, else "base (2).ext", "base (3).ext" ...
// A name that already ends in " (n)" counts on from n. Folders (isFolder) and names without an
// extension get the number at the end. Raw bytes.
QByteArray UniqueNameIn(const QByteArray& folder, const QByteArray& name, bool isFolder = false);

// Moves items to the Trash (g_file_trash).
TVerbResult TrashItems(const std::vector<ShellItemIdPtr>& ids);

// Shows the item's properties: the file manager's dialog over D-Bus when one answers, else a
// small dialog of our own (name, type, size, location, modified). UI thread.
bool ShowProperties(const std::vector<ShellItemIdPtr>& ids, QWidget* parent = nullptr);

// Shortcut for an item dropped onto the room: a symbolic link in folder named after the item's
// display name, made unique when the name is taken. Returns the new link's path, empty on failure.
QByteArray CreateShortcut(const ShellItemId& target, const QByteArray& folder);

// The extension a rename keeps: from the last dot (".txt", ".tgz"), or the two of a compressed
// tar archive (".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tar.lz", ".tar.Z"); empty when
// the name has none (a leading dot starts a hidden name, not an extension).
QByteArray RenameExtensionOf(const QByteArray& name);
// Rename: the part of the item's name before its extension, for the input box (display text).
QString RenameBase(const ShellItemId& id);
// The path that renaming to newBase gives: same folder, newBase, the old extension bytes.
// Empty when the item is not a file or folder, or newBase is empty, "." or "..", or holds '/'.
QByteArray RenamedPath(const ShellItemId& id, const QString& newBase);
// Moves oldPath to newPath without ever replacing an existing file. False when newPath exists or
// the move fails; the source then stays where it was.
bool MoveNoReplace(const QByteArray& oldPath, const QByteArray& newPath);
