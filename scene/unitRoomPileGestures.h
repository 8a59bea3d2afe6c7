#pragma once

// Piles in the room's hands: a woken pile stands straight again instead of swaying over, a pile
// grabbed by its bottom item moves as one, and the wheel over a pile leafs through it.
#include "physics/glMatrixHelper.h"

#include <QPoint>
#include <QString>

#include <vector>

struct NewtonBody;
struct TStackBody;
class TIconItem;
class TRoom;

// UI thread only. Owned by the room, which outlives it. Frame runs once a frame after the
// world's step; bodies are named only while their items are in the room (ItemLeaving).
class TRoomPileGestures {
public:
    explicit TRoomPileGestures(TRoom& room);
    TRoomPileGestures(const TRoomPileGestures&) = delete;
    TRoomPileGestures& operator=(const TRoomPileGestures&) = delete;

    void Frame(double deltaTime);
    // The wheel over the view at `at` (view pixels), in notches: positive (away from the user)
    // lifts the next item of the pile under the pointer, negative puts the last lifted one back.
    // Returns whether a pile took it.
    bool Wheel(int notches, QPoint at);
    // Puts every lifted item back in its place, at rest.
    void PutBack();
    // A press of a button: whatever it grabs, a leafed pile is back in place first.
    void Pressed() { PutBack(); }
    void ItemLeaving(const TIconItem* item);
    // The body is destroyed (its item left or was given a new body): nothing refers to it.
    void BodyGone(NewtonBody* body);

    // Whether a pile is being leafed through, and how many of its items are lifted.
    bool Leafing() const { return !leaf.empty(); }
    int Lifted() const { return lifted; }
    // The pile being leafed, bottom first.
    const std::vector<NewtonBody*>& LeafPile() const { return leaf; }

    // A woken pile of at least this many items is stood straight once it has slowed down. The
    // solver keeps lower stacks (rows in layers, an item on another) standing by itself.
    static constexpr int KeepStanding = 6;
    // A woken pile whose items all move slower than this (units and radians a second) is
    // stood straight and laid to rest. Settling under the room's strong gravity stays under it;
    // a nudge or a landing item is faster, and the pile goes along with it until it slows.
    static constexpr float StandBelow = 1.0f;
    // A pile leafed through goes back this long after the last notch, or when the pointer has
    // strayed this far (view pixels) from where the leafing began.
    static constexpr double LeafPause = 2.5;
    static constexpr int LeafStray = 48;

private:
    struct TFollower {
        NewtonBody* Body = nullptr;
        TMatrix4 Relative{}; // its matrix in the bottom's frame when the grab began
    };
    void Follow();
    void KeepPilesStanding();
    void ShowLifted();
    std::vector<NewtonBody*> PileAt(NewtonBody* body) const;
    // Every item's body with what the stack finder needs of it, in the same order.
    void CollectBodies(std::vector<TStackBody>& bodies, std::vector<NewtonBody*>& handles) const;

    TRoom& room;
    NewtonBody* held = nullptr;
    std::vector<TFollower> followers;

    // Leafing: the pile bottom first, each body's matrix before, how many are lifted.
    std::vector<NewtonBody*> leaf;
    std::vector<TMatrix4> leafPlaces;
    // Each item's own force callback (its weight), taken away while the pile is leafed.
    std::vector<void (*)(NewtonBody*)> leafForces;
    QString shownName;
    int lifted = 0;
    double lastNotch = 0;
    QPoint leafAt;
};
