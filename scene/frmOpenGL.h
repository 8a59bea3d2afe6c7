#pragma once

#include "render/GLCadencer.h"
#include "render/GLViewer.h"
#include "scene/unitRoom.h"
#include "settings/unitAppFolders.h"
#include "settings/unitConfig.h"

#include <QColor>
#include <QLoggingCategory>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ShellItemId.h"

class QAction;
class QKeyEvent;
class QMenu;
class TGLCanvas;
class TGLCubeIcon;
class TConfigStore;
class TCopyProgressForm;
class TIconItem;
enum class TCopyKind;
class TX11DesktopWatch;
class TWaylandDesktopSurface;
class TX11DropProxy;
class TViewerRoomView;

// The wrapper of another program's desktop window that the room lives in. Letting go
// of it first takes our own window out of it: a wrapper deletes its child windows.
struct TForeignWindowDeleter {
    void operator()(QWindow* window) const;
};
using TForeignWindowPtr = std::unique_ptr<QWindow, TForeignWindowDeleter>;

// The 3D desktop: a borderless window over the work area of one monitor, below
// every ordinary window, showing the room with the desktop's items.
//
// The room itself (TRoom: world, scene, items, pointer, layout file, arrangement) needs no
// window; the form is its adapter. It owns the room, the viewer that draws it, the cadencer
// that runs its frames, the menus and commands, the launch effects and the window's place on
// the desktop, and hands Qt's events to the room. The members are declared so that each goes
// before what it uses. Everything runs on the UI thread. Rendering is asleep (cadencer and
// viewer disabled) until something wakes it.
class TOpenGLForm : public QWidget, public TRoomGraph {
    Q_OBJECT

public:
    // `appDir` is the program's folder with a trailing "/". `store` is the
    // settings store the form loads its settings from at activation and saves
    // them into when destroyed (not owned; may be null: built-in settings).
    // `desktopFolder` is the folder whose items fill the room (raw path bytes;
    // empty: the user's desktop folder).
    explicit TOpenGLForm(const QString& appDir, TConfigStore* store = nullptr,
                         QWidget* parent = nullptr, const QByteArray& desktopFolder = {});
    // The same with the program's folders: "Items.xml" in folders.AppDir, themes from
    // folders.ThemeDirs().
    explicit TOpenGLForm(const TAppFolders& folders, TConfigStore* store = nullptr,
                         QWidget* parent = nullptr, const QByteArray& desktopFolder = {});
    ~TOpenGLForm() override;

    // Hides a visible desktop (and stops its frame loop) or shows a hidden one
    // (parented to the desktop window again, and awake).
    void ToggleDesktop();

    // Wakes (true) or stops (false) the frame loop and the viewer.
    void SetRendering(bool on);
    bool Rendering() const;

    // The work area of the monitor "MonitorNo" names (the primary monitor's when
    // there is no such monitor), less the panels' strips, in screen coordinates.
    QRect MonitorArea() const;
    // Moves the window over the monitor's work area, inside the file manager's
    // desktop window for it when there is one, else as a desktop window of its own.
    void PlaceOnMonitor();
    // The same for a given work area (screen coordinates).
    void PlaceAt(const QRect& area);

    // The frame handler: one frame of the room, `deltaTime` seconds long (TRoom::Step).
    void GLCadencerProgress(double deltaTime, double newTime);
    // Every 300 ms: the room's sleep rule (TRoom::SleepDue, told whether the viewer has shown a
    // picture since the room woke), the frame-rate text, the turning web address.
    void Timer1Timer();
    void PauseTick();
    void ResumeTick();
    // Draws the focus mark and the rubber band over the rendered picture.
    void GLSceneViewerPostRender(TGLCanvas& canvas);
    // The room camera's projection (see RoomCustomPerspective).
    static void GL_CameraCustomPerspective(QMatrix4x4& projection, int width, int height);

    // Seconds on the room's clock, the time base of LastActivity.
    double Now() const;

private:
    // The room goes last: everything below draws, runs or shows it.
    std::unique_ptr<TRoom> room;

public:
    // The room the form shows.
    TRoom& Room() { return *room; }
    const TRoom& Room() const { return *room; }

    // The room's state under the names the form's handlers use.
    TConfig& Config;
    TNewtonWorldPtr& World;
    TGLScene& GLScene1;
    std::unique_ptr<TNewtonMousePick>& MousePick;
    std::unique_ptr<TIconItems>& IconItems;
    TLayoutDocument& JvSimpleXML1;
    std::unique_ptr<TSysListView32>& SysListView32;
    // When the user last did something: the room sleeps after RanderingAutoSleep seconds
    // without.
    double& LastActivity;

    // The viewer draws the room's scene; a child widget of the form.
    std::unique_ptr<TGLSceneViewer> GLSceneViewer;
    // The room picks through the viewer's last picture while the form shows it.
    std::unique_ptr<TViewerRoomView> RoomView;
    // The frame loop and the tick, stopped before anything they drive goes.
    TGLCadencer GLCadencer;
    QTimer Timer1;

    // The desktop folder list reports an item: the room makes it.
    bool AddDesktopItem(const ShellItemIdPtr& id, const QImage* picture = nullptr);
    void SysListView32AddItem(const ShellItemIdPtr& id);
    void SysListView32Deletion(const ShellItemIdPtr& id);

    // The layout file of a name ("Items", or a profile's path without ".xml"): see
    // TRoom::LoadLayout and TRoom::SaveLayout.
    bool LoadLayout(const QString& name);
    bool SaveLayout(const QString& name);

    // Pointer handlers of the view (view pixels, origin top-left): forwarded to
    // the pointer, with the event's own time in seconds (below 0: now).
    void GLSceneViewerMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                                double time = -1.0);
    void GLSceneViewerMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y,
                                double time = -1.0);
    void GLSceneViewerMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                              double time = -1.0);
    void GLSceneViewerDblClick();

    // Opening items (frmOpenGL_launch.cpp). LaunchItem opens the item with its default action.
    // With "ExcuteEffectVisible" on, a worker thread of the launch's own opens it and paces the
    // launch effect: a ghost of the item, under GL_Flicuring where the item stands, grows, fades
    // and (with "ExcuteEffectRotate") turns in 11 steps, each followed by a pause of
    // "ExcuteEffectSpeed" ms; both settings are read at every step. The steps are carried out
    // on the UI thread, which waits for the effect's end in an event loop of its own (frames go
    // on, the pointer is handled), so a launch started meanwhile runs inside this one and ends
    // first. The item must be alive at the call; it may leave the room during the effect. The
    // form may be destroyed during an effect (the program ends): the effect ends at once, and a
    // caller that goes on afterwards checks a QPointer to the form first.
    void LaunchItem(TIconItem* item);
    // Launches the items in turn, each after the previous one's effect has ended; an item that
    // left the room meanwhile is skipped.
    void LaunchItems(const std::vector<TIconItem*>& items);
    // One launch with its effect: its worker, its ghost and the UI thread's wait for it.
    struct TLaunch;
    // Whether the item may be opened now: the open can begin (else the reason is shown), and a
    // launcher not yet trusted was trusted by the user just now. May wait for the user.
    // When no program is set for the item's type, the user is asked to choose one, and
    // chosenApp (when given) is set to it.
    bool MayLaunch(const TIconItem& item, QString* chosenApp = nullptr);
    // Tells the user that opening the item failed, and why when that is known.
    void ReportFailedLaunch(const QString& name, const QString& problem);
    // The body of a launch's worker thread: opens the item, then hands each step to the UI
    // thread and pauses, and at last hands over the ghost's end; an open that failed hands the
    // end at once.
    void ThreadExecute_Effect(TLaunch& launch);
    // Ends every effect at once (the form's end): the workers are joined, the ghosts freed and
    // the waits released.
    void EndLaunches();
    // The effects playing, the innermost last.
    std::vector<std::shared_ptr<TLaunch>> Launches;
    // Seams for tests and timings. How an item is opened (on the worker with the effect, else
    // on the UI thread; empty: OpenItem); how the worker pauses after a step (empty: a wait that
    // EndLaunches cuts short); and a watcher called on the UI thread once each step (0 to 10)
    // has been applied to the ghost (it must not run the event loop). Set them between
    // launches: a launch takes copies.
    std::function<bool(const ShellItemId& id)> LaunchOpen;
    // Asks before the first run of a launcher the user has not trusted yet, naming the command
    // it runs ("Launch" or "Cancel", Enter and Escape cancel). Tests answer for the user.
    std::function<bool(const QString& name, const QString& command)> ConfirmLaunch;
    std::function<void(int milliseconds)> LaunchPause;
    std::function<void(int step, const TGLCubeIcon& ghost)> OnLaunchStep;

    // The room's context menu and the commands on its items (frmOpenGL_commands.cpp). The
    // menu's entries and the actions carry the component names the language files use.
    QMenu* PopupMenu = nullptr;
    QAction* mnOpen = nullptr;
    QAction* mnEmptyRecycleBin = nullptr;
    QMenu* mnIconSize = nullptr;
    QMenu* mnIconType = nullptr;
    QMenu* mnArrangeIcons = nullptr;
    QAction* acRefresh = nullptr;  // F5
    QAction* acCut = nullptr;      // Ctrl+X
    QAction* acCopy = nullptr;     // Ctrl+C
    QAction* acPaste = nullptr;    // Ctrl+V
    QAction* acDelete = nullptr;   // Del
    QAction* acRename = nullptr;   // F2
    QAction* acProperty = nullptr; // Alt+Enter
    // Sets the entries' state for the item under the pointer (or empty space) and the
    // selection, as the menu is about to open over it.
    void PopupMenuPopup();
    // Opens the menu at a point of the view (its pixels).
    void ShowPopupMenu(const QPoint& atView);
    // The menu key and Shift+F10: the menu over the item with the keyboard's focus, else over the
    // hovered item, else at the view's middle.
    void ShowKeyboardMenu();
    // The keyboard in the room (frmOpenGL_keys.cpp): arrows move the focus (with Shift the item
    // joins the selection), Ctrl+Space selects or unselects the focused item, Enter opens the
    // selection or else the focused item, and letters find items by name. Returns whether the
    // key was the room's.
    bool RoomKeyPress(QKeyEvent* event);
    // The focus mark: rings around the focused item's box as drawn, light inside dark.
    void DrawFocusMark(TGLCanvas& canvas);
    static constexpr QRgb FocusMarkLight = 0xffffffff;
    static constexpr QRgb FocusMarkDark = 0xff000000;
    // The items a command acts on: the selection, else the item the menu opened on when the
    // menu runs the command, or the item under the pointer (else the focused item) when a key
    // does; else none.
    std::vector<TIconItem*> CommandItems() const;
    // Runs a verb of the desktop folder list on the command's items.
    void RunVerb(const QString& verb);
    void mnOpenExecute();
    void mnEmptyRecycleBinExecute();
    void acCutExecute();
    void acCopyExecute();
    void acPasteExecute();
    void acDeleteExecute();
    void acRenameExecute();
    void acPropertyExecute();
    void acRefreshExecute();
    // Shortcuts in the desktop folder for items dropped onto the room (from a file
    // manager); what is dropped itself never moves. Returns how many were made; more than
    // DropsOnWorker items are handed to StartCopy, and then the count handed over. They fall at
    // the view point (pixels), else under the pointer.
    int DropItems(const std::vector<ShellItemIdPtr>& dropped,
                  std::optional<QPoint> atView = std::nullopt);
    static constexpr int DropsOnWorker = 16;
    // Copies, moves or links files into the desktop folder on a worker of their own
    // (frmOpenGL_progress.cpp): a progress window shows once it lasts longer than half a
    // second, the room keeps running, and failures are told once at the end. After a cut
    // (afterCut) the clipboard is cleared when everything moved. The window is the form's
    // child and deletes itself at the end; null when there is nothing to do.
    TCopyProgressForm* StartCopy(std::vector<QByteArray> paths, TCopyKind kind,
                                 bool afterCut = false);
    // Shift+Del: deletes the command's items for good, after a question whose default is no
    // (frmOpenGL_delete.cpp).
    void acDeleteForGoodExecute();
    // Asks for a new name (the rename box): the caption and the text to start from; empty
    // when the user cancels. Tests answer for the user.
    std::function<std::optional<QString>(const QString& caption, const QString& base)> AskName;
    // Asks a yes/no question (emptying the Trash, deleting for good).
    std::function<bool(const QString& question)> Confirm;

    // "Open With", "New Folder", "New Document" and renaming (frmOpenGL_openwith.cpp,
    // frmOpenGL_newitems.cpp). "Open With" lists the applications for the menu item's type and
    // "Other Application..." (mnOpenWithOther); "New Document" lists the user's templates, or
    // "No templates" (mnNoTemplates). The lists are read as the submenus open.
    QMenu* mnOpenWith = nullptr;
    QAction* mnNewFolder = nullptr;
    QMenu* mnNewDocument = nullptr;
    // Where the menu was last opened (view pixels): pasted and new items fall there.
    QPoint PopupPoint;
    void FillOpenWithMenu();
    void FillNewDocumentMenu();
    // Opens the command's items with the application (its desktop file id).
    void OpenItemsWith(const QString& appId);
    void mnOpenWithOtherExecute();
    void mnNewFolderExecute();
    void NewDocumentFrom(const QByteArray& templatePath);
    // The floor point pasted and new items fall at: under the menu's point when the menu runs
    // the command, else under the pointer.
    TVec3 CommandFloorPoint() const;
    // The clipboard's files are expected at the command's floor point (before a paste).
    void ExpectPastedItems();
    // Renames an item: a launcher's shown name (Name=), else its file name before the extension.
    void RenameItem(TIconItem* item);
    // The chooser's answer: the application's desktop file id, and whether it becomes the
    // default for the item's type.
    struct TOpenWithAnswer {
        QString AppId;
        bool MakeDefault = false;
    };
    // Asks which application opens the item (a TOpenWithForm); empty when the user cancels.
    // Tests answer for the user.
    std::function<std::optional<TOpenWithAnswer>(const QString& itemName,
                                                 const QString& contentType)>
        ChooseApplication;

    // The arrangement entries of the menu run the room's commands (TRoom::SetItemsType and the
    // rest). The type and size entries carry their value as data: the type in the low byte, the
    // size in hundredths of a scene unit.
    QAction* acUndo = nullptr; // Ctrl+Z: the last arrangement command or delete
    void mnIconTypeClick(QAction* entry);
    void mnSizeClick(QAction* entry);
    void mnAutoArrangeExecute();
    void mnStackIconsExecute();
    void acUndoExecute();
    // Every item's name under it ("ShowNames"), checked while they are shown.
    QAction* mnShowNames = nullptr;

    // Whether the first activation has run.
    bool Activated() const { return activated; }

    // Makes the room while it is still hidden (the splash is up): settings and theme, every
    // item in its place, places read from "Items.xml" settled, and a first picture drawn off
    // screen, so that showing it costs one frame. The loop stays asleep until it is shown.
    void Prepare();
    bool Prepared() const { return prepared; }

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void FormMouseMove();
    // Routes the view's (and, while it sleeps, the form's) pointer events to the pointer.
    void AttachPointer();
    // Routes the form's key presses to the room's keyboard rules.
    void AttachKeys();
    // Gives the view an accessible interface with a child per item, and announces the focus.
    void AttachAccessibility();
    // The item the next menu opens on, when the keyboard opens it on the focused item.
    NewtonBody* keyMenuBody = nullptr;
    // Makes the context menu and the actions with their shortcuts.
    void CreateCommands();
    // Adds "Open With", "New Folder" and "New Document" to the menu.
    void CreateOpenAndNewCommands();
    // Shows them for the item the menu opens over (Open With), or for empty floor (New).
    void UpdateOpenAndNewEntries();
    // Takes a new item into the room at once (the folder read again), falling at the point,
    // and puts its name up for renaming.
    void TakeNewItem(const QByteArray& path, const TVec3& at);
    // Makes the chosen application the default for the type when asked; tells a failure.
    void ApplyDefaultChoice(const TOpenWithAnswer& answer, const QString& contentType);
    void CreateShowNamesEntry();
    // Makes the window a child of the desktop window when there is one.
    void AttachToDesktop();
    // Attaches to the desktop, loads settings and theme, and makes every item in its place.
    void LoadRoom();
    // The loop runs or stops as the room wakes or falls asleep.
    void RoomAwake(bool on);
    // Whether the room has shown a picture since it last woke, or cannot show one now (hidden,
    // or its window not on the screen), so that waiting for one would keep it awake for good.
    bool PictureShownSinceWake() const;

    // Whether the context menu runs the command now (its entries act on the menu's item; keys
    // act on the item under the pointer).
    bool commandFromMenu = false;

    // Checks the type and size entries the command's items all share.
    void CheckArrangeEntries();

    bool activated = false;
    bool prepared = false;
    // The viewer's picture count when the loop last woke.
    quint64 picturesAtWake = 0;
    // Asleep, the 300 ms tick has nothing to do that anyone could see, so it stops and wakes
    // with the loop; the web-address text turns on by the ticks it missed.
    bool tickPausedAsleep = false;
    double tickPausedAt = 0;
    // The desktop window of another program the room lives in, while it does.
    TForeignWindowPtr desktopWindow;
    quintptr desktopWindowId = 0;
    // Struts, monitors' work areas and desktop windows coming and going.
    std::unique_ptr<TX11DesktopWatch> desktopWatch;
    // Drags over the desktop window the room lives in come to the room, while it lives there.
    std::unique_ptr<TX11DropProxy> dropProxy;
    // On a Wayland compositor with a layer shell: the room's window as the desktop's surface.
    std::unique_ptr<TWaylandDesktopSurface> waylandSurface;
    // Moves into the desktop window that covers the area, or out into a window of
    // its own; remakes the window when the desktop window it lived in is gone.
    // Visible before, the room is mapped again where it ends up.
    void AttachTo(const QRect& area);
    // A new window for the room, a desktop window of its own, shown when the room was.
    void RemakeWindow();
    void MoveIntoDesktopWindow(quintptr desktop);
    void MoveOutOfDesktopWindow();
};

// The 3D desktop form while it exists.
extern QPointer<TOpenGLForm> OpenGLForm;
