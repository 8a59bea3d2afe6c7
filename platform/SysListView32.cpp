/*
 * Keeps a list of a folder's visible files, with the Trash in front, in step with the disk. A
 * monitor event or a retry timer leads to Rescan, which reads the folder's names again, compares
 * them with those listed and emits renames, then deletions, then additions. The events themselves
 * never change the list; at most they leave rename pairs for Rescan to use. The entries and names
 * vectors run in parallel, so a change to one must be made to the other at the same index. Verbs
 * collect the selected identifiers and hand them to the functions of ShellVerbs.
 */
#include "platform/SysListView32.h"

#include "platform/DesktopFolder.h"
#include "platform/FileOps.h"
#include "platform/GioPtr.h"
#include "platform/ShellVerbs.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <optional>

namespace {

// Serves both as the wait that gathers a burst of changes into one rescan and as the monitor's
// rate limit.
constexpr int rescanDelayMs = 50;
// How often a folder that cannot be read is looked at again.
constexpr int missingRetryMs = 2000;

bool IsListedName(const char* name) {
    if (name[0] == '.')
        return false; // hidden, and "." and ".."
    // The length test keeps the index in range for an empty name. "notes" passes, "notes~" does
    // not.
    const size_t length = std::strlen(name);
    return length > 0 && name[length - 1] != '~';
}

// The listed names of a folder, sorted by bytes; nothing when the folder cannot be read.
std::optional<std::vector<QByteArray>> ReadFolderNames(const QByteArray& folder) {
    std::vector<QByteArray> result;
    DIR* dir = ::opendir(folder.constData());
    // An unreadable folder must stay distinct from an empty one: Rescan would take an empty result
    // to mean that every file was deleted.
    if (!dir)
        return std::nullopt;
    while (const dirent* entry = ::readdir(dir)) {
        // The name is copied, since the next readdir may reuse the entry's memory.
        if (IsListedName(entry->d_name))
            result.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // readdir gives no particular order; sorting makes the order of the first listing and of later
    // additions predictable.
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace

// Owns the GIO watch and its signal connection. The callback gets the list as a raw pointer, so
// the list owns this object and the connection ends with it.
struct TSysListView32::Monitor {
    // Any change of the folder's names leads to one rescan shortly after; the rescan works out
    // what was added and deleted, so a rename reads as both whatever events GIO delivers.
    static void Changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event,
                        gpointer self) {
        auto* list = static_cast<TSysListView32*>(self);
        switch (event) {
        case G_FILE_MONITOR_EVENT_RENAMED:
            if (file && other) {
                // Base names, not paths, because Rescan matches the pairs against the names
                // vector.
                const GCharPtr from(g_file_get_basename(file));
                const GCharPtr to(g_file_get_basename(other));
                if (from && to)
                    list->pendingRenames.emplace_back(QByteArray(from.get()), QByteArray(to.get()));
            }
            list->ScheduleRescan();
            break;
        case G_FILE_MONITOR_EVENT_CREATED:
        case G_FILE_MONITOR_EVENT_DELETED:
        case G_FILE_MONITOR_EVENT_MOVED_IN:
        case G_FILE_MONITOR_EVENT_MOVED_OUT:
        case G_FILE_MONITOR_EVENT_MOVED:
        case G_FILE_MONITOR_EVENT_UNMOUNTED:
            list->ScheduleRescan();
            break;
        // Other events, such as changed contents or attributes, leave the set of names as it was.
        default:
            break;
        }
    }

    GObjectPtr<GFileMonitor> handle;
    gulong handler = 0;
    // The handler goes first, while the handle is still held, so that no late event can reach a
    // list that is being destroyed or a watch that was replaced.
    ~Monitor() {
        if (handle && handler)
            g_signal_handler_disconnect(handle.get(), handler);
        if (handle)
            g_file_monitor_cancel(handle.get());
    }
};

TSysListView32::TSysListView32(QObject* parent, const QByteArray& folderPath)
    : QObject(parent), folder(folderPath.isEmpty() ? DesktopFolderPath() : folderPath) {
    setObjectName(QStringLiteral("SysListView32"));
    // "/home/a//" becomes "/home/a"; the size test keeps the root folder "/" from becoming empty.
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    folderId = ShellItemIdFromPath(folder);

    rescanTimer = new QTimer(this);
    rescanTimer->setSingleShot(true);
    rescanTimer->setInterval(rescanDelayMs);
    connect(rescanTimer, &QTimer::timeout, this, &TSysListView32::Rescan);
    missingTimer = new QTimer(this);
    missingTimer->setSingleShot(true);
    missingTimer->setInterval(missingRetryMs);
    connect(missingTimer, &QTimer::timeout, this, &TSysListView32::Rescan);

    // Watch first, then list, so that nothing created in between goes unnoticed.
    StartMonitor();

    // The empty name marks the Trash: Rescan skips entries with an empty name when it looks for
    // renames and deletions.
    Append(TrashItemId(), {});
    std::optional<std::vector<QByteArray>> found = ReadFolderNames(folder);
    if (!found) {
        folderMissing = true;
        // The list then holds the Trash alone; once the folder can be read, Rescan reports its
        // files through ItemAdded.
        missingTimer->start();
        return;
    }
    for (QByteArray& name : *found) {
        ShellItemIdPtr id = ShellItemIdFromPath(ChildPath(folder, name));
        if (id)
            Append(std::move(id), std::move(name));
    }
}

void TSysListView32::StartMonitor() {
    // Assigning a new Monitor destroys the previous one, which disconnects and cancels the old
    // watch.
    monitor = std::make_unique<Monitor>();
    GObjectPtr<GFile> dir = FileForPath(folder);
    // WATCH_MOVES is what makes GIO report a rename as one event with both names. The result is
    // null when no watch can be set up; the list then still works, but changes show only when
    // Rescan is called.
    monitor->handle.reset(
        g_file_monitor_directory(dir.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
    if (monitor->handle) {
        g_file_monitor_set_rate_limit(monitor->handle.get(), rescanDelayMs);
        monitor->handler =
            g_signal_connect(monitor->handle.get(), "changed", G_CALLBACK(&Monitor::Changed), this);
    }
}

// Defined here because the unique_ptr needs the complete Monitor type to delete it.
TSysListView32::~TSysListView32() = default;

void TSysListView32::ScheduleRescan() {
    // A running timer is not restarted, so steady changes cannot put the rescan off: events at 0,
    // 20 and 40 ms give one rescan at about 50 ms.
    if (!rescanTimer->isActive())
        rescanTimer->start();
}

// Adds to both vectors together to keep their indexes matched. It emits nothing; Rescan does that
// afterwards.
void TSysListView32::Append(ShellItemIdPtr id, QByteArray name) {
    entries.push_back(TShellListEntry{std::move(id), false});
    names.push_back(std::move(name));
}

void TSysListView32::Rescan() {
    const std::optional<std::vector<QByteArray>> read = ReadFolderNames(folder);
    if (!read) {
        // The folder itself is gone for now (moved away, unmounted): its items are not
        // deleted, so nothing that belongs to them (their places) is dropped.
        pendingRenames.clear();
        folderMissing = true;
        missingTimer->start();
        return;
    }
    if (folderMissing) {
        // Back: a new folder at the same path needs a new watch.
        folderMissing = false;
        StartMonitor();
    }
    const std::vector<QByteArray>& now = *read;
    QSet<QByteArray> present;
    present.reserve(static_cast<qsizetype>(now.size()));
    for (const QByteArray& name : now)
        present.insert(name);
    // Taken before any rename is applied, so a rename onto a name that was already listed can be
    // told apart below.
    QSet<QByteArray> listedNames;
    listedNames.reserve(static_cast<qsizetype>(names.size()));
    for (const QByteArray& name : names)
        listedNames.insert(name);

    // Renames the monitor saw: an entry whose name left and whose new name came keeps its
    // place in the list with the new identifier. Several renames in a row end at the last.
    std::vector<std::pair<ShellItemIdPtr, ShellItemIdPtr>> renamed;
    if (!pendingRenames.empty()) {
        QHash<QByteArray, QByteArray> renameTo;
        for (const auto& [from, to] : pendingRenames)
            renameTo.insert(from, to);
        pendingRenames.clear();
        QSet<QByteArray> claimed;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (names[i].isEmpty() || present.contains(names[i]))
                continue;
            QByteArray target = names[i];
            // Follows a chain: with a to b and b to c pending and only c on disk, entry a ends at
            // c. The hop limit ends a cycle such as a to b and b to a.
            for (int hop = 0; hop < 16 && renameTo.contains(target) && !present.contains(target);
                 ++hop)
                target = renameTo.value(target);
            // An entry is not renamed when its target is missing, already has an entry or was
            // claimed by an earlier one. It then leaves as a deletion, and no name is listed
            // twice.
            if (target == names[i] || !present.contains(target) || listedNames.contains(target) ||
                claimed.contains(target) || !IsListedName(target.constData()))
                continue;
            ShellItemIdPtr id = ShellItemIdFromPath(ChildPath(folder, target));
            if (!id)
                continue;
            claimed.insert(target);
            // The old identifier is saved before the next line replaces it; the selection carries
            // over to the new one.
            renamed.emplace_back(entries[i].Id, id);
            entries[i] = TShellListEntry{std::move(id), entries[i].Selected};
            names[i] = target;
        }
        // Sent once all renames are in place, so a receiver sees none half done. Entries of
        // deleted files are still listed at this point.
        for (const auto& [from, to] : renamed)
            Q_EMIT ItemRenamed(from, to);
    }

    // Deletions first, so that a rename reads as the old name leaving, then the new one coming.
    // One pass that keeps the order: a folder emptied at once is not quadratic in its files.
    std::vector<ShellItemIdPtr> removed;
    QSet<QByteArray> listed;
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!names[i].isEmpty() && !present.contains(names[i])) {
            removed.push_back(std::move(entries[i].Id));
            continue;
        }
        listed.insert(names[i]);
        // Until the first removal kept equals i and nothing moves. With a, b, c and b gone, c
        // moves from index 2 to 1.
        if (kept != i) {
            entries[kept] = std::move(entries[i]);
            names[kept] = std::move(names[i]);
        }
        ++kept;
    }
    entries.resize(kept);
    names.resize(kept);
    for (const ShellItemIdPtr& id : removed)
        Q_EMIT ItemDeleted(id);

    for (const QByteArray& name : now) {
        if (listed.contains(name))
            continue;
        ShellItemIdPtr id = ShellItemIdFromPath(ChildPath(folder, name));
        // A name without an identifier stays unlisted and is tried again at the next rescan.
        if (!id)
            continue;
        Append(id, name);
        Q_EMIT ItemAdded(id);
    }
}

const TShellListEntry* TSysListView32::Entry(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    // The pointer leads into the vector, so it is valid only until the list next changes.
    return &entries[static_cast<size_t>(index)];
}

int TSysListView32::IndexOfIdentity(const ShellItemId* id) const {
    if (!id)
        return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].Id.get() == id)
            return static_cast<int>(i);
    return -1;
}

int TSysListView32::IndexOfEqual(const ShellItemId& id) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (SameBytes(*entries[i].Id, id))
            return static_cast<int>(i);
    return -1;
}

void TSysListView32::SetSelected(int index, bool selected) {
    if (index >= 0 && index < Count())
        entries[static_cast<size_t>(index)].Selected = selected;
}

void TSysListView32::ClearSelection() {
    for (TShellListEntry& entry : entries)
        entry.Selected = false;
}

bool TSysListView32::SelectIdentity(const ShellItemId* id) {
    const int index = IndexOfIdentity(id);
    // An index of -1 is ignored by SetSelected. Other entries keep their selection; call
    // ClearSelection first for a single one.
    SetSelected(index, true);
    return index >= 0;
}

std::vector<ShellItemIdPtr> TSysListView32::SelectedIds() const {
    std::vector<ShellItemIdPtr> result;
    for (const TShellListEntry& entry : entries)
        if (entry.Selected)
            result.push_back(entry.Id);
    return result;
}

TVerbResult TSysListView32::RunVerb(const QString& verb, QWidget* dialogParent) {
    // A copy of the identifiers, so the verb does not depend on the entries staying unchanged
    // while it runs.
    const std::vector<ShellItemIdPtr> selected = SelectedIds();
    std::vector<ShellItemIdPtr> files; // the Trash cannot be cut, copied or deleted
    for (const ShellItemIdPtr& id : selected)
        if (!id->IsTrash())
            files.push_back(id);

    TVerbResult result;
    if (verb == QLatin1String("open")) {
        for (const ShellItemIdPtr& id : selected) {
            if (OpenItem(*id))
                ++result.Done;
            else
                ++result.Failed;
        }
    } else if (verb == QLatin1String("cut") || verb == QLatin1String("copy")) {
        // The clipboard takes the files as a whole: Done is either their full number or 0.
        if (!files.empty() && SetClipboardItems(files, verb == QLatin1String("cut")))
            result.Done = static_cast<int>(files.size());
    } else if (verb == QLatin1String("delete")) {
        // The entries are not removed here; they leave the list when a rescan finds the files
        // gone.
        result = TrashItems(files);
    } else if (verb == QLatin1String("properties")) {
        if (!selected.empty() && ShowProperties(selected, dialogParent))
            result.Done = static_cast<int>(selected.size());
    }
    return result;
}

TVerbResult TSysListView32::RunFolderVerb(const QString& verb) {
    if (verb == QLatin1String("paste"))
        return PasteClipboardInto(folder);
    return {};
}
