#include "support/PrivateDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumiroom::test {

namespace {
// Reads the display number the server writes once it accepts connections (-displayfd).
// Empty when the server ended or said nothing within the time.
std::string ReadDisplayNumber(int fd, pid_t server) {
    std::string number;
    char buffer[32];
    for (int waited = 0; waited < 3000; ++waited) { // 30 s at 10 ms
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            number.append(buffer, size_t(got));
            if (number.find('\n') != std::string::npos)
                break;
            continue;
        }
        if (got == 0)
            break; // the server closed its end: it has written all it will
        if (errno != EAGAIN && errno != EINTR)
            break;
        int status = 0;
        if (::waitpid(server, &status, WNOHANG) == server)
            return {};
        ::usleep(10000);
    }
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    return number;
}
// Writes an X authority file with one random MIT-MAGIC-COOKIE-1 for any address and any
// display number, beside the temporary home (HOME points there); its path, or empty.
std::string WriteAuthority() {
    const char* home = std::getenv("HOME");
    if (!home)
        return {};
    const std::string path = std::string(home) + "/.Xauthority-test";
    unsigned char cookie[16];
    FILE* random = std::fopen("/dev/urandom", "rb");
    if (!random)
        return {};
    const bool got = std::fread(cookie, 1, sizeof cookie, random) == sizeof cookie;
    std::fclose(random);
    if (!got)
        return {};
    std::string entry;
    const auto put16 = [&](size_t value) {
        entry += char((value >> 8) & 0xff);
        entry += char(value & 0xff);
    };
    const auto putBytes = [&](const void* bytes, size_t length) {
        put16(length);
        entry.append(static_cast<const char*>(bytes), length);
    };
    put16(0xffff);   // family: wild, any address
    putBytes("", 0); // address
    putBytes("", 0); // display number: any
    const char name[] = "MIT-MAGIC-COOKIE-1";
    putBytes(name, sizeof name - 1);
    putBytes(cookie, sizeof cookie);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return {};
    const bool written = ::write(fd, entry.data(), entry.size()) == ssize_t(entry.size());
    ::close(fd);
    return written ? path : std::string();
}

} // namespace

PrivateDisplay::PrivateDisplay() {
    const char* shared = std::getenv("LUMIROOM_TEST_SHARED_DISPLAY");
    if (shared && std::strcmp(shared, "1") == 0) {
        // The current display: an X server, or a Wayland compositor (QT_QPA_PLATFORM=wayland).
        ready = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
        return;
    }
    // A cookie of the server's own, for any display number (the server picks its number
    // itself): the file the process was given may hold cookies for other displays only.
    const std::string authority = WriteAuthority();
    if (authority.empty()) {
        std::fprintf(stderr, "cannot write an X authority file for the private X server\n");
        return;
    }
    ::setenv("XAUTHORITY", authority.c_str(), 1);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        std::perror("pipe for the private X server");
        return;
    }
    const pid_t parent = ::getpid();
    server = ::fork();
    if (server < 0) {
        std::perror("fork for the private X server");
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return;
    }
    if (server == 0) {
        // The server must not outlive a test killed by its timeout.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        // Its own session: a Ctrl+C at the terminal reaches the test, which ends the server.
        ::setsid();
        // It reports every display number it tries and finds taken: not the test's news.
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            ::dup2(quiet, STDERR_FILENO);
        // Libraries preloaded into the tests (the sanitizer run's) are not the server's.
        ::unsetenv("LD_PRELOAD");
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                 "-nolisten", "tcp", "-noreset", "-auth", authority.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    const std::string number = ReadDisplayNumber(pipeFds[0], server);
    ::close(pipeFds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "the private X server did not start (try: Xvfb -displayfd 1)\n");
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
        server = -1;
        return;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ready = true;
}

PrivateDisplay::~PrivateDisplay() {
    if (server <= 0)
        return;
    ::kill(server, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 200; ++waited) { // 2 s, then it is killed
        if (::waitpid(server, &status, WNOHANG) == server)
            return;
        ::usleep(10000);
    }
    ::kill(server, SIGKILL);
    ::waitpid(server, &status, 0);
}

} // namespace lumiroom::test
