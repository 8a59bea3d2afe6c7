#pragma once

// Reading desktop entries, inside platform/ only (it hands out GLib types).
#include "platform/GioPtr.h"

#include <QByteArray>

// A desktop entry's key file, or null when the file is not a regular, readable, well-formed
// entry. Never waits on a pipe or a device.
GKeyFilePtr LoadDesktopEntry(const QByteArray& path);
