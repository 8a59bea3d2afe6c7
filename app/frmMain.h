#pragma once

#include "app/unitAppContext.h"
#include "settings/unitAppFolders.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class TBarPopupMenu;
class TKLanguage;
class TOpenGLForm;
class TConfigStore;
class TOptionForm;
class TAboutForm;

// Host of the program's web site: the pages of the tray menu, the tray tip and
// the theme type's description name it.
extern const QString SiteHost;

// The main form: the splash window at start, afterwards a hidden owner of the
// tray icon and its menu, the receiver of hand-offs from a second start, and
// the owner of the 3D desktop form.
//
// Life: Splash (shown, banner visible) -> Resident (after Timer1's single tick:
// hidden, 0 pixels high, tray icon on, 3D desktop exists) -> Closing.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    // `arguments` are the program's command-line arguments after the program
    // name; only the first is used (a theme package path). `appDir` is a folder
    // laid out as a portable program's; empty: the folders ResolveAppFolders
    // finds for the program file's folder.
    explicit TMainForm(const QStringList& arguments, const QString& appDir = {},
                       QWidget* parent = nullptr);
    TMainForm(const QStringList& arguments, const TAppFolders& folders, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Components, named as their objectName.
    QLabel* Image1 = nullptr; // splash banner; null after the splash
    QTimer* Timer1 = nullptr; // splash timer; null after its tick
    // Null while a Wayland session has no tray host yet (trayHostWait tells when to make it).
    QSystemTrayIcon* JvTrayIcon1 = nullptr;
    TBarPopupMenu* BarPopupMenu1 = nullptr;
    QMenu* mnIconPosition = nullptr;
    QMenu* mnLanguage = nullptr;
    QMenu* mnUpdateProfile = nullptr;
    QMenu* mnDeleteProfile = nullptr;
    // Where the program's files are (settings/unitAppFolders.h): decided once, at creation.
    const TAppFolders& Folders() const { return context.Folders; }
    // What the units of the program are handed to work with: the folders, the settings store,
    // the language reader, ShowMessage, and the hooks through which a theme package's install
    // selects its theme here and in the room. Made with this form, lives as long.
    const TAppContext& Context() const { return context; }
    // The settings store ("Lumiroom.xml" in AppDir); restored when
    // the form is first shown, saved when it closes.
    std::unique_ptr<TConfigStore> Store;
    QList<QAction*> ActionList1; // the commands, in their table's order
    QList<QAction*> ActionList2; // the 26 language actions, in menu order
    QAction* acShow3DDesktop = nullptr;
    QAction* acCreateProfile = nullptr;
    QAction* acUpdateProfile = nullptr;
    QAction* acDeleteProfile = nullptr;
    QAction* acOption = nullptr;
    QAction* acHelp = nullptr;
    QAction* acGoogleGroups = nullptr;
    QAction* acDonate = nullptr;
    QAction* acAbout = nullptr;
    QAction* acExit = nullptr;
    QAction* spAction = nullptr;
    QAction* spConfigurations = nullptr;
    QAction* spInformations = nullptr;
    QAction* spClose = nullptr;
    // The reader of the language files, which every form is translated from.
    TKLanguage* KLanguage = nullptr;

    // The splash's end: shows the 3D desktop (made first if the splash was too short to
    // prepare it), hides this form for good and activates the tray icon. Runs once.
    void Timer1Timer();
    // While the splash shows: makes the 3D desktop, hidden, with every item in place and its
    // first picture drawn, so that the splash's end only shows it.
    void PrepareRoom();

    // The tray icon's click handler; `button` is Qt::LeftButton, Qt::RightButton
    // or another button, (x, y) the pointer's screen position.
    void JvTrayIcon1Click(Qt::MouseButton button, int x, int y);
    void MakeTrayIcon();

    // Marks the language items whose file exists and the current language.
    void UpdateLanguageMenu();

    // A second start's argument (a theme package path) arrives here; failures
    // inside are caught and ignored.
    void HandOff(const QString& argument);

    // Places the 3D desktop on the primary screen's work area after a change of
    // screens or their geometry.
    void DisplayChanged();

    // Profiles of the arrangement, in the "Icon Position" submenu: one restore, update and delete
    // item per profile file in ProfileDir, rebuilt each time the tray menu opens. The items
    // carry the profile's name as their data.
    void BarPopupMenu1Popup();
    void ResetPosition(const QString& name);
    void acCreateProfileExecute();
    void acUpdateProfileExecute(const QString& name);
    void acDeleteProfileExecute(const QString& name);
    // The input box (title, prompt; nothing when cancelled), the Yes/No question and the message
    // box of the profile commands; tests answer for the user.
    std::function<std::optional<QString>(const QString& title, const QString& prompt)> AskText;
    std::function<bool(const QString& question)> AskYesNo;
    std::function<void(const QString& message)> ShowMessage;

    // Command handlers.
    void acShow3DDesktopExecute();
    void acOptionExecute();
    void acAboutExecute();
    void acHelpExecute();
    void acGoogleGroupsExecute();
    void acDonateExecute();
    void acExitExecute();

    // The address each web page command opens.
    static QString HelpPage();
    static QString ThemePage();
    static QString DiscussionPage();
    static QString DonatePage();

    // Opens a web page; tests replace it to see which page would open.
    std::function<void(const QString& url)> OpenWebPage;

    // Closes as "Exit" does, for a session that ends the program (a signal): a
    // failure to save at the end goes to standard error, where no box is seen.
    void CloseBySignal();
    // Whether everything was saved at the end (the program's exit status).
    bool SavedAtExit() const { return savedAtExit; }
    // Whether the form has closed: the program ends.
    bool Closed() const { return closed; }
    // Writes the settings shortly after they changed, so that a failure shows
    // while the program runs.
    void ScheduleSettingsSave();
    QTimer* SettingsSaveTimer = nullptr;

    // The options dialog while "Option" shows it (at most one).
    QPointer<TOptionForm> OptionForm;
    // The about box while it is open (at most one); owned by this form, deleted when closed.
    QPointer<TAboutForm> AboutForm;

    // Whether the first activation ran and the splash timer was started.
    bool Activated() const { return activated; }
    bool IsResident() const { return resident; }

Q_SIGNALS:
    void Closing();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void FormClose();
    void CreateActions();
    void CreateMenu();
    void acLanguageExecute(QAction* action);
    // The message texts read again from the current language, the menu's separators with them.
    void ReadMessageTexts();
    void MakeRoom();
    // Points the context at the store, the reader and this form's hooks.
    void MakeContext();
    // Writes the room's arrangement as the profile, making the folder first.
    void SaveProfile(const QString& name);

    // The options dialog or the about box while one is open.
    QWidget* OpenDialog() const;
    // Installs a handed-over package; a failure is told by the install, never thrown on.
    void InstallHandedPackage(const QString& package, bool applyNow);

    // Points to the store and the reader above; declared before the 3D desktop, so it outlives
    // it.
    TAppContext context;
    // The 3D desktop; OpenGLForm refers to it while it exists. Declared after the
    // settings store, which it saves into when it goes.
    std::unique_ptr<TOpenGLForm> OpenGLFormInstance;
    QStringList arguments;
    // Packages handed over before the settings were read: installed once they are, so that
    // reading them cannot undo the choice.
    QStringList earlyHandOffs;
    bool activated = false;
    int exposeWaits = 0; // PrepareRoom's waits for the splash to be on screen
    bool resident = false;
    class TTrayHostWait* trayHostWait = nullptr;
    bool closed = false;
    bool closingBySignal = false;
    bool savedAtExit = true;
};

// The program's main form while it exists: set by main, cleared by the form when it goes. The
// other units are handed what they need (TMainForm::Context) and never look it up here.
extern QPointer<TMainForm> MainForm;
