// Arranging the room's items: their type (flat tile or cube) and size, rows on the floor, a pile
// of the selection, and undoing the last of these.
#include "scene/unitRoom.h"

#include "physics/NewtonRoom.h"
#include "physics/RoomPiles.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

// Rows run along z from the back wall towards the front; each item's centre lies one size past
// the start of its slot, and slots are the size and a gap long.
constexpr float RowStart = -9.0f;
constexpr float RowEnd = 9.0f;
constexpr float RowGap = 0.2f;
constexpr float RowPitch = 1.5f;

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
    const std::vector<TIconItem*> pile = Pointer->SelectList();
    std::vector<TPileItem> shapes;
    shapes.reserve(pile.size());
    for (const TIconItem* item : pile)
        shapes.push_back({item->IconSize, item->ItemHeight()});
    // Items the floor has no room for any more (only with very many large ones) stay put.
    const std::vector<TMatrix4> places = PilePlaces(shapes, at[12], at[14]);
    const std::vector<TIconItem*> placed(pile.begin(),
                                         pile.begin() + static_cast<std::ptrdiff_t>(places.size()));
    // Other items where the piles go are moved aside first: a pile put onto them would be
    // pushed about and fall.
    float largest = 0.0f;
    for (const TIconItem* item : placed)
        largest = std::max(largest, item->IconSize);
    const TPileArea area = PileArea(places, largest);
    std::vector<std::pair<TIconItem*, TMatrix4>> aside;
    for (const auto& item : IconItems->List) {
        if (std::find(placed.begin(), placed.end(), item.get()) != placed.end())
            continue;
        TMatrix4 m = item->GetMatrix();
        const float size = item->IconSize;
        const float height = item->ItemHeight();
        // Half the item's widest extent, and a gap: an item moved aside must not be pushed
        // back against a pile by those it lands among.
        const float reach = 0.5f * std::sqrt(2.0f * size * size + height * height) + PileSpacing;
        const TVec3 to = OutOfPileArea(area, m[12], m[14], reach, 10.0f - size / 1.5f);
        if (to[0] == m[12] && to[2] == m[14])
            continue;
        m[12] = to[0];
        m[14] = to[2];
        aside.emplace_back(item.get(), m);
    }
    std::vector<TIconItem*> changed = placed;
    for (const auto& [item, m] : aside)
        changed.push_back(item);
    RememberArrangement(changed);
    for (const auto& [item, m] : aside)
        item->Rebuild(m);
    std::vector<NewtonBody*> bodies;
    bodies.reserve(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        placed[i]->Rebuild(places[i]);
        bodies.push_back(placed[i]->Body.get());
    }
    LayPileAtRest(IconItems->World, bodies);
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
