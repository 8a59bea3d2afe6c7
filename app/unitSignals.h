#pragma once

#include <functional>

// Catches SIGTERM, SIGINT and SIGHUP from now on, before the application exists: a signal that
// comes while the program is still starting waits for InstallQuitSignals instead of ending the
// program on the spot. Call as early as possible; async-signal-safe work only until then.
void CatchQuitSignals();

// Turns SIGTERM, SIGINT and SIGHUP into a call of `handler` on the UI thread
// (through the event loop), so a session logout closes the program the same
// way as its "Exit" command. A signal caught earlier (CatchQuitSignals) is handled
// as soon as the event loop runs. Call once, after the QApplication exists.
void InstallQuitSignals(std::function<void()> handler);
