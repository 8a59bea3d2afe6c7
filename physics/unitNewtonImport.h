#pragma once

// The rigid-body engine interface of the room: worlds, box shapes and bodies behind opaque
// handles, with plain function-pointer callbacks.
//
// Conventions:
// - Vectors are three floats; a matrix is sixteen floats row by row, rows 0 to 2 the body's x, y
//   and z axes, row 3 its position with w = 1 (see glMatrixHelper.h).
// - Every call comes from one thread (the user-interface thread). Callbacks run inside
//   NewtonUpdate or NewtonWorldRayCast on that thread.
// - A world owns its shapes and bodies; NewtonDestroy frees everything still in it, so handles of
//   a destroyed world must not be used again.
// - Values that are not finite (NaN, infinity) never enter the simulation: matrices, forces and
//   velocities holding them are ignored or repaired as each function says.

#include <memory>
#include <vector>

struct NewtonWorld;
struct NewtonBody;
struct NewtonCollision;

// Memory handlers of the classic interface. The engine uses its own allocator; only null is
// accepted.
using NewtonAllocMemory = void* (*)(int sizeInBytes);
using NewtonFreeMemory = void (*)(void* ptr, int sizeInBytes);

// Called once per internal step for each awake dynamic body, before the body moves. It sets the
// force and torque of that step with NewtonBodySetForce, NewtonBodyAddForce, NewtonBodySetTorque
// and NewtonBodyAddTorque; a body with no callback gets no force at all (not even gravity).
using NewtonApplyForceAndTorque = void (*)(NewtonBody* body);

// Called by NewtonWorldRayCast for each hit, with the hit normal in world coordinates (pointing
// out of the hit shape, towards the ray's start), the shape ID (always 0 here), the caller's user
// data and the hit's fraction of the segment (0 at the start point, 1 at the end point). The
// returned fraction limits the rest of the search: only hits nearer than it are reported from
// then on. Returning the hit's fraction asks for nearer hits only; returning 1.0 lets the search
// go on over the whole segment; returning 0 ends it.
using NewtonWorldRayFilterCallback = float (*)(NewtonBody* body, const float* hitNormal,
                                               int collisionID, void* userData,
                                               float intersectParam);
// Called before a body is tested against the ray: 0 skips the body, anything else tests it.
// May be null (every body is tested).
using NewtonWorldRayPrefilterCallback = unsigned (*)(NewtonBody* body, NewtonCollision* collision,
                                                     void* userData);

// --- World ---------------------------------------------------------------------------------

// A new empty world without gravity. Never returns null.
NewtonWorld* NewtonCreate(NewtonAllocMemory allocate = nullptr, NewtonFreeMemory release = nullptr);
// Frees the world with all its bodies and shapes. Null is ignored.
void NewtonDestroy(NewtonWorld* world);
// A world owned by its holder: destroyed with it.
struct TNewtonWorldDeleter {
    void operator()(NewtonWorld* world) const { NewtonDestroy(world); }
};
using TNewtonWorldPtr = std::unique_ptr<NewtonWorld, TNewtonWorldDeleter>;

// Advances every awake body by timestep seconds. The time is cut into internal steps of at most
// NewtonMaxInternalStep seconds, each running the force callbacks once; fast bodies are swept,
// so no body passes through a static box however long the time. Elapsed times above
// NewtonMaxUpdateTime (a stall of the caller) are simulated as NewtonMaxUpdateTime: the world
// slows down for that one call rather than freezing the caller while it catches up. Zero,
// negative and non-finite times do nothing.
// After each internal step, speeds above NewtonMaxLinearSpeed and NewtonMaxAngularSpeed are cut
// down to them, and a body whose position or velocity has become non-finite all the same is put
// back at rest at the world's safe position (NewtonWorldSetSafePosition), with its axes unchanged
// when they are still finite.
void NewtonUpdate(NewtonWorld* world, float timestep);
constexpr float NewtonMaxInternalStep = 1.0f / 120.0f;
constexpr float NewtonMaxUpdateTime = 0.25f;
constexpr float NewtonMaxLinearSpeed = 1000.0f; // units per second
constexpr float NewtonMaxAngularSpeed = 200.0f; // radians per second

// Where NewtonUpdate puts a body whose state has blown up, and where NewtonBodySetMatrix puts a
// body given a matrix whose position is not finite. Default: the origin.
void NewtonWorldSetSafePosition(NewtonWorld* world, const float* position);

// Number of bodies in the world (static and dynamic).
int NewtonWorldGetBodyCount(const NewtonWorld* world);

// Casts the segment p0 -> p1 and reports hits to filter (see NewtonWorldRayFilterCallback).
// Static and sleeping bodies are hit too; hits are not reported in any particular order.
void NewtonWorldRayCast(NewtonWorld* world, const float* p0, const float* p1,
                        NewtonWorldRayFilterCallback filter, void* userData,
                        NewtonWorldRayPrefilterCallback prefilter);

// How deep the body reaches into any other body (static ones too) where it stands now: the
// largest overlap in units, 0 when it only touches them or is clear. Moves nothing.
float NewtonBodyGetPenetration(const NewtonBody* body);

// A body touching another after the last step, and the contact's normal in world axes,
// pointing from the other body towards the one asked about.
struct TNewtonContact {
    NewtonBody* Other = nullptr;
    float Normal[3] = {0.0f, 0.0f, 0.0f};
};
// The bodies (static ones too) that touch the body now, or nearer to it than `reach` units, and
// those it touched (nearer than 0.02) after any internal step of the last NewtonUpdate, though
// it left them again; each once, with the normal of its nearest point (the first seen for one
// left). A sleeping pair keeps the contacts it had when it fell asleep. Moves nothing.
std::vector<TNewtonContact> NewtonBodyGetContacts(const NewtonBody* body, float reach = 0.02f);

// Wakes the body: it takes part in the next step.
void NewtonWorldUnfreezeBody(NewtonWorld* world, NewtonBody* body);
// Puts the body to sleep at once (ignored while its auto-freeze is off).
void NewtonWorldFreezeBody(NewtonWorld* world, NewtonBody* body);

// --- Shapes --------------------------------------------------------------------------------

// A box of the given full extents. offsetMatrix (may be null) places the box in the body's frame;
// null centres it on the body's origin. Non-finite or non-positive extents are clamped to a tiny
// positive size. The caller holds one reference: release it with NewtonReleaseCollision when no
// new body needs the shape (each body keeps its own reference); anything left is freed by
// NewtonDestroy.
NewtonCollision* NewtonCreateBox(NewtonWorld* world, float dx, float dy, float dz,
                                 const float* offsetMatrix);
void NewtonReleaseCollision(NewtonWorld* world, NewtonCollision* collision);

// --- Bodies --------------------------------------------------------------------------------

// A body of the shape, with mass 0 (static: it never moves), at the origin with the identity
// rotation, auto-freeze on, no force callback.
NewtonBody* NewtonCreateBody(NewtonWorld* world, NewtonCollision* collision);
// Frees the body. Every body that touched or overlapped it is woken, so that what rested on it
// falls. Null is ignored.
void NewtonDestroyBody(NewtonWorld* world, NewtonBody* body);

NewtonWorld* NewtonBodyGetWorld(const NewtonBody* body);

// Places the body at once, without changing its velocity. A body moved noticeably is woken, and
// so is every body that touched or overlapped it at its old place (what rested on it falls) or
// does at its new one (the first placement after NewtonCreateBody has no old place). The
// axes are made orthonormal (a matrix with scale or shear keeps its directions); axes that are not
// finite or degenerate become the identity; a position that is not finite becomes the world's safe
// position.
void NewtonBodySetMatrix(NewtonBody* body, const float* matrix);
void NewtonBodyGetMatrix(const NewtonBody* body, float* matrix);

// mass > 0 makes the body dynamic with the principal inertia values Ixx, Iyy, Izz (values that
// are not positive are taken as 1); mass <= 0 makes it static again.
void NewtonBodySetMassMatrix(NewtonBody* body, float mass, float Ixx, float Iyy, float Izz);
void NewtonBodyGetMassMatrix(const NewtonBody* body, float* mass, float* Ixx, float* Iyy,
                             float* Izz);

void NewtonBodySetForceAndTorqueCallback(NewtonBody* body, NewtonApplyForceAndTorque callback);
NewtonApplyForceAndTorque NewtonBodyGetForceAndTorqueCallback(const NewtonBody* body);

// Inside a force callback: replace or add to the force and torque of the running step (world
// axes, torque about the body's centre). Non-finite vectors are ignored.
void NewtonBodySetForce(NewtonBody* body, const float* force);
void NewtonBodyAddForce(NewtonBody* body, const float* force);
void NewtonBodySetTorque(NewtonBody* body, const float* torque);
void NewtonBodyAddTorque(NewtonBody* body, const float* torque);

// Linear velocity (units per second) and angular velocity (radians per second, world axes).
// The setters wake the body; non-finite vectors are ignored and speeds are cut down to the
// maxima of NewtonUpdate.
void NewtonBodyGetVelocity(const NewtonBody* body, float* velocity);
void NewtonBodySetVelocity(NewtonBody* body, const float* velocity);
void NewtonBodyGetOmega(const NewtonBody* body, float* omega);
void NewtonBodySetOmega(NewtonBody* body, const float* omega);

// Auto-freeze 1 (the default): the body falls asleep when it has been nearly still for half a
// second.
// 0: it never sleeps; turning it off also wakes the body.
int NewtonBodyGetAutoFreeze(const NewtonBody* body);
void NewtonBodySetAutoFreeze(NewtonBody* body, int state);
// 1 while the body sleeps (static bodies count as asleep), 0 while it takes part in steps.
int NewtonBodyGetSleepingState(const NewtonBody* body);
