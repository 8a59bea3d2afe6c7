#include "scene/unitRoomToss.h"

#include "physics/NewtonMousePick.h"
#include "physics/NewtonRoom.h"
#include "physics/unitNewtonImport.h"
#include "platform/ShellVerbs.h"
#include "platform/SysListView32.h"
#include "platform/UiText.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoom.h"
#include "scene/unitRoomPointer.h"

#include <QStringList>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace {

float Length(const TVec3& v) {
    return std::sqrt(Vec3Dot(v, v));
}

TVec3 VelocityOf(NewtonBody* body) {
    TVec3 v;
    NewtonBodyGetVelocity(body, v.data());
    return v;
}

TMatrix4 MatrixOf(NewtonBody* body) {
    TMatrix4 m;
    NewtonBodyGetMatrix(body, m.data());
    return m;
}

bool Contains(const std::vector<ShellItemIdPtr>& ids, const ShellItemIdPtr& id) {
    return std::any_of(ids.begin(), ids.end(),
                       [&](const ShellItemIdPtr& known) { return SameBytes(known, id); });
}

// The nearest body with mass along a ray, other than the one the ray starts in.
struct TAheadRay {
    NewtonBody* from = nullptr;
    NewtonBody* found = nullptr;
    float nearest = 2.0f;

    static float Filter(NewtonBody* body, const float*, int, void* userData, float param) {
        auto* ray = static_cast<TAheadRay*>(userData);
        if (body == ray->from || param >= ray->nearest)
            return 1.0f;
        ray->nearest = param;
        ray->found = BodyMass(body) > 0.0f ? body : nullptr; // a wall ahead ends the search
        return param;
    }
};

} // namespace

TRoomToss::TRoomToss(TRoom& owner) : room(owner) {}

TRoomToss::~TRoomToss() = default;

bool TRoomToss::IsTrashTarget(const TIconItem& item) {
    return item.PIDL && item.PIDL->IsTrash();
}

bool TRoomToss::IsFolderTarget(const TIconItem& item) {
    if (!item.PIDL || !item.PIDL->IsFile())
        return false;
    const QByteArray path = item.PIDL->LocalPath();
    struct stat st {};
    // A link to a folder is no place to move things into: they would land wherever it points.
    return !path.isEmpty() && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString TRoomToss::MoveQuestion(const QStringList& names, const QString& folder) {
    if (names.size() == 1)
        return UiText("msgTossMoveOne", "Move \"%1\" into the folder \"%2\"?")
            .arg(names.front(), folder);
    // A long list is cut; the count says how many go.
    constexpr int shown = 10;
    QStringList lines;
    for (int i = 0; i < names.size() && i < shown; ++i)
        lines << QStringLiteral("\"%1\"").arg(names[i]);
    if (names.size() > shown)
        lines << QStringLiteral("…");
    return UiText("msgTossMoveMany", "Move these %1 items into the folder \"%2\"?")
               .arg(names.size())
               .arg(folder) +
           QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
}

std::vector<ShellItemIdPtr> TRoomToss::GroupOf(NewtonBody* body) const {
    std::vector<ShellItemIdPtr> group;
    const TIconItem* thrown = room.IconItems->FindByBody(body);
    // The Trash itself never goes anywhere.
    if (!thrown || !thrown->PIDL || IsTrashTarget(*thrown))
        return group;
    group.push_back(thrown->PIDL);
    // Grabbed out of the selection (the press emptied it), or thrown while still selected.
    const std::vector<TIconItem*>& carried = room.Pointer->Carried();
    const bool wasCarried = std::find(carried.begin(), carried.end(), thrown) != carried.end();
    const std::vector<TIconItem*>& with =
        wasCarried ? carried
                   : (thrown->Selected ? room.Pointer->SelectList() : std::vector<TIconItem*>());
    for (const TIconItem* item : with)
        if (item != thrown && item->PIDL && !IsTrashTarget(*item))
            group.push_back(item->PIDL);
    return group;
}

TIconItem* TRoomToss::TargetOf(NewtonBody* body, const std::vector<ShellItemIdPtr>& group) const {
    TIconItem* item = body ? room.IconItems->FindByBody(body) : nullptr;
    if (!item || !item->PIDL || Contains(group, item->PIDL))
        return nullptr; // an item never takes itself, nor one thrown with it
    return IsTrashTarget(*item) || IsFolderTarget(*item) ? item : nullptr;
}

TIconItem* TRoomToss::Touching(const TFlight& flight, bool& hit) const {
    hit = false;
    TIconItem* touched = nullptr;
    for (const TNewtonContact& contact : NewtonBodyGetContacts(flight.Body)) {
        TIconItem* target = TargetOf(contact.Other, flight.Group);
        if (!target)
            continue;
        touched = target;
        // How fast the item came at the target across the floor, before this step stopped it:
        // along the contact's normal (which points from the target towards the item) when they
        // met side to side; towards the target's centre when one slid onto or under the other
        // (thin tiles do), where the normal stands upright.
        const TVec3 across = {flight.LastVelocity[0], 0.0f, flight.LastVelocity[2]};
        TVec3 towards = {-contact.Normal[0], 0.0f, -contact.Normal[2]};
        if (Length(towards) < 0.5f) {
            const TMatrix4 from = MatrixOf(flight.Body);
            const TMatrix4 to = target->GetMatrix();
            towards = {to[12] - from[12], 0.0f, to[14] - from[14]};
        }
        const float length = Length(towards);
        if (length > 1e-4f && Vec3Dot(across, towards) / length >= TossHitSpeed) {
            hit = true;
            return target;
        }
    }
    return touched;
}

TIconItem* TRoomToss::Ahead(NewtonBody* body, const std::vector<ShellItemIdPtr>& group) const {
    const TVec3 v = VelocityOf(body);
    const TVec3 across = {v[0], 0.0f, v[2]};
    if (Length(across) < TossRestSpeed)
        return nullptr;
    TMatrix4 m;
    NewtonBodyGetMatrix(body, m.data());
    const TVec3 from = MatrixPosition(m);
    const TVec3 to = Vec3Add(from, Vec3Scale(across, TossAimSeconds));
    TAheadRay ray;
    ray.from = body;
    NewtonWorldRayCast(room.World.get(), from.data(), to.data(), &TAheadRay::Filter, &ray, nullptr);
    return TargetOf(ray.found, group);
}

TIconItem* TRoomToss::Under(NewtonBody* body, const std::vector<ShellItemIdPtr>& group) const {
    for (const TNewtonContact& contact : NewtonBodyGetContacts(body))
        if (TIconItem* target = TargetOf(contact.Other, group))
            return target;
    // Held against it or over it: the footprints meet, give or take a hair.
    const TIconItem* heldItem = room.IconItems->FindByBody(body);
    if (!heldItem)
        return nullptr;
    const TMatrix4 m = heldItem->GetMatrix();
    for (const auto& item : room.IconItems->List) {
        if (!item->Body || item.get() == heldItem)
            continue;
        const TMatrix4 at = item->GetMatrix();
        const float reach = (heldItem->IconSize + item->IconSize) / 2.0f + 0.1f;
        if (std::fabs(at[12] - m[12]) < reach && std::fabs(at[14] - m[14]) < reach)
            if (TIconItem* target = TargetOf(item->Body, group))
                return target;
    }
    return nullptr;
}

void TRoomToss::Light(NewtonBody* target) {
    if (target == lit)
        return;
    if (lit)
        if (TIconItem* item = room.IconItems->FindByBody(lit))
            if (lit != room.Pointer->BrightenedBody()) // the pointer's own stays lit
                item->GLObject->SetPictureBrightness(1.0f);
    lit = target;
    if (lit)
        if (TIconItem* item = room.IconItems->FindByBody(lit))
            item->GLObject->SetPictureBrightness(TRoomPointer::HoverBrightness);
}

void TRoomToss::Released(NewtonBody* body) {
    if (!body)
        return;
    std::vector<ShellItemIdPtr> group = body == held ? heldGroup : GroupOf(body);
    if (group.empty())
        return;
    flights.erase(std::remove_if(flights.begin(), flights.end(),
                                 [&](const TFlight& f) { return f.Body == body; }),
                  flights.end());
    // Let go, barely moving, while held against a target or over it (it was lit): that is a
    // drop there and then; the target the hand pushed may have slid a hair away from it.
    const TVec3 v = VelocityOf(body);
    if (Length({v[0], 0.0f, v[2]}) < TossPlacedSpeed)
        if (TIconItem* target = Under(body, group)) {
            Drop(std::move(group), target->PIDL);
            return;
        }
    TFlight flight;
    flight.Body = body;
    flight.Group = std::move(group);
    flight.LastVelocity = v;
    flights.push_back(std::move(flight));
}

void TRoomToss::Frame(double deltaTime) {
    NewtonBody* nowHeld = room.MousePick->PickedBody();
    if (nowHeld != held) {
        held = nowHeld;
        heldGroup = held ? GroupOf(held) : std::vector<ShellItemIdPtr>();
    }
    NewtonBody* aim = nullptr;
    if (held && !heldGroup.empty())
        if (TIconItem* target = Under(held, heldGroup))
            aim = target->Body;

    for (std::size_t i = 0; i < flights.size();) {
        TFlight& flight = flights[i];
        bool ended = flight.Body == held; // caught again
        flight.Age += deltaTime;
        if (!ended) {
            bool hit = false;
            TIconItem* touched = Touching(flight, hit);
            const TVec3 v = VelocityOf(flight.Body);
            TVec3 spin;
            NewtonBodyGetOmega(flight.Body, spin.data());
            const bool slow = Length(v) < TossRestSpeed && Length(spin) < TossRestSpeed;
            flight.Still = slow ? flight.Still + deltaTime : 0.0;
            const bool resting =
                flight.Still >= TossRestTime || NewtonBodyGetSleepingState(flight.Body) != 0;
            if (touched && (hit || resting)) {
                Drop(flight.Group, touched->PIDL);
                ended = true;
            } else if (resting || flight.Age > TossLongest) {
                ended = true; // came to rest elsewhere: it only brushed past, if anything
            } else {
                flight.LastVelocity = v;
                if (!aim) {
                    TIconItem* target = touched ? touched : Ahead(flight.Body, flight.Group);
                    aim = target ? target->Body.get() : nullptr;
                }
            }
        }
        if (ended)
            flights.erase(flights.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    Light(aim);
}

void TRoomToss::ItemLeaving(const TIconItem* item) {
    if (item)
        BodyGone(item->Body);
}

void TRoomToss::BodyGone(NewtonBody* body) {
    if (!body)
        return;
    if (body == lit)
        lit = nullptr; // its picture goes with it
    if (body == held) {
        held = nullptr;
        heldGroup.clear();
    }
    flights.erase(std::remove_if(flights.begin(), flights.end(),
                                 [&](const TFlight& f) { return f.Body == body; }),
                  flights.end());
}

void TRoomToss::Drop(std::vector<ShellItemIdPtr> group, ShellItemIdPtr target) {
    // Not inside the frame: the folder's question waits for the user while frames go on.
    QTimer::singleShot(0, &room, [this, group = std::move(group), target = std::move(target)] {
        Act(group, target);
    });
}

void TRoomToss::Act(const std::vector<ShellItemIdPtr>& group, const ShellItemIdPtr& target) {
    TIconItem* targetItem = room.IconItems->FindByPIDL(*target);
    if (!targetItem)
        return;
    const auto present = [&] {
        std::vector<TIconItem*> items;
        for (const ShellItemIdPtr& id : group)
            if (TIconItem* item = room.IconItems->FindByPIDL(*id))
                if (item != targetItem && item->PIDL && item->PIDL->IsFile())
                    items.push_back(item);
        return items;
    };
    std::vector<TIconItem*> items = present();
    if (items.empty())
        return;
    if (IsTrashTarget(*targetItem)) {
        room.DeleteItems(items);
        return;
    }
    if (!IsFolderTarget(*targetItem) || !AskMoveInto)
        return;
    QStringList names;
    for (const TIconItem* item : items)
        names << item->DisplayName;
    const QByteArray folder = targetItem->PIDL->LocalPath();
    if (!AskMoveInto(MoveQuestion(names, targetItem->DisplayName)))
        return; // everything stays as it is
    // The room went on while the question waited: only what is still there moves.
    std::vector<QByteArray> paths;
    for (const ShellItemIdPtr& id : group)
        if (TIconItem* item = room.IconItems->FindByPIDL(*id))
            if (item->PIDL && item->PIDL->IsFile() && item->PIDL->LocalPath() != folder)
                paths.push_back(item->PIDL->LocalPath());
    if (paths.empty())
        return;
    const TVerbResult result = PasteFiles(paths, true, folder);
    if (room.SysListView32)
        room.SysListView32->Rescan();
    if (result.Failed > 0 && room.ShowError)
        room.ShowError(result.Message);
}
