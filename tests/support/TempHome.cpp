/*
 * Builds a throwaway home tree, exports its paths as environment variables and registers the
 * newest instance for CurrentHome(). The constructor sets root first, since the other paths derive
 * from it. Destruction leaves the variables pointing at the old paths.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <stdexcept>

namespace lumiroom::test {

namespace {
TempHome* current = nullptr;

void SetEnv(const char* name, const QString& value) {
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

// FTW_DEPTH delivers a folder after its contents, so remove() finds it empty; FTW_PHYS removes
// symbolic links without following them.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0; // go on with the rest
}

// Removes the folder by its bytes: tests make files whose names are not valid
// UTF-8, which QDir::removeRecursively cannot name and leaves behind.
void RemoveTree(const QString& folder) {
    ::nftw(QFile::encodeName(folder).constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}
} // namespace

TempHome::TempHome() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/lumiroom-test-XXXXXX"));
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary home folder");
    // Otherwise the folder would vanish when dir goes out of scope here.
    dir.setAutoRemove(false);
    root = dir.path();
    // Being set is enough, even to 0 or nothing.
    keep = qEnvironmentVariableIsSet("LUMIROOM_KEEP_TEST_HOME");

    QDir r(root);
    for (const char* sub : {"Desktop", ".local/share", ".config", ".cache", "runtime"})
        r.mkpath(QString::fromLatin1(sub));
    // XDG requires the runtime folder to be mode 0700.
    QFile::setPermissions(RuntimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    SetEnv("HOME", root);
    SetEnv("XDG_DATA_HOME", DataHome());
    SetEnv("XDG_CONFIG_HOME", ConfigHome());
    SetEnv("XDG_CACHE_HOME", root + QStringLiteral("/.cache"));
    SetEnv("XDG_RUNTIME_DIR", RuntimeDir());
    current = this;
}

TempHome::~TempHome() {
    // A later instance may have taken over the registration.
    if (current == this)
        current = nullptr;
    if (!keep)
        RemoveTree(root);
}

TempHome* CurrentHome() {
    return current;
}

} // namespace lumiroom::test
