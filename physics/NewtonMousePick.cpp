#include "physics/NewtonMousePick.h"

#include "physics/NewtonRoom.h"
#include "physics/PickView.h"

#include <cmath>

namespace {

// The pick object the engine callbacks reach (they get no user data of ours).
TNewtonMousePick* registeredPick = nullptr;

// A hit fraction beyond the segment, so any hit is nearer.
constexpr float NoHit = 1.1f;

TMatrix4 BodyMatrix(NewtonBody* body) {
    TMatrix4 m;
    NewtonBodyGetMatrix(body, m.data());
    return m;
}

TVec3 PointAlong(const TVec3& p0, const TVec3& p1, float fraction) {
    return Vec3Add(p0, Vec3Scale(Vec3Sub(p1, p0), fraction));
}

} // namespace

TNewtonMousePick::TNewtonMousePick(const TPickView& pickViewer, NewtonWorld* pickWorld)
    : viewer(pickViewer), world(pickWorld) {
    if (!registeredPick)
        registeredPick = this;
}

TNewtonMousePick::~TNewtonMousePick() {
    // A body still grabbed gets its own force callback back before the drag callback loses its
    // way to this object.
    Release();
    if (registeredPick == this)
        registeredPick = nullptr;
}

TNewtonMousePick* TNewtonMousePick::Registered() {
    return registeredPick;
}

void TNewtonMousePick::BuildRay(int x, int y, TVec3& p0, TVec3& p1) const {
    const float windowX = static_cast<float>(x);
    const float windowY = static_cast<float>(viewer.ViewHeight() - y);
    p0 = viewer.Unproject(windowX, windowY, 0.0f);
    p1 = viewer.Unproject(windowX, windowY, 1.0f);
}

void TNewtonMousePick::Pick(int x, int y) {
    TVec3 p0;
    TVec3 p1;
    BuildRay(x, y, p0, p1);
    Release();
    pickedBody = nullptr;
    pickParam = NoHit;
    NewtonWorldRayCast(world, p0.data(), p1.data(), PickRayFilter, this, AcceptAllPrefilter);
    if (!pickedBody)
        return;
    if (registeredPick != this) {
        // The drag callback could not find this object: drag nothing rather than a body that
        // would lose its gravity.
        pickedBody = nullptr;
        return;
    }
    const TMatrix4 m = BodyMatrix(pickedBody);
    localGrabPoint = WorldToLocal(m, PointAlong(p0, p1, pickParam));
    // No pull until the first MouseMove of this grab computes one.
    dragDelta = {0.0f, 0.0f, 0.0f};
    savedForceCallback = NewtonBodyGetForceAndTorqueCallback(pickedBody);
    savedAutoFreeze = NewtonBodyGetAutoFreeze(pickedBody);
    NewtonBodySetForceAndTorqueCallback(pickedBody, DragForceCallback);
    NewtonBodySetAutoFreeze(pickedBody, 0);
    NewtonWorldUnfreezeBody(world, pickedBody);
}

namespace {
// The drag never lifts or presses the body: height the pointer asks for becomes depth. Up the
// screen pushes the body away from the viewer, down pulls it nearer, gentler.
TVec3 FoldHeightIntoDepth(TVec3 d) {
    if (d[1] > 0.0f)
        d[2] -= 0.8f * d[1];
    else
        d[2] -= 0.2f * d[1];
    d[1] = 0.0f;
    return d;
}
} // namespace

void TNewtonMousePick::MouseMove(int x, int y) {
    TVec3 p0;
    TVec3 p1;
    if (pickedBody) {
        const TMatrix4 m = BodyMatrix(pickedBody);
        BuildRay(x, y, p0, p1);
        const TVec3 grabPoint = LocalToWorld(m, localGrabPoint);
        const TVec3 target = PointAlong(p0, p1, pickParam);
        dragDelta = FoldHeightIntoDepth(Vec3Sub(target, grabPoint));
        return;
    }

    BuildRay(x, y, p0, p1);
    NewtonBody* oldHover = hoverBody;
    hoverBody = nullptr;
    hoverParam = NoHit;
    NewtonWorldRayCast(world, p0.data(), p1.data(), HoverRayFilter, this, AcceptAllPrefilter);
    if (hoverBody == oldHover)
        return;
    if (oldHover && OnBodyLeave)
        OnBodyLeave(oldHover);
    if (hoverBody && OnBodyEnter)
        OnBodyEnter(hoverBody);
}

void TNewtonMousePick::Release() {
    if (!pickedBody)
        return;
    NewtonWorldUnfreezeBody(world, pickedBody);
    NewtonBodySetAutoFreeze(pickedBody, savedAutoFreeze);
    NewtonBodySetForceAndTorqueCallback(pickedBody, savedForceCallback);
    savedForceCallback = nullptr;
    pickedBody = nullptr;
}

TVec3 TNewtonMousePick::PointerVelocity(int x0, int y0, int x1, int y1, float seconds) const {
    if (!pickedBody || !(seconds > 0.0f))
        return {0.0f, 0.0f, 0.0f};
    TVec3 a0;
    TVec3 a1;
    TVec3 b0;
    TVec3 b1;
    BuildRay(x0, y0, a0, a1);
    BuildRay(x1, y1, b0, b1);
    const TVec3 moved = Vec3Sub(PointAlong(b0, b1, pickParam), PointAlong(a0, a1, pickParam));
    return Vec3Scale(FoldHeightIntoDepth(moved), 1.0f / seconds);
}

void TNewtonMousePick::Throw(const TVec3& velocity) {
    NewtonBody* body = pickedBody;
    Release();
    if (!body)
        return;
    TVec3 throwAt = {velocity[0], 0.0f, velocity[2]};
    const float wanted = std::sqrt(Vec3Dot(throwAt, throwAt));
    if (!(wanted > 0.0f)) // also NaN
        return;
    if (wanted > MaxThrowSpeed)
        throwAt = Vec3Scale(throwAt, MaxThrowSpeed / wanted);
    TVec3 v;
    NewtonBodyGetVelocity(body, v.data());
    const TVec3 across = {v[0], 0.0f, v[2]};
    if (Vec3Dot(across, across) >= Vec3Dot(throwAt, throwAt))
        return; // the spring already made it go at least as fast: that is the throw
    v[0] = throwAt[0];
    v[2] = throwAt[2];
    NewtonBodySetVelocity(body, v.data());
}

void TNewtonMousePick::ForgetBody(NewtonBody* body) {
    if (!body)
        return;
    if (body == pickedBody) {
        savedForceCallback = nullptr;
        pickedBody = nullptr;
    }
    if (body == hoverBody) {
        hoverBody = nullptr;
        if (OnBodyLeave)
            OnBodyLeave(body);
    }
}

namespace {

// The ray filters' one rule: the nearest body with mass so far is kept, and the ray is
// shortened to it.
float KeepNearestMovable(NewtonBody* body, float intersectParam, float& nearestParam,
                         NewtonBody*& nearestBody) {
    if (BodyMass(body) > 0.0f && intersectParam < nearestParam) {
        nearestParam = intersectParam;
        nearestBody = body;
        return intersectParam;
    }
    return 1.0f;
}

TNewtonMousePick* PickOf(void* userData) {
    return userData ? static_cast<TNewtonMousePick*>(userData) : registeredPick;
}

} // namespace

float TNewtonMousePick::PickRayFilter(NewtonBody* body, const float*, int, void* userData,
                                      float intersectParam) {
    TNewtonMousePick* pick = PickOf(userData);
    return pick ? KeepNearestMovable(body, intersectParam, pick->pickParam, pick->pickedBody)
                : 1.0f;
}

float TNewtonMousePick::HoverRayFilter(NewtonBody* body, const float*, int, void* userData,
                                       float intersectParam) {
    TNewtonMousePick* pick = PickOf(userData);
    return pick ? KeepNearestMovable(body, intersectParam, pick->hoverParam, pick->hoverBody)
                : 1.0f;
}

unsigned TNewtonMousePick::AcceptAllPrefilter(NewtonBody*, NewtonCollision*, void*) {
    return 1;
}

void TNewtonMousePick::DragForceCallback(NewtonBody* body) {
    TNewtonMousePick* pick = registeredPick;
    if (!pick || pick->pickedBody != body)
        return;
    if (pick->savedForceCallback)
        pick->savedForceCallback(body);
    TVec3 velocity;
    NewtonBodyGetVelocity(body, velocity.data());
    const float mass = BodyMass(body);
    // A spring of stiffness 100 m towards the target with damping 10 m.
    const TVec3 force =
        Vec3Sub(Vec3Scale(pick->dragDelta, 100.0f * mass), Vec3Scale(velocity, 10.0f * mass));
    // Applied at the grabbed point: an off-centre grab turns the body towards the drag.
    const TVec3 arm = RotateByMatrix(BodyMatrix(body), pick->localGrabPoint);
    const TVec3 torque = Vec3Cross(arm, force);
    NewtonBodyAddForce(body, force.data());
    NewtonBodyAddTorque(body, torque.data());
}
