#pragma once

#include "platform/ShellItemId.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QTimer;
class QWidget;

// One entry of the desktop folder list: the item's identifier object and its Selected state.
struct TShellListEntry {
    ShellItemIdPtr Id;
    bool Selected = false;
};

// What a verb did, for callers that want to know; the desktop itself reports nothing.
struct TVerbResult {
    int Done = 0;    // items the verb acted on successfully
    int Failed = 0;  // items it could not act on
    QString Message; // the first failure, for a log or a test
};

// The hidden shell list over the desktop folder: never shown, it lists the folder's items plus
// the virtual Trash item, keeps a Selected state per entry, reports items added and deleted, and
// runs verbs on its selected entries. Lives on the UI thread; its signals arrive there.
//
// Order: the Trash first, then the folder's items sorted by name bytes; items that appear later
// are appended. Hidden files (a leading '.') and backup files (a trailing '~') are not listed,
// as file managers do. A rename inside the folder that the file monitor reports as one is
// reported as a rename (the entry keeps its place in the list); any other change as
// deletions and additions. While the folder itself cannot be read (moved away, an unmounted
// home) the list stays as it was and the folder is looked at again every few seconds.
class TSysListView32 : public QObject {
    Q_OBJECT
public:
    // Lists folder (raw path bytes; the desktop folder when empty) and starts watching it.
    explicit TSysListView32(QObject* parent = nullptr, const QByteArray& folderPath = {});
    ~TSysListView32() override;

    const QByteArray& Folder() const { return folder; }
    // The folder's own identifier (for paste and drops into it).
    ShellItemIdPtr FolderId() const { return folderId; }

    int Count() const { return static_cast<int>(entries.size()); }
    const std::vector<TShellListEntry>& Entries() const { return entries; }
    // The entry at index, or null outside 0..Count()-1.
    const TShellListEntry* Entry(int index) const;
    // Index of the entry whose Id is this very object (identity), or -1.
    int IndexOfIdentity(const ShellItemId* id) const;
    // Index of the first entry whose Id has the same bytes, or -1.
    int IndexOfEqual(const ShellItemId& id) const;

    // Selection state of the entries.
    void SetSelected(int index, bool selected);
    void ClearSelection();
    // Selects the entry holding this very object; false when no entry holds it.
    bool SelectIdentity(const ShellItemId* id);
    std::vector<ShellItemIdPtr> SelectedIds() const;

    // Runs a verb on the selected entries: "open", "cut", "copy", "delete", "properties".
    // Unknown verbs do nothing. dialogParent is the owner of any dialog shown (properties).
    TVerbResult RunVerb(const QString& verb, QWidget* dialogParent = nullptr);
    // Runs a verb on the folder itself: "paste" (from the clipboard into the folder).
    TVerbResult RunFolderVerb(const QString& verb);

    // Reads the folder again now and reports the differences (also done by the file monitor,
    // a few milliseconds after a change).
    void Rescan();

Q_SIGNALS:
    // A new entry is listed; it is the last entry when the signal arrives.
    void ItemAdded(const ShellItemIdPtr& id);
    // An entry has left the list (it is no longer among Entries() when the signal arrives).
    void ItemDeleted(const ShellItemIdPtr& id);
    // The entry that held oldId holds newId now: the item was renamed by some program.
    void ItemRenamed(const ShellItemIdPtr& oldId, const ShellItemIdPtr& newId);

private:
    struct Monitor;
    void StartMonitor();
    void ScheduleRescan();
    void Append(ShellItemIdPtr id, QByteArray name);
    // Renames reported by the monitor since the last rescan: old name, new name.
    std::vector<std::pair<QByteArray, QByteArray>> pendingRenames;
    bool folderMissing = false;
    QTimer* missingTimer = nullptr;

    QByteArray folder;
    ShellItemIdPtr folderId;
    std::vector<TShellListEntry> entries;
    std::vector<QByteArray> names; // file name of each entry, empty for the Trash
    std::unique_ptr<Monitor> monitor;
    QTimer* rescanTimer = nullptr;
};
