#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <stdexcept>

namespace lumiroom::test {

namespace {
TempHome* current = nullptr;

void SetEnv(const char* name, const QString& value) {
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}
} // namespace

TempHome::TempHome() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/lumiroom-test-XXXXXX"));
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary home folder");
    dir.setAutoRemove(false);
    root = dir.path();
    keep = qEnvironmentVariableIsSet("LUMIROOM_KEEP_TEST_HOME");

    QDir r(root);
    for (const char* sub : {"Desktop", ".local/share", ".config", ".cache", "runtime"})
        r.mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(RuntimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    SetEnv("HOME", root);
    SetEnv("XDG_DATA_HOME", DataHome());
    SetEnv("XDG_CONFIG_HOME", ConfigHome());
    SetEnv("XDG_CACHE_HOME", root + QStringLiteral("/.cache"));
    SetEnv("XDG_RUNTIME_DIR", RuntimeDir());
    current = this;
}

TempHome::~TempHome() {
    if (current == this)
        current = nullptr;
    if (!keep)
        QDir(root).removeRecursively();
}

TempHome* CurrentHome() {
    return current;
}

} // namespace lumiroom::test
