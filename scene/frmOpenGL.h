#pragma once

#include "render/GLCadencer.h"
#include "render/GLMaterial.h"
#include "render/GLScene.h"
#include "render/GLViewer.h"
#include "scene/unitLayout.h"
#include "settings/unitConfig.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "platform/ShellItemId.h"

class TGLCamera;
class TGLCanvas;
class TGLDummyCube;
class TGLHUDSprite;
class TGLLightSource;
class TGLPlane;
class TGLSceneViewer;
class TGLShadowVolume;
class TGLSpaceText;
class TGLSphere;
class TConfigStore;
class TIconItems;
struct TShellListEntry;
class TNewtonMousePick;
class TRoomConfigScene;
class TSysListView32;
class TViewerPickView;
struct NewtonBody;
struct NewtonWorld;

// The rubber-band corners in view pixels, in the order the user dragged them
// (Left/Top is where the drag started); not normalised.
struct TSelectBox {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// The 3D desktop: a borderless window over the work area of one monitor, below
// every ordinary window, showing the room with the desktop's items.
//
// Owns the scene, the viewer, the cadencer, the physics world, the pick object
// and the hidden desktop folder list. Everything runs on the UI thread.
// Rendering is asleep (cadencer and viewer disabled) until something wakes it.
class TOpenGLForm : public QWidget {
    Q_OBJECT

public:
    // `appDir` is the program's folder with a trailing "/". `store` is the
    // settings store the form loads its settings from at activation and saves
    // them into when destroyed (not owned; may be null: built-in settings).
    // `desktopFolder` is the folder whose items fill the room (raw path bytes;
    // empty: the user's desktop folder).
    explicit TOpenGLForm(const QString& appDir, TConfigStore* store = nullptr,
                         QWidget* parent = nullptr, const QByteArray& desktopFolder = {});
    ~TOpenGLForm() override;

    // Hides a visible desktop (and stops its frame loop) or shows a hidden one
    // (parented to the desktop window again, and awake).
    void ToggleDesktop();

    // Wakes (true) or stops (false) the frame loop and the viewer.
    void SetRendering(bool on);
    bool Rendering() const;

    // Moves the window over the primary screen's work area.
    void PlaceOnPrimaryWorkArea();

    // The frame handler: steps the world by `deltaTime` seconds, updates the
    // grab or hover, places the caption, keeps every item in the room.
    void GLCadencerProgress(double deltaTime, double newTime);
    // Every 300 ms: auto-sleep, the frame-rate text, the turning web address.
    void Timer1Timer();
    // Draws the rubber band over the rendered picture.
    void GLSceneViewerPostRender(TGLCanvas& canvas);
    // The custom projection: 45 degrees, aspect 1, near 1, far 500, whatever
    // the view's shape (the square view is stretched to the window).
    static void GL_CameraCustomPerspective(QMatrix4x4& projection, int width, int height);

    // Seconds on a monotonic clock, the time base of LastActivity.
    static double Now();

    // Components.
    TGLSceneViewer* GLSceneViewer = nullptr;
    TGLScene GLScene1;
    TGLCadencer GLCadencer;
    QTimer Timer1;
    TGLMaterialLibrary GLMaterialLibraryBack;
    std::unique_ptr<TSysListView32> SysListView32;

    // The scene graph, in render order.
    TGLDummyCube* GL_Look = nullptr;
    TGLDummyCube* GL_Light = nullptr;
    TGLSphere* GL_LightSphere1 = nullptr;
    TGLLightSource* GL_LightSource1 = nullptr;
    TGLSphere* GL_LightSphere2 = nullptr;
    TGLLightSource* GL_LightSource2 = nullptr;
    TGLShadowVolume* GL_Shadow = nullptr;
    TGLPlane* GL_Floor_Top = nullptr;
    TGLPlane* GL_Floor_Bottom = nullptr;
    TGLPlane* GL_Floor_Left = nullptr;
    TGLPlane* GL_Floor_Right = nullptr;
    TGLPlane* GL_Floor_Front = nullptr;
    TGLPlane* GL_Floor_Back = nullptr;
    TGLDummyCube* GL_NewtonObjects = nullptr;
    TGLHUDSprite* GL_TitleSprite = nullptr;
    TGLDummyCube* GL_URLDummyCube = nullptr;
    TGLSpaceText* GL_URLText = nullptr;
    TGLSpaceText* GL_FPSText = nullptr;
    TGLDummyCube* GL_Flicuring = nullptr;
    TGLCamera* GL_Camera = nullptr;

    // The open layout document ("Items.xml" while no profile is being loaded).
    TLayoutDocument JvSimpleXML1;

    // Physics and picking.
    NewtonWorld* World = nullptr;
    std::unique_ptr<TIconItems> IconItems;
    std::unique_ptr<TViewerPickView> PickView;
    std::unique_ptr<TNewtonMousePick> MousePick;

    // Interaction state.
    QPoint MousePos;
    double LastActivity = 0;
    double LastDblClick = 0;
    NewtonBody* EnteredBody = nullptr;
    NewtonBody* ContextBody = nullptr;
    bool SelectBoxActive = false;
    TSelectBox SelectBox;

    // The settings record; its room-backed settings act on this form's scene.
    std::unique_ptr<TRoomConfigScene> RoomScene;
    TConfig Config;
    TConfigStore* Store = nullptr;

    // Icon items: one per entry of the desktop folder list. AddDesktopItem
    // returns whether the open layout document knew the item's place.
    bool AddDesktopItem(const ShellItemIdPtr& id);
    void SysListView32AddItem(const ShellItemIdPtr& id);
    void SysListView32Deletion(const ShellItemIdPtr& id);
    // Another program renamed an item: it keeps its place, shape and selection
    // under the new name.
    void SysListView32Rename(const ShellItemIdPtr& oldId, const ShellItemIdPtr& newId);
    // Takes an item out of the room: every reference to its body (hover,
    // context, selection, brightening) is let go first.
    void RemoveItem(int index);
    // Whether an entry of the desktop folder list holds this very object.
    bool IsItemListed(const ShellItemId* id) const;

    // The layout file of a name ("Items", or a profile's path without ".xml").
    // Load recreates every item from the desktop folder list with the layout's
    // places; Save writes the live items' places. Errors are shown once.
    // A load whose file cannot be read (damaged or unreadable) after the room
    // was filled leaves the room as it is. Returns whether the save (or load)
    // went well.
    bool LoadLayout(const QString& name);
    bool SaveLayout(const QString& name);

    // The arrangement is written to "Items.xml" shortly after it changes (an item
    // comes or goes, the room falls asleep with its items at rest), so that a
    // failure shows while the program runs and an abrupt end loses little.
    // Unchanged arrangements are not written again.
    void ScheduleLayoutSave();
    QTimer LayoutSaveTimer;
    static constexpr int LayoutSaveDelayMs = 1500;

    // Where layout errors go; a non-modal message box unless a test replaces it.
    std::function<void(const QString& message)> ShowError;

    // --- pointer: hover, caption, grab and throw, rubber band, double-click ---
    // The selected items, nearest to the viewer first as the band found them.
    // An item is in it exactly while its Selected flag is set.
    std::vector<class TIconItem*> SelectList;
    // Pointer handlers of the view (view pixels, origin top-left).
    void GLSceneViewerMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void GLSceneViewerMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x,
                                int y);
    void GLSceneViewerMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void GLSceneViewerDblClick();
    // Hover notifications of MousePick.
    void ItemEntered(NewtonBody* body);
    void ItemLeft(NewtonBody* body);
    void ClearSelection();
    // Appends the icon items among the area pick's objects, in its order, and marks them.
    void AddPickedToSelection(const std::vector<TGLPickHit>& picked);
    // An item about to be removed from the room leaves the selection.
    void RemoveFromSelection(const class TIconItem* item);
    // Redraws the caption for the text and shows or hides it.
    void ShowTitle(bool visible, const QString& text);
    // The desktop folder list's selection made the given item, or the selection.
    void MirrorItem(const ShellItemId* id);
    void MirrorSelection();
    // Opens the item with its default action.
    void LaunchItem(class TIconItem* item);
    // Routes the view's (and, while it sleeps, the form's) pointer events to the handlers.
    void AttachPointer();
    // The caption's current text and the brightening of the icon under the pointer.
    QString TitleText;
    static constexpr float HoverBrightness = 1.5f;
    // A press this many seconds or less after a double-click's end belongs to it.
    static constexpr double DoubleClickWindow = 0.05;
    NewtonBody* BrightenedBody = nullptr;
    QImage BrightenedOriginal;
    std::uint64_t BrightenedSerial = 0;
    // --- end of pointer ---

    // Whether the first activation has run.
    bool Activated() const { return activated; }

protected:
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate(const QByteArray& desktopFolder);
    void FormActivate();
    void FormDestroy();
    void BuildScene();
    void FormMouseMove();
    // Makes the window a child of the desktop window when there is one.
    void AttachToDesktop();
    void AttachListNotifications(bool attach);
    void ReportLayoutResult(const TLayoutFileResult& result);

    // Whether this session may write "Items.xml": not when it existed but could
    // not be read at start, since a save would replace an arrangement never seen.
    bool itemsFileUnread = false;
    bool itemsFileUnreadReported = false;
    // Whether the last save of "Items.xml" failed (its error was shown once).
    bool itemsSaveFailed = false;
    // The bytes "Items.xml" was last written with, or read as.
    QByteArray itemsFileBytes;
    // Whether the room was filled from a layout (the first load ran).
    bool layoutLoaded = false;

    TLayoutRandom layoutRandom;
    QMetaObject::Connection addedConnection;
    QMetaObject::Connection deletedConnection;
    QMetaObject::Connection renamedConnection;

    QString appDir;
    bool activated = false;
};

// The 3D desktop form while it exists.
extern QPointer<TOpenGLForm> OpenGLForm;
