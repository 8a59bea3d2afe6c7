#pragma once
// The scene graph: a tree of scene objects under TGLScene::Objects().
//
//   TGLScene scene;
//   auto* look = scene.Objects().AddNewChild<TGLDummyCube>();
//   look->SetPosition(0, 2, 0);
//   auto* cam = scene.Objects().AddNewChild<TGLCamera>();
//   cam->SetPosition(0, 26, 9);
//   cam->SetTargetObject(look);
//   float m[16];                 // rows 0-2: x, y, z axes (scaled); row 3: position, w = 1
//   obj->SetMatrix(m);           // a physics matrix goes in unchanged
//
// Ownership: a parent owns its children. Deleting an object takes it out of its parent
// (and out of every shadow volume and camera that refers to it) and deletes its children.
// Render order follows the tree. All changes happen on the UI thread, or on another thread
// while holding TGLScene::Lock(); the viewer holds that lock while it reads the scene.
//
// Changes: the scene counts the changes of what it shows (TGLScene::Changes), and the viewer
// draws a new picture only when the count has moved since its last one. The setters below
// count a change only when the value really changes (SetMatrix with the matrix the object
// already has counts nothing), and so do adding, moving and deleting objects. The public
// fields (materials, extents, light colours, the shadow volume's switches ...) are written
// directly: whoever writes one calls NotifyChange on the object afterwards.

#include "render/GLMaterial.h"

#include <QMatrix4x4>
#include <QString>
#include <QVector3D>
#include <QVector4D>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TGLScene;
class TGLRenderContext;
class TGLBaseSceneObject;

// Told when an object it watches is destroyed (cameras, shadow volumes).
class TGLObjectWatcher {
public:
    virtual void WatchedObjectDestroyed(TGLBaseSceneObject* object) = 0;

protected:
    ~TGLObjectWatcher() = default;
};

class TGLBaseSceneObject {
public:
    TGLBaseSceneObject();
    virtual ~TGLBaseSceneObject();
    TGLBaseSceneObject(const TGLBaseSceneObject&) = delete;
    TGLBaseSceneObject& operator=(const TGLBaseSceneObject&) = delete;

    // --- tree ---
    TGLBaseSceneObject* Parent() const { return parent; }
    int Count() const { return static_cast<int>(children.size()); }
    TGLBaseSceneObject* Child(int index) const;
    int IndexOfChild(const TGLBaseSceneObject* child) const;
    // Takes ownership; appends as the last child (moves it from its old parent).
    template <class T> T* AddChild(std::unique_ptr<T> child) {
        T* raw = child.release();
        AdoptChild(raw);
        return raw;
    }
    template <class T, class... Args> T* AddNewChild(Args&&... args) {
        return AddChild(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Moves this object under another parent (or out of the tree with nullptr, handing
    // ownership to the caller, who must delete it).
    void MoveTo(TGLBaseSceneObject* newParent);
    void DeleteChildren();
    TGLScene* Scene() const;

    // What the object shows changed in a way its setters did not see (a public field was
    // written): its scene's picture is out of date. Nothing happens outside a scene.
    void NotifyChange() const;

    QString Name() const { return name; }
    void SetName(const QString& value) { name = value; }
    // A back-reference for the owner of the object (e.g. the item it shows); not owned.
    void* TagObject() const { return tagObject; }
    void SetTagObject(void* value) { tagObject = value; }

    // --- placement, relative to the parent ---
    QVector3D Position() const { return position; }
    void SetPosition(const QVector3D& value);
    void SetPosition(float x, float y, float z) { SetPosition(QVector3D(x, y, z)); }
    // Local z axis. Setting it keeps Up perpendicular to it.
    QVector3D Direction() const { return direction; }
    void SetDirection(const QVector3D& value);
    void SetDirection(float x, float y, float z) { SetDirection(QVector3D(x, y, z)); }
    // Local y axis. Setting it keeps Direction perpendicular to it.
    QVector3D Up() const { return up; }
    void SetUp(const QVector3D& value);
    void SetUp(float x, float y, float z) { SetUp(QVector3D(x, y, z)); }
    // Local x axis: Up x Direction.
    QVector3D LeftVector() const { return right; }
    QVector3D Scale() const { return scale; }
    void SetScale(const QVector3D& value);
    void SetScale(float x, float y, float z) { SetScale(QVector3D(x, y, z)); }
    // Degrees about the Up axis; setting it turns Direction by the difference.
    float TurnAngle() const { return turnAngle; }
    void SetTurnAngle(float degrees);

    // Sixteen floats row by row: rows 0-2 the x, y and z axes (their lengths are the
    // scale), row 3 the position with w = 1. The same layout as the physics matrices.
    void SetMatrix(const float matrix[16]);
    std::array<float, 16> Matrix() const;
    // The same transform as a QMatrix4x4 (maps local to parent coordinates).
    QMatrix4x4 LocalMatrix() const;
    QMatrix4x4 AbsoluteMatrix() const;
    QVector3D AbsolutePosition() const;

    bool Visible() const { return visible; }
    void SetVisible(bool value);
    // Visible with all of its parents.
    bool RecursivelyVisible() const;

    // Emits the object's geometry in its own coordinates (see GLRenderContext.h). Derived
    // classes override it; the base draws nothing. Called under the scene's lock.
    virtual void BuildList(TGLRenderContext& context);
    // Closed triangle mesh (three points per triangle, counter-clockwise seen from
    // outside) used when the object casts a stencil shadow. Empty: casts nothing.
    virtual void BuildShadowMesh(std::vector<QVector3D>& triangles) const;
    // Whether the renderer draws this object's children after it (the shadow volume
    // draws its own children).
    virtual bool RendersOwnChildren() const { return false; }

    void AddWatcher(TGLObjectWatcher* watcher);
    void RemoveWatcher(TGLObjectWatcher* watcher);

protected:
    void AssignPlacement(const TGLBaseSceneObject& source);

private:
    friend class TGLScene;
    // Sets the three axes; counts a change and returns true when any differs.
    bool SetAxes(const QVector3D& newRight, const QVector3D& newUp, const QVector3D& newDirection);
    void AdoptChild(TGLBaseSceneObject* child);
    void DetachFromParent();

    TGLBaseSceneObject* parent = nullptr;
    TGLScene* rootScene = nullptr;             // set only on a scene's root object
    std::vector<TGLBaseSceneObject*> children; // owned
    std::vector<TGLObjectWatcher*> watchers;
    QString name;
    void* tagObject = nullptr;
    QVector3D position{0, 0, 0};
    QVector3D direction{0, 0, 1};
    QVector3D up{0, 1, 0};
    QVector3D right{1, 0, 0};
    QVector3D scale{1, 1, 1};
    float turnAngle = 0;
    bool visible = true;
};

// A scene object with a material of its own.
class TGLSceneObject : public TGLBaseSceneObject {
public:
    TGLMaterial Material;
};

// An invisible marker; draws its axes (x red, y green, z blue, CubeSize long) when
// ShowAxes is set.
class TGLDummyCube : public TGLBaseSceneObject {
public:
    float CubeSize = 1.0f;
    bool ShowAxes = false;
    // Accepted for compatibility with the desktop form; every object is drawn.
    bool ObjectsSorting = false;
    void BuildList(TGLRenderContext& context) override;
};

// A point light at the object's absolute position. Shines whether or not it or its
// parents are visible. Light reaching a surface: Ambient x material ambient +
// max(N.L, 0) x Diffuse x material diffuse, divided by the attenuation.
class TGLLightSource : public TGLBaseSceneObject {
public:
    TGLLightSource();
    ~TGLLightSource() override;
    bool Shining = true;
    QVector4D Ambient{0, 0, 0, 1};
    QVector4D Diffuse{1, 1, 1, 1};
    // 180: shines all round. Less: a cone of that half-angle in degrees about Direction.
    float SpotCutOff = 180.0f;
    float ConstAttenuation = 1.0f;
    float LinearAttenuation = 0.0f;
    float QuadraticAttenuation = 0.0f;
};

enum class TGLCameraStyle { Perspective, Orthogonal, Custom };

// Looks from its absolute position at its target object (or along Direction without one).
class TGLCamera : public TGLBaseSceneObject, private TGLObjectWatcher {
public:
    TGLCamera() = default;
    ~TGLCamera() override;

    TGLBaseSceneObject* TargetObject() const { return target; }
    void SetTargetObject(TGLBaseSceneObject* object);
    TGLCameraStyle CameraStyle = TGLCameraStyle::Perspective;
    float DepthOfView = 100.0f; // far plane of the built-in projections
    float FocalLength = 50.0f;  // built-in perspective: vertical view angle 2*atan(12/FocalLength)
    float NearPlane = 0.1f;
    // With CameraStyle Custom, supplies the projection for a view of width x height pixels.
    std::function<void(QMatrix4x4& projection, int width, int height)> OnCustomPerspective;

    QMatrix4x4 ViewMatrix() const;
    QMatrix4x4 ProjectionMatrix(int width, int height) const;

private:
    void WatchedObjectDestroyed(TGLBaseSceneObject* object) override;
    TGLBaseSceneObject* target = nullptr;
};

class TGLScene {
public:
    TGLScene();
    ~TGLScene();
    TGLScene(const TGLScene&) = delete;
    TGLScene& operator=(const TGLScene&) = delete;

    // The root of the tree; it is never drawn itself.
    TGLBaseSceneObject& Objects() { return *root; }
    const TGLBaseSceneObject& Objects() const { return *root; }
    // Held by the renderer while it reads the scene; hold it to change the scene from a
    // thread other than the UI thread. Recursive.
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(mutex); }
    // Grows whenever what the scene shows changes (see the top of this file). Any thread.
    std::uint64_t Changes() const { return changes.load(std::memory_order_relaxed); }
    // Counts a change the scene cannot see by itself. Any thread.
    void Invalidate() { changes.fetch_add(1, std::memory_order_relaxed); }
    // Finds an object by name in the whole tree (first in tree order), or nullptr.
    TGLBaseSceneObject* FindSceneObject(const QString& name) const;
    // Global ambient light added to every lit surface (times its ambient colour). Writing it
    // is a change to count (Invalidate).
    QVector4D AmbientColor{0.2f, 0.2f, 0.2f, 1.0f};

private:
    // Declared before the root: objects deleted with the root still count their leaving.
    std::atomic<std::uint64_t> changes{1};
    std::unique_ptr<TGLBaseSceneObject> root;
    std::recursive_mutex mutex;
};
