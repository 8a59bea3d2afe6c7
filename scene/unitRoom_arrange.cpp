// Arranging the room's items: their type (flat tile or cube) and size, rows on the floor, a pile
// of the selection, and undoing the last of these.
#include "scene/unitRoom.h"

#include "physics/NewtonRoom.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace {

// Rows run along z from the back wall towards the front; each item's centre lies one size past
// the start of its slot, and slots are the size and a gap long.
constexpr float RowStart = -9.0f;
constexpr float RowEnd = 9.0f;
constexpr float RowGap = 0.2f;
constexpr float RowPitch = 1.5f;
// Each item of a pile is sunk this far into the one below, so the pile settles at once.
constexpr float PileSink = 0.01f;

TMatrix4 UprightAt(float x, float y, float z) {
    TMatrix4 m = IdentityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

} // namespace

std::vector<TIconItem*> TRoom::ArrangeTargets() const {
    const std::vector<TIconItem*>& selected = Pointer->SelectList();
    if (!selected.empty())
        return selected;
    if (Pointer->ContextBody || Pointer->ContextLeft) {
        if (TIconItem* item = IconItems->FindByBody(Pointer->ContextBody))
            return {item};
        return {};
    }
    return AllItems();
}

std::vector<TIconItem*> TRoom::AllItems() const {
    std::vector<TIconItem*> all;
    all.reserve(IconItems->List.size());
    for (const auto& item : IconItems->List)
        all.push_back(item.get());
    return all;
}

std::vector<TMatrix4> TRoom::AutoArrangePlaces(const std::vector<std::pair<float, float>>& sizes) {
    std::vector<TMatrix4> places;
    places.reserve(sizes.size());
    float x = RowStart;
    float z = RowStart;
    for (const auto& [d, h] : sizes) {
        if (z + d > RowEnd) {
            x += RowPitch;
            z = RowStart;
        }
        places.push_back(UprightAt(x, h / 2, z + d));
        z += d + RowGap;
    }
    return places;
}

void TRoom::RememberArrangement(const std::vector<TIconItem*>& items) {
    arrangeUndo.clear();
    deleteUndo.clear(); // one undo: the last command's
    arrangeUndo.reserve(items.size());
    for (TIconItem* item : items) {
        TItemLayout before;
        before.IconType = item->IconType;
        before.IconSize = item->IconSize;
        before.Matrix = item->GetMatrix();
        arrangeUndo.push_back({item->PIDL, before});
    }
}

void TRoom::ArrangementChanged() {
    SetAwake(true);
    ScheduleLayoutSave();
}

void TRoom::ReshapeTargets(const std::function<bool(const TIconItem&)>& differs,
                           const std::function<void(TIconItem&)>& reshape) {
    std::vector<TIconItem*> changed;
    for (TIconItem* item : ArrangeTargets())
        if (differs(*item))
            changed.push_back(item);
    if (changed.empty())
        return;
    RememberArrangement(changed);
    for (TIconItem* item : changed)
        reshape(*item);
    ArrangementChanged();
}

void TRoom::SetItemsType(std::uint8_t type) {
    ReshapeTargets([type](const TIconItem& item) { return item.IconType != type; },
                   [type](TIconItem& item) { item.SetIconType(type); });
}

void TRoom::SetItemsSize(float requested) {
    const float size = RoomIconSize(requested);
    ReshapeTargets([size](const TIconItem& item) { return item.IconSize != size; },
                   [size](TIconItem& item) { item.SetIconSize(size); });
}

void TRoom::AutoArrange() {
    std::vector<TIconItem*> targets = Pointer->SelectList();
    if (targets.size() < 2) {
        targets.clear();
        for (const auto& item : IconItems->List)
            targets.push_back(item.get());
    }
    if (targets.empty())
        return;
    std::vector<std::pair<float, float>> sizes;
    sizes.reserve(targets.size());
    for (const TIconItem* item : targets)
        sizes.emplace_back(item->IconSize, item->ItemHeight());
    const std::vector<TMatrix4> places = AutoArrangePlaces(sizes);
    RememberArrangement(targets);
    for (std::size_t i = 0; i < targets.size(); ++i)
        targets[i]->Rebuild(places[i]);
    ArrangementChanged();
}

void TRoom::StackIcons() {
    if (Pointer->SelectList().size() < 2 || Pointer->ContextLeft)
        return;
    const TIconItem* base =
        Pointer->ContextBody ? IconItems->FindByBody(Pointer->ContextBody) : IconItems->GetItem(0);
    if (!base)
        return;
    Pointer->MoveToFront(base);
    const TMatrix4 at = base->GetMatrix();
    const float bx = at[12];
    const float bz = at[14];
    const std::vector<TIconItem*> pile = Pointer->SelectList();
    RememberArrangement(pile);
    float s = 0;
    for (TIconItem* item : pile) {
        const float h = item->ItemHeight();
        item->Rebuild(UprightAt(bx, h / 2 + s, bz));
        s += h - PileSink;
    }
    ArrangementChanged();
}

void TRoom::UndoArrangement() {
    if (arrangeUndo.empty())
        return;
    std::unordered_map<const ShellItemId*, TIconItem*> live;
    live.reserve(IconItems->List.size());
    for (const auto& item : IconItems->List)
        live.emplace(item->PIDL.get(), item.get());
    const std::vector<TArrangedItem> undo = std::move(arrangeUndo);
    arrangeUndo.clear();
    for (const TArrangedItem& was : undo) {
        // An item that left the room since is not brought back.
        const auto found = live.find(was.Id.get());
        if (!was.Id || found == live.end())
            continue;
        TIconItem* item = found->second;
        item->IconType = was.Before.IconType;
        item->IconSize = RoomIconSize(was.Before.IconSize);
        item->Rebuild(was.Before.Matrix);
    }
    ArrangementChanged();
}
