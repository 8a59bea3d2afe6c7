#pragma once

#include "physics/glMatrixHelper.h"
#include "physics/unitNewtonImport.h"

#include <functional>

class TPickView;

// Grabbing, dragging and throwing icons with the pointer, and the hover test.
//
// A ray from the camera through the pointer is cast into the world; the nearest body with mass
// along it is the one grabbed or hovered; static walls are passed through. A grabbed body is
// pulled over the floor by a damped spring attached at the grabbed point (an off-centre grab
// turns it) and keeps its velocity when released: that is the throw.
//
// The drag force callback is a plain engine callback without user data: it reaches the pick
// object through one global registration, which the first TNewtonMousePick created takes and its
// destruction clears. Only the registered object can drag. Everything runs on the UI thread.
// Destroy the pick object before the world.
class TNewtonMousePick {
public:
    using TBodyEvent = std::function<void(NewtonBody* body)>;

    // viewer and world must outlive the pick object.
    TNewtonMousePick(const TPickView& viewer, NewtonWorld* world);
    ~TNewtonMousePick();
    TNewtonMousePick(const TNewtonMousePick&) = delete;
    TNewtonMousePick& operator=(const TNewtonMousePick&) = delete;

    // Grabs the nearest body with mass under view pixel (x, y), origin top-left, releasing any
    // body still grabbed first. Read PickedBody() afterwards: null when nothing was caught.
    void Pick(int x, int y);
    // The per-frame update with the last pointer position (view pixels, origin top-left): moves
    // the spring target while a body is grabbed, otherwise runs the hover test, which raises
    // OnBodyLeave for the old body and then OnBodyEnter for the new one when they differ.
    void MouseMove(int x, int y);
    // Lets go of the grabbed body, if any: it gets its force callback and auto-freeze back and
    // keeps its velocity and spin.
    void Release();
    // The pointer's speed over the floor at the grabbed point's depth, for a move from view
    // pixel (x0, y0) to (x1, y1) in `seconds`, with height folded into depth as the drag folds
    // it (y is always 0). Zero when nothing is grabbed or no time passed.
    TVec3 PointerVelocity(int x0, int y0, int x1, int y1, float seconds) const;
    // Lets go as Release does, and throws: a body slower across the floor than `velocity` leaves
    // at that velocity (at most MaxThrowSpeed; its fall and spin are kept). A flick whose press,
    // moves and release all came between two world steps still throws the item.
    void Throw(const TVec3& velocity);
    // The fastest throw across the floor, in world units per second.
    static constexpr float MaxThrowSpeed = 30.0f;
    // Call before destroying a body (an icon removed or rebuilt): the pick object stops
    // referring to it. A grabbed body is dropped without touching it; a hovered body gets
    // OnBodyLeave (while it still exists), so a new body at a reused address is entered afresh.
    void ForgetBody(NewtonBody* body);

    // Raised by MouseMove when the pointer comes over a body or leaves it; never while a body is
    // grabbed. The handlers may not destroy this object.
    TBodyEvent OnBodyEnter;
    TBodyEvent OnBodyLeave;

    NewtonBody* PickedBody() const { return pickedBody; }
    NewtonBody* HoverBody() const { return hoverBody; }
    // Ray fraction of the grab hit, fixed for the whole drag.
    float PickParam() const { return pickParam; }
    float HoverParam() const { return hoverParam; }
    // Spring displacement (world units, y always 0), last computed by MouseMove.
    const TVec3& DragDelta() const { return dragDelta; }
    // The grabbed point in the body's own coordinates.
    const TVec3& LocalGrabPoint() const { return localGrabPoint; }

    // The pick object the engine callbacks reach, or null.
    static TNewtonMousePick* Registered();

    // Engine callbacks (public so the engine can be handed them; not for calling directly).
    static float PickRayFilter(NewtonBody* body, const float* hitNormal, int collisionID,
                               void* userData, float intersectParam);
    static float HoverRayFilter(NewtonBody* body, const float* hitNormal, int collisionID,
                                void* userData, float intersectParam);
    static unsigned AcceptAllPrefilter(NewtonBody* body, NewtonCollision* collision,
                                       void* userData);
    static void DragForceCallback(NewtonBody* body);

private:
    // The world points under view pixel (x, y) on the near (p0) and far (p1) planes.
    void BuildRay(int x, int y, TVec3& p0, TVec3& p1) const;

    const TPickView& viewer;
    NewtonWorld* world;
    NewtonApplyForceAndTorque savedForceCallback = nullptr;
    int savedAutoFreeze = 1;
    NewtonBody* pickedBody = nullptr;
    NewtonBody* hoverBody = nullptr;
    float pickParam = 1.1f;
    float hoverParam = 1.1f;
    TVec3 dragDelta = {0.0f, 0.0f, 0.0f};
    TVec3 localGrabPoint = {0.0f, 0.0f, 0.0f};
};
