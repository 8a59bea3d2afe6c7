// The properties verb: the file manager's own dialog over D-Bus when one answers, else a small
// dialog of ours.
#include "platform/DesktopFolder.h"
#include "platform/FileOps.h"
#include "platform/GioPtr.h"
#include "platform/RecycleBin.h"
#include "platform/ShellHelpers.h"
#include "platform/ShellVerbs.h"
#include "platform/UiText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

constexpr int dbusTimeoutMs = 1500;
constexpr int maxOwnDialogs = 10;

// True once the file manager has replied. No session bus, no such service, an error or no reply
// within dbusTimeoutMs give false, and ShowProperties falls back to ShowOwnDialog.
bool ShowWithFileManager(const std::vector<ShellItemIdPtr>& ids) {
    GErrorOut error;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.Out()));
    if (!bus)
        return false;
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const ShellItemIdPtr& id : ids)
        g_variant_builder_add(&uris, "s", id->Uri().constData());
    GErrorOut callError;
    // g_variant_new empties the builder into the tuple, an array of strings and one string, and
    // the call takes the floating tuple over, so only the reply needs an unref.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItemProperties", g_variant_new("(ass)", &uris, ""),
        nullptr, G_DBUS_CALL_FLAGS_NONE, dbusTimeoutMs, nullptr, callError.Out());
    if (!reply)
        return false;
    g_variant_unref(reply);
    return true;
}

// Recursive size of the files below path, counting links as themselves.
qint64 TreeSize(const QByteArray& path, int depth = 0) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return 0;
    // Anything but a folder ends the recursion with its own size, and so does a folder more than
    // 64 levels down, which bounds the stack. Other folders add only their contents: a 100-byte
    // file beside a subfolder with a 50-byte file gives 150.
    if (!S_ISDIR(st.st_mode) || depth > 64)
        return st.st_size;
    qint64 total = 0;
    GObjectPtr<GFile> dir = FileForPath(path);
    GObjectPtr<GFileEnumerator> children(
        g_file_enumerate_children(dir.get(), G_FILE_ATTRIBUTE_STANDARD_NAME,
                                  G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
    // A folder that cannot be listed counts as 0, so the sum may be below the real size but the
    // dialog still appears.
    if (!children)
        return 0;
    while (GFileInfo* info = g_file_enumerator_next_file(children.get(), nullptr, nullptr)) {
        GObjectPtr<GFileInfo> owner(info);
        total += TreeSize(ChildPath(path, g_file_info_get_name(info)), depth + 1);
    }
    return total;
}

QString TypeDescription(const QByteArray& path) {
    GObjectPtr<GFile> file = FileForPath(path);
    // Follows a link, unlike TreeSize: for a link the dialog names the target's type beside the
    // link's own size.
    GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info || !g_file_info_get_content_type(info.get()))
        return QStringLiteral("?");
    GCharPtr description(g_content_type_get_description(g_file_info_get_content_type(info.get())));
    return QString::fromUtf8(description.get());
}

void ShowOwnDialog(const ShellItemId& id, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("PropertiesDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString name = GetItemDisplayName(id);
    dialog->setWindowTitle(UiText("msgPropertiesTitle", "%1 Properties").arg(name));
    auto* form = new QFormLayout;
    // key becomes the value label's object name, so a field can be found without relying on the
    // shown text.
    auto addRow = [&](const char* key, const QString& label, const QString& value) {
        auto* field = new QLabel(value);
        field->setTextFormat(Qt::PlainText); // a name is shown as it is, never as markup
        field->setObjectName(QString::fromLatin1(key));
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, field);
    };
    const QLocale locale;
    addRow("Name", UiText("msgPropertyName", "Name:"), name);
    // The Trash gets no Location or Modified row, and its size shows as 0 when no trash folder
    // could be read.
    if (id.IsTrash()) {
        addRow("Type", UiText("msgPropertyType", "Type:"), UiText("msgTrash", "Trash"));
        addRow("Size", UiText("msgPropertySize", "Size:"),
               locale.formattedDataSize(TrashSize().value_or(0)));
    } else {
        const QByteArray path = id.LocalPath();
        struct stat st {};
        const bool known = ::lstat(path.constData(), &st) == 0;
        addRow("Type", UiText("msgPropertyType", "Type:"), TypeDescription(path));
        addRow("Size", UiText("msgPropertySize", "Size:"),
               locale.formattedDataSize(TreeSize(path)));
        // Keeps the last slash: "/home/u/a.txt" gives "/home/u/", and "/a" gives "/" rather than
        // nothing.
        addRow("Location", UiText("msgPropertyLocation", "Location:"),
               PathToDisplay(path.left(path.lastIndexOf('/') + 1)));
        // Without this check a failed lstat would show the zeroed time, the start of 1970.
        if (known)
            addRow(
                "Modified", UiText("msgPropertyModified", "Modified:"),
                locale.toString(QDateTime::fromSecsSinceEpoch(st.st_mtime), QLocale::LongFormat));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    dialog->show();
}

} // namespace

// Null ids are dropped first because both ways of showing dereference them. False means nothing
// was left to show.
bool ShowProperties(const std::vector<ShellItemIdPtr>& ids, QWidget* parent) {
    std::vector<ShellItemIdPtr> items;
    for (const ShellItemIdPtr& id : ids)
        if (id)
            items.push_back(id);
    if (items.empty())
        return false;
    if (ShowWithFileManager(items))
        return true;
    int shown = 0;
    for (const ShellItemIdPtr& id : items) {
        // With 12 items, shown is 0 to 9 for the ten dialogs; the eleventh item finds 10 and stops
        // the loop.
        if (shown++ == maxOwnDialogs)
            break;
        ShowOwnDialog(*id, parent);
    }
    return true;
}
