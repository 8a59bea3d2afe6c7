// Programs the room starts do not inherit what only the room's own windows need: the variable
// that makes Qt give a window a bare Wayland surface would make the launched Qt program's
// windows lose their shell surfaces.
#include "PlatformFixture.h"

#include "platform/ShellVerbs.h"
#include "platform/WaylandLayerSurface.h"

#include <gtest/gtest.h>

using namespace platformtest;

namespace {

// Each way the room starts a program: a launcher entry (GIO), and a plain command line.
struct TLaunchWay {
    const char* name;
    bool (*start)(const QByteArray& script);
};

bool ByLauncher(const QByteArray& script) {
    ScratchFolder desktop;
    const QByteArray entry = desktop / "env.desktop";
    if (!WriteBytes(entry, "[Desktop Entry]\nType=Application\nName=Env\nExec=" + script + "\n",
                    0755) ||
        !TrustLauncher(entry))
        return false;
    return OpenItem(*ShellItemIdFromPath(entry));
}

bool ByCommandLine(const QByteArray& script) {
    return RunCommandLine(QString::fromUtf8(script), {});
}

class LaunchEnvironment : public testing::TestWithParam<TLaunchWay> {};

} // namespace

TEST_P(LaunchEnvironment, LeavesOutTheRoomsOwnVariables) {
    const char* const* excluded = LaunchEnvironmentExcludes();
    ASSERT_NE(*excluded, nullptr);
    for (const char* const* name = excluded; *name; ++name)
        qputenv(*name, "1");
    qputenv("LUMIROOM_TEST_KEPT", "kept");
    ScratchFolder scripts;
    const QByteArray script = scripts / "env.sh";
    const QByteArray output = scripts / "env";
    ASSERT_TRUE(
        WriteBytes(script, "#!/bin/sh\nenv > \"$0.tmp\" && mv \"$0.tmp\" " + output + "\n", 0755));
    const bool started = GetParam().start(script);
    for (const char* const* name = excluded; *name; ++name)
        qunsetenv(*name);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WaitFor([&] { return Exists(output); }, 5000));
    const QByteArray environment = ReadBytes(output);
    EXPECT_TRUE(environment.contains("\nLUMIROOM_TEST_KEPT=kept\n") ||
                environment.startsWith("LUMIROOM_TEST_KEPT=kept\n"))
        << "the rest of the environment is passed on";
    for (const char* const* name = excluded; *name; ++name)
        EXPECT_FALSE(environment.contains(QByteArray("\n") + *name + "=") ||
                     environment.startsWith(QByteArray(*name) + "="))
            << *name << " reached the launched program";
}

INSTANTIATE_TEST_SUITE_P(Ways, LaunchEnvironment,
                         testing::Values(TLaunchWay{"Launcher", &ByLauncher},
                                         TLaunchWay{"CommandLine", &ByCommandLine}),
                         [](const auto& way) { return std::string(way.param.name); });
