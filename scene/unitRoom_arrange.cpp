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
// the start of its slot, and slots are the size and a gap long. Rows lie RowPitch apart along x,
// further when their items are larger than that.
constexpr float RowStart = -9.0f;
constexpr float RowEnd = 9.0f;
constexpr float RowGap = 0.2f;
constexpr float RowPitch = 1.5f;
// A layer of rows is sunk this far into the tallest item of the layer below, so it settles at
// once.
constexpr float LayerSink = 0.01f;
// The inner faces of the walls (BuildRoomBodies), and how far inside the farthest place an item
// can rest at an item's centre is kept: a body pressed against its limit would be put back
// there frame after frame and never sleep.
constexpr float WallFace = 9.95f;
constexpr float RestMargin = 0.01f;

// How far from the middle of the room the centre of an item of that size may lie and rest:
// inside the hold KeepInRoom keeps it in (10 - size / 1.5) and clear of the walls.
float CentreLimit(float size) {
    const float held = 10.0f - RoomIconSize(size) / 1.5f;
    return std::max(0.0f, std::min(held, WallFace - size / 2) - RestMargin);
}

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
    // First the rows along z: a row is full when the next centre would pass the row's end or
    // the place where an item of its size rests.
    struct TRow {
        std::size_t First = 0, Count = 0;
        float Largest = 0, Tallest = 0;
    };
    std::vector<TRow> rows;
    std::vector<float> along(sizes.size());
    float z = RowStart;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto [d, h] = sizes[i];
        if (rows.empty() || (rows.back().Count > 0 && z + d > std::min(RowEnd, CentreLimit(d)))) {
            rows.push_back({i, 0, 0, 0});
            z = RowStart;
        }
        along[i] = std::clamp(z + d, -CentreLimit(d), CentreLimit(d));
        z += d + RowGap;
        TRow& row = rows.back();
        ++row.Count;
        row.Largest = std::max(row.Largest, d);
        row.Tallest = std::max(row.Tallest, h);
    }
    // Then the rows along x, each clear of the one before. When the next row would pass the
    // right wall, the rows start again at the left on top of those below: a new layer, resting
    // on the tallest item of the layer under it, so that every item has a place of its own and
    // none is pressed against a wall into its neighbours.
    std::vector<TMatrix4> places(sizes.size());
    float x = 0, base = 0, layerTallest = 0;
    const TRow* previous = nullptr;
    for (const TRow& row : rows) {
        if (previous) {
            x += std::max(RowPitch, (previous->Largest + row.Largest) / 2 + RowGap);
            if (x > CentreLimit(row.Largest)) {
                base += layerTallest - LayerSink;
                layerTallest = 0;
                previous = nullptr;
            }
        }
        if (!previous)
            x = std::max(RowStart, -CentreLimit(row.Largest));
        layerTallest = std::max(layerTallest, row.Tallest);
        for (std::size_t i = row.First; i < row.First + row.Count; ++i)
            places[i] = UprightAt(x, base + sizes[i].second / 2, along[i]);
        previous = &row;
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
