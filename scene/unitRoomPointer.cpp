#include "scene/unitRoomPointer.h"

#include "physics/NewtonMousePick.h"
#include "scene/unitIconItem.h"
#include "settings/unitConfig.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

TRoomPointer::TRoomPointer(TNewtonMousePick& pickObject, TIconItems& iconItems,
                           const TConfig& settings, TClock clock, TAreaPick area)
    : pick(pickObject), items(iconItems), config(settings), now(std::move(clock)),
      areaPick(std::move(area)) {
    LastDblClick = now();
}

void TRoomPointer::Caption(bool visible, const QString& text) {
    captionVisible = visible;
    if (OnCaption)
        OnCaption(visible, text);
}

void TRoomPointer::Trail(double time, int x, int y) {
    if (time < 0.0)
        time = now();
    // Out of order (another clock, a wrapped counter): start again from here.
    if (!trail.empty() && time < trail.back().time)
        trail.clear();
    trail.push_back({time, QPoint(x, y)});
    // The first point kept is the last one at or before the window: where the pointer was
    // when the window opened.
    const auto stillInWindow = [&](const TTrailPoint& p) {
        return p.time > time - ThrowWindow;
    };
    const auto first = std::find_if(trail.begin(), trail.end(), stillInWindow);
    if (first - trail.begin() > 1)
        trail.erase(trail.begin(), first - 1);
}

namespace {

// The modifiers that change what a click or a band does to the selection.
Qt::KeyboardModifiers SelectionModifiers(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
}

} // namespace

void TRoomPointer::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                             double time) {
    if (OnPress)
        OnPress();
    if (button == Qt::LeftButton && now() - LastDblClick > DoubleClickWindow) {
        pick.Pick(x, y);
        trail.clear();
        pressArmed = true;
        pressStrayed = false;
        pressAt = QPoint(x, y);
        pressModifiers = SelectionModifiers(shift);
        pressItem = pick.PickedBody() ? items.FindByBody(pick.PickedBody()) : nullptr;
        if (pick.PickedBody())
            Trail(time, x, y);
        else {
            SelectBoxActive = true;
            SelectBox = {x, y, x, y};
            Redraw(); // the band is drawn over the picture
        }
        // A press on a selected item carries the selection with it, to wherever it is let go.
        carried.clear();
        if (pressItem && pressItem->Selected)
            carried = selectList;
        // Ctrl and Shift build on the selection; a plain press starts a new one.
        if (!pressModifiers)
            ClearSelection();
    }
    MousePos = QPoint(x, y);
    Caption(false, QString());
}

void TRoomPointer::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, int x, int y,
                             double time) {
    if (OnActivity)
        OnActivity();
    if (pick.PickedBody())
        Trail(time, x, y);
    if (pressArmed && (buttons & Qt::LeftButton) &&
        (std::abs(x - pressAt.x()) > ClickSlop || std::abs(y - pressAt.y()) > ClickSlop))
        pressStrayed = true;
    if ((buttons & Qt::LeftButton) && SelectBoxActive &&
        (SelectBox.Right != x || SelectBox.Bottom != y)) {
        SelectBox.Right = x;
        SelectBox.Bottom = y;
        Redraw();
    }
    MousePos = QPoint(x, y);
    outside = false;
    // A click hid the caption; moving on over the same item shows it again.
    if (buttons == Qt::NoButton && !captionVisible && EnteredBody)
        if (const TIconItem* item = items.FindByBody(EnteredBody))
            Caption(true, item->DisplayName);
}

void TRoomPointer::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y,
                           double time) {
    if (button != Qt::LeftButton)
        return;
    const bool click = pressArmed && !pressStrayed && std::abs(x - pressAt.x()) <= ClickSlop &&
                       std::abs(y - pressAt.y()) <= ClickSlop;
    TIconItem* const clicked = click ? pressItem : nullptr;
    const Qt::KeyboardModifiers modifiers = pressModifiers;
    pressArmed = false;
    pressItem = nullptr;
    NewtonBody* const released = pick.PickedBody();
    if (pick.PickedBody()) {
        // Thrown with the pointer's last moves: the frames may not have seen any of them.
        Trail(time, x, y);
        const TTrailPoint& from = trail.front();
        const TTrailPoint& to = trail.back();
        const double seconds = std::min(to.time - from.time, ThrowWindow);
        pick.Throw(pick.PointerVelocity(from.at.x(), from.at.y(), to.at.x(), to.at.y(),
                                        static_cast<float>(seconds)));
        trail.clear();
    }
    pick.Release();
    // A click lets go of nothing: only an item moved by the hand may land somewhere.
    if (released && !click && OnReleased)
        OnReleased(released);
    // A press on an item that never strayed was a click on it, not a grab.
    if (clicked)
        ClickItem(clicked, modifiers);
    if (!SelectBoxActive)
        return;
    SelectBoxActive = false;
    // A click without a drag still selects what lies under its one pixel.
    if (SelectBox.Left == SelectBox.Right)
        ++SelectBox.Right;
    if (SelectBox.Top == SelectBox.Bottom)
        ++SelectBox.Bottom;
    const QRect area(QPoint(std::min(SelectBox.Left, SelectBox.Right),
                            std::min(SelectBox.Top, SelectBox.Bottom)),
                     QSize(std::abs(SelectBox.Right - SelectBox.Left),
                           std::abs(SelectBox.Bottom - SelectBox.Top)));
    if (areaPick) {
        if (modifiers & Qt::ControlModifier) {
            const std::vector<TGLPickHit> picked = areaPick(area);
            // Toggled as a whole: what the band held that was selected goes, the rest comes.
            std::vector<TIconItem*> held;
            for (const auto& item : items.List)
                for (const TGLPickHit& hit : picked)
                    if (hit.Object == item->GLObject)
                        held.push_back(item.get());
            for (TIconItem* item : held)
                ToggleSelection(item);
        } else {
            AddPickedToSelection(areaPick(area));
        }
    }
    Redraw(); // the band is gone
}

void TRoomPointer::ClickItem(TIconItem* item, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ControlModifier)
        ToggleSelection(item);
    else if (modifiers & Qt::ShiftModifier)
        AddToSelection(item);
    else {
        ClearSelection();
        AddToSelection(item);
    }
    SetFocusItem(item);
}

void TRoomPointer::Redraw() {
    if (OnRedraw)
        OnRedraw();
}

void TRoomPointer::DblClick() {
    if (EnteredBody)
        if (TIconItem* item = items.FindByBody(EnteredBody))
            if (OnLaunch) {
                // A launch waits for its effect, and the program may end meanwhile, this with it.
                const std::weak_ptr<char> alive = lifetime;
                OnLaunch(item);
                if (alive.expired())
                    return;
            }
    // The launch may have removed things; the pick object is still ours.
    pick.Release();
    LastDblClick = now();
}

void TRoomPointer::Frame() {
    if (outside && !pick.PickedBody())
        return;
    pick.MouseMove(MousePos.x(), MousePos.y());
}

void TRoomPointer::HoverAt(const QPoint& at) {
    if (pick.PickedBody())
        return; // a held item follows the pointer; nothing else is hovered meanwhile
    MousePos = at;
    outside = false;
    pick.MouseMove(at.x(), at.y());
}

void TRoomPointer::PointerLeft() {
    if (Holding())
        return;
    outside = true;
    // Nothing is grabbed: forgetting the hovered body is a leave of it.
    if (NewtonBody* hovered = pick.HoverBody())
        pick.ForgetBody(hovered);
    // Whatever the pick thought, nothing of the room is under the pointer any more.
    if (EnteredBody)
        ItemLeft(EnteredBody);
    RestoreBrightened();
    if (captionVisible)
        Caption(false, QString());
}

bool TRoomPointer::Holding() const {
    return pick.PickedBody() != nullptr || SelectBoxActive;
}

void TRoomPointer::ItemEntered(NewtonBody* body) {
    TIconItem* item = items.FindByBody(body);
    if (!item)
        return;
    item->SetColor(item->Selected ? config.SelectedIconColor : config.EnteredIconColor);
    EnteredBody = body;

    // The icon picture lights up while the pointer is on it (the renderer brightens it).
    RestoreBrightened();
    item->GLObject->SetPictureBrightness(HoverBrightness);
    brightenedBody = body;
    Caption(true, item->DisplayName);
}

void TRoomPointer::ItemLeft(NewtonBody* body) {
    TIconItem* item = items.FindByBody(body);
    if (body && body == brightenedBody)
        RestoreBrightened();
    if (!item) {
        // The item under the pointer has left the room: its caption goes with it.
        if (body && body == EnteredBody)
            EnteredBody = nullptr;
        if (body && captionVisible)
            Caption(false, QString());
        return;
    }
    item->SetColor(item->Selected ? config.SelectedIconColor : config.DefaultIconColor());
    EnteredBody = nullptr;
    Caption(false, QString());
}

void TRoomPointer::RestoreBrightened() {
    if (!brightenedBody)
        return;
    if (TIconItem* item = items.FindByBody(brightenedBody))
        item->GLObject->SetPictureBrightness(1.0f);
    brightenedBody = nullptr;
}

void TRoomPointer::Cancel() {
    if (SelectBoxActive) {
        SelectBoxActive = false;
        Redraw(); // the band is gone
    }
    trail.clear();
    pressArmed = false; // the release that follows is no click
    pressItem = nullptr;
    pick.Release();
    ClearSelection();
}

void TRoomPointer::ClearSelection() {
    if (selectList.empty())
        return;
    for (auto it = selectList.rbegin(); it != selectList.rend(); ++it)
        (*it)->SetSelected(false);
    selectList.clear();
}

void TRoomPointer::AddPickedToSelection(const std::vector<TGLPickHit>& picked) {
    if (picked.empty())
        return;
    // The pick names objects of the last frame drawn; only those that are still
    // a live item's scene object are looked at.
    std::unordered_map<const TGLBaseSceneObject*, TIconItem*> byObject;
    byObject.reserve(static_cast<size_t>(items.Count()));
    for (const auto& item : items.List)
        byObject.emplace(item->GLObject, item.get());
    for (const TGLPickHit& hit : picked) {
        const auto found = byObject.find(hit.Object);
        if (found != byObject.end())
            AddToSelection(found->second);
    }
}

void TRoomPointer::AddToSelection(TIconItem* item) {
    if (!item || item->Selected)
        return;
    selectList.push_back(item);
    item->SetSelected(true);
}

void TRoomPointer::RemoveFromSelection(TIconItem* item) {
    const auto it = std::find(selectList.begin(), selectList.end(), item);
    if (it == selectList.end())
        return;
    selectList.erase(it);
    item->SetSelected(false);
}

void TRoomPointer::ToggleSelection(TIconItem* item) {
    if (!item)
        return;
    if (item->Selected)
        RemoveFromSelection(item);
    else
        AddToSelection(item);
}

void TRoomPointer::SetFocusItem(TIconItem* item) {
    if (item == focusItem)
        return;
    focusItem = item;
    Redraw(); // the focus mark is drawn over the picture
    if (OnFocusChanged)
        OnFocusChanged(item);
}

void TRoomPointer::MoveToFront(const TIconItem* item) {
    const auto it = std::find(selectList.begin(), selectList.end(), item);
    if (it != selectList.end())
        std::rotate(selectList.begin(), it, it + 1);
}

void TRoomPointer::BodyRemade(NewtonBody* old, NewtonBody* made) {
    if (ContextBody == old)
        ContextBody = made;
    if (EnteredBody == old)
        EnteredBody = nullptr; // the pick finds the new body under the pointer again
    if (brightenedBody == old) {
        brightenedBody = made;
        RestoreBrightened(); // lit again when the pointer finds it
    }
}

void TRoomPointer::ItemLeaving(const TIconItem* item) {
    if (!item)
        return;
    if (OnItemLeaving)
        OnItemLeaving(item);
    if (item->Body) {
        if (item->Body == brightenedBody)
            brightenedBody = nullptr; // the picture goes with the item

        if (EnteredBody == item->Body) {
            EnteredBody = nullptr;
            Caption(false, QString());
        }
        if (ContextBody == item->Body) {
            ContextBody = nullptr;
            ContextLeft = true;
        }
    }
    if (item == pressItem)
        pressItem = nullptr;
    if (item == focusItem)
        SetFocusItem(nullptr);
    const auto it = std::find(selectList.begin(), selectList.end(), item);
    if (it != selectList.end()) {
        (*it)->SetSelected(false);
        selectList.erase(it);
    }
    carried.erase(std::remove(carried.begin(), carried.end(), item), carried.end());
}
