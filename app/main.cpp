// Lumiroom's entry: one instance per user; a second start hands its first
// argument (a theme package path) to the running instance and ends.
#include "app/frmMain.h"
#include "app/unitSignals.h"
#include "app/unitVersion.h"
#include "platform/PrevInstance.h"
#include "platform/WaylandProbe.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QSurfaceFormat>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

Q_LOGGING_CATEGORY(PlatformLog, "lumiroom.platform", QtInfoMsg)

constexpr char Usage[] =
    "Usage: lumiroom [THEME-PACKAGE]\n"
    "Shows the items of your desktop folder as tiles in a 3D room on the X11 desktop.\n"
    "\n"
    "  THEME-PACKAGE  a theme package (.lumiroom-theme) to install and select; when\n"
    "                 Lumiroom is already running, it is handed to that instance\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "Qt's own options (-platform, -display, -style ...) are taken too.\n";

// Qt's own options, which QApplication takes out of the arguments: those followed by a value,
// and those that stand alone. Either may be written with one dash or two.
constexpr const char* QtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "title",   "visual",
};
constexpr const char* QtOptionsAlone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The option's name without its dashes and any "=value"; empty for what is no option.
std::string OptionName(const char* arg, bool* hasValue) {
    if (arg[0] != '-' || arg[1] == '\0')
        return {};
    std::string name(arg + (arg[1] == '-' ? 2 : 1));
    const size_t equals = name.find('=');
    *hasValue = equals != std::string::npos;
    if (*hasValue)
        name.erase(equals);
    return name;
}

// The arguments are checked before the application starts: --help, --version and a mistake
// need no display, and a mistake ends with the usage on standard error (status 2) instead of
// whatever the display connection does. Returns the exit status, or -1 when the program
// should start. package: the first argument that is no option (the theme package), or null.
int CheckArguments(int argc, char* argv[], const char** package) {
    const auto refuse = [](const char* what, const char* arg) {
        std::fprintf(stderr, "lumiroom: %s: %s\n%s", what, arg, Usage);
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            if (!*package && i + 1 < argc)
                *package = argv[i + 1];
            break;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::printf("Lumiroom %s\n", LumiroomVersion);
            return 0;
        }
        bool hasValue = false;
        const std::string name = OptionName(arg, &hasValue);
        if (name.empty()) {
            if (!*package)
                *package = arg;
            continue;
        }
        const auto named = [&name](const char* option) {
            return name == option;
        };
        if (std::any_of(std::begin(QtOptionsWithValue), std::end(QtOptionsWithValue), named)) {
            if (!hasValue && ++i >= argc)
                return refuse("the option needs a value", arg);
        } else if (hasValue ||
                   std::none_of(std::begin(QtOptionsAlone), std::end(QtOptionsAlone), named)) {
            return refuse("unknown option", arg);
        }
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    const char* package = nullptr;
    if (const int status = CheckArguments(argc, argv, &package); status >= 0)
        return status;

    // A second start hands its package over before it makes an application: it needs no
    // display and ends at once, even when many start together. The running instance works in
    // a folder of its own, so a package named relative to this one's folder goes by its full
    // path.
    const QString title = QStringLiteral("Lumiroom");
    QString packagePath = package ? QString::fromLocal8Bit(package) : QString();
    if (!packagePath.isEmpty())
        packagePath = QFileInfo(packagePath).absoluteFilePath();
    InitInstanceGuard(title);
    if (PrevInstanceExists()) {
        ReleaseInstanceGuard();
        if (SendHandOff(title, packagePath))
            return 0;
        // Running, yet nobody took the argument (the first instance is ending, or stuck):
        // say so rather than end as if it had been passed on.
        std::fprintf(stderr,
                     "Lumiroom is already running but did not answer; nothing was passed to "
                     "it%s%s.\n",
                     packagePath.isEmpty() ? "" : ": ",
                     packagePath.isEmpty() ? "" : packagePath.toLocal8Bit().constData());
        return 1;
    }
    // The first instance: a logout's SIGTERM from here on closes it as "Exit" does, however
    // early it comes (it waits until the main form can take it).
    CatchQuitSignals();

    // In a Wayland session: the layer shell, else the X11 desktop through XWayland, else a
    // window (the main form says so). Qt reads the choice when the application is made.
    ChoosePlatformAtStart(argc, argv);

    // The room draws its first picture off screen while the splash shows; with one context
    // group for the whole program, showing it keeps that context and its pictures.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Depth and stencil (the shadows) for every surface and context, the shared one among them:
    // an EGL config (Wayland) has neither unless asked for.
    QSurfaceFormat surfaceFormat = QSurfaceFormat::defaultFormat();
    surfaceFormat.setDepthBufferSize(24);
    surfaceFormat.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(surfaceFormat);
    QApplication app(argc, argv);
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);
    QApplication::setApplicationVersion(QString::fromLatin1(LumiroomVersion));
    QApplication::setDesktopFileName(QStringLiteral("lumiroom"));
    if (const QString line = PlatformLogLine(); !line.isEmpty())
        qCInfo(PlatformLog).noquote() << line;
    // The program lives on in the tray when its windows are hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--"))
        arguments.removeFirst();
    if (!arguments.isEmpty())
        arguments.first() = packagePath;

    THandOffServer handOff(title);

    TMainForm form(arguments);
    MainForm = &form;
    QObject::connect(&handOff, &THandOffServer::HandOff, &form, &TMainForm::HandOff);
    // Listening only once the form hears: the channel answers on its own thread, and a message
    // taken before the connection would be lost.
    handOff.Listen();
    InstallQuitSignals([&form] { form.CloseBySignal(); });

    form.show();
    // Showing the splash runs the events that wait (Qt does so for splash windows), the start
    // among them, and a box of the start waits for the user in there. A signal that closes the
    // form then comes before the loop below, which would never hear of it and run on.
    const int result = form.Closed() ? (form.SavedAtExit() ? 0 : 1) : app.exec();
    // The hand-off socket goes before the guard: once the guard is free, the socket's
    // name may belong to the next instance.
    handOff.Close();
    ReleaseInstanceGuard();
    return result;
}
