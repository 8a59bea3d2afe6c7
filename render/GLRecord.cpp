/*
 * Walks the scene tree and flattens it into a frame of vertices, commands, boxes, lights and
 * stages. RecordFrame locks the scene, sets the view, gathers the lights in one walk and the
 * drawing in a second. Objects write through one shared render context, and what they add is
 * tagged with the stage open at that moment. A casting shadow volume opens a stage of its own;
 * once its subtree is recorded, the shadow geometry is built to fit the receivers found there.
 */
#include "render/GLRenderer.h"
#include "render/GLShaders.h"
#include "render/GLShadowVolume.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

// Tests and benchmarks record frames with no context at all, and what is recorded here
// must not depend on one: no GL may reach this file, not even through a header.
#if defined(GL_VERSION_1_1) || defined(GL_ES_VERSION_2_0)
#error "frame recording must not see OpenGL; one of the headers above now brings it in"
#endif

namespace {
// The state of one recording. The last entry of frame.Stages is the open stage, and inShadow is
// true while the subtree of a casting volume is walked.
struct Recorder {
    TGLFrame& frame;
    TGLRenderContext context;
    bool inShadow = false;

    Recorder(TGLFrame& f, bool instanceBoxes) : frame(f), context(f, instanceBoxes) {}

    int StageIndex() const { return static_cast<int>(frame.Stages.size()) - 1; }

    // Goes depth first and multiplies the matrices on the way down, so lights end up in world
    // space. Visibility is not asked, so a light below a hidden object still counts; once
    // kMaxLights are gathered, later ones in tree order are left out.
    void CollectLights(const TGLBaseSceneObject& parent, const QMatrix4x4& parentAbs) {
        for (int i = 0; i < parent.Count(); ++i) {
            const TGLBaseSceneObject* child = parent.Child(i);
            const QMatrix4x4 abs = parentAbs * child->LocalMatrix();
            if (const auto* light = dynamic_cast<const TGLLightSource*>(child)) {
                if (light->Shining && frame.Lights.size() < kMaxLights) {
                    TGLLightState s;
                    s.Position = abs.map(QVector3D(0, 0, 0));
                    // mapVector leaves the translation out, so this is the light's own +z axis
                    // turned into the world.
                    s.SpotDirection = abs.mapVector(QVector3D(0, 0, 1)).normalized();
                    s.Ambient = light->Ambient;
                    s.Diffuse = light->Diffuse;
                    // A cut-off of 60 degrees gives 0.5. From 180 degrees up there is no cone, and
                    // -2 lies below every cosine.
                    s.SpotCosCutOff = light->SpotCutOff >= 180.0f
                                          ? -2.0f
                                          : std::cos(qDegreesToRadians(light->SpotCutOff));
                    s.Constant = light->ConstAttenuation;
                    s.Linear = light->LinearAttenuation;
                    s.Quadratic = light->QuadraticAttenuation;
                    frame.Lights.push_back(s);
                }
            }
            CollectLights(*child, abs);
        }
    }

    // A hidden object takes its whole subtree with it. BeginObject has to come before BuildList,
    // as it replaces the matrix, material and layer that the previous object left in the context.
    void Traverse(TGLBaseSceneObject& parent, const QMatrix4x4& parentAbs) {
        for (int i = 0; i < parent.Count(); ++i) {
            TGLBaseSceneObject* child = parent.Child(i);
            if (!child->Visible())
                continue;
            const QMatrix4x4 abs = parentAbs * child->LocalMatrix();
            if (auto* volume = dynamic_cast<TGLShadowVolume*>(child)) {
                RecordShadowVolume(*volume, abs);
                continue;
            }
            const auto* withMaterial = dynamic_cast<const TGLSceneObject*>(child);
            context.BeginObject(child, abs, withMaterial ? &withMaterial->Material : nullptr,
                                StageIndex());
            child->BuildList(context);
            if (!child->RendersOwnChildren())
                Traverse(*child, abs);
        }
    }

    // A volume that is inactive, has no lights, is in another mode or lies inside a casting one
    // acts as a plain group: its children go into the stage already open. A single casting volume
    // gives stage 0 for what comes before it, 1 for its subtree and 2 for what follows.
    void RecordShadowVolume(TGLShadowVolume& volume, const QMatrix4x4& abs) {
        const bool casting = volume.Active && volume.Mode == TGLShadowVolumeMode::Darkening &&
                             !inShadow && !volume.Lights().empty();
        if (!casting) {
            Traverse(volume, abs);
            return;
        }
        TGLFrameStage stage;
        stage.Type = TGLFrameStage::Shadow;
        stage.Volume = &volume;
        stage.DarkeningColor = volume.DarkeningColor;
        frame.Stages.push_back(std::move(stage));
        // Nested volumes add no stages while inShadow is set, so the whole subtree lands in this
        // one.
        const int index = StageIndex();
        inShadow = true;
        Traverse(volume, abs);
        inShadow = false;
        // Has to follow the walk, since the receivers' box is measured from the commands and boxes
        // it recorded.
        BuildVolumes(volume, index);
        frame.Stages.push_back(TGLFrameStage{}); // what follows is drawn plainly
    }

    struct Bounds {
        QVector3D Min, Max;
    };

    // The world box around the receivers drawn in a stage, widened a little, or nothing.
    std::optional<Bounds> ReceiverBounds(int stageIndex) const {
        const float big = std::numeric_limits<float>::max();
        QVector3D lo(big, big, big), hi(-big, -big, -big);
        bool any = false;
        for (const TGLDrawCommand& c : frame.Commands) {
            if (c.Stage != stageIndex || c.Layer != TGLLayer::Scene)
                continue;
            for (std::uint32_t v = c.First; v < c.First + c.Count; ++v) {
                const QVector3D p = c.Model.map(frame.Vertices[v].Position());
                lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()),
                               std::min(lo.z(), p.z()));
                hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()),
                               std::max(hi.z(), p.z()));
                any = true;
            }
        }
        std::vector<TGLVertex> mesh;
        for (const TGLBoxInstance& box : frame.Boxes) {
            if (frame.BoxBatches[static_cast<size_t>(box.Batch)].Stage != stageIndex)
                continue;
            mesh.clear();
            // Boxes recorded as instances have no vertices in the frame, so their triangles are
            // made here just to be measured.
            BoxInstanceMesh(box, mesh);
            for (const TGLVertex& v : mesh) {
                const QVector3D p = box.Model.map(v.Position());
                lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()),
                               std::min(lo.z(), p.z()));
                hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()),
                               std::max(hi.z(), p.z()));
                any = true;
            }
        }
        if (!any)
            return std::nullopt;
        // Receivers 100 wide get 1.5 more on either side. The fixed 0.5 gives even a flat floor a
        // box with some thickness.
        const QVector3D margin = (hi - lo) * 0.01f + QVector3D(0.5f, 0.5f, 0.5f);
        return Bounds{lo - margin, hi + margin};
    }

    // Shadow volumes of every casting occluder for every shining light, for z-fail
    // stencil counting: the caster's lit triangles (front cap), the same pushed away from
    // the light until they leave the receivers' box (back cap), and the silhouette edges
    // swept between the two (sides). Ending the volumes just past the receivers rather
    // than at infinity keeps the stencil work to the shadows' own area.
    void BuildVolumes(TGLShadowVolume& volume, int stageIndex) {
        TGLFrameStage& stage = frame.Stages[static_cast<size_t>(stageIndex)];
        const std::optional<Bounds> bounds = ReceiverBounds(stageIndex);
        if (!bounds)
            return; // nothing to darken
        std::vector<QVector3D> local, world;
        for (const TGLLightSource* light : volume.Lights()) {
            if (light->Shining) {
                const QVector3D lightPos = light->AbsolutePosition();
                for (const TGLShadowOccluder& o : volume.Occluders()) {
                    if (!volume.Casts(o))
                        continue;
                    local.clear();
                    o.Caster->BuildShadowMesh(local);
                    if (local.empty())
                        continue;
                    const QMatrix4x4 m = o.Caster->AbsoluteMatrix();
                    TGLShadowCacheEntry& kept = volume.ShadowCache(o.Caster, light);
                    // All these enter into the extrusion, so a change in any of them makes the
                    // kept vertices stale. An entry without vertices is always worked out again,
                    // which also covers a fresh one.
                    if (kept.LightPosition != lightPos || kept.CasterMatrix != m ||
                        kept.BoundsMin != bounds->Min || kept.BoundsMax != bounds->Max ||
                        kept.Mesh != local || kept.Vertices.empty()) {
                        world.resize(local.size());
                        for (size_t k = 0; k < local.size(); ++k)
                            world[k] = m.map(local[k]);
                        kept.Vertices.clear();
                        ExtrudeMesh(world, lightPos, *bounds, kept.Vertices);
                        kept.LightPosition = lightPos;
                        kept.CasterMatrix = m;
                        kept.BoundsMin = bounds->Min;
                        kept.BoundsMax = bounds->Max;
                        kept.Mesh = local;
                    }
                    stage.ShadowVertices.insert(stage.ShadowVertices.end(), kept.Vertices.begin(),
                                                kept.Vertices.end());
                }
            }
            // Lights that are off get an entry too, so the splits match the volume's lights one to
            // one: 300 vertices for the first, a dark second and 120 for the third give 300, 300,
            // 420.
            stage.LightSplits.push_back(static_cast<std::uint32_t>(stage.ShadowVertices.size()));
        }
    }

    // Where the ray from the light through p leaves the box (p itself when it never does).
    static QVector3D ExitPoint(const QVector3D& p, const QVector3D& light, const Bounds& box) {
        const QVector3D d = p - light;
        float t = std::numeric_limits<float>::max();
        // The axis whose wall is reached first decides. With the light at x = 0, p at 2 and the
        // wall at 10, d is 2 and t is 4, which puts the point at 10.
        for (int i = 0; i < 3; ++i) {
            if (d[i] > 1e-12f)
                t = std::min(t, (box.Max[i] - p[i]) / d[i]);
            else if (d[i] < -1e-12f)
                t = std::min(t, (box.Min[i] - p[i]) / d[i]);
        }
        // A point on or past its wall, or one where the light itself sits, is not moved.
        if (!(t > 0) || t == std::numeric_limits<float>::max())
            t = 0;
        return p + d * t;
    }

    // Appends a volume in world space as a plain triangle list. A lit quad of two triangles gives
    // 12 cap vertices and, for its four outer edges, 24 side vertices.
    static void ExtrudeMesh(const std::vector<QVector3D>& tris, const QVector3D& light,
                            const Bounds& box, std::vector<QVector4D>& out) {
        // Weld equal corners so that shared edges can be found.
        struct Key {
            float x, y, z;
            // Corners weld only when they are equal bit for bit; the hash reads the same bits, so
            // equal keys hash alike.
            bool operator==(const Key& o) const { return std::memcmp(this, &o, sizeof(Key)) == 0; }
        };
        struct KeyHash {
            size_t operator()(const Key& k) const {
                std::uint32_t b[3];
                std::memcpy(b, &k, sizeof b);
                return (size_t(b[0]) * 73856093u) ^ (size_t(b[1]) * 19349663u) ^
                       (size_t(b[2]) * 83492791u);
            }
        };
        std::unordered_map<Key, std::uint32_t, KeyHash> ids;
        std::vector<std::uint32_t> index(tris.size());
        std::vector<QVector3D> points;
        for (size_t i = 0; i < tris.size(); ++i) {
            // Adding 0.0f turns -0.0 into +0.0, which memcmp would otherwise tell apart.
            const Key k{tris[i].x() + 0.0f, tris[i].y() + 0.0f, tris[i].z() + 0.0f};
            auto [it, added] = ids.try_emplace(k, static_cast<std::uint32_t>(points.size()));
            if (added)
                points.push_back(tris[i]);
            index[i] = it->second;
        }
        // Directed edges of lit triangles; an edge whose reverse is also lit is inside
        // the lit region and drops out, leaving the silhouette.
        std::unordered_map<std::uint64_t, int> edges;
        auto edgeKey = [](std::uint32_t a, std::uint32_t b) {
            return (std::uint64_t(a) << 32) | b;
        };
        auto far = [&](const QVector3D& p) {
            return QVector4D(ExitPoint(p, light, box), 1.0f);
        };
        for (size_t t = 0; t + 2 < tris.size(); t += 3) {
            const QVector3D &a = tris[t], &b = tris[t + 1], &c = tris[t + 2];
            const QVector3D n = QVector3D::crossProduct(b - a, c - a);
            // Triangles that face away, are seen edge on or have no area fail this and add neither
            // caps nor edges.
            if (!(QVector3D::dotProduct(n, light - a) > 0))
                continue;
            out.insert(out.end(), {QVector4D(a, 1), QVector4D(b, 1), QVector4D(c, 1)});
            // The last two corners are swapped so that the back cap faces away from the light, out
            // of the volume.
            out.insert(out.end(), {far(a), far(c), far(b)});
            for (int e = 0; e < 3; ++e) {
                const std::uint32_t p = index[t + size_t(e)], q = index[t + size_t((e + 1) % 3)];
                if (p == q)
                    continue;
                // In a quad 0 1 2, 0 2 3 the first triangle notes the edge 2 to 0 and the second
                // meets it with 0 to 2, so the diagonal cancels. Counts rather than flags keep an
                // edge that several triangles run in the same direction.
                auto reverse = edges.find(edgeKey(q, p));
                if (reverse != edges.end() && reverse->second > 0)
                    --reverse->second;
                else
                    ++edges[edgeKey(p, q)];
            }
        }
        for (const auto& [key, count] : edges) {
            const QVector3D& p = points[key >> 32];
            const QVector3D& q = points[key & 0xFFFFFFFFu];
            // The side runs from q to p, against the front cap's p to q, which keeps the winding
            // of sides and caps consistent. Cancelled edges stay in the map with count 0 and add
            // nothing here.
            for (int i = 0; i < count; ++i)
                out.insert(out.end(), {QVector4D(q, 1), QVector4D(p, 1), far(p), QVector4D(q, 1),
                                       far(p), far(q)});
        }
    }
};
} // namespace

void RecordFrame(TGLScene& scene, const TGLCamera* camera, QSize viewSize, TGLFrame& frame,
                 bool instanceBoxes) {
    // Held until the function returns, since the walk reads the objects and also updates the
    // shadow volumes' caches.
    auto lock = scene.Lock();
    frame.Clear();
    // At least one pixel each way, so that the projection is not asked for a view without width or
    // height.
    const int w = std::max(viewSize.width(), 1), h = std::max(viewSize.height(), 1);
    if (camera) {
        frame.View = camera->ViewMatrix();
        frame.Projection = camera->ProjectionMatrix(w, h);
        frame.EyePosition = camera->AbsolutePosition();
    } else {
        frame.View.setToIdentity();
        frame.Projection.setToIdentity();
        frame.EyePosition = QVector3D(0, 0, 0);
    }
    frame.ViewSize = QSize(w, h);
    Recorder recorder(frame, instanceBoxes);
    QMatrix4x4 identity;
    recorder.CollectLights(scene.Objects(), identity);
    // The first plain stage must exist before Traverse, which tags what it records with the index
    // of the last stage.
    frame.Stages.push_back(TGLFrameStage{});
    recorder.Traverse(scene.Objects(), identity);
}
