/*
 * Installs theme packages one after another and words the failures for the user.
 * InstallThemePackage queues each request and, unless an install is already running, empties the
 * queue through InstallOne, which unpacks the package, records its theme in the store and, when
 * asked, shows it at once. The queue and the running flag are shared by all calls in the process
 * and have no lock, so calls must stay on the UI thread. RegisterThemeFileType stands apart from
 * this: it ties the package extension to the program and supplies an icon.
 */
#include "app/unitThemePackage.h"

#include "app/frmInstallTheme.h"
#include "app/unitAppContext.h"
#include "app/unitArt.h"
#include "app/unitLanguage.h"
#include "platform/FileAssociation.h"
#include "settings/unitConfigStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <deque>

namespace {

// Packages installed and refused; shown with QT_LOGGING_RULES="lumiroom.theme.info=true".
Q_LOGGING_CATEGORY(ThemeLog, "lumiroom.theme", QtWarningMsg)

// A name from a package as a message shows it: control characters made visible as "?", and
// cut short when it is long.
QString Shown(QString name) {
    constexpr qsizetype longest = 80;
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    // A name of 80 UTF-16 units stays whole; one of 81 becomes its first 80 plus an ellipsis.
    if (name.size() > longest)
        name = name.left(longest) + QChar(0x2026);
    return name;
}

// Context is borrowed and must outlive the wait in the queue; Path is a copy of its own.
struct TPendingInstall {
    const TAppContext* Context = nullptr;
    QString Path;
    bool ApplyNow = false;
};
// Packages handed over while one is being installed, in their order. One queue for the
// process: there is one install window (InstallThemeForm), so one package at a time.
std::deque<TPendingInstall> pendingInstalls;
// True while InstallThemePackage works through the queue. A call that arrives inside InstallOne
// sees it and only appends its package.
bool installing = false;

void InstallOne(const TAppContext& context, const QString& path, bool applyNow) {
    const QString& themeDir = context.Folders.ThemeDir;
    // A folder or a vanished file ends here without a message, and so does a context without a
    // theme folder.
    if (path.isEmpty() || !QFileInfo(path).isFile() || themeDir.isEmpty())
        return;
    const TThemeInstallResult result = ExtractThemePackage(context, path, themeDir);
    if (result.Error) {
        qCInfo(ThemeLog) << "theme package refused:" << path << int(result.Error.Problem);
        // A cancelled install stays silent, and ThemePackageMessage has no text for it either.
        if (result.Error.Problem != TThemePackageProblem::Cancelled)
            TellUser(context, ThemePackageMessage(context, path, result.Error));
        return;
    }
    qCInfo(ThemeLog) << "theme package installed:" << path << "as" << result.Name;
    const QString key = QStringLiteral("Theme");
    QString selected = result.Name;
    // The name is read back because the store may keep it in another form; without a store the
    // unpacked name is used as it is.
    if (context.Store) {
        context.Store->WriteValue(key, result.Name);
        selected = context.Store->ReadString(key); // the theme as the store keeps it
    }
    if (context.SaveSettingsSoon)
        context.SaveSettingsSoon();
    // The choice is already stored at this point, so without applyNow only the display is left as
    // it was.
    if (!applyNow)
        return;
    if (context.ShowThemeInRoom)
        context.ShowThemeInRoom(selected);
    if (context.RefreshOptions)
        context.RefreshOptions();
}

} // namespace

void InstallThemePackage(const TAppContext& context, const QString& path, bool applyNow) {
    pendingInstalls.push_back({&context, path, applyNow});
    if (installing)
        return; // the install running now takes it next
    installing = true;
    try {
        while (!pendingInstalls.empty()) {
            // Copied and removed before the install starts: a nested call can append meanwhile,
            // and a package whose install throws is not tried again.
            const TPendingInstall next = pendingInstalls.front();
            pendingInstalls.pop_front();
            InstallOne(*next.Context, next.Path, next.ApplyNow);
        }
    } catch (...) {
        // Left set, the flag would make every later call queue its package and return. Packages
        // still waiting stay queued and go first on the next call.
        installing = false; // the next package may try again
        throw;
    }
    installing = false;
}

QString ThemePackageMessage(const TAppContext& context, const QString& packagePath,
                            const TThemePackageError& error) {
    // The numbers named in the messages are the default limits, so they fit packages scanned with
    // the defaults.
    const TThemePackageLimits limits;
    const QString entry = Shown(error.Entry);
    const auto text = [&context](const char* key) {
        return MessageText(context, QString::fromLatin1(key));
    };
    QString reason;
    switch (error.Problem) {
    case TThemePackageProblem::None:
    case TThemePackageProblem::Cancelled:
        return {};
    case TThemePackageProblem::ThemeName:
        reason = text("msgThemeName");
        break;
    case TThemePackageProblem::Unreadable:
        reason = text("msgThemeUnreadable").arg(error.Detail);
        break;
    case TThemePackageProblem::NotZip:
        reason = text("msgThemeNotZip");
        break;
    case TThemePackageProblem::Damaged:
        // With both parts known this reads "a.png: bad data"; with one missing, the other stands
        // alone without the colon.
        reason = text("msgThemeDamaged")
                     .arg(entry.isEmpty()          ? error.Detail
                          : error.Detail.isEmpty() ? entry
                                                   : entry + QStringLiteral(": ") + error.Detail);
        break;
    case TThemePackageProblem::TooManyEntries:
        reason = text("msgThemeTooMany").arg(limits.MaxEntries);
        break;
    case TThemePackageProblem::EntryTooLarge:
        // Shifting by 20 turns bytes into MiB: the default limit shows as 64.
        reason =
            text("msgThemeFileTooLarge").arg(entry, QString::number(limits.MaxEntrySize >> 20));
        break;
    case TThemePackageProblem::TooLarge:
        reason = text("msgThemeTooLarge").arg(limits.MaxTotalSize >> 20);
        break;
    case TThemePackageProblem::Compressed:
        reason = text("msgThemeCompressed").arg(limits.MaxRatio);
        break;
    case TThemePackageProblem::Encrypted:
        reason = text("msgThemeEncrypted").arg(entry);
        break;
    case TThemePackageProblem::EntryName:
        reason = text("msgThemeEntryName").arg(entry);
        break;
    case TThemePackageProblem::NotPlainFile:
        reason = text("msgThemeNotFile").arg(entry);
        break;
    case TThemePackageProblem::CannotWrite:
        // Without an entry, the theme's own name stands in as the thing that could not be written.
        reason = text("msgThemeWrite")
                     .arg(entry.isEmpty() ? ThemeNameOfPackage(packagePath) : entry, error.Detail);
        break;
    }
    // Both values go in with one arg call: chained calls would also replace a "%2" inside the file
    // name with the reason.
    return text("msgThemePackage").arg(Shown(QFileInfo(packagePath).fileName()), reason);
}

namespace {

// Whether a desktop entry of the program lies in a system data folder (an installation's).
bool InstalledDesktopEntryExists() {
    const QString own = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QStringList found =
        QStandardPaths::locateAll(QStandardPaths::ApplicationsLocation,
                                  QStringLiteral("lumiroom.desktop"), QStandardPaths::LocateFile);
    // The search covers the user's own applications folder too, so a match there is passed over;
    // only one elsewhere counts as an installation's.
    for (const QString& entry : found) {
        if (QFileInfo(entry).path() != QDir::cleanPath(own))
            return true;
    }
    return false;
}

} // namespace

QString RegisterThemeFileType(const QString& description, TFolderMode mode) {
    // A portable copy skips this check and registers its own entry even beside an installed
    // program.
    if (mode == TFolderMode::Installed && InstalledDesktopEntryExists())
        return {};
    // The desktop entry shows the program's icon: keep a copy in the user's
    // icon theme folder.
    const QString iconDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/icons/hicolor/128x128/apps");
    const QString iconPath = iconDir + QStringLiteral("/lumiroom.png");
    // An icon already there is kept, so later runs do not write it again.
    if (!QFileInfo::exists(iconPath) && QDir().mkpath(iconDir))
        ProgramIcon().pixmap(128, 128).save(iconPath, "PNG");
    return RegisterFileAssociation(QStringLiteral(".lumiroom-theme"), description,
                                   QCoreApplication::applicationFilePath(), iconPath,
                                   mode == TFolderMode::Portable ? PortableEntryName()
                                                                 : InstalledEntryName())
        .Error;
}
