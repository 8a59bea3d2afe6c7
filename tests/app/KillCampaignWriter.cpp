// The saving side of the kill campaign: saves the program's files round after round with the
// program's own code, each round's contents marked with its number, and says on standard output
// what it is doing, so that the campaign can kill it at any moment and know what each file may
// hold afterwards.
//   kill_campaign_writer <folder> <first round> <rounds> <theme package>
// Files: <folder>/Items.xml (the arrangement), <folder>/Lumiroom.xml (the settings),
// <folder>/Profiles/Evening.xml (a profile), $XDG_CONFIG_HOME/autostart/lumiroom.desktop (the
// autostart entry), <folder>/Theme/Round-<n>/ (a theme install; the round three before is
// removed again). Output lines: "round <n>", then "done <what> <n>" or "failed <what> <n>"
// for each of layout, settings, profile, autostart and theme.
#include "KillCampaign.h"

#include "app/unitThemeArchive.h"
#include "platform/AutoStart.h"
#include "platform/FileOps.h"
#include "scene/unitLayout.h"
#include "settings/unitConfigStore.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <cstdlib>

using namespace lumiroom::killcampaign;

namespace {

void Say(const char* what, const char* step, long long round) {
    std::printf("%s %s %lld\n", what, step, round);
    std::fflush(stdout);
}

void Report(bool ok, const char* step, long long round) {
    Say(ok ? "done" : "failed", step, round);
}

bool InstallTheme(const QString& package, const QString& folder) {
    RemoveLeftoversOfEndedProcesses(folder, ThemeUnpackPrefix);
    TThemePackageReader reader(package);
    TThemePackageError error = reader.Scan();
    if (!error)
        error = ExtractThemeFiles(reader, folder, {});
    return !error;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return 64;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const long long first = std::atoll(argv[2]);
    const long long rounds = std::atoll(argv[3]);
    const QString package = QString::fromLocal8Bit(argv[4]);
    QDir().mkpath(folder + QStringLiteral("/Profiles"));
    QDir().mkpath(folder + QStringLiteral("/Theme"));

    for (long long round = first; round < first + rounds; ++round) {
        std::printf("round %lld\n", round);
        std::fflush(stdout);

        TLayoutDocument layout;
        Report(layout.SaveLayout(ArrangementFile(folder), Arrangement(round)).Ok, "layout", round);

        TConfigStore settings(SettingsFile(folder));
        settings.WriteValue(QStringLiteral("Theme"), RoundName(round));
        Report(settings.Save(), "settings", round);

        TLayoutDocument profile;
        Report(profile.SaveLayout(ProfileFile(folder), Arrangement(round)).Ok, "profile", round);

        Report(WriteAutoStart(true, AutoStartProgram(round)), "autostart", round);

        Report(InstallTheme(package, ThemeFolder(folder, round)), "theme", round);
        QDir(ThemeFolder(folder, round - 3)).removeRecursively();
    }
    return 0;
}
