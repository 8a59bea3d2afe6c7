#pragma once
// The order in which the renderer draws a recorded frame; internal to the scene library. A pure
// function of the frame, with no GL, so that the order is tested without a context.
//
// The stages in turn: each stage's opaque geometry in recorded order (tree order), then its
// opaque picture boxes, one instanced draw a batch. A shadow stage's receivers (that geometry)
// mark their pixels first, and the stage's volumes darken them afterwards. After the stages come
// the transparent picture boxes (the room's items) a batch at a time, each batch's boxes farthest
// first, and then the other transparent geometry, farthest object first, an object's pieces in
// the order recorded. Overlays (view pixels) are drawn over all of it in recorded order.

#include <cstdint>
#include <vector>

struct TGLFrame;

struct TGLDrawStep {
    enum Kind {
        MarkReceivers,    // Index: the shadow stage
        Opaque,           // Index: the command
        OpaqueBoxes,      // Index: the box batch
        Shadow,           // Index: the shadow stage; darkens its receivers
        TransparentBoxes, // Index: the box batch
        Transparent       // Index: the command
    };
    Kind What = Opaque;
    std::uint32_t Index = 0;
    bool operator==(const TGLDrawStep&) const = default;
};

struct TGLDrawOrder {
    std::vector<TGLDrawStep> Scene;     // in world space
    std::vector<std::uint32_t> Overlay; // commands in view pixels, drawn over the scene
    // For each box batch its boxes (indices into the frame's Boxes) in the order drawn.
    std::vector<std::vector<std::uint32_t>> BoxesOf;
};

// Fills `order` for `frame`, using its storage again. The frame's stage and batch indices must
// be in range, as recording makes them.
void PlanDrawOrder(const TGLFrame& frame, TGLDrawOrder& order);
