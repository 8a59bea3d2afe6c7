#include "scene/unitRoomPileGestures.h"

#include "physics/NewtonMousePick.h"
#include "physics/RoomPiles.h"
#include "physics/RoomStacks.h"
#include "physics/unitNewtonImport.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoom.h"
#include "scene/unitRoomPointer.h"

#include <algorithm>
#include <cmath>

namespace {

TVec3 Row(const TMatrix4& m, int row) {
    return {m[std::size_t(4 * row)], m[std::size_t(4 * row + 1)], m[std::size_t(4 * row + 2)]};
}

// The body's axis nearest the vertical, pointing up.
TVec3 UpOf(const TMatrix4& m) {
    int best = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (std::fabs(m[std::size_t(4 * axis + 1)]) > std::fabs(m[std::size_t(4 * best + 1)]))
            best = axis;
    const TVec3 up = Row(m, best);
    return up[1] < 0.0f ? Vec3Scale(up, -1.0f) : up;
}

TMatrix4 MatrixOf(NewtonBody* body) {
    TMatrix4 m;
    NewtonBodyGetMatrix(body, m.data());
    return m;
}

TVec3 Velocity(NewtonBody* body) {
    TVec3 v;
    NewtonBodyGetVelocity(body, v.data());
    return v;
}

TVec3 Spin(NewtonBody* body) {
    TVec3 w;
    NewtonBodyGetOmega(body, w.data());
    return w;
}

// The spin that turns `up` towards `wanted` at `gain` a second.
TVec3 Righting(const TVec3& up, const TVec3& wanted, float gain) {
    return Vec3Scale(Vec3Cross(up, wanted), gain);
}

// Matrix b expressed in a's frame (both rigid), and back.
TMatrix4 RelativeTo(const TMatrix4& a, const TMatrix4& b) {
    TMatrix4 r{};
    for (int row = 0; row < 3; ++row) {
        const TVec3 axis = Row(b, row);
        for (int k = 0; k < 3; ++k)
            r[std::size_t(4 * row + k)] = Vec3Dot(axis, Row(a, k));
    }
    SetMatrixPosition(r, WorldToLocal(a, MatrixPosition(b)));
    r[15] = 1.0f;
    return r;
}

TMatrix4 FromRelative(const TMatrix4& a, const TMatrix4& r) {
    TMatrix4 b{};
    for (int row = 0; row < 3; ++row) {
        const TVec3 axis = RotateByMatrix(a, Row(r, row));
        for (int k = 0; k < 3; ++k)
            b[std::size_t(4 * row + k)] = axis[std::size_t(k)];
    }
    SetMatrixPosition(b, LocalToWorld(a, MatrixPosition(r)));
    b[15] = 1.0f;
    return b;
}

float Length(const TVec3& v) {
    return std::sqrt(Vec3Dot(v, v));
}

// Whether two places differ by less than the solver's own jitter.
bool NearlyEqual(const TMatrix4& a, const TMatrix4& b) {
    for (std::size_t i = 0; i < 15; ++i)
        if (std::fabs(a[i] - b[i]) > (i >= 12 ? 5e-3f : 2e-3f))
            return false;
    return true;
}

// How fast a pile's items may still move to count as lying at rest for leafing.
constexpr float LeafStill = 0.5f;
// How fast an item of a grabbed pile is pulled to its place on the bottom item (per second).
constexpr float FollowGain = 20.0f;

} // namespace

TRoomPileGestures::TRoomPileGestures(TRoom& owner) : room(owner) {}

void TRoomPileGestures::CollectBodies(std::vector<TStackBody>& bodies,
                                      std::vector<NewtonBody*>& handles) const {
    for (const auto& item : room.IconItems->List) {
        if (!item->Body)
            continue;
        bodies.push_back({item->GetMatrix(), item->IconSize, item->ItemHeight()});
        handles.push_back(item->Body);
    }
}

std::vector<NewtonBody*> TRoomPileGestures::PileAt(NewtonBody* body) const {
    std::vector<TStackBody> bodies;
    std::vector<NewtonBody*> handles;
    CollectBodies(bodies, handles);
    for (const std::vector<int>& stack : FindStacks(bodies)) {
        std::vector<NewtonBody*> pile;
        for (int index : stack)
            pile.push_back(handles[std::size_t(index)]);
        if (std::find(pile.begin(), pile.end(), body) != pile.end())
            return pile;
    }
    return {};
}

void TRoomPileGestures::Frame(double) {
    if (!leaf.empty()) {
        const QPoint moved = room.Pointer->MousePos - leafAt;
        if (room.Now() - lastNotch > LeafPause || room.Pointer->Holding() ||
            std::max(std::abs(moved.x()), std::abs(moved.y())) > LeafStray)
            PutBack();
        // The pointer's hover names what it finds under it; the pile's uncovered item wins.
        else if (room.TitleText != shownName)
            room.ShowTitle(true, shownName);
    }
    Follow();
    KeepPilesStanding();
}

void TRoomPileGestures::Follow() {
    NewtonBody* nowHeld = room.MousePick->PickedBody();
    if (nowHeld != held) {
        held = nowHeld;
        followers.clear();
        // Grabbed by its bottom item, a pile goes along as one.
        const std::vector<NewtonBody*> pile = held ? PileAt(held) : std::vector<NewtonBody*>();
        if (!pile.empty() && pile.front() == held) {
            const TMatrix4 base = MatrixOf(held);
            for (std::size_t i = 1; i < pile.size(); ++i)
                followers.push_back({pile[i], RelativeTo(base, MatrixOf(pile[i]))});
        }
    }
    if (!held || followers.empty())
        return;
    const TMatrix4 base = MatrixOf(held);
    const TVec3 baseVelocity = Velocity(held);
    const TVec3 baseSpin = Spin(held);
    for (const TFollower& follower : followers) {
        const TMatrix4 want = FromRelative(base, follower.Relative);
        const TMatrix4 now = MatrixOf(follower.Body);
        const TVec3 pull =
            Vec3Scale(Vec3Sub(MatrixPosition(want), MatrixPosition(now)), FollowGain);
        const TVec3 v = Vec3Add(baseVelocity, pull);
        const TVec3 w = Vec3Add(baseSpin, Righting(UpOf(now), UpOf(want), FollowGain));
        NewtonBodySetVelocity(follower.Body, v.data());
        NewtonBodySetOmega(follower.Body, w.data());
    }
}

void TRoomPileGestures::KeepPilesStanding() {
    // Only a woken pile needs holding: a room at rest costs nothing here.
    if (!room.AnyBodyAwake())
        return;
    std::vector<TStackBody> bodies;
    std::vector<NewtonBody*> handles;
    CollectBodies(bodies, handles);
    const auto handled = [&](NewtonBody* body) {
        if (body == held)
            return true;
        if (std::find(leaf.begin(), leaf.end(), body) != leaf.end())
            return true;
        return std::any_of(followers.begin(), followers.end(),
                           [&](const TFollower& f) { return f.Body == body; });
    };
    for (const std::vector<int>& stack : FindStacks(bodies)) {
        if (static_cast<int>(stack.size()) < KeepStanding)
            continue;
        bool awake = false;
        bool busy = false;
        float fastest = 0.0f;
        for (int index : stack) {
            NewtonBody* body = handles[std::size_t(index)];
            awake = awake || !NewtonBodyGetSleepingState(body);
            busy = busy || handled(body);
            fastest = std::max({fastest, Length(Velocity(body)), Length(Spin(body))});
        }
        // Still moving (a nudge carries the pile along, an item still lands on it): the world
        // goes on with it until it has slowed down.
        if (!awake || busy || fastest > StandBelow)
            continue;
        // Left to the solver, a tall pile sways a little further at every wake until it falls,
        // and never rests while it sways: once it has slowed down it is stood straight where its
        // bottom item now lies, and laid to rest.
        std::vector<TStackBody> pile;
        std::vector<NewtonBody*> pileBodies;
        for (int index : stack) {
            pile.push_back(bodies[std::size_t(index)]);
            pileBodies.push_back(handles[std::size_t(index)]);
        }
        const std::vector<TMatrix4> places = StandStack(pile);
        for (std::size_t i = 0; i < places.size(); ++i)
            // An item already in its place is not placed again: that would wake what touches
            // it, which would wake the pile in turn, and the room would never rest.
            if (!NearlyEqual(places[i], pile[i].Matrix))
                NewtonBodySetMatrix(pileBodies[i], places[i].data());
        LayPileAtRest(room.World.get(), pileBodies);
    }
}

bool TRoomPileGestures::Wheel(int notches, QPoint at) {
    if (notches == 0)
        return false;
    if (leaf.empty()) {
        if (notches < 0 || room.Pointer->Holding())
            return false;
        room.Pointer->HoverAt(at);
        NewtonBody* under = room.Pointer->EnteredBody;
        if (!under)
            return false;
        const std::vector<NewtonBody*> pile = PileAt(under);
        if (pile.size() < 2)
            return false;
        for (NewtonBody* body : pile)
            if (Length(Velocity(body)) > LeafStill || Length(Spin(body)) > LeafStill)
                return false; // still settling: not a pile at rest yet
        leaf = pile;
        leafPlaces.clear();
        leafForces.clear();
        const float still[3] = {0.0f, 0.0f, 0.0f};
        for (NewtonBody* body : leaf) {
            leafPlaces.push_back(MatrixOf(body));
            // Lifted items hang where they are put until they go back: no weight. They stay
            // items the pointer finds (and names).
            leafForces.push_back(NewtonBodyGetForceAndTorqueCallback(body));
            NewtonBodySetForceAndTorqueCallback(body, nullptr);
            NewtonBodySetVelocity(body, still);
            NewtonBodySetOmega(body, still);
        }
        lifted = 0;
        leafAt = at;
    }
    lastNotch = room.Now();
    room.Touch();
    lifted = std::clamp(lifted + notches, 0, static_cast<int>(leaf.size()) - 1);
    if (lifted == 0) {
        PutBack();
        return true;
    }
    ShowLifted();
    return true;
}

void TRoomPileGestures::ShowLifted() {
    const std::size_t count = leaf.size();
    const std::size_t firstLifted = count - static_cast<std::size_t>(lifted);
    // The lifted part rises as a block, leaving a gap over the item uncovered; never so high
    // that the room's ceiling rule would take an item away.
    float footprint = 0.0f;
    float top = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const TIconItem* item = room.IconItems->FindByBody(leaf[i]);
        if (!item)
            continue;
        footprint = std::max(footprint, item->IconSize);
        top = std::max(top, leafPlaces[i][13] + item->ItemHeight() / 2.0f);
    }
    const float rise = std::max(0.0f, std::min(std::max(1.0f, footprint), 19.5f - top));
    for (std::size_t i = 0; i < count; ++i) {
        TMatrix4 m = leafPlaces[i];
        if (i >= firstLifted)
            m[13] += rise;
        NewtonBodySetMatrix(leaf[i], m.data());
    }
    // The item now uncovered says its name.
    if (const TIconItem* shown = room.IconItems->FindByBody(leaf[firstLifted - 1]))
        shownName = shown->DisplayName;
    room.ShowTitle(true, shownName);
}

void TRoomPileGestures::PutBack() {
    if (leaf.empty())
        return;
    const std::vector<NewtonBody*> pile = std::move(leaf);
    leaf.clear();
    for (std::size_t i = 0; i < pile.size(); ++i) {
        NewtonBodySetMatrix(pile[i], leafPlaces[i].data());
        NewtonBodySetForceAndTorqueCallback(pile[i], leafForces[i]);
    }
    LayPileAtRest(room.World.get(), pile);
    lifted = 0;
    shownName.clear();
    // The caption is the pointer's again.
    const TIconItem* under =
        room.Pointer->EnteredBody ? room.IconItems->FindByBody(room.Pointer->EnteredBody) : nullptr;
    room.ShowTitle(under != nullptr, under ? under->DisplayName : QString());
}

void TRoomPileGestures::ItemLeaving(const TIconItem* item) {
    if (item)
        BodyGone(item->Body);
}

void TRoomPileGestures::BodyGone(NewtonBody* body) {
    if (!body)
        return;
    if (std::find(leaf.begin(), leaf.end(), body) != leaf.end()) {
        // The rest of the pile goes back without it.
        const auto at = std::size_t(std::find(leaf.begin(), leaf.end(), body) - leaf.begin());
        leaf.erase(leaf.begin() + std::ptrdiff_t(at));
        leafPlaces.erase(leafPlaces.begin() + std::ptrdiff_t(at));
        leafForces.erase(leafForces.begin() + std::ptrdiff_t(at));
        PutBack();
    }
    if (body == held) {
        held = nullptr;
        followers.clear();
    }
    followers.erase(std::remove_if(followers.begin(), followers.end(),
                                   [&](const TFollower& f) { return f.Body == body; }),
                    followers.end());
}
