#include "app/frmMain.h"

#include "app/KBarPopupMenu.h"
#include "app/KURLLabel.h"
#include "app/frmAbout.h"
#include "app/unitArt.h"
#include "app/unitLanguage.h"
#include "app/unitLanguageTranslator.h"
#include "app/unitProfiles.h"
#include "app/unitThemePackage.h"
#include "platform/Dialogs.h"
#include "platform/TrayHost.h"
#include "platform/UiText.h"
#include "platform/WaylandProbe.h"
#include "platform/unitX11Window.h"
#include "scene/frmOpenGL.h"
#include "settings/frmOption.h"
#include "settings/unitAppFolders.h"
#include "settings/unitConfigError.h"
#include "settings/unitConfigStore.h"
#include "settings/unitTheme.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

const QString SiteHost = QStringLiteral("lumiroom.org");
QPointer<TMainForm> MainForm;

#include <cstdio>

namespace {

// What reaches the running program from later starts; shown with
// QT_LOGGING_RULES="lumiroom.handoff.info=true".
Q_LOGGING_CATEGORY(HandOffLog, "lumiroom.handoff", QtWarningMsg)
// Where the program keeps and finds its files, said once at start; shown with
// QT_LOGGING_RULES="lumiroom.folders.info=true".
Q_LOGGING_CATEGORY(FoldersLog, "lumiroom.folders", QtWarningMsg)
// The Wayland session's notice (the room can only be a window), said at start.
Q_LOGGING_CATEGORY(PlatformLog, "lumiroom.platform", QtInfoMsg)

struct TActionSpec {
    const char* name;
    const char* caption;
    const char* hint;
    int image;
};

// The command list, in its table's order.
constexpr TActionSpec ActionTable[] = {
    {"acShow3DDesktop", "Show 3D Desktop", "", -1},
    {"acCreateProfile", "Create Profile", "", -1},
    {"acUpdateProfile", "Update Profile", "", -1},
    {"acDeleteProfile", "Delete Profile", "", -1},
    {"acOption", "Option", "Option", 1},
    {"acHelp", "Help", "Help", 2},
    {"acGoogleGroups", "Google Groups", "Google Groups", 3},
    {"acDonate", "Donate", "Donate", 4},
    {"acAbout", "About", "About", 5},
    {"acExit", "Exit", "Exit", 6},
};

// A warning that does not stop the program while it waits for the user.
void ShowWarning(const QString& text) {
    NewPlainMessageBox(QMessageBox::Warning, QStringLiteral("Lumiroom"), text, nullptr)->show();
}

} // namespace

TMainForm::TMainForm(const QStringList& args, const QString& appDir, QWidget* parent)
    : TMainForm(args,
                appDir.isEmpty() ? ResolveAppFolders(QCoreApplication::applicationDirPath())
                                 : TAppFolders::Portable(appDir),
                parent) {}

TMainForm::TMainForm(const QStringList& args, const TAppFolders& appFolders, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::SplashScreen), arguments(args) {
    setObjectName(QStringLiteral("MainForm"));
    context.Folders = appFolders;
    OpenWebPage = [](const QString& url) {
        QDesktopServices::openUrl(QUrl(url));
    };
    FormCreate();
}

TMainForm::~TMainForm() {
    // The 3D desktop (a member declared after the settings store) goes before the
    // store: its destruction saves the layout and hands its settings to the store.
    if (MainForm == this)
        MainForm.clear();
}

void TMainForm::FormCreate() {
    const TAppFolders& folders = context.Folders;
    // Until the settings tell the language, messages speak the locale's.
    KLanguage = new TKLanguage(folders.LanguageDir, this);
    KLanguage->SetFileName(DefaultLanguage() + QStringLiteral(".dat"));
    InstallLanguageTranslators(*KLanguage);
    // A failure shows when the settings are saved into the folder.
    MakeAppFolders(folders);
    // A portable folder that can no longer be written: what the user had there carries on in
    // the XDG folders, and the user hears where it went.
    QStringList takeOverFailures;
    const QStringList takenOver = TakeOverPortableFiles(folders, &takeOverFailures);
    if (!takenOver.isEmpty() || !takeOverFailures.isEmpty()) {
        QString text = UiText("msgTakeOver", "Lumiroom's folder %1 cannot be written any more, so "
                                             "Lumiroom keeps your files in %2 from now on.")
                           .arg(QDir::toNativeSeparators(folders.TakeOverFrom),
                                QDir::toNativeSeparators(folders.AppDir));
        if (!takenOver.isEmpty())
            text += QStringLiteral("\n\n") + UiText("msgTakeOverCopied", "Copied there: %1")
                                                 .arg(takenOver.join(QStringLiteral(", ")));
        if (!takeOverFailures.isEmpty())
            text += QStringLiteral("\n\n") + UiText("msgTakeOverNotCopied", "Not copied: %1")
                                                 .arg(takeOverFailures.join(QStringLiteral("; ")));
        qCInfo(FoldersLog).noquote() << text;
        ShowWarning(text);
    }
    // A Wayland desktop where the room can only be a window: the user hears what is missing.
    if (const QString notice = PlatformNotice(); !notice.isEmpty()) {
        qCWarning(PlatformLog).noquote() << notice;
        ShowWarning(notice);
    }
    const QString themes = ListThemeNames(folders.ThemeDirs()).join(QStringLiteral(", "));
    qCInfo(FoldersLog).noquote() << QString(DescribeAppFolders(folders) +
                                            QStringLiteral("theme list: ") + themes);

    Store = std::make_unique<TConfigStore>(folders.AppDir + QStringLiteral("Lumiroom.xml"));
    SettingsSaveTimer = new QTimer(this);
    SettingsSaveTimer->setSingleShot(true);
    SettingsSaveTimer->setInterval(1000);
    connect(SettingsSaveTimer, &QTimer::timeout, this, [this] { Store->Save(); });
    Store->SetWriteFailureHandler([](const QString& message) {
        ShowWarning(UiText("msgSettingsKeptUntilEnd",
                           "The settings cannot be saved; they are kept until Lumiroom ends.") +
                    QStringLiteral("\n\n") + message);
    });

    // The splash: a borderless 189 x 34 banner in the middle of the screen.
    setWindowTitle(QStringLiteral("Lumiroom"));
    setWindowIcon(ProgramIcon());
    setFixedSize(189, 34);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(SplashBanner());
    Image1->setFixedSize(189, 34);
    layout->addWidget(Image1);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - QPoint(189 / 2, 34 / 2));
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    if (TTrayHostWait::TrayIconCanBeMadeNow()) {
        MakeTrayIcon();
    } else {
        trayHostWait = new TTrayHostWait(this);
        connect(trayHostWait, &TTrayHostWait::HostReady, this, [this] {
            MakeTrayIcon();
            if (resident)
                JvTrayIcon1->show();
        });
        trayHostWait->Watch();
    }

    CreateActions();
    CreateMenu();
    MakeContext();

    // Screens come and go, change resolution or work area: follow them.
    auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &TMainForm::DisplayChanged);
        connect(screen, &QScreen::availableGeometryChanged, this, &TMainForm::DisplayChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        DisplayChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &TMainForm::DisplayChanged);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &TMainForm::DisplayChanged);

    const QString association = RegisterThemeFileType(
        QStringLiteral("Lumiroom (") + SiteHost + QLatin1Char(')'), folders.Mode);
    if (!association.isEmpty())
        ShowWarning(UiText("msgAssociationFailed",
                           "Theme packages could not be made to open with Lumiroom: %1")
                        .arg(association));
}

void TMainForm::MakeContext() {
    context.Store = Store.get();
    context.Language = KLanguage;
    // Through the member, which tests replace after creation.
    context.ShowMessage = [this](const QString& message) {
        ShowMessage(message);
    };
    context.SaveSettingsSoon = [this] {
        ScheduleSettingsSave();
    };
    context.ShowThemeInRoom = [this](const QString& theme) {
        if (!OpenGLFormInstance)
            return; // the room takes the stored theme when it is made
        try {
            OpenGLFormInstance->Config.SetTheme(theme);
        } catch (const TConfigError& error) {
            ShowMessage(error.Message());
        }
        // The box above waits in an event loop of its own: the room may have gone meanwhile.
        if (OpenGLFormInstance)
            OpenGLFormInstance->SetRendering(true);
    };
    context.RefreshOptions = [this] {
        if (OptionForm)
            OptionForm->FormActivate();
    };
}

void TMainForm::CreateActions() {
    for (const TActionSpec& spec : ActionTable) {
        auto* action = new QAction(QString::fromLatin1(spec.caption), this);
        action->setObjectName(QString::fromLatin1(spec.name));
        action->setToolTip(QString::fromLatin1(spec.hint));
        action->setStatusTip(QString::fromLatin1(spec.hint));
        if (spec.image >= 0)
            action->setIcon(MenuImage(spec.image));
        ActionList1.append(action);
    }
    acShow3DDesktop = ActionList1[0];
    acCreateProfile = ActionList1[1];
    acUpdateProfile = ActionList1[2];
    acDeleteProfile = ActionList1[3];
    acOption = ActionList1[4];
    acHelp = ActionList1[5];
    acGoogleGroups = ActionList1[6];
    acDonate = ActionList1[7];
    acAbout = ActionList1[8];
    acExit = ActionList1[9];

    acShow3DDesktop->setCheckable(true);
    acShow3DDesktop->setChecked(true);
    // A chosen command runs after the menu has closed, from the event loop.
    auto later = [this](QAction* action, void (TMainForm::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { QTimer::singleShot(0, this, handler); });
    };
    later(acShow3DDesktop, &TMainForm::acShow3DDesktopExecute);
    later(acOption, &TMainForm::acOptionExecute);
    later(acHelp, &TMainForm::acHelpExecute);
    later(acGoogleGroups, &TMainForm::acGoogleGroupsExecute);
    later(acDonate, &TMainForm::acDonateExecute);
    later(acAbout, &TMainForm::acAboutExecute);
    later(acExit, &TMainForm::acExitExecute);
    later(acCreateProfile, &TMainForm::acCreateProfileExecute);

    AskText = [this](const QString& title, const QString& prompt) -> std::optional<QString> {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(nullptr, title, prompt, QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return std::nullopt;
        return answer;
    };
    AskYesNo = [](const QString& question) {
        return AskPlainQuestion(nullptr, QStringLiteral("Lumiroom"), question);
    };
    ShowMessage = [](const QString& message) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Lumiroom"), message);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };

    const QList<TLanguageInfo>& languages = Languages();
    for (int i = 0; i < languages.size(); ++i) {
        auto* action = new QAction(languages[i].name, this);
        action->setObjectName(languages[i].actionName);
        action->setData(languages[i].name); // what is stored, whatever the caption shows
        action->setIcon(FlagImage(languages[i].flagImage));
        action->setCheckable(false);
        connect(action, &QAction::triggered, this, [this, action] {
            QTimer::singleShot(0, this, [this, action] { acLanguageExecute(action); });
        });
        ActionList2.append(action);
    }
}

void TMainForm::CreateMenu() {
    BarPopupMenu1 = new TBarPopupMenu(this);
    BarPopupMenu1->setObjectName(QStringLiteral("BarPopupMenu1"));
    // Colour value 8454016 is light green (128, 255, 128).
    BarPopupMenu1->SetBarColors(QColor(128, 255, 128), QColor(16, 112, 64));
    BarPopupMenu1->SetBarPicture(SideBarPicture());

    spAction =
        BarPopupMenu1->AddCaptionedSeparator(QStringLiteral("spAction"), QStringLiteral("Action"));
    BarPopupMenu1->addAction(acShow3DDesktop);
    BarPopupMenu1->actions().last()->setObjectName(QStringLiteral("acShow3DDesktop"));

    mnIconPosition = BarPopupMenu1->addMenu(QStringLiteral("Icon Position"));
    mnIconPosition->setObjectName(QStringLiteral("mnIconPosition"));
    mnIconPosition->menuAction()->setObjectName(QStringLiteral("mnIconPosition"));
    QAction* n1 = mnIconPosition->addSeparator();
    n1->setObjectName(QStringLiteral("N1"));
    mnIconPosition->addAction(acCreateProfile);
    mnUpdateProfile = mnIconPosition->addMenu(QStringLiteral("Update Profile"));
    mnUpdateProfile->setObjectName(QStringLiteral("mnUpdateProfile"));
    mnDeleteProfile = mnIconPosition->addMenu(QStringLiteral("Delete Profile"));
    mnDeleteProfile->setObjectName(QStringLiteral("mnDeleteProfile"));

    spConfigurations = BarPopupMenu1->AddCaptionedSeparator(QStringLiteral("spConfigurations"),
                                                            QStringLiteral("Configurations"));
    mnLanguage = BarPopupMenu1->addMenu(MenuImage(0), QStringLiteral("Language"));
    mnLanguage->setObjectName(QStringLiteral("mnLanguage"));
    for (QAction* action : ActionList2)
        mnLanguage->addAction(action);
    BarPopupMenu1->addAction(acOption);

    spInformations = BarPopupMenu1->AddCaptionedSeparator(QStringLiteral("spInformations"),
                                                          QStringLiteral("Informations"));
    BarPopupMenu1->addAction(acHelp);
    BarPopupMenu1->addAction(acGoogleGroups);
    BarPopupMenu1->addAction(acDonate);
    BarPopupMenu1->addAction(acAbout);

    spClose =
        BarPopupMenu1->AddCaptionedSeparator(QStringLiteral("spClose"), QStringLiteral("Close"));
    BarPopupMenu1->addAction(acExit);
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!activated) {
        activated = true;
        qCInfo(StartLog) << "splash shown";
        const TRestoreResult restored = Store->Restore();
        // The stored language, for what follows (FormActivate applies it again).
        ApplyLanguage(context, this);
        ReadMessageTexts();
        if (restored.Outcome == TRestoreOutcome::Unreadable)
            ShowWarning(UiText("msgSettingsUnreadable",
                               "The settings file could not be read (%1); Lumiroom starts with "
                               "its default settings. The old file was kept as %2.")
                            .arg(restored.Error, restored.KeptAs));
        // Runs once, after the window is on screen.
        QTimer::singleShot(0, this, &TMainForm::FormActivate);
    }
}

void TMainForm::FormActivate() {
    ApplyLanguage(context, this);
    ReadMessageTexts();
    if (!arguments.isEmpty())
        InstallThemePackage(context, arguments.first(), false);
    for (const QString& package : std::exchange(earlyHandOffs, {}))
        if (!closed)
            InstallHandedPackage(package, false);
    if (closed)
        return; // ended (a signal) while a box of the install waited: no room to make
    if (Timer1) {
        Timer1->start();
        QTimer::singleShot(0, this, &TMainForm::PrepareRoom);
    }
}

void TMainForm::PrepareRoom() {
    if (!Timer1 || OpenGLFormInstance)
        return; // the splash has ended already
    // The splash is drawn first: the preparation holds the event loop for a moment.
    const QWindow* splash = windowHandle();
    if ((!splash || !splash->isExposed()) && ++exposeWaits < 50) {
        QTimer::singleShot(10, this, &TMainForm::PrepareRoom);
        return;
    }
    MakeRoom();
    OpenGLFormInstance->Prepare();
}

void TMainForm::MakeRoom() {
    OpenGLFormInstance = std::make_unique<TOpenGLForm>(context.Folders, Store.get());
    OpenGLForm = OpenGLFormInstance.get();
    ApplyLanguage(context, OpenGLFormInstance.get());
}

void TMainForm::Timer1Timer() {
    if (!Timer1)
        return;
    Timer1->stop();
    Timer1->deleteLater();
    Timer1 = nullptr;

    qCInfo(StartLog) << "splash ends";
    if (!OpenGLFormInstance)
        MakeRoom();
    OpenGLFormInstance->show();

    hide();
    if (Image1) {
        Image1->deleteLater();
        Image1 = nullptr;
    }
    setFixedSize(189, 0);
    SetTaskbarButton(this, false);
    if (JvTrayIcon1)
        JvTrayIcon1->show();
    resident = true;
}

void TMainForm::MakeTrayIcon() {
    JvTrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
    JvTrayIcon1->setObjectName(QStringLiteral("JvTrayIcon1"));
    JvTrayIcon1->setToolTip(QStringLiteral("Lumiroom - ") + SiteHost);
    connect(JvTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                const QPoint at = QCursor::pos();
                switch (reason) {
                case QSystemTrayIcon::Trigger:
                case QSystemTrayIcon::DoubleClick:
                    JvTrayIcon1Click(Qt::LeftButton, at.x(), at.y());
                    break;
                case QSystemTrayIcon::Context:
                    JvTrayIcon1Click(Qt::RightButton, at.x(), at.y());
                    break;
                case QSystemTrayIcon::MiddleClick:
                    JvTrayIcon1Click(Qt::MiddleButton, at.x(), at.y());
                    break;
                default:
                    break;
                }
            });
}

void TMainForm::HandOff(const QString& argument) {
    qCInfo(HandOffLog) << "hand-off received:" << argument;
    // The channel answers from the first moment; the settings are read only when the splash
    // shows. Installed now, the package's theme would be chosen and then read over.
    if (!activated) {
        earlyHandOffs << argument;
        return;
    }
    InstallHandedPackage(argument, true);
}

void TMainForm::InstallHandedPackage(const QString& package, bool applyNow) {
    try {
        InstallThemePackage(context, package, applyNow);
    } catch (...) {
        // A failed hand-off must never take the running program down.
    }
}

void TMainForm::DisplayChanged() {
    if (OpenGLFormInstance)
        OpenGLFormInstance->PlaceOnMonitor();
}

void TMainForm::CloseBySignal() {
    closingBySignal = true;
    close();
}

void TMainForm::ScheduleSettingsSave() {
    SettingsSaveTimer->start();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!closed) {
        closed = true;
        SettingsSaveTimer->stop();
        // What cannot be saved now is lost: say so where the user will see it. A box
        // that does not wait would die with the quit that follows.
        const auto reportLoss = [this](const QString& message) {
            savedAtExit = false;
            if (closingBySignal)
                std::fprintf(stderr, "lumiroom: %s\n", message.toLocal8Bit().constData());
            else {
                QMessageBox box(QMessageBox::Warning, QStringLiteral("Lumiroom"), message);
                box.setTextFormat(Qt::PlainText);
                box.exec();
            }
        };
        if (OpenGLFormInstance)
            OpenGLFormInstance->Room().ShowError = reportLoss;
        Q_EMIT Closing();
        // An open options dialog is cancelled while the room it edits still exists.
        if (OptionForm)
            OptionForm->reject();
        if (AboutForm)
            AboutForm->reject();
        // The 3D desktop saves the arrangement and hands its settings to the store.
        FormClose();
        if (!Store->Save())
            reportLoss(
                UiText("msgSettingsNotSaved", "The settings could not be saved to %1 (%2).")
                    .arg(QDir::toNativeSeparators(Store->FileName()), Store->LastWriteError()));
    }
    event->accept();
    QCoreApplication::exit(savedAtExit ? 0 : 1);
}

void TMainForm::FormClose() {
    if (JvTrayIcon1)
        JvTrayIcon1->hide();
    if (OpenGLFormInstance) {
        OpenGLFormInstance->hide();
        OpenGLFormInstance.reset();
    }
}
