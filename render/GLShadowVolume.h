#pragma once
// Stencil shadow volume: its children are the receivers; the occluders (anywhere in the
// scene) cast shadows from its lights onto them, darkening them by DarkeningColor.
// Geometry drawn outside its children is never darkened.
//
//   auto* shadow = scene.Objects().AddNewChild<TGLShadowVolume>();
//   shadow->AddLight(light);
//   auto* floor = shadow->AddNewChild<TGLPlane>();
//   shadow->AddCaster(box, 0.0f, TGLShadowCastingMode::RecursivelyVisible);

#include "render/GLScene.h"

#include <unordered_map>

enum class TGLShadowCastingMode {
    Always,                  // casts even when hidden
    Visible,                 // casts while it is visible
    RecursivelyVisible,      // casts while it and all of its parents are visible
    ParentVisible,           // casts while its parent is visible
    ParentRecursivelyVisible // casts while its parent and all of its parents are visible
};

enum class TGLShadowVolumeMode { Off, Darkening };

// The volume the renderer extruded for one caster and one light, with what it was made from:
// it is used again as long as the caster, its shape, the light and the receivers' box stay.
struct TGLShadowCacheEntry {
    const TGLLightSource* Light = nullptr;
    QVector3D LightPosition;
    QMatrix4x4 CasterMatrix;
    std::vector<QVector3D> Mesh; // the caster's shadow mesh in its own coordinates
    QVector3D BoundsMin, BoundsMax;
    std::vector<QVector4D> Vertices; // world space, as the frame's shadow stage holds them
};

struct TGLShadowOccluder {
    TGLBaseSceneObject* Caster = nullptr;
    float EffectiveRadius = 0.0f; // accepted for compatibility; every caster is used
    TGLShadowCastingMode CastingMode = TGLShadowCastingMode::RecursivelyVisible;
};

class TGLShadowVolume : public TGLBaseSceneObject, private TGLObjectWatcher {
public:
    TGLShadowVolume() = default;
    ~TGLShadowVolume() override;

    bool Active = true;
    TGLShadowVolumeMode Mode = TGLShadowVolumeMode::Darkening;
    QVector4D DarkeningColor{0, 0, 0, 0.5f};

    void AddLight(TGLLightSource* light);
    void RemoveLight(TGLLightSource* light);
    const std::vector<TGLLightSource*>& Lights() const { return lights; }

    // Adding a caster twice changes its settings. Casters that are destroyed leave the
    // list by themselves.
    void AddCaster(TGLBaseSceneObject* caster, float effectiveRadius = 0.0f,
                   TGLShadowCastingMode mode = TGLShadowCastingMode::RecursivelyVisible);
    void RemoveCaster(TGLBaseSceneObject* caster);
    const std::vector<TGLShadowOccluder>& Occluders() const { return occluders; }
    bool Casts(const TGLShadowOccluder& occluder) const;

    bool RendersOwnChildren() const override { return true; }

    // The renderer's kept volume of a caster for a light (made empty on first use). Entries go
    // with their caster or light. Read and written under the scene's lock.
    TGLShadowCacheEntry& ShadowCache(const TGLBaseSceneObject* caster, const TGLLightSource* light);

private:
    void WatchedObjectDestroyed(TGLBaseSceneObject* object) override;
    void ForgetCached(const TGLBaseSceneObject* object, bool light);
    std::vector<TGLLightSource*> lights;
    std::vector<TGLShadowOccluder> occluders;
    std::unordered_map<const TGLBaseSceneObject*, std::vector<TGLShadowCacheEntry>> cache;
};
