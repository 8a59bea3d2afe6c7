#pragma once

#include "render/GLRenderer.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct NewtonBody;
class TConfig;
class TIconItem;
class TIconItems;
class TNewtonMousePick;

// The rubber-band corners in view pixels, in the order the user dragged them
// (Left/Top is where the drag started); not normalised.
struct TSelectBox {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// The pointer on the room: presses, moves, releases and double-clicks on the view;
// grabbing and throwing items; the rubber band and the selection list; the item
// under the pointer (its colour, brightened picture and caption); the item with the keyboard's
// focus. Clicks select as icon views do: a click on an item selects it alone, with Ctrl toggles
// it, with Shift adds it, and gives it the focus; a click on bare floor empties the selection
// (with Ctrl or Shift it keeps it). A press that moves grabs the item as before, and a band
// selects what it holds (with Ctrl it toggles them, with Shift adds them). Needs no window:
// the pick object, the items, the settings, a clock and the view's area pick are
// passed in, so tests drive it frame by frame with a clock of their own.
//
// UI thread only. Refers to the pick object, the items and the settings without
// owning them; they must outlive it. The owner forwards the pick object's hover
// notifications to ItemEntered and ItemLeft, and calls ItemLeaving before an item
// leaves the room.
class TRoomPointer {
public:
    // Seconds on a monotonic clock.
    using TClock = std::function<double()>;
    // Objects drawn in the last frame inside a rectangle of view pixels (origin top-left),
    // each once, nearest first.
    using TAreaPick = std::function<std::vector<TGLPickHit>(const QRect& area)>;

    TRoomPointer(TNewtonMousePick& pick, TIconItems& items, const TConfig& config, TClock clock,
                 TAreaPick areaPick);
    TRoomPointer(const TRoomPointer&) = delete;
    TRoomPointer& operator=(const TRoomPointer&) = delete;

    // What the pointer asks of its owner; each may be left empty.
    std::function<void(bool visible, const QString& text)> OnCaption; // show or hide it
    // Open the item; it may destroy the pointer (the program ends while the launch waits).
    std::function<void(TIconItem* item)> OnLaunch;
    std::function<void()> OnActivity; // the user did something: stay awake
    // The picture changed in what the scene does not hold: the band came, moved or went.
    std::function<void()> OnRedraw;
    // The focus moved to another item, or to none (null).
    std::function<void(TIconItem* item)> OnFocusChanged;
    // An item is leaving the room (from ItemLeaving): whoever refers to it lets go.
    std::function<void(const TIconItem* item)> OnItemLeaving;
    // A button goes down on the view, before anything is grabbed.
    std::function<void()> OnPress;
    // The held body was let go (thrown or not), with the selection as it is then.
    std::function<void(NewtonBody* body)> OnReleased;

    // Pointer events of the view, in view pixels with the origin top-left. `time` is when the
    // event happened, in seconds on any clock shared by the events (the window system's event
    // times); left out (or below 0), the clock's now. Events handled in a burst after a slow frame
    // keep their own times, so a flick is thrown with the speed the hand gave it.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                   double time = NoEventTime);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y,
                   double time = NoEventTime);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                 double time = NoEventTime);
    static constexpr double NoEventTime = -1.0;
    // The double-click of the left button; the press that belongs to it follows as MouseDown.
    void DblClick();
    // Once a frame, after the world's step: the grabbed body follows the pointer, or the
    // item under it is looked for.
    void Frame();
    // The item under the view point (pixels) is looked for at once, as a frame would: a menu
    // opened by a click right after a quick move must not take the item the last frame found.
    void HoverAt(const QPoint& at);
    // The pointer has left the view (onto a panel or another window): that is a leave of the
    // item under it. A held drag or band goes on.
    void PointerLeft();
    // Whether the user holds something (an item or a band): the room must not sleep then.
    bool Holding() const;

    // Hover notifications of the pick object.
    void ItemEntered(NewtonBody* body);
    void ItemLeft(NewtonBody* body);

    void ClearSelection();
    // Escape: a band ends without selecting anything, a held item is let go where it is (not
    // thrown), and the selection is emptied.
    void Cancel();
    // Appends the icon items among the area pick's objects, in its order, and marks them.
    void AddPickedToSelection(const std::vector<TGLPickHit>& picked);
    // Appends one item to the selection and marks it (nothing when it is selected).
    void AddToSelection(TIconItem* item);
    // Takes one item out of the selection (nothing when it is not selected).
    void RemoveFromSelection(TIconItem* item);
    // Selects the item when it is not, and the other way round.
    void ToggleSelection(TIconItem* item);
    // The item with the keyboard's focus, or null. It is let go when it leaves the room.
    TIconItem* FocusItem() const { return focusItem; }
    // Gives the focus to an item of the room (null: to nothing); OnFocusChanged and a redraw
    // follow when it changes.
    void SetFocusItem(TIconItem* item);
    // Every reference to the item goes: hover, context, brightened picture, selection.
    void ItemLeaving(const TIconItem* item);
    // An item's body was made again: what referred to the old one follows the item.
    void BodyRemade(NewtonBody* old, NewtonBody* made);
    // Puts a selected item first in the selection, the others keeping their order (nothing
    // when it is not selected).
    void MoveToFront(const TIconItem* item);

    // The selected items, nearest to the viewer first as the band found them. An item is
    // in it exactly while its Selected flag is set; change it through the calls above.
    const std::vector<TIconItem*>& SelectList() const { return selectList; }
    // The selection as it was when the held item was pressed, when that item was in it: the
    // items carried along with it (the press itself empties the selection). Empty otherwise.
    const std::vector<TIconItem*>& Carried() const { return carried; }
    // The item whose picture is shown brightened (TGLCubeIcon::PictureBrightness), or null.
    NewtonBody* BrightenedBody() const { return brightenedBody; }

    // The last pointer position in view pixels.
    QPoint MousePos;
    // When the last double-click ended (the clock's time).
    double LastDblClick = 0;
    // The item under the pointer, and the one a context menu was opened on.
    NewtonBody* EnteredBody = nullptr;
    NewtonBody* ContextBody = nullptr;
    // The menu opened on an item that has left the room since (ContextBody is null then): its
    // commands act on nothing, not on the empty space's items.
    bool ContextLeft = false;
    // The rubber band while the left button is held over empty floor.
    bool SelectBoxActive = false;
    TSelectBox SelectBox;

    // The hovered picture is shown this much brighter: a third of the way to white.
    static constexpr float HoverBrightness = 1.5f;
    // A press this many seconds or less after a double-click's end belongs to it.
    static constexpr double DoubleClickWindow = 0.05;
    // A release throws the held item with the pointer's speed over this many last seconds.
    static constexpr double ThrowWindow = 0.1;
    // A press whose pointer strays no farther than this many pixels (either way) before the
    // release is a click.
    static constexpr int ClickSlop = 4;

private:
    // Expires with the pointer, for the calls out that may end it (a launch).
    std::shared_ptr<char> lifetime = std::make_shared<char>();
    // Where the pointer was while an item is held: from the press on, the positions of the last
    // ThrowWindow and the one before them.
    struct TTrailPoint {
        double time;
        QPoint at;
    };
    void Trail(double time, int x, int y);
    void RestoreBrightened();
    void Redraw();
    void Caption(bool visible, const QString& text);

    // Whether the caption is shown, and whether the pointer is outside the view (no hover
    // test until it comes back).
    bool captionVisible = false;
    bool outside = false;

    TNewtonMousePick& pick;
    TIconItems& items;
    const TConfig& config;
    TClock now;
    TAreaPick areaPick;
    std::vector<TIconItem*> selectList;
    std::vector<TIconItem*> carried;
    std::vector<TTrailPoint> trail;
    // The item whose picture is brightened.
    NewtonBody* brightenedBody = nullptr;
    TIconItem* focusItem = nullptr;
    // The left press under way, while it may still end as a click: where it was, its Ctrl and
    // Shift, the item it grabbed (null: the floor), and whether the pointer has strayed.
    bool pressArmed = false;
    bool pressStrayed = false;
    QPoint pressAt;
    Qt::KeyboardModifiers pressModifiers;
    TIconItem* pressItem = nullptr;
    void ClickItem(TIconItem* item, Qt::KeyboardModifiers modifiers);
};
