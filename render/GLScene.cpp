/*
 * Keeps a tree of placed objects, counts the changes that make its picture out of date, and works
 * out the matrices a camera sees it through. An object stores its axes, scale and position
 * relative to its parent; world matrices are multiplied up the parent chain on request and not
 * cached. Setters end in NotifyChange, which climbs to the root and raises the scene's counter.
 * Destruction runs in a fixed order: watchers are told, children are deleted, then the object
 * leaves its parent.
 */
#include "render/GLScene.h"

#include "render/GLRenderContext.h"

#include <QQuaternion>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {
// Compared with squared lengths, so it stands for a length of 1e-6.
constexpr float kTiny = 1e-12f;

// Crosses v with the x axis, or with y when v lies almost along x and the first product vanishes.
// For v = (0, -1, 0) the result is (0, 0, 1). Expects a v of about unit length, since the
// threshold is absolute.
QVector3D AnyPerpendicular(const QVector3D& v) {
    QVector3D p = QVector3D::crossProduct(v, QVector3D(1, 0, 0));
    if (p.lengthSquared() < 1e-6f)
        p = QVector3D::crossProduct(v, QVector3D(0, 1, 0));
    return p.normalized();
}
} // namespace

TGLBaseSceneObject::TGLBaseSceneObject() = default;

TGLBaseSceneObject::~TGLBaseSceneObject() {
    // The loop runs over a copy, so a watcher may add or remove watchers from its callback without
    // upsetting the iteration.
    const auto toTell = watchers;
    watchers.clear();
    for (TGLObjectWatcher* w : toTell)
        w->WatchedObjectDestroyed(this);
    DeleteChildren();
    DetachFromParent();
}

TGLBaseSceneObject* TGLBaseSceneObject::Child(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return children[static_cast<size_t>(index)];
}

int TGLBaseSceneObject::IndexOfChild(const TGLBaseSceneObject* child) const {
    auto it = std::find(children.begin(), children.end(), child);
    return it == children.end() ? -1 : static_cast<int>(it - children.begin());
}

void TGLBaseSceneObject::AdoptChild(TGLBaseSceneObject* child) {
    Q_ASSERT_X(child != this, "AdoptChild", "an object cannot be its own child");
    // Leaving the old parent first keeps an object in one child list at a time. Adopting a child
    // that is already here moves it to the end.
    child->DetachFromParent();
    child->parent = this;
    children.push_back(child);
    NotifyChange();
}

void TGLBaseSceneObject::DetachFromParent() {
    if (!parent)
        return;
    // Must come before the parent link is cut: the scene is found through the parents, and
    // afterwards the change would reach no counter.
    NotifyChange();
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent = nullptr;
}

void TGLBaseSceneObject::MoveTo(TGLBaseSceneObject* newParent) {
    if (newParent)
        newParent->AdoptChild(this);
    else
        DetachFromParent();
}

// Ends only because each destructor detaches its object from this list. Deleting from the back
// also keeps the remaining children in place.
void TGLBaseSceneObject::DeleteChildren() {
    while (!children.empty())
        delete children.back(); // its destructor takes it out of `children`
}

// Only a root has rootScene set, so a detached tree gives nullptr.
TGLScene* TGLBaseSceneObject::Scene() const {
    const TGLBaseSceneObject* o = this;
    while (o->parent)
        o = o->parent;
    return o->rootScene;
}

void TGLBaseSceneObject::NotifyChange() const {
    if (TGLScene* scene = Scene())
        scene->Invalidate();
}

void TGLBaseSceneObject::SetPosition(const QVector3D& value) {
    if (value == position)
        return;
    position = value;
    NotifyChange();
}

void TGLBaseSceneObject::SetScale(const QVector3D& value) {
    if (value == scale)
        return;
    scale = value;
    NotifyChange();
}

void TGLBaseSceneObject::SetVisible(bool value) {
    if (value == visible)
        return;
    visible = value;
    NotifyChange();
}

bool TGLBaseSceneObject::SetAxes(const QVector3D& newRight, const QVector3D& newUp,
                                 const QVector3D& newDirection) {
    if (newRight == right && newUp == up && newDirection == direction)
        return false;
    right = newRight;
    up = newUp;
    direction = newDirection;
    NotifyChange();
    return true;
}

// Rebuilds the axes so that right = up x direction still holds; a near-zero vector is ignored.
// From the default axes, direction (1, 0, 0) gives right (0, 0, -1) and leaves up at (0, 1, 0).
void TGLBaseSceneObject::SetDirection(const QVector3D& value) {
    if (value.lengthSquared() < kTiny)
        return;
    const QVector3D d = value.normalized();
    QVector3D r = QVector3D::crossProduct(up, d);
    // The new direction is parallel to up, so the cross product gives no usable right. The old
    // right, less its part along d, keeps the object from spinning needlessly.
    if (r.lengthSquared() < 1e-10f) {
        r = right - QVector3D::dotProduct(right, d) * d;
        if (r.lengthSquared() < 1e-10f)
            r = AnyPerpendicular(d);
    }
    r.normalize();
    SetAxes(r, QVector3D::crossProduct(d, r).normalized(), d);
}

// The counterpart of SetDirection: up is taken exactly and direction gives way. With the default
// axes, up (0, 0, 1) is parallel to direction, so right stays (1, 0, 0) and direction becomes (0,
// -1, 0).
void TGLBaseSceneObject::SetUp(const QVector3D& value) {
    if (value.lengthSquared() < kTiny)
        return;
    const QVector3D u = value.normalized();
    QVector3D r = QVector3D::crossProduct(u, direction);
    if (r.lengthSquared() < 1e-10f) {
        r = right - QVector3D::dotProduct(right, u) * u;
        if (r.lengthSquared() < 1e-10f)
            r = AnyPerpendicular(u);
    }
    r.normalize();
    SetAxes(r, u, QVector3D::crossProduct(r, u).normalized());
}

void TGLBaseSceneObject::SetTurnAngle(float degrees) {
    // Turns by the difference from the last angle set here: 30 and then 50 turns 20 degrees
    // further. The other axis setters leave turnAngle alone, so it is not measured from a fixed
    // heading.
    const float delta = degrees - turnAngle;
    turnAngle = degrees;
    if (delta == 0)
        return;
    const QQuaternion q = QQuaternion::fromAxisAndAngle(up, delta);
    SetAxes(q.rotatedVector(right).normalized(), up, q.rotatedVector(direction).normalized());
}

// Splits each of the first three rows into a length (scale) and a unit axis: row (0, 2, 0) becomes
// axis (0, 1, 0) with scale 2. The axes are taken as given, not made perpendicular, and the fourth
// column is not read.
void TGLBaseSceneObject::SetMatrix(const float m[16]) {
    const QVector3D rows[3] = {QVector3D(m[0], m[1], m[2]), QVector3D(m[4], m[5], m[6]),
                               QVector3D(m[8], m[9], m[10])};
    QVector3D axes[3] = {right, up, direction};
    float lengths[3];
    for (int i = 0; i < 3; ++i) {
        lengths[i] = rows[i].length();
        if (lengths[i] > 0 && std::isfinite(lengths[i]))
            axes[i] = rows[i] / lengths[i];
        else
            lengths[i] = 0;
    }
    const QVector3D newScale(lengths[0], lengths[1], lengths[2]);
    const QVector3D newPosition(m[12], m[13], m[14]);
    // A body at rest hands over the same matrix every frame: that changes nothing.
    const bool moved = newScale != scale || newPosition != position;
    scale = newScale;
    position = newPosition;
    // SetAxes counts its own change, so one call counts at most one, even when axes and position
    // both move.
    if (!SetAxes(axes[0], axes[1], axes[2]) && moved)
        NotifyChange();
}

std::array<float, 16> TGLBaseSceneObject::Matrix() const {
    const QVector3D x = right * scale.x(), y = up * scale.y(), z = direction * scale.z();
    return {x.x(), x.y(), x.z(), 0, y.x(),        y.y(),        y.z(),        0,
            z.x(), z.y(), z.z(), 0, position.x(), position.y(), position.z(), 1};
}

QMatrix4x4 TGLBaseSceneObject::LocalMatrix() const {
    const auto m = Matrix();
    // Our rows are the columns of the usual column-vector matrix; QMatrix4x4's array
    // constructor reads row by row, so transpose.
    return QMatrix4x4(m.data()).transposed();
}

QMatrix4x4 TGLBaseSceneObject::AbsoluteMatrix() const {
    QMatrix4x4 m = LocalMatrix();
    // Each parent's matrix goes on the left, so a point passes through the nearest parent first
    // and the root last.
    for (const TGLBaseSceneObject* p = parent; p; p = p->parent)
        m = p->LocalMatrix() * m;
    return m;
}

QVector3D TGLBaseSceneObject::AbsolutePosition() const {
    return AbsoluteMatrix().map(QVector3D(0, 0, 0));
}

bool TGLBaseSceneObject::RecursivelyVisible() const {
    for (const TGLBaseSceneObject* o = this; o; o = o->parent)
        if (!o->visible)
            return false;
    return true;
}

void TGLBaseSceneObject::BuildList(TGLRenderContext&) {}

void TGLBaseSceneObject::BuildShadowMesh(std::vector<QVector3D>&) const {}

void TGLBaseSceneObject::AddWatcher(TGLObjectWatcher* watcher) {
    if (std::find(watchers.begin(), watchers.end(), watcher) == watchers.end())
        watchers.push_back(watcher);
}

void TGLBaseSceneObject::RemoveWatcher(TGLObjectWatcher* watcher) {
    watchers.erase(std::remove(watchers.begin(), watchers.end(), watcher), watchers.end());
}

// Copies the placement fields directly, bypassing the setters, so one change is counted for the
// whole copy, even if nothing differs. Name, children and watchers stay as they are.
void TGLBaseSceneObject::AssignPlacement(const TGLBaseSceneObject& source) {
    NotifyChange();
    position = source.position;
    direction = source.direction;
    up = source.up;
    right = source.right;
    scale = source.scale;
    turnAngle = source.turnAngle;
    visible = source.visible;
}

// ---------------------------------------------------------------------------

void TGLDummyCube::BuildList(TGLRenderContext& context) {
    if (!ShowAxes || CubeSize <= 0)
        return;
    const QVector3D o(0, 0, 0), n(0, 0, 1);
    const QVector3D axes[3] = {{CubeSize, 0, 0}, {0, CubeSize, 0}, {0, 0, CubeSize}};
    const QVector4D colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 3; ++i) {
        const TGLVertex line[2] = {TGLVertex(o, n), TGLVertex(axes[i], n)};
        context.AddLines(line, colours[i]);
    }
}

TGLLightSource::TGLLightSource() = default;
TGLLightSource::~TGLLightSource() = default;

// ---------------------------------------------------------------------------

TGLCamera::~TGLCamera() {
    // Without this the target would keep a pointer to a dead camera and call it when destroyed.
    if (target)
        target->RemoveWatcher(this);
}

void TGLCamera::SetTargetObject(TGLBaseSceneObject* object) {
    if (target)
        target->RemoveWatcher(this);
    target = object;
    if (target)
        target->AddWatcher(this);
}

// The object is already in its base destructor here, so its address is compared and nothing on it
// is called.
void TGLCamera::WatchedObjectDestroyed(TGLBaseSceneObject* object) {
    if (object == target)
        target = nullptr;
}

QMatrix4x4 TGLCamera::ViewMatrix() const {
    const QMatrix4x4 abs = AbsoluteMatrix();
    const QVector3D eye = abs.map(QVector3D(0, 0, 0));
    QVector3D centre =
        target ? target->AbsolutePosition() : eye + abs.mapVector(QVector3D(0, 0, 1)).normalized();
    // A target at the camera's own position gives no line of sight, so the camera looks along its
    // own z axis instead.
    if ((centre - eye).lengthSquared() < kTiny)
        centre = eye + abs.mapVector(QVector3D(0, 0, 1)).normalized();
    QVector3D upVector = abs.mapVector(QVector3D(0, 1, 0)).normalized();
    const QVector3D forward = (centre - eye).normalized();
    // lookAt needs an up vector that is not parallel to the view. A camera straight above its
    // target with up (0, 1, 0) gets (0, 0, 1) here.
    if (QVector3D::crossProduct(forward, upVector).lengthSquared() < 1e-8f)
        upVector = AnyPerpendicular(forward);
    QMatrix4x4 view;
    view.lookAt(eye, centre, upVector);
    return view;
}

QMatrix4x4 TGLCamera::ProjectionMatrix(int width, int height) const {
    QMatrix4x4 projection;
    // A view of zero height would otherwise divide by zero in the aspect.
    const int h = std::max(height, 1);
    const float aspect = static_cast<float>(std::max(width, 1)) / static_cast<float>(h);
    switch (CameraStyle) {
    case TGLCameraStyle::Custom:
        if (OnCustomPerspective) {
            OnCustomPerspective(projection, width, height);
            return projection;
        }
        // Custom without a callback falls back to the built-in perspective.
        [[fallthrough]];
    case TGLCameraStyle::Perspective: {
        const float focal = FocalLength > 0 ? FocalLength : 50.0f;
        // A focal length of 50 gives 2 * atan(0.24), about 27 degrees.
        const float fovY = qRadiansToDegrees(2.0f * std::atan(12.0f / focal));
        projection.perspective(fovY, aspect, NearPlane, DepthOfView);
        return projection;
    }
    case TGLCameraStyle::Orthogonal:
        // The view is 20 units high whatever its pixel size; 800 x 400 pixels show x from -20 to
        // 20. The negative near plane also takes in what lies behind the camera.
        projection.ortho(-10 * aspect, 10 * aspect, -10, 10, -DepthOfView, DepthOfView);
        return projection;
    }
    return projection;
}

// ---------------------------------------------------------------------------

TGLScene::TGLScene() : root(std::make_unique<TGLBaseSceneObject>()) {
    // Lets Scene() find this scene from any object below the root.
    root->rootScene = this;
    root->SetName(QStringLiteral("Root"));
}

TGLScene::~TGLScene() {
    auto lock = Lock();
    // Done in the body, while the mutex and the counter still exist, because each child that
    // leaves calls Invalidate.
    root->DeleteChildren();
}

namespace {
// Depth first: a child is tested before its descendants, and its whole subtree before its next
// sibling. The starting object itself is not tested, so a search never returns the scene's root.
TGLBaseSceneObject* FindIn(const TGLBaseSceneObject& parent, const QString& name) {
    for (int i = 0; i < parent.Count(); ++i) {
        TGLBaseSceneObject* child = parent.Child(i);
        if (child->Name() == name)
            return child;
        if (TGLBaseSceneObject* found = FindIn(*child, name))
            return found;
    }
    return nullptr;
}
} // namespace

TGLBaseSceneObject* TGLScene::FindSceneObject(const QString& name) const {
    return FindIn(*root, name);
}
