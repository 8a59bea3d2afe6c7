/*
 * Finds the user's document templates and makes new folders and documents without replacing
 * anything. TemplatesFolderPath gives a folder that ListTemplates can read, and a listed Path is
 * what MakeFromTemplate copies. Both makers ask UniqueNameIn for a free name, then create it with
 * a call that fails when the name exists, and look again on EEXIST. The outcome comes back in a
 * TNewItem: Path on success, Problem on failure.
 */
#include "platform/Templates.h"

#include "platform/DesktopFolder.h"
#include "platform/FileOps.h"
#include "platform/NaturalOrder.h"
#include "platform/ShellVerbs.h"
#include "platform/UiText.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name taken between the look for a free one and the make is looked for again; this many
// times at most, so that a folder that refuses every name (a full or broken file system
// reporting "exists") cannot keep us here.
constexpr int MakeAttempts = 100;

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString DisplayName(const QByteArray& name) {
    return PathToDisplay(name);
}

// Trailing slashes go so that the byte comparison with the templates folder works: "/home/u//"
// becomes "/home/u", while "/" stays. Empty when HOME is unset.
QByteArray HomeBytes() {
    QByteArray home = qgetenv("HOME");
    while (home.size() > 1 && home.endsWith('/'))
        home.chop(1);
    return home;
}

// Compares device and inode, so two spellings of one folder, or a link to it, match; false when
// either cannot be looked up.
bool SameFolder(const QByteArray& a, const QByteArray& b) {
    struct stat first {
    }, second{};
    return ::stat(a.constData(), &first) == 0 && ::stat(b.constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Copies every byte of the open file `from` into the open file `to`; false with errno set.
bool CopyBytes(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // errno is still that of the read; MakeFromTemplate takes it as the reason.
            return false;
        }
        if (!WriteAllBytes(to, buffer, got))
            return false;
    }
}

} // namespace

QByteArray TemplatesFolderPath() {
    const QByteArray folder = UserDirFromUserDirs("XDG_TEMPLATES_DIR");
    if (folder.isEmpty())
        return {};
    const QByteArray home = HomeBytes();
    if (folder == home || (!home.isEmpty() && SameFolder(folder, home)))
        return {};
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return folder;
}

std::vector<TDocumentTemplate> ListTemplates(const QByteArray& folder) {
    std::vector<TDocumentTemplate> templates;
    if (folder.isEmpty())
        return templates;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return templates;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // The dot test also drops the entries "." and "..".
        if (name.startsWith('.') || name.endsWith('~'))
            continue;
        const QByteArray path = ChildPath(folder, name);
        struct stat st {};
        if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // "Letter.odt" shows as "Letter" and "a.tar.gz" as "a.tar"; a name without a dot gives -1
        // and is shown whole.
        const qsizetype dot = name.lastIndexOf('.');
        templates.push_back({path, DisplayName(dot > 0 ? name.left(dot) : name)});
    }
    ::closedir(dir);
    std::stable_sort(templates.begin(), templates.end(),
                     [](const TDocumentTemplate& a, const TDocumentTemplate& b) {
                         return NaturalLess(a.Name, b.Name);
                     });
    return templates;
}

TNewItem MakeNewFolder(const QByteArray& folder, const QString& name) {
    TNewItem made;
    const QByteArray wanted = name.toUtf8();
    // A slash would lead into another folder, so such a name is refused before the disk is
    // touched.
    if (wanted.isEmpty() || wanted.contains('/')) {
        made.Problem = UiText("msgNewFolderFailed", "The folder \"%1\" could not be made: %2")
                           .arg(name, SystemReason(EINVAL));
        return made;
    }
    // Starting as EEXIST lets the first round in; another error, such as EACCES, ends the loop at
    // once.
    int error = EEXIST;
    for (int attempt = 0; attempt < MakeAttempts && error == EEXIST; ++attempt) {
        const QByteArray path = ChildPath(folder, UniqueNameIn(folder, wanted, true));
        if (::mkdir(path.constData(), 0777) == 0) {
            made.Path = path;
            return made;
        }
        error = errno;
    }
    made.Problem = UiText("msgNewFolderFailed", "The folder \"%1\" could not be made: %2")
                       .arg(name, SystemReason(error));
    return made;
}

TNewItem MakeFromTemplate(const QByteArray& templatePath, const QByteArray& folder) {
    TNewItem made;
    const QByteArray name = templatePath.mid(templatePath.lastIndexOf('/') + 1);
    const auto fail = [&](int error) {
        made.Problem = UiText("msgNewDocumentFailed",
                              "No new document could be made from the template \"%1\": %2")
                           .arg(DisplayName(name), SystemReason(error));
        return made;
    };
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer before the type check below.
    const int source = ::open(templatePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source < 0)
        return fail(errno);
    struct stat st {};
    if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A pipe or a device named as a template would never end or never start.
        ::close(source);
        return fail(EINVAL);
    }
    int error = EEXIST;
    for (int attempt = 0; attempt < MakeAttempts && error == EEXIST; ++attempt) {
        const QByteArray path = ChildPath(folder, UniqueNameIn(folder, name));
        const int target = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (target < 0) {
            error = errno;
            // Only EEXIST brings another round. Nothing has been read from the source yet, so the
            // copy still starts at its first byte.
            continue;
        }
        const bool copied = CopyBytes(source, target);
        // errno is taken before close can change it.
        error = copied ? 0 : errno;
        // Some file systems report a failed write only at close. That counts only when the copy
        // itself succeeded, so the first error is kept.
        if (::close(target) != 0 && copied)
            error = errno;
        ::close(source);
        if (error != 0) {
            ::unlink(path.constData());
            return fail(error);
        }
        made.Path = path;
        return made;
    }
    ::close(source);
    return fail(error);
}
