#pragma once

#include "physics/PickView.h"
#include "physics/glMatrixHelper.h"
#include "physics/unitNewtonImport.h"
#include "platform/ShellItemId.h"
#include "platform/TrashUndo.h"
#include "render/GLMaterial.h"
#include "render/GLRenderer.h"
#include "render/GLScene.h"
#include "scene/unitLayout.h"
#include "scene/unitRoomFocus.h"
#include "scene/unitRoomGraph.h"
#include "settings/unitAppFolders.h"
#include "settings/unitConfig.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// The program's start-up milestones, for timing the start (QT_LOGGING_RULES="lumiroom.start=true"
// with QT_MESSAGE_PATTERN="%{time process} %{message}"): the splash, the room's preparation, the
// first picture shown.
Q_DECLARE_LOGGING_CATEGORY(StartLog)

class QImage;
class TConfigStore;
class TIconItem;
class TIconItems;
class TNewtonMousePick;
class TRoomConfigScene;
class TRoomPileGestures;
class TRoomPointer;
class TRoomToss;
class TSysListView32;
class TTrashWatch;

// The picture the room is shown in, as picking and the rubber band need it: its size,
// unprojection through the matrices of its last picture, and the objects drawn inside a
// rectangle of it. The form hands its viewer's; without one the room records its own frames.
class IRoomView : public TPickView {
public:
    virtual QSize ViewSize() const = 0;
    // Objects drawn inside a rectangle of view pixels (origin top-left), each once, nearest
    // first; objects deleted since the picture was made are left out.
    virtual std::vector<TGLPickHit> PickedObjects(const QRect& area) const = 0;
    // Device pixels per view pixel of the screen the view is on: what the room's pictures of
    // text (the caption, the names) are made at, so that they stay sharp.
    virtual qreal DevicePixelRatio() const { return 1.0; }
};

// What the room is given by whoever makes it. Nothing here is looked up by the room itself.
struct TRoomServices {
    // Where "Items.xml" and the themes are.
    TAppFolders Folders;
    // The settings store the room loads its settings from (Load) and writes them back into
    // (Finish); not owned, may be null: built-in settings.
    TConfigStore* Store = nullptr;
    // Where the room's errors go (layout files, settings that could not be applied); empty:
    // nowhere.
    std::function<void(const QString& message)> ShowError;
    // Seconds on a monotonic clock; empty: the steady clock.
    std::function<double()> Clock;
    // The folder whose items fill the room (raw path bytes); empty: the user's desktop folder.
    QByteArray DesktopFolder;
};

// What the room asks of the window that shows it; each hook may stay empty (no window).
struct TRoomHost {
    // The loop is to run (true) or stop (false).
    std::function<void(bool awake)> Awake;
    // Something the scene does not hold changed (the band came, moved or went).
    std::function<void()> Redraw;
    // Open the item (a double-click); the room may be gone when it returns.
    std::function<void(TIconItem* item)> Launch;
    // The loop's pause before each frame, in milliseconds (negative: none).
    std::function<void(int milliseconds)> FramePause;
    // The window is to lie over this work area (screen coordinates).
    std::function<void(const QRect& area)> WindowBounds;
};

// The room without its window: the physics world, the scene graph with the theme's pictures,
// the items of the desktop folder, the pick object and the pointer; beside them the layout file
// (its unread, damaged and failed states and the save delay), the arrangement commands with
// their undo, and the sleep rule of the frame loop with the clock it was given.
//
// It can be made and driven without a display: Step() runs a frame, the pointer takes events in
// view pixels of the view it is shown in (its own recorded view of ViewSize() when no window set
// one), and the desktop folder's changes arrive as they do for the form.
//
// UI thread only. The members are declared so that each goes before what it uses.
class TRoom : public QObject, public TRoomGraph {
    Q_OBJECT

public:
    explicit TRoom(TRoomServices services);
    ~TRoom() override;
    TRoom(const TRoom&) = delete;
    TRoom& operator=(const TRoom&) = delete;

    // Seconds on the room's clock.
    double Now() const;
    // Seconds on the steady clock, the room's clock unless it was given another.
    static double SteadyNow();

    // The window's hooks; set them before the room is loaded.
    TRoomHost Host;
    // The view picking and the band go through (not owned; it must outlive the room or be
    // replaced first); null: the room's own recorded view.
    void SetView(const IRoomView* view);
    const IRoomView& View() const;
    // The size of the room's own recorded view (a window's view brings its own).
    void SetOwnViewSize(QSize size);

    // Settings and theme from the store (a setting that cannot be applied is told), then the
    // layout "Items" with every item of the desktop folder.
    void Load();
    // Runs the world a few steps unseen to tell the still bodies from the moving ones, puts
    // every body back at its place, and puts the still ones to sleep there. Only when some item
    // had a place in the layout.
    void Settle();
    // The room's end, once: the layout (only a loaded one) and the settings are saved.
    void Finish();

    // One frame: steps the world by `deltaTime` seconds, updates the grab or hover, places the
    // caption, keeps every item in the room and hands each body's matrix to its scene object.
    void Step(double deltaTime);
    // Whether an item's body is awake (moving, or not yet still long enough to sleep).
    bool AnyBodyAwake() const;

    // The sleep rule. The room is awake while someone uses it: Touch() when the user does
    // something; SleepDue() at each tick tells whether the room has been left alone longer than
    // "RanderingAutoSleep" seconds (a negative setting reads as 0) and, so that even a limit of
    // 0 shows the room, has shown a picture since it woke. Nothing the user holds (an item, a
    // band) is put to sleep.
    void Touch();
    bool SleepDue(bool pictureShownSinceWake);
    // Wakes or puts to sleep, through the host; falling asleep schedules a layout save (the
    // items have come to rest) and gives freed memory back.
    void SetAwake(bool on);
    bool Awake() const { return awake; }
    // Gives the memory the process has freed back to the system.
    static void ReturnFreeMemory();
    // When the user last did something (the clock's time base).
    double LastActivity = 0;

    // Items. AddDesktopItem returns whether the open layout document knew the item's place;
    // `picture`, when given, is the item's picture read beforehand.
    bool AddDesktopItem(const ShellItemIdPtr& id, const QImage* picture = nullptr);
    void SysListView32AddItem(const ShellItemIdPtr& id);
    void SysListView32Deletion(const ShellItemIdPtr& id);
    // Another program renamed an item: it keeps its place, shape and selection under the new
    // name.
    void SysListView32Rename(const ShellItemIdPtr& oldId, const ShellItemIdPtr& newId);
    // Takes an item out of the room: the pointer lets go of every reference to it first.
    void RemoveItem(int index);
    // The Trash filled or emptied: its item takes its picture again.
    void TrashChanged();
    // Every item of the room, in order.
    std::vector<TIconItem*> AllItems() const;

    // The layout file of a name ("Items", or a profile's path without ".xml"). Load recreates
    // every item from the desktop folder list with the layout's places; Save writes the live
    // items' places. Errors are shown once. A load whose file cannot be read after the room
    // was filled leaves the room as it is. Returns whether the save (or load) went well.
    bool LoadLayout(const QString& name);
    bool SaveLayout(const QString& name);
    // "Items.xml" is written this long after the arrangement changed; unchanged arrangements
    // are not written again.
    void ScheduleLayoutSave();
    static constexpr int LayoutSaveDelayMs = 1500;
    bool LayoutSavePending() const { return layoutSaveTimer.isActive(); }
    void CancelLayoutSave() { layoutSaveTimer.stop(); }
    bool LayoutLoaded() const { return layoutLoaded; }
    // Items of the last layout load that had no place in it (they take new ones and fall).
    int PlacesMissing() const { return placesMissing; }

    // The arrangement. Each command makes the bodies of the items it reshapes or moves again,
    // at rest (what lay on or beside them wakes), keeps what it changed for one undo, wakes the
    // room and has the places saved soon.
    // The items the type and size act on: the selection, else the item the menu opened on (none
    // when it has gone), else every item.
    std::vector<TIconItem*> ArrangeTargets() const;
    void SetItemsType(std::uint8_t type);
    void SetItemsSize(float size);
    // Rows on the floor along z from the back wall, a new row 1.5 further along x when one is
    // full (further for items larger than that), and when the rows reach the right wall a new
    // layer of rows on top: the selection when it holds two items or more, else every item.
    void AutoArrange();
    // The selection piled at the place of the item the menu opened on (else the first item),
    // which goes first in the selection.
    void StackIcons();
    // Puts every item the last command changed back: its place, type and size. One level: a new
    // command, an undo, a refresh or a new layout forgets it.
    void UndoArrangement();
    bool CanUndoArrangement() const { return !arrangeUndo.empty(); }
    // Forgets the undo of an arrangement (the layout is read again); that of a delete stays.
    void ForgetArrangement() { arrangeUndo.clear(); }

    // Deleting (unitRoom_delete.cpp). DeleteItems moves the items' files to the Trash (never the
    // Trash item itself) and keeps, for one undo, the Trash's record of each with its place,
    // type and size; the items leave the room at once. Failures are told once.
    void DeleteItems(const std::vector<TIconItem*>& items);
    // Deletes the items' files for good (no Trash, no undo); a failure names what stayed.
    // Returns whether every item went.
    bool DeleteItemsForGood(const std::vector<TIconItem*>& items);
    // One undo for the arrangement commands and deletes: undoes whichever came last. A deleted
    // item comes back from the Trash into its folder and to its place, type and size in the
    // room; one whose name is taken meanwhile stays in the Trash, and that is told.
    void Undo();
    bool CanUndo() const { return !arrangeUndo.empty() || !deleteUndo.empty(); }
    // Rows of auto arrange: where items of these sizes and heights go, in order.
    static std::vector<TMatrix4>
    AutoArrangePlaces(const std::vector<std::pair<float, float>>& sizes);

    // Where items about to come fall (unitRoom_expect.cpp). The next item the folder list reports
    // under one of the names (or under a numbered variant of it, "name (2).ext", which a taken
    // name gives) and that the layout has no place for falls onto the floor at the point rather
    // than at a random place; several names expected together lie side by side around it. Each
    // name is taken once and forgotten ExpectedItemLifetime seconds (the room's clock) after the
    // call. The point is a floor point (FloorPointAt); y is ignored.
    void ExpectItemsAt(const std::vector<QByteArray>& fileNames, const TVec3& floorPoint);
    void ExpectItemAt(const QByteArray& fileName, const TVec3& floorPoint) {
        ExpectItemsAt({fileName}, floorPoint);
    }
    static constexpr double ExpectedItemLifetime = 10.0;
    // The height new items at an expected place fall from.
    static constexpr float ExpectedItemDropHeight = 6.0f;
    // The point of the floor under a point of the view (pixels, origin top-left), held inside
    // the walls; the view's ground point straight below the camera's aim when the line of sight
    // there misses the floor (above the horizon).
    TVec3 FloorPointAt(QPoint viewPoint) const;
    // How many expected names are still waiting.
    int ExpectedItems() const;

    // Selects every item of the room (in list order); TRoomPointer::Cancel ends a band or a grab
    // and empties the selection.
    void SelectAll();

    // The names under the items ("ShowNames"): each item's picture of its name is made when
    // names are turned on or the item comes, and made again when its name, the caption's
    // colours or the view's pixel ratio change; turned off, the pictures go. Step calls it
    // when any of these changed; call it to see a change before the next frame.
    void RefreshNames();
    // The keyboard (unitRoom_focus.cpp); the focus itself is the pointer's
    // (TRoomPointer::FocusItem), so that it goes with its item.
    // Where each item's centre is drawn in the room's view (pixels, origin top-left), in list
    // order; NaN for an item behind the eye.
    std::vector<QPointF> ItemCentresInView() const;
    // An arrow key: the focus goes to the nearest item that way (FocusNeighbour). Without a focus
    // it goes to the first selected item, else to the item drawn nearest the view's middle. With
    // `extend` (Shift) the item it left and the one it reached join the selection. Returns
    // whether it moved.
    bool MoveFocus(TFocusDirection direction, bool extend);
    // Ctrl+Space: the focused item leaves the selection or joins it.
    void ToggleFocusSelection();
    // Text typed in the room: the focus goes to the first item in name order whose name starts
    // with the word typed so far (TTypeAhead on the room's clock, accents and case ignored), and
    // that item is nudged upwards (TypeAheadLift units a second), so that it hops once and the
    // world settles it again. Returns whether an item was found.
    bool TypeAhead(const QString& text);
    // Whether text typed now would go on with the word typed before.
    bool TypingWord() const { return typeAhead.Continues(Now()); }
    static constexpr float TypeAheadLift = 5.0f;
    // Moving the focus from the keyboard shows the focused item's name below it, as the pointer
    // shows the name of the item under it, until the pointer moves.
    // What Enter opens: the selection, else the focused item, else nothing.
    std::vector<TIconItem*> OpenTargets() const;
    // The rectangle of the view (pixels, origin top-left) the item's box is drawn in, from the
    // body's place now; empty when part of it is behind the eye.
    QRectF ItemViewRect(const TIconItem* item) const;
    // Where the focus mark is drawn: ItemViewRect of the focused item grown by FocusMarkMargin
    // pixels; empty without a focus.
    QRectF FocusMarkRect() const;
    static constexpr double FocusMarkMargin = 4.0;

    // Redraws the caption for the text and shows or hides it.
    void ShowTitle(bool visible, const QString& text);
    // The frame loop's pause before each frame in milliseconds (the "RanderingSpeed" setting;
    // negative: none); the host's loop takes it.
    int FramePause = 30;
    // The caption's current text.
    QString TitleText;
    // The desktop folder list's selection made the given item, or the selection.
    void MirrorItem(const ShellItemId* id);
    void MirrorSelection();

    // Where the room's errors go (the sink the room was given; tests may replace it).
    std::function<void(const QString& message)> ShowError;

    // The settings record; its room-backed settings act on this room's scene.
    std::unique_ptr<TRoomConfigScene> RoomScene;
    TConfig Config;
    TConfigStore* const Store;
    const TAppFolders Folders;

    // The physics world: outlives every body, the pick object and the items.
    TNewtonWorldPtr World;
    // The scene (the room graph's objects live in it) and the theme's pictures.
    TGLScene GLScene1;
    TGLMaterialLibrary GLMaterialLibraryBack;

private:
    class TOwnView;
    class TViewForward;
    std::unique_ptr<TOwnView> ownView;
    const IRoomView* view = nullptr;
    std::unique_ptr<TViewForward> pickView;

public:
    std::unique_ptr<TNewtonMousePick> MousePick;
    // The pointer refers to the pick object and the items; items leaving the room at the end
    // still report to it.
    std::unique_ptr<TRoomPointer> Pointer;
    std::unique_ptr<TIconItems> IconItems;
    // The open layout document ("Items.xml" while no profile is being loaded).
    TLayoutDocument JvSimpleXML1;
    // The hidden desktop folder list, the source of the items.
    std::unique_ptr<TSysListView32> SysListView32;
    // The Trash item shows whether the Trash holds anything, whoever fills or empties it.
    std::unique_ptr<TTrashWatch> TrashWatch;
    // Items tossed at the Trash or a folder, and piles held standing, carried and leafed
    // through; they refer to the items and the pointer, and go first.
    std::unique_ptr<TRoomToss> Toss;
    std::unique_ptr<TRoomPileGestures> PileGestures;

private:
    void AttachListNotifications(bool attach);
    void ReportLayoutResult(const TLayoutFileResult& result);
    // The items an arrangement command changed, as they were before it.
    struct TArrangedItem {
        ShellItemIdPtr Id;
        TItemLayout Before;
    };
    // Keeps the items' shape and place for an undo (forgetting the one before).
    void RememberArrangement(const std::vector<TIconItem*>& items);
    void ArrangementChanged();
    // Reshapes the targets that differs() picks (keeping them for an undo), if any.
    void ReshapeTargets(const std::function<bool(const TIconItem&)>& differs,
                        const std::function<void(TIconItem&)>& reshape);

    std::vector<TArrangedItem> arrangeUndo;
    // Names expected at a place, in the order they were expected.
    struct TExpectedItem {
        QByteArray FileName;
        float X = 0, Z = 0;
        double Until = 0;
    };
    std::vector<TExpectedItem> expectedItems;
    // The place expected for an item of this file name, taken (the name is no longer expected);
    // false when none is.
    bool TakeExpectedPlace(const QByteArray& fileName, float& x, float& z);
    // The items the last delete sent to the Trash, with their shape and place then. At most one
    // of arrangeUndo and deleteUndo holds anything: the undo is of the last command.
    struct TDeletedItem {
        TTrashedItem Trashed;
        TItemLayout Before;
        QString Name;
    };
    std::vector<TDeletedItem> deleteUndo;
    void UndoDelete();

    // How the names were last made (RefreshNames), and the pictures of the names in use, so
    // that items of the same name share one.
    struct TNamesLook {
        bool Shown = false;
        TColorValue Text = 0, Background = 0;
        qreal PixelRatio = 1.0;
        bool operator==(const TNamesLook&) const = default;
    };
    TNamesLook CurrentNamesLook() const;
    void GiveName(TIconItem& item);
    TNamesLook namesLook;
    std::unordered_map<QString, std::weak_ptr<TGLPicture>> namePictures;
    TTypeAhead typeAhead;
    // Whether the caption shows the focused item's name (the keyboard moved the focus last), and
    // stands at that item rather than at the pointer.
    bool captionOnFocus = false;
    void ShowFocusCaption();
    std::function<double()> clock;
    bool awake = false;
    bool finished = false;

    // Whether this session may write "Items.xml": not when it existed but could not be read at
    // start, since a save would replace an arrangement never seen.
    bool itemsFileUnread = false;
    bool itemsFileUnreadReported = false;
    // Whether the last save of "Items.xml" failed (its error was shown once).
    bool itemsSaveFailed = false;
    // The bytes "Items.xml" was last written with, or read as.
    QByteArray itemsFileBytes;
    bool layoutLoaded = false;
    int placesMissing = 0;
    TLayoutRandom layoutRandom;
    QTimer layoutSaveTimer;
    QMetaObject::Connection addedConnection;
    QMetaObject::Connection deletedConnection;
    QMetaObject::Connection renamedConnection;
};
