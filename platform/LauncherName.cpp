/*
 * Reads and changes the name a desktop entry shows. Both functions load the entry through
 * LoadForEditing, which keeps comments and translations, so that SetLauncherShownName can alter
 * one key in memory and write everything else back. Both also insist on an untranslated Name key,
 * so a file that has no shown name cannot be renamed here either.
 */
#include "platform/LauncherName.h"

#include "platform/DesktopEntry.h"
#include "platform/DesktopFolder.h"
#include "platform/FileOps.h"
#include "platform/ShellHelpers.h"
#include "platform/UiText.h"

#include <QFile>

namespace {

QString FileNameOf(const QByteArray& path) {
    return PathToDisplay(path.mid(path.lastIndexOf('/') + 1));
}

// The entry's own key file, as written: with its comments and every translation. Read as bytes
// first, as every desktop entry is: only a regular file, never waiting on a pipe, never huge.
GKeyFilePtr LoadForEditing(const QByteArray& path) {
    // An empty file ends here as well, before GLib parses anything.
    const QByteArray data = ReadFileBytes(path, 1024 * 1024);
    if (data.isEmpty())
        return {};
    GKeyFilePtr keyFile(g_key_file_new());
    if (!g_key_file_load_from_data(
            keyFile.get(), data.constData(), gsize(data.size()),
            GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), nullptr) ||
        !g_key_file_has_group(keyFile.get(), G_KEY_FILE_DESKTOP_GROUP))
        return {};
    return keyFile;
}

// Asks for the plain key only: an entry with nothing but Name[de] does not count as having a name.
bool HasName(GKeyFile* keyFile) {
    return g_key_file_has_key(keyFile, G_KEY_FILE_DESKTOP_GROUP, "Name", nullptr);
}

} // namespace

QString LauncherShownName(const QByteArray& path) {
    GKeyFilePtr keyFile = LoadForEditing(path);
    if (!keyFile || !HasName(keyFile.get()))
        return {};
    // With no locale given, GLib goes through the user's languages in order and falls back to the
    // plain Name.
    GCharPtr shown(g_key_file_get_locale_string(keyFile.get(), G_KEY_FILE_DESKTOP_GROUP, "Name",
                                                nullptr, nullptr));
    return shown ? QString::fromUtf8(shown.get()) : QString();
}

bool SetLauncherShownName(const QByteArray& path, const QString& name, QString* problem) {
    const auto fail = [&](const QString& reason) {
        if (problem)
            *problem = reason;
        return false;
    };
    // Trimming serves the test alone; a name with spaces around it is stored with them.
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('\n')) ||
        name.contains(QLatin1Char('\r')))
        return fail(UiText("msgLauncherNameRefused",
                           "\"%1\" cannot be a launcher's name: it may not be empty or hold a "
                           "line break.")
                        .arg(name));
    GKeyFilePtr keyFile = LoadForEditing(path);
    if (!keyFile || !HasName(keyFile.get()))
        return fail(UiText("msgLauncherUnreadable", "\"%1\" is not a launcher that can be renamed.")
                        .arg(FileNameOf(path)));
    // The translation the name is shown from, if any: that one changes, the others stay.
    GCharPtr locale(
        g_key_file_get_locale_for_key(keyFile.get(), G_KEY_FILE_DESKTOP_GROUP, "Name", nullptr));
    const QByteArray text = name.toUtf8();
    // With Name=Files and Name[de]=Dateien, a German user changes only Name[de]. A user whose
    // languages have no translation here gets no locale and changes Name itself.
    if (locale && *locale)
        g_key_file_set_locale_string(keyFile.get(), G_KEY_FILE_DESKTOP_GROUP, "Name", locale.get(),
                                     text.constData());
    else
        g_key_file_set_string(keyFile.get(), G_KEY_FILE_DESKTOP_GROUP, "Name", text.constData());
    gsize length = 0;
    GCharPtr data(g_key_file_to_data(keyFile.get(), &length, nullptr));
    QString error;
    // The explicit length passes exactly the bytes GLib produced. The file on disk is first
    // touched here, after every check has passed.
    if (!data || !WriteFileWhole(QFile::decodeName(path),
                                 QByteArray(data.get(), static_cast<qsizetype>(length)), &error))
        return fail(UiText("msgLauncherWriteFailed", "The launcher \"%1\" could not be saved: %2")
                        .arg(FileNameOf(path), error));
    return true;
}
