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
}

void TGLShadowVolume::RemoveLight(TGLLightSource* light) {
    auto it = std::find(lights.begin(), lights.end(), light);
    if (it == lights.end())
        return;
    lights.erase(it);
    if (std::none_of(occluders.begin(), occluders.end(),
                     [&](const TGLShadowOccluder& o) { return o.Caster == light; }))
        light->RemoveWatcher(this);
}

void TGLShadowVolume::AddCaster(TGLBaseSceneObject* caster, float effectiveRadius,
                                TGLShadowCastingMode mode) {
    if (!caster)
        return;
    for (TGLShadowOccluder& o : occluders) {
        if (o.Caster == caster) {
            o.EffectiveRadius = effectiveRadius;
            o.CastingMode = mode;
            return;
        }
    }
    occluders.push_back({caster, effectiveRadius, mode});
    caster->AddWatcher(this);
}

void TGLShadowVolume::RemoveCaster(TGLBaseSceneObject* caster) {
    auto it = std::find_if(occluders.begin(), occluders.end(),
                           [&](const TGLShadowOccluder& o) { return o.Caster == caster; });
    if (it == occluders.end())
        return;
    occluders.erase(it);
    if (std::find(lights.begin(), lights.end(), caster) == lights.end())
        caster->RemoveWatcher(this);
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
    case TGLShadowCastingMode::ParentVisible:
        return !c->Parent() || c->Parent()->Visible();
    case TGLShadowCastingMode::ParentRecursivelyVisible:
        return !c->Parent() || c->Parent()->RecursivelyVisible();
    }
    return false;
}

void TGLShadowVolume::WatchedObjectDestroyed(TGLBaseSceneObject* object) {
    lights.erase(std::remove(lights.begin(), lights.end(), object), lights.end());
    occluders.erase(std::remove_if(occluders.begin(), occluders.end(),
                                   [&](const TGLShadowOccluder& o) { return o.Caster == object; }),
                    occluders.end());
}
