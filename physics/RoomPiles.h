#pragma once

// Where the items of a pile go: each one level, centred on the pile's axis, standing on the one
// below. A pile that would pass the room's height is cut into several piles side by side.

#include "physics/glMatrixHelper.h"

#include <vector>

struct NewtonWorld;
struct NewtonBody;

// An item to pile: its footprint's edge (width and depth) and its height.
struct TPileItem {
    float size = 1.0f;
    float height = 1.0f;
};

// The top of the floor box: the lowest item of a pile stands on it.
constexpr float RoomFloorTop = 0.05f;
// No pile reaches above this: well under the ceiling, where the containment rule would move an
// item away.
constexpr float PileTopLimit = 19.0f;
// The gap between an item and the one it stands on. Items placed into each other are pushed
// apart by the solver, and in a tall pile those pushes add up to slides and tilts; a hair's gap
// lets each one come down on the one below without a bounce.
constexpr float PileGap = 0.002f;
// The gap between neighbouring piles.
constexpr float PileSpacing = 0.2f;

// The matrices of the items, in their order, the first at the bottom of the first pile. The
// first pile stands at (x, z) when the piles fit there; further piles follow along x, then along
// z, all moved as little as needed to keep every pile within the containment limits of the room
// (KeepInRoom). Items that no pile has room for any more (only when the floor is full of piles
// of large items) get no matrix: the result is then shorter than items.
std::vector<TMatrix4> PilePlaces(const std::vector<TPileItem>& items, float x, float z);

// The floor the piles stand on, with PileSpacing around it: a rectangle in x and z.
struct TPileArea {
    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
};
// The area of piles placed by PilePlaces, whose widest item has the footprint `largest`.
TPileArea PileArea(const std::vector<TMatrix4>& places, float largest);

// Where an item centred at (x, z) whose shape reaches `reach` from its centre goes to leave the
// piles' area: where it is when it lies clear of it, else the nearest place just outside the
// area whose centre is within +-limit (the containment limit of its size). An area that leaves
// no such place (piles over the whole floor) leaves the item where it is. Returns the new x, z.
TVec3 OutOfPileArea(const TPileArea& area, float x, float z, float reach, float limit);

// Puts the bodies of a pile just placed to sleep, still: a pile stands as it was put until
// something touches it. A tall, narrow pile left to the solver would sway apart long before it
// settled, however carefully it was placed.
void LayPileAtRest(NewtonWorld* world, const std::vector<NewtonBody*>& bodies);
