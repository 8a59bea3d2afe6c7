#pragma once

// For platform's own sources: starting an application through GIO (GLib types).
#include <QByteArray>
#include <QString>

#include <gio/gio.h>

#include <vector>

// Starts the application with the URIs (none: the application alone). Programs begin in the
// user's home folder, as from a file manager's desktop, unless their entry names its own (Path=).
// False with the reason for the user in problem when it could not be started.
bool LaunchApp(GAppInfo* app, const std::vector<QByteArray>& uris, QString* problem);
