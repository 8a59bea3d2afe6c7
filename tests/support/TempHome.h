#pragma once

#include <QString>

namespace lumiroom::test {

// Points HOME, the XDG folders and the runtime folder of this process at a new
// temporary folder, so that no test touches the real user's desktop, Trash or
// settings. Call before anything reads the environment (GLib caches the home
// folder on first use); the test mains do it first thing.
// The folder lives on the same file system as the system temp folder, so
// trashing files inside it works.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString Root() const { return root; }
    QString Desktop() const { return root + QStringLiteral("/Desktop"); }
    QString DataHome() const { return root + QStringLiteral("/.local/share"); }
    QString ConfigHome() const { return root + QStringLiteral("/.config"); }
    QString RuntimeDir() const { return root + QStringLiteral("/runtime"); }

private:
    QString root;
    bool keep = false;
};

// The process-wide temporary home made by the test main; null in tests that
// run with the plain GoogleTest main.
TempHome* CurrentHome();

} // namespace lumiroom::test
