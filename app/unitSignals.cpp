/*
 * Carries quit signals from signal context into the event loop over a socket pair: OnSignal writes
 * a byte to one end, and a notifier on the other end calls the handler. InstallQuitSignals runs
 * CatchQuitSignals itself, so an earlier call only widens the time covered.
 */
#include "app/unitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    // Only async-signal-safe work here: wake the event loop.
    const char byte = 1;
    // A full socket loses nothing that matters, since unread bytes already wake the loop.
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void CatchQuitSignals() {
    if (signalPipe[0] >= 0)
        return;
    // Non-blocking ends keep OnSignal from hanging and let the draining read loop stop when empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

void InstallQuitSignals(std::function<void()> handler) {
    static bool installed = false;
    if (installed)
        return;
    CatchQuitSignals();
    if (signalPipe[0] < 0)
        return;
    // Set only once the pair exists, so a failed call can be repeated.
    installed = true;
    // A byte written before now is still in the pipe: the notifier fires at the first events.
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [handler = std::move(handler)] {
                         char buffer[16];
                         // Emptied first, so several waiting signals make one handler call.
                         while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
                         }
                         handler();
                     });
}
