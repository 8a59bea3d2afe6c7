#pragma once

#include <sys/types.h>

namespace lumiroom::test {

// An X server of this test process alone (Xvfb, 1280 x 800, 24 bits): DISPLAY points at it
// from construction to destruction, and programs the tests start inherit it. Test programs
// run side by side, and a test that reads the screen back, stacks windows or moves the
// pointer must not see the windows of another. The server ends with this object, or with
// the process if that dies first.
//
// LUMIROOM_TEST_SHARED_DISPLAY=1 keeps the display the process was started with (to watch
// the tests on a visible server, say).
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Whether the process has a display to use: its own, or the shared one when asked for.
    bool Ready() const { return ready; }

private:
    pid_t server = -1;
    bool ready = false;
};

} // namespace lumiroom::test
