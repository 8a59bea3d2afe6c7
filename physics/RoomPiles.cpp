/*
 * Works out where piled items stand and keeps other items off that floor. PilePlaces cuts the
 * items into piles by height, lays the piles out on a grid and returns one matrix per placed item.
 * PileArea takes those matrices and gives the rectangle they cover, which OutOfPileArea uses to
 * shift an item sideways. LayPileAtRest works on the bodies themselves, stopping them all before
 * it freezes the first.
 */
#include "physics/RoomPiles.h"

#include "physics/NewtonRoom.h"
#include "physics/unitNewtonImport.h"

#include <algorithm>
#include <cmath>

namespace {

// Cuts the items, in order, into piles that each stay under PileTopLimit; returns each pile's
// item count. A single item taller than the limit still makes a pile of its own.
std::vector<std::size_t> PileCounts(const std::vector<TPileItem>& items) {
    std::vector<std::size_t> counts;
    float top = RoomFloorTop;
    for (const TPileItem& item : items) {
        const float height = std::max(item.height, 0.0f);
        // Items of height 5 go three to a pile: the third ends near 15.05, and a fourth would pass
        // 20. The new pile starts again from the floor.
        if (counts.empty() || (counts.back() > 0 && top + PileGap + height > PileTopLimit)) {
            counts.push_back(0);
            top = RoomFloorTop;
        }
        ++counts.back();
        top += height + PileGap;
    }
    return counts;
}

// The first of `count` positions `pitch` apart along one axis, starting at `want` when they all
// fit within +-limit, else moved back in as far as needed.
float FirstOfRow(float want, int count, float pitch, float limit) {
    // With want 8, two positions 3 apart and limit 9, the start moves back to 6, so the last
    // stands at 9. The inner max keeps the upper bound from falling below -limit, which std::clamp
    // does not allow.
    const float span = pitch * static_cast<float>(count - 1);
    return std::clamp(want, -limit, std::max(-limit, limit - span));
}

} // namespace

std::vector<TMatrix4> PilePlaces(const std::vector<TPileItem>& items, float x, float z) {
    std::vector<TMatrix4> places;
    if (items.empty())
        return places;
    // The widest item sets one limit and one pitch for the whole grid. Sizes pass through
    // RoomIconSize as they do in KeepInRoom, so both arrive at the same limit.
    float largest = 0.0f;
    for (const TPileItem& item : items)
        largest = std::max(largest, RoomIconSize(item.size));
    const std::vector<std::size_t> counts = PileCounts(items);

    // Piles stand on a grid as square as the room allows.
    const float limit = std::max(0.0f, 10.0f - largest / 1.5f);
    const float pitch = largest + PileSpacing;
    // For size 3 the limit is 8 and the pitch 3.2: 16 / 3.2 = 5 steps, hence 6 positions. The
    // small addition keeps such an exact fit from being rounded down to one fewer.
    const int perRow = 1 + static_cast<int>(std::floor(2.0f * limit / pitch + 1e-4f));
    const int piles = static_cast<int>(counts.size());
    // Five piles give 3 columns and 2 rows. There is at least one pile here, so columns is never 0
    // in the division below.
    const int columns =
        std::min(perRow, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(piles)))));
    const int rows = std::min(perRow, (piles + columns - 1) / columns);
    const float x0 = FirstOfRow(x, columns, pitch, limit);
    const float z0 = FirstOfRow(z, rows, pitch, limit);

    places.reserve(items.size());
    std::size_t next = 0;
    // Stops when the grid is full. As next runs on from pile to pile, places[i] belongs to
    // items[i] and only items at the end go without.
    for (int pile = 0; pile < piles && pile < columns * rows; ++pile) {
        const float px = x0 + pitch * static_cast<float>(pile % columns);
        const float pz = z0 + pitch * static_cast<float>(pile / columns);
        float bottom = RoomFloorTop;
        for (std::size_t i = 0; i < counts[static_cast<std::size_t>(pile)]; ++i, ++next) {
            // Must be the same clamp as in PileCounts, or the piles would not have the heights
            // they were cut for.
            const float height = std::max(items[next].height, 0.0f);
            // A matrix holds the item's centre: a first item 0.1 high has its centre at 0.1, and
            // the next one's bottom is at 0.152.
            places.push_back(MatrixAt({px, bottom + height / 2.0f, pz}));
            bottom += height + PileGap;
        }
    }
    return places;
}

void LayPileAtRest(NewtonWorld* world, const std::vector<NewtonBody*>& bodies) {
    const float still[3] = {0.0f, 0.0f, 0.0f};
    for (NewtonBody* body : bodies) {
        if (!body)
            continue;
        NewtonBodySetVelocity(body, still);
        NewtonBodySetOmega(body, still);
    }
    // Only once every body is still: setting a velocity wakes the body again.
    for (NewtonBody* body : bodies)
        if (body)
            NewtonWorldFreezeBody(world, body);
}

TPileArea PileArea(const std::vector<TMatrix4>& places, float largest) {
    TPileArea area;
    if (places.empty())
        return area;
    // The places are centres, so the rectangle grows by half an item plus the spacing: a single
    // pile of size 2 reaches 1.2 each way.
    const float half = RoomIconSize(largest) / 2.0f + PileSpacing;
    // Starts from a real place; the default zeros would stretch the area to the room's centre.
    area.minX = area.maxX = places.front()[12];
    area.minZ = area.maxZ = places.front()[14];
    for (const TMatrix4& place : places) {
        area.minX = std::min(area.minX, place[12]);
        area.maxX = std::max(area.maxX, place[12]);
        area.minZ = std::min(area.minZ, place[14]);
        area.maxZ = std::max(area.maxZ, place[14]);
    }
    area.minX -= half;
    area.maxX += half;
    area.minZ -= half;
    area.maxZ += half;
    return area;
}

TVec3 OutOfPileArea(const TPileArea& area, float x, float z, float reach, float limit) {
    const TVec3 here = {x, 0.0f, z};
    // Touching an edge counts as clear.
    if (x + reach <= area.minX || x - reach >= area.maxX || z + reach <= area.minZ ||
        z - reach >= area.maxZ)
        return here;
    // One straight move past each side, ending with the item's reach on the edge. For an area from
    // -1.2 to 1.2 both ways, an item at (0.5, 0) with reach 1 has moves of 2.7, 1.7, 2.2 and 2.2,
    // and goes to x = 2.2 if limit allows.
    const TVec3 ways[] = {{area.minX - reach, 0.0f, z},
                          {area.maxX + reach, 0.0f, z},
                          {x, 0.0f, area.minZ - reach},
                          {x, 0.0f, area.maxZ + reach}};
    TVec3 best = here;
    // Negative means no way has been accepted yet; if that lasts, best is still the starting
    // point.
    float shortest = -1.0f;
    for (const TVec3& way : ways) {
        if (std::fabs(way[0]) > limit || std::fabs(way[2]) > limit)
            continue;
        const float length = std::hypot(way[0] - x, way[2] - z);
        if (shortest < 0.0f || length < shortest) {
            shortest = length;
            best = way;
        }
    }
    return best;
}
