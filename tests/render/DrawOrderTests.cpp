// The order the renderer draws a recorded frame in, without GL: stage by stage the opaque
// geometry then the opaque picture boxes (a shadow stage's receivers marked before and darkened
// after), then the transparent boxes, then the other transparent geometry farthest first, and
// the overlays over all of it.
#include "render/GLDrawOrder.h"
#include "render/GLRenderContext.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Found by GoogleTest next to the type, so that a wrong order reads as steps.
void PrintTo(const TGLDrawStep& step, std::ostream* out) {
    static const char* const names[] = {"MarkReceivers", "Opaque",           "OpaqueBoxes",
                                        "Shadow",        "TransparentBoxes", "Transparent"};
    *out << names[step.What] << " " << step.Index;
}

namespace {

using Step = TGLDrawStep;

// A frame seen from `eye` looking at the origin; things are placed on the z axis, so that
// their distance from the eye is plain to read.
class DrawOrderTest : public ::testing::Test {
protected:
    void LookFrom(const QVector3D& eye) {
        frame.View.setToIdentity();
        frame.View.lookAt(eye, QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    }
    void SetUp() override { LookFrom(QVector3D(0, 0, 10)); }

    std::uint32_t AddStage(TGLFrameStage::Kind kind) {
        frame.Stages.emplace_back().Type = kind;
        return static_cast<std::uint32_t>(frame.Stages.size() - 1);
    }
    std::uint32_t AddCommand(float z, bool transparent, int stage = 0,
                             TGLLayer layer = TGLLayer::Scene) {
        TGLDrawCommand& c = frame.Commands.emplace_back();
        c.Model.translate(0, 0, z);
        c.Material.Blending = transparent ? TGLBlendingMode::Transparency : TGLBlendingMode::Opaque;
        c.Stage = stage;
        c.Layer = layer;
        return static_cast<std::uint32_t>(frame.Commands.size() - 1);
    }
    std::uint32_t AddBatch(bool transparent, int stage = 0) {
        TGLBoxBatch& b = frame.BoxBatches.emplace_back();
        b.Box.Blending = transparent ? TGLBlendingMode::Transparency : TGLBlendingMode::Opaque;
        b.Stage = stage;
        return static_cast<std::uint32_t>(frame.BoxBatches.size() - 1);
    }
    std::uint32_t AddBox(std::uint32_t batch, float z) {
        TGLBoxInstance& box = frame.Boxes.emplace_back();
        box.Model.translate(0, 0, z);
        box.Batch = static_cast<int>(batch);
        return static_cast<std::uint32_t>(frame.Boxes.size() - 1);
    }
    const TGLDrawOrder& Plan() {
        PlanDrawOrder(frame, order);
        return order;
    }

    TGLFrame frame;
    TGLDrawOrder order;
};

TEST_F(DrawOrderTest, AWholeFrameIsDrawnStageByStageThenTransparentThenOverlay) {
    AddStage(TGLFrameStage::Draw);
    const std::uint32_t shadow = AddStage(TGLFrameStage::Shadow);
    AddStage(TGLFrameStage::Draw);
    const std::uint32_t floor = AddCommand(0, false, 0);
    const std::uint32_t farGlass = AddCommand(-5, true, 0);
    const std::uint32_t receiver = AddCommand(0, false, 1);
    const std::uint32_t label = AddCommand(0, true, 0, TGLLayer::Overlay);
    const std::uint32_t nearGlass = AddCommand(5, true, 2);
    const std::uint32_t lateStage = AddCommand(0, false, 2);
    const std::uint32_t lateFloor = AddCommand(0, false, 0);
    const std::uint32_t shadowedBoxes = AddBatch(false, 1);
    const std::uint32_t items = AddBatch(true, 0);
    const std::uint32_t plainBoxes = AddBatch(false, 0);
    AddBox(shadowedBoxes, 0);
    AddBox(items, 0);
    AddBox(plainBoxes, 0);

    const TGLDrawOrder& o = Plan();
    EXPECT_EQ(o.Scene, (std::vector<Step>{
                           // Stage 0: its opaque commands in recorded order, then its boxes.
                           {Step::Opaque, floor},
                           {Step::Opaque, lateFloor},
                           {Step::OpaqueBoxes, plainBoxes},
                           // Stage 1 darkens what it draws, boxes included.
                           {Step::MarkReceivers, shadow},
                           {Step::Opaque, receiver},
                           {Step::OpaqueBoxes, shadowedBoxes},
                           {Step::Shadow, shadow},
                           {Step::Opaque, lateStage},
                           // Transparent boxes whatever their stage, then the rest, far first.
                           {Step::TransparentBoxes, items},
                           {Step::Transparent, farGlass},
                           {Step::Transparent, nearGlass},
                       }));
    // An overlay is drawn over the picture even when transparent.
    EXPECT_EQ(o.Overlay, std::vector<std::uint32_t>{label});
}

// Transparent commands at these z positions, seen from `Eye`: farthest from the eye first,
// those at one depth (the pieces of one object) in the order recorded.
struct TransparentCase {
    const char* Name;
    QVector3D Eye;
    std::vector<float> Z;
    std::vector<std::uint32_t> Expected;
};
void PrintTo(const TransparentCase& c, std::ostream* out) {
    *out << c.Name;
}

class DrawOrderTransparent : public DrawOrderTest,
                             public ::testing::WithParamInterface<TransparentCase> {};

TEST_P(DrawOrderTransparent, FarthestFirst) {
    const TransparentCase& c = GetParam();
    LookFrom(c.Eye);
    AddStage(TGLFrameStage::Draw);
    for (const float z : c.Z)
        AddCommand(z, true);
    std::vector<Step> expected;
    for (const std::uint32_t i : c.Expected)
        expected.push_back({Step::Transparent, i});
    EXPECT_EQ(Plan().Scene, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawOrderTransparent,
    ::testing::Values(TransparentCase{"AlreadyFarToNear", {0, 0, 10}, {-5, 0, 5}, {0, 1, 2}},
                      TransparentCase{"NearToFarTurnsRound", {0, 0, 10}, {5, 0, -5}, {2, 1, 0}},
                      TransparentCase{
                          "OneDepthKeepsTheRecordedOrder", {0, 0, 10}, {0, 0, -3, 0}, {2, 0, 1, 3}},
                      // From the other side, the largest z is the farthest.
                      TransparentCase{"DepthIsTheEyes", {0, 0, -10}, {-5, 0, 5}, {2, 1, 0}}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST_F(DrawOrderTest, BoxesOfATransparentBatchGoFarthestFirstAndOpaqueOnesAsRecorded) {
    AddStage(TGLFrameStage::Draw);
    const std::uint32_t opaque = AddBatch(false);
    const std::uint32_t transparent = AddBatch(true);
    // Interleaved as recording may leave them.
    const std::uint32_t o1 = AddBox(opaque, 5), t1 = AddBox(transparent, 5);
    const std::uint32_t o2 = AddBox(opaque, -5), t2 = AddBox(transparent, -5);
    const std::uint32_t o3 = AddBox(opaque, 0), t3 = AddBox(transparent, 0);

    const TGLDrawOrder& o = Plan();
    ASSERT_EQ(o.BoxesOf.size(), 2u);
    EXPECT_EQ(o.BoxesOf[opaque], (std::vector<std::uint32_t>{o1, o2, o3}));
    EXPECT_EQ(o.BoxesOf[transparent], (std::vector<std::uint32_t>{t2, t3, t1}));
    EXPECT_EQ(o.Scene, (std::vector<Step>{{Step::OpaqueBoxes, opaque},
                                          {Step::TransparentBoxes, transparent}}));
}

TEST_F(DrawOrderTest, ABatchWithoutBoxesIsNoDraw) {
    AddStage(TGLFrameStage::Draw);
    AddBatch(false);
    AddBatch(true);
    EXPECT_TRUE(Plan().Scene.empty());
}

TEST_F(DrawOrderTest, APlanKeepsNothingOfTheFrameBefore) {
    AddStage(TGLFrameStage::Draw);
    AddStage(TGLFrameStage::Shadow);
    AddCommand(0, false, 1);
    AddCommand(0, true, 0);
    AddCommand(0, false, 0, TGLLayer::Overlay);
    AddBox(AddBatch(false), 0);
    AddBox(AddBatch(true), 0);
    Plan();

    frame = TGLFrame();
    AddStage(TGLFrameStage::Draw);
    const std::uint32_t only = AddCommand(0, false);
    const std::uint32_t batch = AddBatch(false);
    const std::uint32_t box = AddBox(batch, 0);
    const TGLDrawOrder& o = Plan();
    EXPECT_EQ(o.Scene, (std::vector<Step>{{Step::Opaque, only}, {Step::OpaqueBoxes, batch}}));
    EXPECT_TRUE(o.Overlay.empty());
    ASSERT_EQ(o.BoxesOf.size(), 1u);
    EXPECT_EQ(o.BoxesOf[batch], std::vector<std::uint32_t>{box});
}

} // namespace
