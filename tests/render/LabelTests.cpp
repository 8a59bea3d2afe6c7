// Labels hung under objects (TGLRenderContext::AddLabel): drawn at their size in view pixels
// under the object as the camera sees it, from pictures uploaded once, with one draw for all of
// them however many there are.
#include "RenderFixture.h"

#include "render/GLRenderContext.h"
#include "render/GLRenderer.h"

#include <memory>
#include <vector>

namespace {

using rendertest::ColourNear;
using rendertest::kViewSize;
using rendertest::MakePicture;
using rendertest::RenderFixture;

// An object that draws nothing itself and hangs its picture under a box of `Half`.
class TLabelled : public TGLBaseSceneObject {
public:
    std::shared_ptr<TGLPicture> Picture;
    QVector3D Half{0.5f, 0.5f, 0.5f};
    QSizeF Size{20, 10};
    void BuildList(TGLRenderContext& context) override {
        context.AddLabel(Picture, Half, Size, 2.0f);
    }
};

std::shared_ptr<TGLPicture> Solid(const QColor& colour, QSize size = QSize(20, 10)) {
    return std::make_shared<TGLPicture>(
        MakePicture(size.width(), size.height(), [&](int, int) { return colour; }), true);
}

class LabelTest : public RenderFixture {
protected:
    TLabelled* Add(float x, float y, const QColor& colour) {
        auto* object = scene.Objects().AddNewChild<TLabelled>();
        object->SetPosition(x, y, 0);
        object->Picture = Solid(colour);
        return object;
    }
};

TEST_F(LabelTest, ALabelHangsUnderItsObjectAtItsSizeInViewPixels) {
    Add(0, 0, QColor(255, 0, 255));
    const QImage image = Render();
    const TGLFrame& frame = viewer->Renderer()->LastFrame();
    ASSERT_EQ(frame.Labels.size(), 1u);
    // The box's lowest corner on the screen is its near bottom edge: y = -0.5 at z = 0.5, 9.5
    // from the eye, so 0.5 / 9.5 of the half view below the middle.
    const float bottom = kViewSize / 2.0f * (1 + 0.5f / 9.5f);
    EXPECT_NEAR(frame.Labels[0].At.x(), kViewSize / 2.0, 0.01);
    EXPECT_NEAR(frame.Labels[0].At.y(), bottom + 2, 0.01);
    const int top = int(std::floor(bottom + 2 + 0.5f));
    // 20 x 10 pixels of it, centred, starting a whole pixel down.
    for (const QPoint p : {QPoint(40, top), QPoint(59, top), QPoint(40, top + 9),
                           QPoint(59, top + 9), QPoint(50, top + 5)})
        EXPECT_TRUE(ColourNear(image, p.x(), p.y(), QColor(255, 0, 255))) << p.x() << ", " << p.y();
    for (const QPoint p :
         {QPoint(38, top + 5), QPoint(61, top + 5), QPoint(50, top - 2), QPoint(50, top + 11)})
        EXPECT_FALSE(ColourNear(image, p.x(), p.y(), QColor(255, 0, 255), 60))
            << p.x() << ", " << p.y() << " is outside the label";
    // Uploaded once: the GPU holds the only copy now, and the next picture still shows it.
    EXPECT_TRUE(static_cast<TLabelled*>(scene.Objects().Child(2))->Picture->Image().isNull());
    EXPECT_TRUE(ColourNear(Render(), 50, top + 5, QColor(255, 0, 255)));
}

TEST_F(LabelTest, TheDrawCallsDoNotGrowWithTheLabels) {
    // Labels of one picture size are one draw, for 3 as for 600; another size is one more.
    struct TCase {
        int labels;
        bool secondSize;
        int draws;
    };
    for (const TCase c :
         {TCase{3, false, 1}, TCase{600, false, 1}, TCase{2001, false, 1}, TCase{600, true, 2}}) {
        SCOPED_TRACE(c.labels);
        scene.Objects().DeleteChildren();
        look = scene.Objects().AddNewChild<TGLDummyCube>();
        camera = scene.Objects().AddNewChild<TGLCamera>();
        camera->SetPosition(0, 0, 10);
        camera->SetTargetObject(look);
        viewer->SetCamera(camera);
        for (int i = 0; i < c.labels; ++i) {
            TLabelled* object = Add(float(i % 20) - 10, float(i / 20 % 20) - 10, QColor(0, 200, 0));
            if (c.secondSize && i % 2 == 1)
                object->Picture = Solid(QColor(0, 0, 200), QSize(30, 10));
        }
        Render();
        EXPECT_EQ(viewer->Renderer()->LastFrame().Labels.size(), size_t(c.labels));
        EXPECT_EQ(viewer->Renderer()->LastDrawCalls(), c.draws);
    }
}

TEST_F(LabelTest, ObjectsBehindTheEyeHangNoLabel) {
    Add(0, 0, QColor(255, 0, 255))->SetPosition(0, 0, 20);
    Render();
    EXPECT_TRUE(viewer->Renderer()->LastFrame().Labels.empty());
}

} // namespace
