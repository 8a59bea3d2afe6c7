// The room and the keyboard: the focus moved by arrow keys, the selection from the keys, typed
// names finding items, and what Enter opens. The rules themselves are in unitRoomFocus; this
// gives them the items as the room's view draws them.
#include "scene/unitRoom.h"

#include "render/GLScene.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

QMatrix4x4 ViewProjection(const TGLCamera* camera, QSize size) {
    if (!camera)
        return {};
    return camera->ProjectionMatrix(std::max(size.width(), 1), std::max(size.height(), 1)) *
           camera->ViewMatrix();
}

} // namespace

std::vector<QPointF> TRoom::ItemCentresInView() const {
    const QSize size = View().ViewSize();
    const QMatrix4x4 viewProjection = ViewProjection(GL_Camera, size);
    std::vector<QPointF> centres;
    centres.reserve(IconItems->List.size());
    for (const auto& item : IconItems->List) {
        const TMatrix4 m = item->GetMatrix();
        centres.push_back(ProjectToView(m[12], m[13], m[14], viewProjection, size));
    }
    return centres;
}

bool TRoom::MoveFocus(TFocusDirection direction, bool extend) {
    Touch();
    TIconItem* const from = Pointer->FocusItem();
    TIconItem* to = nullptr;
    const std::vector<QPointF> centres = ItemCentresInView();
    if (from) {
        const int next = FocusNeighbour(centres, IconItems->IndexOf(from), direction);
        to = IconItems->GetItem(next);
    } else if (!Pointer->SelectList().empty()) {
        to = Pointer->SelectList().front();
    } else {
        const QSize size = View().ViewSize();
        to = IconItems->GetItem(
            NearestToPoint(centres, QPointF(size.width() / 2.0, size.height() / 2.0)));
    }
    if (!to || to == from)
        return false;
    Pointer->SetFocusItem(to);
    // The selection grows along the way the focus takes, from where it was.
    if (extend) {
        Pointer->AddToSelection(from);
        Pointer->AddToSelection(to);
    }
    ShowFocusCaption();
    SetAwake(true); // the mark moves
    return true;
}

void TRoom::ShowFocusCaption() {
    if (TIconItem* item = Pointer->FocusItem()) {
        captionOnFocus = true;
        ShowTitle(true, item->DisplayName);
    }
}

void TRoom::ToggleFocusSelection() {
    Touch();
    if (TIconItem* item = Pointer->FocusItem()) {
        Pointer->ToggleSelection(item);
        SetAwake(true); // its colour changes
    }
}

bool TRoom::TypeAhead(const QString& text) {
    Touch();
    const QString word = typeAhead.Type(text, Now());
    std::vector<QString> names;
    names.reserve(IconItems->List.size());
    for (const auto& item : IconItems->List)
        names.push_back(item->DisplayName);
    TIconItem* const found = IconItems->GetItem(FindTypedName(names, word));
    if (!found)
        return false;
    Pointer->SetFocusItem(found);
    ShowFocusCaption();
    if (found->Body) {
        // A hop up, as if the item answered; gravity brings it back and the world puts it to
        // sleep again where it lands.
        float velocity[3] = {0.0f, 0.0f, 0.0f};
        NewtonBodyGetVelocity(found->Body, velocity);
        velocity[1] = std::max(velocity[1], TypeAheadLift);
        NewtonBodySetVelocity(found->Body, velocity);
    }
    SetAwake(true);
    return true;
}

std::vector<TIconItem*> TRoom::OpenTargets() const {
    if (!Pointer->SelectList().empty())
        return Pointer->SelectList();
    if (TIconItem* item = Pointer->FocusItem())
        return {item};
    return {};
}

QRectF TRoom::ItemViewRect(const TIconItem* item) const {
    if (!item || !item->GLObject)
        return {};
    const QSize size = View().ViewSize();
    const QMatrix4x4 viewProjection = ViewProjection(GL_Camera, size);
    const TMatrix4 m = item->GetMatrix();
    const float half[3] = {item->GLObject->CubeWidth / 2, item->GLObject->CubeHeight / 2,
                           item->GLObject->CubeDepth / 2};
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    // The box's eight corners: rows 0 to 2 of the matrix are its axes, row 3 its centre.
    for (int corner = 0; corner < 8; ++corner) {
        float p[3] = {m[12], m[13], m[14]};
        for (int axis = 0; axis < 3; ++axis) {
            const float sign = (corner >> axis) & 1 ? 1.0f : -1.0f;
            for (int k = 0; k < 3; ++k)
                p[k] += sign * half[axis] * m[axis * 4 + k];
        }
        const QPointF at = ProjectToView(p[0], p[1], p[2], viewProjection, size);
        if (!IsDrawnPoint(at))
            return {};
        left = std::min(left, at.x());
        right = std::max(right, at.x());
        top = std::min(top, at.y());
        bottom = std::max(bottom, at.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF TRoom::FocusMarkRect() const {
    const QRectF box = ItemViewRect(Pointer->FocusItem());
    if (box.isEmpty())
        return {};
    return box.adjusted(-FocusMarkMargin, -FocusMarkMargin, FocusMarkMargin, FocusMarkMargin);
}
