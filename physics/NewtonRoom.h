#pragma once

#include "physics/glMatrixHelper.h"

#include <functional>

// The room's physics: six static walls, the icon bodies that fall under a strong gravity, and
// the containment rule that keeps every icon inside the room.
//
// The room spans x and z from -10 to 10 and y from 0 (floor) to 20 (ceiling); y is up.

struct NewtonWorld;
struct NewtonBody;

// Mass of every icon body; gravity pulls it down at IconGravity units per second squared.
constexpr float IconMass = 10.0f;
constexpr float IconGravity = 50.0f;
// Height of a rectangle (flat tile) icon; a cube's height is its size.
constexpr float RectangleIconHeight = 0.1f;
// The sizes (edge lengths) the room holds. At LargestIconSize the containment limit
// 10 - size / 1.5 of KeepInRoom reaches 0: the icon's centre is held in the middle of the room,
// and a larger icon would have no place at all.
constexpr float SmallestIconSize = 0.1f;
constexpr float LargestIconSize = 15.0f;
// The size an icon is made with: a size from SmallestIconSize to LargestIconSize as it is, any
// other (a hand-edited layout or setting) the nearer of the two; NaN the smallest.
float RoomIconSize(float size);
// Where the world puts a body whose state has become unusable (non-finite position or velocity):
// the middle of the room, from where it falls to the floor.
constexpr TVec3 RoomSafePosition = {0.0f, 10.0f, 0.0f};

// Creates the six static wall boxes (front, back, left, right, top, bottom) of the room and sets
// the world's safe position. Each box's inner face lies 0.05 inside the room from its plane (the
// floor's top at y = 0.05, the right wall's face at x = 9.95 ...); the boxes are thick and reach
// outwards, so nothing is pushed through them. Their handles are not
// kept: they live until the world is destroyed. Call once, right after NewtonCreate.
void BuildRoomBodies(NewtonWorld* world);

// The force callback of every icon body: sets the force to (0, -IconGravity * mass, 0), replacing
// any force of the step; no torque.
void IconForceCallback(NewtonBody* body);

// The mass of a body (0 for the static walls).
float BodyMass(NewtonBody* body);

// A dynamic icon body: a box of width x height x depth at the matrix, mass IconMass, inertia
// values equal to the three extents, force callback IconForceCallback, at rest.
NewtonBody* CreateIconBody(NewtonWorld* world, float width, float height, float depth,
                           const TMatrix4& matrix);

// Returns a uniform random integer from 0 to n - 1.
using TRoomRandom = std::function<int(int n)>;
// A process-wide generator seeded from the system's entropy.
int DefaultRoomRandom(int n);

// The containment rule, run on every icon after each step. Reads the body's matrix into matrix
// and corrects its position:
// - x and z are held within +-(10 - RoomIconSize(iconSize) / 1.5), never a negative limit;
// - below the floor (y < 0), y becomes itemHeight / 2 (the icon's centre at half its height);
// - above 19.9, the icon reappears at y = 19 at x, z = (random(100) - 50) / 10.
// When something changed, the body is placed at the corrected matrix; its rotation and velocity
// stay as they were. Returns whether the matrix changed. The caller then gives matrix to the
// icon's scene object.
bool KeepInRoom(NewtonBody* body, float iconSize, float itemHeight, TMatrix4& matrix,
                const TRoomRandom& random = DefaultRoomRandom);
