#pragma once

#include <functional>

// Turns SIGTERM, SIGINT and SIGHUP into a call of `handler` on the UI thread
// (through the event loop), so a session logout closes the program the same
// way as its "Exit" command. Call once, after the QApplication exists.
void InstallQuitSignals(std::function<void()> handler);
