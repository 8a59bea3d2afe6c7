/*
 * Gives each GLib or GIO handle one owner that releases it with the matching GLib call when the
 * scope ends, so early returns need no cleanup code. The deleters plug into std::unique_ptr, while
 * GErrorOut covers errors, which GLib hands back through a pointer argument.
 */
#pragma once

// RAII owners for GLib/GIO handles, used inside platform/ only.
#include <gio/gio.h>

#include <memory>

struct GObjectDeleter {
    void operator()(gpointer p) const {
        if (p)
            g_object_unref(p);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct GFreeDeleter {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const {
        if (e)
            g_error_free(e);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// Frees the strings as well as the array holding them, so it suits only arrays the caller owns
// outright.
struct GStrvDeleter {
    void operator()(char** v) const { g_strfreev(v); }
};
using GStrvPtr = std::unique_ptr<char*, GStrvDeleter>;

struct GKeyFileDeleter {
    void operator()(GKeyFile* k) const {
        if (k)
            g_key_file_free(k);
    }
};
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileDeleter>;

// Collects a GError out-parameter: `GErrorOut err; f(..., err.Out()); if (err) ...`.
class GErrorOut {
public:
    // GLib expects the slot to be null when a call starts, and nothing here resets it, so use a
    // fresh GErrorOut for each call that may fail.
    GError** Out() { return &error; }
    explicit operator bool() const { return error != nullptr; }
    const char* Message() const { return error ? error->message : ""; }
    bool Matches(GQuark domain, int code) const { return g_error_matches(error, domain, code); }
    ~GErrorOut() {
        if (error)
            g_error_free(error);
    }
    GErrorOut() = default;
    GErrorOut(const GErrorOut&) = delete;
    GErrorOut& operator=(const GErrorOut&) = delete;

private:
    GError* error = nullptr;
};

// Only builds a handle: GIO does no file access here, so a path that does not exist still gives a
// valid object.
inline GObjectPtr<GFile> FileForPath(const QByteArray& path) {
    return GObjectPtr<GFile>(g_file_new_for_path(path.constData()));
}
