#pragma once

// Tossing items at the Trash and at folders: an item thrown onto the Trash item goes to the
// Trash (the room's Delete, with its undo), one thrown onto a folder item moves into that folder
// once the user agrees. The item held or flying at a target lights that target up.
#include "physics/glMatrixHelper.h"
#include "platform/ShellItemId.h"

#include <QString>

#include <functional>
#include <vector>

struct NewtonBody;
class TIconItem;
class TRoom;

// Watches the items the pointer lets go of, frame by frame after the world's step, and decides
// whether each one reached a target: it hit a target's side faster than TossHitSpeed, or it came
// to rest on or against the target. A throw that only brushes a target on its way and rests
// elsewhere does nothing. The drop itself runs from the event loop (never inside a frame), since
// the question for a folder waits for the user.
//
// UI thread only. Owned by the room, which outlives it; refers to items only through their
// bodies and identifiers, and forgets an item when it leaves (ItemLeaving).
class TRoomToss {
public:
    explicit TRoomToss(TRoom& room);
    ~TRoomToss();
    TRoomToss(const TRoomToss&) = delete;
    TRoomToss& operator=(const TRoomToss&) = delete;

    // Asks whether to move the items into the folder; the question names both. Empty: no move
    // (a room without a window never moves files on its own).
    std::function<bool(const QString& question)> AskMoveInto;

    // The pointer let go of the body (thrown or not). When it was grabbed out of the selection
    // (or is selected), the whole selection goes with it.
    void Released(NewtonBody* body);
    // Once a frame after the world's step.
    void Frame(double deltaTime);
    // The item is leaving the room: nothing refers to it any more.
    void ItemLeaving(const TIconItem* item);
    // The body is destroyed (its item left or was given a new body): nothing refers to it.
    void BodyGone(NewtonBody* body);
    // The body the room shows lit as the target of the item held or flying, or null.
    NewtonBody* LitTarget() const { return lit; }
    // Whether an item is still on its way (the room is not left to sleep meanwhile).
    bool Flying() const { return !flights.empty(); }

    // A side hit at least this fast (world units a second, along the contact's normal) is a
    // drop. A mouse throw across a 1280 x 800 room gives 10 to 30 (the throw's limit); a nudge
    // or a push while dragging stays under 4. See the gestures tests for the measured values.
    static constexpr float TossHitSpeed = 6.0f;
    // An item slower than this (units and radians a second) for TossRestTime seconds rests.
    static constexpr float TossRestSpeed = 0.3f;
    static constexpr double TossRestTime = 0.2;
    // An item let go slower than this (units a second) while it touches a target is put there.
    static constexpr float TossPlacedSpeed = 1.5f;
    // A flight is followed at most this long.
    static constexpr double TossLongest = 6.0;
    // How far ahead of a flying item its target is looked for: the seconds of flight left.
    static constexpr float TossAimSeconds = 0.5f;

    // Whether the item takes others: the Trash item, or a folder (a real one, not a link to one).
    static bool IsTrashTarget(const TIconItem& item);
    static bool IsFolderTarget(const TIconItem& item);
    // The question for moving the named items into the folder.
    static QString MoveQuestion(const QStringList& names, const QString& folder);

private:
    struct TFlight {
        NewtonBody* Body = nullptr;
        std::vector<ShellItemIdPtr> Group; // the items that act together, the thrown one first
        TVec3 LastVelocity{};
        double Age = 0;
        double Still = 0;
    };
    // The target item for a body of the group, or null.
    TIconItem* TargetOf(NewtonBody* body, const std::vector<ShellItemIdPtr>& group) const;
    // The target the flight touches now, and whether it hit one hard enough.
    TIconItem* Touching(const TFlight& flight, bool& hit) const;
    // The target ahead of a flying body, within TossAimSeconds of its flight.
    TIconItem* Ahead(NewtonBody* body, const std::vector<ShellItemIdPtr>& group) const;
    // The target a held body touches or stands over.
    TIconItem* Under(NewtonBody* body, const std::vector<ShellItemIdPtr>& group) const;
    std::vector<ShellItemIdPtr> GroupOf(NewtonBody* body) const;
    void Light(NewtonBody* target);
    void Drop(std::vector<ShellItemIdPtr> group, ShellItemIdPtr target);
    void Act(const std::vector<ShellItemIdPtr>& group, const ShellItemIdPtr& target);

    TRoom& room;
    std::vector<TFlight> flights;
    NewtonBody* lit = nullptr;
    // The body held last frame and the group it carries.
    NewtonBody* held = nullptr;
    std::vector<ShellItemIdPtr> heldGroup;
};
