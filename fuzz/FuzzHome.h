#pragma once

// A private home for fuzz targets whose code reads the user's folders: HOME and the XDG folders
// point into a temporary folder (removed at a normal end), so that nothing a target reaches can
// read or write the real user's files, and GIO stays on local files without any daemon.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// The temporary home; made, and the environment pointed at it, on the first call. Call it from
// LLVMFuzzerInitialize, before any GLib or Qt object exists.
inline const QTemporaryDir& FuzzHome() {
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/lumiroom-fuzz-home-XXXXXX"));
    static const bool ready = [] {
        if (!home.isValid()) {
            std::fprintf(stderr, "cannot make a temporary home\n");
            std::abort();
        }
        const QByteArray root = QFile::encodeName(home.path());
        const char* const folders[][2] = {
            {"HOME", ""},
            {"XDG_CONFIG_HOME", "/.config"},
            {"XDG_DATA_HOME", "/.local/share"},
            {"XDG_CACHE_HOME", "/.cache"},
            {"XDG_STATE_HOME", "/.local/state"},
            {"XDG_RUNTIME_DIR", "/runtime"},
        };
        for (const auto& [name, below] : folders) {
            const QByteArray path = root + below;
            QDir().mkpath(QFile::decodeName(path));
            qputenv(name, path);
        }
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("GIO_USE_VFS", "local");
        qputenv("GSETTINGS_BACKEND", "memory");
        qputenv("LC_ALL", "C.UTF-8");
        qunsetenv("LANGUAGE");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        return true;
    }();
    (void)ready;
    return home;
}
