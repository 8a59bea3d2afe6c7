/*
 * Sorts a frame's commands and boxes into groups, then writes the groups out as draw steps.
 * Overlay commands are set apart first, transparent ones are sorted by depth, and opaque ones are
 * gathered by stage. Boxes are listed per batch, and a batch without boxes yields no step. The
 * output's storage is emptied, not released, so it can serve the next frame.
 */
#include "render/GLDrawOrder.h"

#include "render/GLRenderContext.h"

#include <algorithm>
#include <utility>

namespace {
// Sorts `items` (already in recorded order) farthest first by their eye depth (view-space z,
// more negative farther), keeping the order of those at the same depth.
void FarthestFirst(std::vector<std::uint32_t>& items,
                   std::vector<std::pair<float, std::uint32_t>>& byDepth, auto depthOf) {
    byDepth.clear();
    byDepth.reserve(items.size());
    for (const std::uint32_t i : items)
        byDepth.emplace_back(depthOf(i), i);
    // Ascending z puts the farthest first: -9 comes before -3. The sort must be stable, or pieces
    // of one object, which tie, could change places.
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < byDepth.size(); ++k)
        items[k] = byDepth[k].second;
}
} // namespace

void PlanDrawOrder(const TGLFrame& frame, TGLDrawOrder& order) {
    order.Scene.clear();
    order.Overlay.clear();
    std::vector<std::uint32_t> transparent;
    std::vector<std::vector<std::uint32_t>> opaqueByStage(frame.Stages.size());
    for (std::uint32_t i = 0; i < frame.Commands.size(); ++i) {
        const TGLDrawCommand& c = frame.Commands[i];
        // The layer is tested before the material, so a transparent overlay stays in the overlay
        // list and is not sorted by depth.
        if (c.Layer == TGLLayer::Overlay)
            order.Overlay.push_back(i);
        else if (c.Material.Transparent())
            transparent.push_back(i);
        else
            opaqueByStage[static_cast<size_t>(c.Stage)].push_back(i);
    }
    std::vector<std::pair<float, std::uint32_t>> byDepth;
    // An object's depth is that of its origin, so commands sharing a model matrix get equal depths
    // and keep their recorded order.
    FarthestFirst(transparent, byDepth, [&](std::uint32_t i) {
        return (frame.View * frame.Commands[i].Model).map(QVector3D(0, 0, 0)).z();
    });

    order.BoxesOf.resize(frame.BoxBatches.size());
    for (auto& boxes : order.BoxesOf)
        boxes.clear();
    for (std::uint32_t i = 0; i < frame.Boxes.size(); ++i)
        order.BoxesOf[static_cast<size_t>(frame.Boxes[i].Batch)].push_back(i);
    for (size_t b = 0; b < frame.BoxBatches.size(); ++b)
        if (frame.BoxBatches[b].Transparent())
            FarthestFirst(order.BoxesOf[b], byDepth, [&](std::uint32_t i) {
                // Column 3 is the box's position, the same point as its mapped origin, found
                // without multiplying two matrices.
                return frame.View.map(frame.Boxes[i].Model.column(3).toVector3D()).z();
            });

    // For a shadow stage the marking step must precede its geometry and the darkening step must
    // follow it, boxes included.
    for (std::uint32_t s = 0; s < frame.Stages.size(); ++s) {
        const bool receivers = frame.Stages[s].Type == TGLFrameStage::Shadow;
        if (receivers)
            order.Scene.push_back({TGLDrawStep::MarkReceivers, s});
        for (const std::uint32_t c : opaqueByStage[s])
            order.Scene.push_back({TGLDrawStep::Opaque, c});
        for (std::uint32_t b = 0; b < frame.BoxBatches.size(); ++b)
            if (frame.BoxBatches[b].Stage == static_cast<int>(s) &&
                !frame.BoxBatches[b].Transparent() && !order.BoxesOf[b].empty())
                order.Scene.push_back({TGLDrawStep::OpaqueBoxes, b});
        if (receivers)
            order.Scene.push_back({TGLDrawStep::Shadow, s});
    }
    // Batches keep their index order; only the boxes inside a batch were sorted by depth.
    for (std::uint32_t b = 0; b < frame.BoxBatches.size(); ++b)
        if (frame.BoxBatches[b].Transparent() && !order.BoxesOf[b].empty())
            order.Scene.push_back({TGLDrawStep::TransparentBoxes, b});
    for (const std::uint32_t c : transparent)
        order.Scene.push_back({TGLDrawStep::Transparent, c});
}
