/*
 * Carries out what a user does with desktop items: opening, trusting launchers, trashing, linking
 * and renaming. OpenItem sends .desktop files through OpenDesktopEntry and other items to their
 * default handler; whatever is started that way goes through LaunchApp, which sets the environment
 * and the working folder. CheckOpen makes the same tests without starting anything, so the two
 * must change together. Trust is kept in a list file that TrustLauncher writes and
 * IsTrustedLauncher reads. For a rename, RenameBase gives the text to edit, RenamedPath turns the
 * edited text into a path, and MoveNoReplace moves the file there.
 */
#include "platform/ShellVerbs.h"

#include "platform/AppLaunch.h"
#include "platform/DesktopEntry.h"
#include "platform/DesktopFolder.h"
#include "platform/FileOps.h"
#include "platform/GioPtr.h"
#include "platform/RecycleBin.h"
#include "platform/ShellHelpers.h"
#include "platform/UiText.h"
#include "platform/WaylandLayerSurface.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Programs started from the room begin in the user's home folder, as from a file manager's
// desktop, never in whatever folder Lumiroom was started from. Runs in the child between fork
// and exec: only async-signal-safe calls.
void StartInHome(gpointer home) {
    // An unreachable home falls back to the root folder. If even that fails the child ends before
    // exec, with 127, the shell's status for a command that could not be found.
    if (::chdir(static_cast<const char*>(home)) != 0 && ::chdir("/") != 0)
        ::_exit(127);
}

QByteArray HomeFolder() {
    QByteArray home = qgetenv("HOME");
    // A relative HOME would be resolved against the current folder, so only an absolute one is
    // taken.
    if (!home.startsWith('/'))
        home = g_get_home_dir();
    return home;
}

} // namespace

// What launched programs start with: the room's environment less what is only the room's.
static GObjectPtr<GAppLaunchContext> NewLaunchContext() {
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    // The list ends with a null pointer. Unsetting a name in the context affects only the launched
    // program; this process keeps its own variable.
    for (const char* const* name = LaunchEnvironmentExcludes(); *name; ++name)
        g_app_launch_context_unsetenv(context.get(), *name);
    return context;
}

// Problem may be null and is written only when the launch fails. An empty uris list starts the
// program without documents, as OpenDesktopEntry does for a launcher.
bool LaunchApp(GAppInfo* app, const std::vector<QByteArray>& uris, QString* problem) {
    GObjectPtr<GAppLaunchContext> context = NewLaunchContext();
    GList* uriList = nullptr;
    // The list borrows the bytes of uris, so these must stay unchanged until the launch call
    // returns. That is also why g_list_free, which frees just the nodes, is enough afterwards.
    for (const QByteArray& uri : uris)
        uriList = g_list_append(uriList, const_cast<char*>(uri.constData()));
    GErrorOut error;
    bool started;
    if (G_IS_DESKTOP_APP_INFO(app)) {
        GDesktopAppInfo* desktop = G_DESKTOP_APP_INFO(app);
        // An entry that names its own working folder (Path=) keeps it.
        GCharPtr path(g_desktop_app_info_get_string(desktop, "Path"));
        const bool ownFolder = path && *path;
        // StartInHome gets a pointer into this array, so it has to outlive the launch call.
        QByteArray home = HomeFolder();
        started = g_desktop_app_info_launch_uris_as_manager(
            desktop, uriList, context.get(), G_SPAWN_SEARCH_PATH, ownFolder ? nullptr : StartInHome,
            ownFolder ? nullptr : home.data(), nullptr, nullptr, error.Out());
    } else {
        started = g_app_info_launch_uris(app, uriList, context.get(), error.Out());
    }
    g_list_free(uriList);
    if (!started && problem)
        *problem = UiText("msgCouldNotStart", "\"%1\" could not be started: %2")
                       .arg(QString::fromUtf8(g_app_info_get_display_name(app)),
                            QString::fromUtf8(error.Message()));
    return started;
}

namespace {

// The dot must not come first, so ".bashrc" has no extension while "a.txt" gives ".txt". Callers
// that pass a whole path can get text such as ".d/file" from a dotted folder name; it holds a
// slash and so cannot equal ".desktop".
QByteArray ExtensionOf(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.mid(dot) : QByteArray();
}

// The application that opens the URI: the scheme's handler, else the content type's default.
GObjectPtr<GAppInfo> DefaultHandlerFor(const QByteArray& uri) {
    GObjectPtr<GFile> file(g_file_new_for_uri(uri.constData()));
    return GObjectPtr<GAppInfo>(g_file_query_default_handler(file.get(), nullptr, nullptr));
}

// Empty when the item cannot be queried or has no content type; NoHandlerProblem then uses its
// general wording.
QString ContentDescription(const QByteArray& uri) {
    GObjectPtr<GFile> file(g_file_new_for_uri(uri.constData()));
    GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (!type)
        return QString();
    GCharPtr description(g_content_type_get_description(type));
    return QString::fromUtf8(description.get());
}

// Without a slash lastIndexOf gives -1, so the whole text is taken.
QString NameForMessages(const QByteArray& path) {
    return PathToDisplay(path.mid(path.lastIndexOf('/') + 1));
}

QString NoHandlerProblem(const QByteArray& uri) {
    const QString type = ContentDescription(uri);
    if (type.isEmpty())
        return UiText("msgNoProgram", "No program is set to open this item.");
    return UiText("msgNoProgramForType", "No program is set to open items of the type \"%1\".")
        .arg(type);
}

// Hands the URI to its handler as a document. A .desktop file that comes this way is not run as a
// launcher here, since only OpenDesktopEntry does that.
bool LaunchDefaultForUri(const QByteArray& uri, QString* problem = nullptr) {
    GObjectPtr<GAppInfo> app = DefaultHandlerFor(uri);
    if (!app) {
        if (problem)
            *problem = NoHandlerProblem(uri);
        return false;
    }
    return LaunchApp(app.get(), {uri}, problem);
}

// A desktop entry is run as a program only when the user may execute it (its execute bit is
// set), as file managers require before trusting an entry found in a folder; otherwise it opens
// in its default handler like any other file.
bool IsExecutableByUser(const QByteArray& path) {
    return ::access(path.constData(), X_OK) == 0;
}

// What a desktop entry of type Application runs.
struct TLauncher {
    bool IsLink = false; // Type=Link: opens its URL
    bool IsApplication = false;
    QString Command; // the Exec= line as written
    QString Program; // the program it starts (TryExec=, else Exec='s first word)
    bool ProgramFound = false;
};

// Reads only what the open decisions need and starts nothing. A missing Type, or one other than
// Link and Application, leaves both flags false, and callers then treat the file as a document.
TLauncher ReadLauncher(GKeyFile* keyFile) {
    TLauncher launcher;
    GCharPtr type(g_key_file_get_string(keyFile, G_KEY_FILE_DESKTOP_GROUP, "Type", nullptr));
    launcher.IsLink = type && std::strcmp(type.get(), "Link") == 0;
    if (!type || std::strcmp(type.get(), "Application") != 0)
        return launcher;
    launcher.IsApplication = true;
    GCharPtr exec(g_key_file_get_string(keyFile, G_KEY_FILE_DESKTOP_GROUP, "Exec", nullptr));
    GCharPtr tryExec(g_key_file_get_string(keyFile, G_KEY_FILE_DESKTOP_GROUP, "TryExec", nullptr));
    launcher.Command = QString::fromUtf8(exec ? exec.get() : "");
    QByteArray program;
    // TryExec wins over Exec when both are set. For Exec the line is split by shell quoting rules:
    // "'/opt/my app/run' %U" gives /opt/my app/run. A line with broken quoting leaves the program
    // empty, which counts as not found.
    if (tryExec && *tryExec) {
        program = tryExec.get();
    } else if (exec && *exec) {
        gchar** argv = nullptr;
        if (g_shell_parse_argv(exec.get(), nullptr, &argv, nullptr) && argv && argv[0])
            program = argv[0];
        g_strfreev(argv);
    }
    launcher.Program = QString::fromUtf8(program);
    if (!program.isEmpty()) {
        // A bare name is searched for in PATH, while an absolute path is tested as it stands.
        GCharPtr found(g_find_program_in_path(program.constData()));
        launcher.ProgramFound = found != nullptr;
    }
    return launcher;
}

QString MissingProgramProblem(const QByteArray& path, const TLauncher& launcher) {
    // Covers both a launcher without a usable command and one whose Exec could not be split.
    if (launcher.Program.isEmpty())
        return UiText("msgLauncherNoProgram", "The launcher \"%1\" names no program to start.")
            .arg(NameForMessages(path));
    return UiText("msgLauncherProgramMissing",
                  "The program \"%1\" that the launcher \"%2\" starts could not be found.")
        .arg(launcher.Program, NameForMessages(path));
}

// Launchers the user has trusted: one line per launcher, its content's SHA-256 and its path as
// a file URI. A launcher whose bytes changed since is not trusted any more.
QString TrustListFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/lumiroom/trusted-launchers");
}

// The largest launcher read to check its trust; real ones are a few KiB.
constexpr qint64 LargestLauncher = 1 << 20;

// Builds the line that stands for this launcher with its present content; both the check and the
// writing of the list use it, so their formats agree. Empty means that no line can be made, and
// callers must take that as not trusted.
QByteArray TrustLine(const QByteArray& path) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // One byte more than the limit is asked for, so that a file of exactly 1048576 bytes passes
    // and a larger one is noticed.
    const QByteArray content = file.read(LargestLauncher + 1);
    if (content.size() > LargestLauncher)
        return QByteArray();
    GCharPtr uri(g_filename_to_uri(path.constData(), nullptr, nullptr));
    if (!uri)
        return QByteArray();
    // Neither the hex digest nor the encoded URI contains a space, so the first space in a line
    // separates the two.
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + ' ' +
           QByteArray(uri.get());
}

// Launchers shipped in the system's application folders are trusted as they are.
bool IsSystemLauncher(const QByteArray& path) {
    // Links are resolved first, so it is the real file's place that counts: a link on the desktop
    // to a file in /usr/share/applications qualifies, a link in that folder to a file in the home
    // folder does not.
    char* real = ::realpath(path.constData(), nullptr);
    if (!real)
        return false;
    const QString canonical = QFile::decodeName(real);
    ::free(real);
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // These are the default folders that the XDG base directory rules give for an unset or empty
    // variable.
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (QString dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!dir.startsWith(QLatin1Char('/')))
            continue;
        // With its trailing slashes gone, "/usr/share/" and "/usr/share" give the same prefix. The
        // slash that ends the prefix keeps a folder such as /usr/share/applications-old from
        // matching.
        while (dir.endsWith(QLatin1Char('/')))
            dir.chop(1);
        if (canonical.startsWith(dir + QStringLiteral("/applications/")))
            return true;
    }
    return false;
}

// The order of the tests decides the outcome. Links are settled first, then a missing program is
// reported even for an entry without the execute bit, then entries that may not be run open as
// documents, and only what is left has to be trusted. CheckOpen follows the same order.
bool OpenDesktopEntry(const QByteArray& path, const QByteArray& uri, QString* problem) {
    GKeyFilePtr keyFile = LoadDesktopEntry(path);
    // A file with this suffix that is no valid desktop entry is an ordinary document.
    if (!keyFile)
        return LaunchDefaultForUri(uri, problem);
    const TLauncher launcher = ReadLauncher(keyFile.get());
    if (launcher.IsLink) {
        GCharPtr url(
            g_key_file_get_string(keyFile.get(), G_KEY_FILE_DESKTOP_GROUP, "URL", nullptr));
        if (!url || !*url) {
            if (problem)
                *problem = UiText("msgLinkNowhere", "The link \"%1\" points nowhere.")
                               .arg(NameForMessages(path));
            return false;
        }
        // The address goes straight to its handler, so a link to another .desktop file does not
        // start that launcher.
        return LaunchDefaultForUri(QByteArray(url.get()), problem);
    }
    // Never the launcher's source instead of its program.
    if (launcher.IsApplication && !launcher.ProgramFound) {
        if (problem)
            *problem = MissingProgramProblem(path, launcher);
        return false;
    }
    // An entry that starts no program, or that the user may not run, opens as a document.
    if (!launcher.IsApplication || !IsExecutableByUser(path))
        return LaunchDefaultForUri(uri, problem);
    if (!IsTrustedLauncher(path)) {
        if (problem)
            *problem = UiText("msgLauncherNotTrusted",
                              "The launcher \"%1\" is not trusted: it was not started.")
                           .arg(NameForMessages(path));
        return false;
    }
    GObjectPtr<GDesktopAppInfo> app(g_desktop_app_info_new_from_keyfile(keyFile.get()));
    if (!app) {
        if (problem)
            *problem = MissingProgramProblem(path, launcher);
        return false;
    }
    return LaunchApp(G_APP_INFO(app.get()), {}, problem);
}

} // namespace

bool IsTrustedLauncher(const QByteArray& path) {
    // This test comes first because system launchers need no line in the list.
    if (IsSystemLauncher(path))
        return true;
    const QByteArray line = TrustLine(path);
    if (line.isEmpty())
        return false;
    QFile list(TrustListFile());
    if (!list.open(QIODevice::ReadOnly))
        return false;
    // The whole line must match, so the same content at another path, or new content at the same
    // path, is not trusted. A missing list means that nothing has been trusted yet.
    while (!list.atEnd())
        if (list.readLine().trimmed() == line)
            return true;
    return false;
}

// Stores the launcher's present content as trusted. Trusting it again after an edit replaces its
// old line, so there is one line for each path.
bool TrustLauncher(const QByteArray& path) {
    const QByteArray line = TrustLine(path);
    if (line.isEmpty())
        return false;
    const QByteArray uri = line.mid(line.indexOf(' ') + 1);
    // The list's other lines are kept, older ones for this launcher dropped.
    QByteArray kept;
    if (QFile old(TrustListFile()); old.open(QIODevice::ReadOnly)) {
        while (!old.atEnd()) {
            const QByteArray entry = old.readLine().trimmed();
            // Entries are compared by URI alone, because the digest of an older line for this
            // launcher differs.
            if (!entry.isEmpty() && entry.mid(entry.indexOf(' ') + 1) != uri)
                kept += entry + '\n';
        }
    }
    QDir().mkpath(QFileInfo(TrustListFile()).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves the former list as it was.
    QSaveFile list(TrustListFile());
    if (!list.open(QIODevice::WriteOnly))
        return false;
    const QByteArray content = kept + line + '\n';
    return list.write(content) == content.size() && list.commit();
}

namespace {

// Why a file item cannot be opened at all (not a file, gone); empty when it is there.
QString MissingItemProblem(const ShellItemId& id) {
    const QByteArray path = id.LocalPath();
    if (!id.IsFile() || path.isEmpty())
        return UiText("msgCannotOpen", "This item cannot be opened.");
    // PathExists follows links, so a symbolic link whose target is gone is reported as no longer
    // existing.
    if (!PathExists(path))
        return UiText("msgItemGone", "\"%1\" no longer exists.").arg(NameForMessages(path));
    return QString();
}

} // namespace

// Tells beforehand what would keep OpenItem from opening the item. An empty result means that no
// obstacle was found; an untrusted launcher is reported through UntrustedCommand and leaves
// Problem empty, so the caller can ask about it.
TOpenCheck CheckOpen(const ShellItemId& id) {
    TOpenCheck check;
    // The Trash is not checked here, because OpenItem has a second way to show it when no handler
    // exists.
    if (id.IsTrash())
        return check;
    check.Problem = MissingItemProblem(id);
    if (!check.Problem.isEmpty())
        return check;
    const QByteArray path = id.LocalPath();
    if (ExtensionOf(path).toLower() == ".desktop") {
        if (GKeyFilePtr keyFile = LoadDesktopEntry(path)) {
            const TLauncher launcher = ReadLauncher(keyFile.get());
            if (launcher.IsLink)
                return check; // its target is looked at as it opens
            if (launcher.IsApplication && !launcher.ProgramFound) {
                check.Problem = MissingProgramProblem(path, launcher);
                return check;
            }
            if (launcher.IsApplication && IsExecutableByUser(path)) {
                if (!IsTrustedLauncher(path))
                    check.UntrustedCommand = launcher.Command;
                // A launcher that runs by itself needs no default handler, so the test below is
                // skipped. An entry without the execute bit goes on to it, since it opens as a
                // document.
                return check;
            }
        }
    }
    if (!DefaultHandlerFor(id.Uri())) {
        check.Problem = NoHandlerProblem(id.Uri());
        check.NoProgram = true;
    }
    return check;
}

bool OpenItem(const ShellItemId& id, QString* problem) {
    if (id.IsTrash()) {
        // No problem text is asked for here, because a failure only leads to the second attempt
        // below.
        if (LaunchDefaultForUri(id.Uri()))
            return true;
        // Without a gvfs daemon trash:/// has no handler: show the home trash's files instead.
        const std::vector<QByteArray> folders = TrashFolders();
        if (folders.empty()) {
            if (problem)
                *problem = UiText("msgTrashCannotShow", "The Trash cannot be shown.");
            return false;
        }
        ShellItemIdPtr files = ShellItemIdFromPath(folders.front() + "/files");
        return files && LaunchDefaultForUri(files->Uri(), problem);
    }
    // The open itself finds out what else stands in its way (no program, an untrusted launcher).
    if (const QString missing = MissingItemProblem(id); !missing.isEmpty()) {
        if (problem)
            *problem = missing;
        return false;
    }
    const QByteArray path = id.LocalPath();
    if (ExtensionOf(path).toLower() == ".desktop")
        return OpenDesktopEntry(path, id.Uri(), problem);
    return LaunchDefaultForUri(id.Uri(), problem);
}

bool OpenWebAddress(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("mailto"))
        return false;
    // "http:page" parses but names no host. Mail addresses are exempt because they have none.
    if (scheme != QLatin1String("mailto") && parsed.host().isEmpty())
        return false;
    return LaunchDefaultForUri(parsed.toEncoded());
}

// Program and arguments go to the process as separate values, with no shell in between, so spaces
// and quotes in them need no escaping. The return value says whether the program started, not how
// it ended.
bool RunCommandLine(const QString& program, const QStringList& arguments) {
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The same names are removed as in NewLaunchContext, so programs started either way get the
    // same environment.
    for (const char* const* name = LaunchEnvironmentExcludes(); *name; ++name)
        environment.remove(QString::fromLatin1(*name));
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

bool OpenDisplaySettings() {
    struct Candidate {
        const char* program;
        const char* argument;
    };
    static const Candidate candidates[] = {
        {"gnome-control-center", "display"},
        {"cinnamon-settings", "display"},
        {"systemsettings", "kcm_kscreen"},
        {"xfce4-display-settings", nullptr},
        {"mate-display-properties", nullptr},
        {"lxqt-config-monitor", nullptr},
        {"arandr", nullptr},
        {"lxrandr", nullptr},
    };
    // The first program that is installed decides: if it fails to start, false is returned and the
    // later ones are not tried. The order of the table is thus the order of preference.
    for (const Candidate& c : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c.program));
        if (path.isEmpty())
            continue;
        QStringList args;
        if (c.argument)
            args << QString::fromLatin1(c.argument);
        return RunCommandLine(path, args);
    }
    return false;
}

// Goes on after a failure, so one bad item does not hold back the rest. Done and Failed together
// equal the number of ids.
TVerbResult TrashItems(const std::vector<ShellItemIdPtr>& ids) {
    TVerbResult result;
    for (const ShellItemIdPtr& id : ids) {
        // Counted as failed but without a message, so Message can be empty even though Failed is
        // not 0.
        if (!id || !id->IsFile()) {
            ++result.Failed;
            continue;
        }
        GObjectPtr<GFile> file = FileForPath(id->LocalPath());
        GErrorOut error;
        if (g_file_trash(file.get(), nullptr, error.Out())) {
            ++result.Done;
        } else {
            ++result.Failed;
            // Only the first error text is kept; later failures just raise the count.
            if (result.Message.isEmpty())
                result.Message = QString::fromUtf8(error.Message());
        }
    }
    return result;
}

// Makes a symbolic link in the folder and returns its path, or an empty array on failure. The link
// holds the target's absolute path, so it still works after being moved to another folder.
QByteArray CreateShortcut(const ShellItemId& target, const QByteArray& folder) {
    if (!target.IsFile())
        return {};
    const QByteArray targetPath = target.LocalPath();
    QByteArray name = target.FileName();
    // The root folder has no file name of its own.
    if (name.isEmpty())
        name = "Root";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray linkPath = ChildPath(folder, UniqueNameIn(folder, name));
        if (::symlink(targetPath.constData(), linkPath.constData()) == 0)
            return linkPath;
        // Another program can take the name between UniqueNameIn and symlink, so a taken name is
        // tried again with a fresh one, up to 100 times. Other errors would only repeat.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Returns the extension in its original letter case: "a.TAR.GZ" gives ".TAR.GZ" and "a.txt" gives
// ".txt". A file called just ".tar.gz" has nothing before the compound and falls back to ".gz".
// Only ".Z" must match in case, so "a.tar.z" gives ".z".
QByteArray RenameExtensionOf(const QByteArray& name) {
    // A compressed tar archive's two extensions say together what it is.
    static const char* const compressions[] = {".gz", ".bz2", ".xz", ".zst", ".lz", ".Z"};
    for (const char* compression : compressions) {
        const QByteArray compound = QByteArray(".tar") + compression;
        if (name.size() > compound.size() &&
            name.right(compound.size()).compare(compound, Qt::CaseInsensitive) == 0 &&
            (qstrcmp(compression, ".Z") != 0 || name.endsWith(compression)))
            return name.right(compound.size());
    }
    return ExtensionOf(name);
}

// Must split the name as RenamedPath does, since that method adds the extension back: "notes.txt"
// is offered as "notes", and ".bashrc" is offered whole.
QString RenameBase(const ShellItemId& id) {
    const QByteArray name = id.FileName();
    if (name.isEmpty())
        return {};
    const QByteArray ext = RenameExtensionOf(name);
    return PathToDisplay(name.left(name.size() - ext.size()));
}

// Only computes the path and leaves the disk alone. An empty result means that the new name cannot
// be used.
QByteArray RenamedPath(const ShellItemId& id, const QString& newBase) {
    const QByteArray path = id.LocalPath();
    const QByteArray name = id.FileName();
    if (path.isEmpty() || name.isEmpty() || newBase.isEmpty())
        return {};
    // A slash would move the file to another folder, and a null would end the name early in the
    // system calls.
    if (newBase.contains(QLatin1Char('/')) || newBase.contains(QChar(0)))
        return {};
    const QByteArray ext = RenameExtensionOf(name);
    // Relies on the path ending in the name: /home/u/a.txt less the 5 bytes of a.txt leaves
    // /home/u/ with its slash.
    const QByteArray folder = path.left(path.size() - name.size());
    if (newBase == RenameBase(id))
        return path; // unchanged: keep every byte of the old name
    const QByteArray newName = newBase.toUtf8() + ext;
    // Tested after the extension is added, because "a." has the extension "." and the new base "."
    // would then give "..".
    if (newName == "." || newName == "..")
        return {};
    return folder + newName;
}

// Moves the file only if the new name is free. Equal paths succeed without touching the disk,
// which covers the unchanged name that RenamedPath returns.
bool MoveNoReplace(const QByteArray& oldPath, const QByteArray& newPath) {
    if (oldPath.isEmpty() || newPath.isEmpty())
        return false;
    if (oldPath == newPath)
        return true;
    if (::renameat2(AT_FDCWD, oldPath.constData(), AT_FDCWD, newPath.constData(),
                    RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors mean that the call or its flag is not supported. Others, such as
    // EEXIST for a taken name, are final and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot rename without replacing: a hard link fails on a taken name.
    struct stat st {};
    // lstat is used so that a symbolic link to a folder is moved as a link and not taken for a
    // folder.
    if (::lstat(oldPath.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(oldPath.constData(), newPath.constData()) != 0)
            return false;
        // The file has both names until this succeeds. If it fails, the new name stays beside the
        // old one and false is returned.
        return ::unlink(oldPath.constData()) == 0;
    }
    // Folders cannot be hard-linked, so the new name is looked up first. Only ENOENT counts as
    // free; an error such as a denied lookup stops the move.
    if (::lstat(newPath.constData(), &st) == 0 || errno != ENOENT)
        return false;
    return ::rename(oldPath.constData(), newPath.constData()) == 0;
}
