/*
 * Keeps the lights and casters of a shadow volume, and per caster a list of cached volumes, one
 * for each light asked for. The lists hold plain pointers that are not owned, so the object
 * watches each entry and drops it, with its cached volumes, when it is removed or destroyed.
 */
#include "render/GLShadowVolume.h"

#include <algorithm>

TGLShadowVolume::~TGLShadowVolume() {
    for (TGLLightSource* l : lights)
        l->RemoveWatcher(this);
    for (const TGLShadowOccluder& o : occluders)
        o.Caster->RemoveWatcher(this);
}

void TGLShadowVolume::AddLight(TGLLightSource* light) {
    if (!light || std::find(lights.begin(), lights.end(), light) != lights.end())
        return;
    lights.push_back(light);
    light->AddWatcher(this);
    NotifyChange();
}

void TGLShadowVolume::RemoveLight(TGLLightSource* light) {
    auto it = std::find(lights.begin(), lights.end(), light);
    if (it == lights.end())
        return;
    lights.erase(it);
    // One object may be both light and caster, and is watched until it has left both lists.
    // RemoveCaster makes the same check the other way round.
    if (std::none_of(occluders.begin(), occluders.end(),
                     [&](const TGLShadowOccluder& o) { return o.Caster == light; }))
        light->RemoveWatcher(this);
    ForgetCached(light, true);
    NotifyChange();
}

void TGLShadowVolume::AddCaster(TGLBaseSceneObject* caster, float effectiveRadius,
                                TGLShadowCastingMode mode) {
    if (!caster)
        return;
    for (TGLShadowOccluder& o : occluders) {
        if (o.Caster == caster) {
            // A changed radius alone sends no notice, since every caster is used whatever its
            // radius.
            if (o.CastingMode != mode)
                NotifyChange();
            o.EffectiveRadius = effectiveRadius;
            o.CastingMode = mode;
            return;
        }
    }
    occluders.push_back({caster, effectiveRadius, mode});
    caster->AddWatcher(this);
    NotifyChange();
}

void TGLShadowVolume::RemoveCaster(TGLBaseSceneObject* caster) {
    auto it = std::find_if(occluders.begin(), occluders.end(),
                           [&](const TGLShadowOccluder& o) { return o.Caster == caster; });
    if (it == occluders.end())
        return;
    occluders.erase(it);
    if (std::find(lights.begin(), lights.end(), caster) == lights.end())
        caster->RemoveWatcher(this);
    ForgetCached(caster, false);
    NotifyChange();
}

// The reference holds only until the next call for the same caster, which may grow the vector and
// move its entries, or until the entry is forgotten.
TGLShadowCacheEntry& TGLShadowVolume::ShadowCache(const TGLBaseSceneObject* caster,
                                                  const TGLLightSource* light) {
    std::vector<TGLShadowCacheEntry>& entries = cache[caster];
    for (TGLShadowCacheEntry& e : entries)
        if (e.Light == light)
            return e;
    entries.emplace_back().Light = light;
    return entries.back();
}

void TGLShadowVolume::ForgetCached(const TGLBaseSceneObject* object, bool light) {
    cache.erase(object);
    // Lights are few; casters many: only a light's going looks through every caster.
    if (!light)
        return;
    for (auto& [caster, entries] : cache)
        std::erase_if(entries, [&](const TGLShadowCacheEntry& e) { return e.Light == object; });
}

bool TGLShadowVolume::Casts(const TGLShadowOccluder& o) const {
    const TGLBaseSceneObject* c = o.Caster;
    switch (o.CastingMode) {
    case TGLShadowCastingMode::Always:
        return true;
    case TGLShadowCastingMode::Visible:
        return c->Visible();
    case TGLShadowCastingMode::RecursivelyVisible:
        return c->RecursivelyVisible();
    // The caster's own visibility is not asked here, so a hidden caster under a visible parent
    // still casts. Without a parent it always casts.
    case TGLShadowCastingMode::ParentVisible:
        return !c->Parent() || c->Parent()->Visible();
    case TGLShadowCastingMode::ParentRecursivelyVisible:
        return !c->Parent() || c->Parent()->RecursivelyVisible();
    }
    return false;
}

void TGLShadowVolume::WatchedObjectDestroyed(TGLBaseSceneObject* object) {
    // Whether the object is a light must be looked up before the lists are purged below;
    // afterwards its entries under other casters would be left behind.
    ForgetCached(object, std::find(lights.begin(), lights.end(), object) != lights.end());
    NotifyChange();
    lights.erase(std::remove(lights.begin(), lights.end(), object), lights.end());
    occluders.erase(std::remove_if(occluders.begin(), occluders.end(),
                                   [&](const TGLShadowOccluder& o) { return o.Caster == object; }),
                    occluders.end());
}
