// Small scenes rendered under Xvfb and read back pixel by pixel.
#include "RenderFixture.h"

#include "render/GLCanvas.h"
#include "render/GLRenderContext.h"
#include "render/GLSprite.h"
#include "render/GLText.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {
using rendertest::ColourNear;
using rendertest::MakePicture;
using rendertest::RenderFixture;

QColor Byte(float r, float g, float b) {
    return QColor(qRound(r * 255), qRound(g * 255), qRound(b * 255));
}

class PixelTest : public RenderFixture {};

struct LightCase {
    const char* name;
    struct Light {
        QVector3D position;
        QVector4D diffuse;
        bool hiddenParent;
    };
    std::vector<Light> lights;
    QVector4D materialDiffuse;
    QColor expected;
};

TEST_F(PixelTest, LitPlaneShowsAmbientPlusDiffuseOfItsPointLights) {
    // Seen straight on at the centre, N.L = 1 and attenuation 1: colour = scene ambient
    // (0.2) x material ambient (0.2) + sum of light diffuse x material diffuse.
    const std::vector<LightCase> cases = {
        {"white light",
         {{{0, 0, 5}, {1, 1, 1, 1}, false}},
         {0.5f, 0.25f, 0, 1},
         Byte(0.54f, 0.29f, 0.04f)},
        {"grey light",
         {{{0, 0, 5}, {0.5f, 0.5f, 0.5f, 1}, false}},
         {1, 1, 1, 1},
         Byte(0.54f, 0.54f, 0.54f)},
        {"two lights add",
         {{{0, 0, 5}, {0.5f, 0, 0, 1}, false}, {{0, 0, 5}, {0, 0.5f, 0, 1}, false}},
         {1, 1, 1, 1},
         Byte(0.54f, 0.54f, 0.04f)},
        {"light under a hidden parent",
         {{{0, 0, 5}, {1, 1, 1, 1}, true}},
         {0.5f, 0.25f, 0, 1},
         Byte(0.54f, 0.29f, 0.04f)},
        {"light behind the plane",
         {{{0, 0, -5}, {1, 1, 1, 1}, false}},
         {1, 1, 1, 1},
         Byte(0.04f, 0.04f, 0.04f)},
        {"no light", {}, {1, 1, 1, 1}, Byte(0.04f, 0.04f, 0.04f)},
    };
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* room = scene.Objects().AddNewChild<TGLDummyCube>();
        TGLPlane* plane = AddPlane(20, 0, room);
        plane->Material.FrontProperties.Diffuse = c.materialDiffuse;
        for (const auto& l : c.lights) {
            TGLBaseSceneObject* parent = room;
            if (l.hiddenParent) {
                parent = room->AddNewChild<TGLSphere>();
                parent->SetVisible(false);
            }
            auto* light = parent->AddNewChild<TGLLightSource>();
            light->SetPosition(l.position);
            light->Diffuse = l.diffuse;
        }
        EXPECT_TRUE(ColourNear(Render(), 50, 50, c.expected));
        delete room;
    }
}

TEST_F(PixelTest, PlaneRepeatsItsPictureAcrossAndUp) {
    UseFlatLighting();
    TGLPlane* plane = AddPlane(20, 0);
    plane->Material.Texture.Disabled = false;
    plane->Material.Texture.TextureMode = TGLTextureMode::Replace;
    // Eight pixels each way, so that filtering blends colours only near the middle.
    const QImage across = MakePicture(8, 1, [](int x, int) { return x < 4 ? Qt::red : Qt::blue; });
    const QImage up = MakePicture(1, 8, [](int, int y) { return y < 4 ? Qt::green : Qt::yellow; });
    struct Case {
        QImage picture;
        int xTiles, yTiles;
        bool horizontal;
        std::vector<QColor> expected; // at world -7.5, -2.5, 2.5, 7.5 along the axis
    };
    const QColor r = Qt::red, b = Qt::blue, g = Qt::green, y = Qt::yellow;
    const std::vector<Case> cases = {
        {across, 2, 1, true, {r, b, r, b}},
        {across, 1, 1, true, {r, r, b, b}},
        {across, 0, 1, true, {r, r, b, b}}, // counts below 1 draw the picture once
        {up, 1, 2, false, {y, g, y, g}},    // bottom to top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xTiles << " x " << c.yTiles);
        plane->Material.Texture.SetImage(c.picture);
        plane->XTiles = c.xTiles;
        plane->YTiles = c.yTiles;
        const QImage image = Render();
        const float at[4] = {-7.5f, -2.5f, 2.5f, 7.5f};
        for (int i = 0; i < 4; ++i) {
            const int px = c.horizontal ? PixelX(at[i]) : 50;
            const int py = c.horizontal ? 50 : PixelY(at[i]);
            EXPECT_TRUE(ColourNear(image, px, py, c.expected[static_cast<size_t>(i)], 6))
                << "sample " << i;
        }
    }
}

TEST_F(PixelTest, TextureModulatedByAColourWithAlphaBlendsOverWhatIsBehind) {
    UseFlatLighting();
    viewer->SetBackgroundColor(Qt::white);
    TGLPlane* plane = AddPlane(20, 0);
    SetFlatColour(plane->Material, {0, 1, 0, 0.5f});
    plane->Material.BlendingMode = TGLBlendingMode::Transparency;
    plane->Material.Texture.Disabled = false;
    plane->Material.Texture.TextureMode = TGLTextureMode::Modulate;
    // Left half grey and opaque, right half white and fully transparent (straight alpha).
    plane->Material.Texture.SetImage(MakePicture(8, 1, [](int x, int) {
        return x < 4 ? QColor(128, 128, 128, 255) : QColor(255, 255, 255, 0);
    }));
    const QImage image = Render();
    // (0, 0.5, 0) at alpha 0.5 over white.
    EXPECT_TRUE(ColourNear(image, PixelX(-5), 50, QColor(128, 192, 128), 4));
    EXPECT_TRUE(ColourNear(image, PixelX(5), 50, QColor(255, 255, 255), 4));
}

TEST_F(PixelTest, TransparentObjectsBlendFarthestFirstWhateverTheTreeOrder) {
    UseFlatLighting();
    TGLPlane* nearPlane = AddPlane(20, 1);
    TGLPlane* farPlane = AddPlane(20, 0);
    SetFlatColour(nearPlane->Material, {1, 0, 0, 0.5f});
    SetFlatColour(farPlane->Material, {0, 0, 1, 0.5f});
    nearPlane->Material.BlendingMode = farPlane->Material.BlendingMode =
        TGLBlendingMode::Transparency;
    // Blue at half over black, then red at half over that.
    EXPECT_TRUE(ColourNear(Render(), 50, 50, QColor(128, 0, 64), 4));
}

// Picture with distinct corners: top-left blue, top-right yellow, bottom-left red,
// bottom-right green.
QImage CornerPicture() {
    return MakePicture(8, 8, [](int x, int y) {
        if (y < 4)
            return x < 4 ? QColor(Qt::blue) : QColor(Qt::yellow);
        return x < 4 ? QColor(Qt::red) : QColor(Qt::green);
    });
}

class CubeFaceTest : public RenderFixture {
protected:
    TGLCube* MakeCube() {
        UseFlatLighting();
        auto* cube = scene.Objects().AddNewChild<TGLCube>();
        cube->CubeWidth = cube->CubeHeight = cube->CubeDepth = 4;
        cube->Material.Texture.Disabled = false;
        cube->Material.Texture.TextureMode = TGLTextureMode::Replace;
        cube->Material.Texture.SetImage(CornerPicture());
        return cube;
    }
    // Looks at the face along its inward normal with the picture's "up" as the view's up.
    void LookAt(const QVector3D& normal, const QVector3D& pictureUp) {
        camera->SetPosition(normal * 10);
        camera->SetUp(pictureUp);
    }
};

TEST_F(CubeFaceTest, EachFaceShowsThePictureUprightAsItsTableLaysIt) {
    MakeCube();
    struct Face {
        const char* name;
        QVector3D normal, up; // up: where the picture's bottom-to-top runs
    };
    const Face faces[] = {
        {"top", {0, 1, 0}, {0, 0, -1}},  {"bottom", {0, -1, 0}, {0, 0, 1}},
        {"front", {0, 0, 1}, {0, 1, 0}}, {"back", {0, 0, -1}, {0, 1, 0}},
        {"left", {-1, 0, 0}, {0, 1, 0}}, {"right", {1, 0, 0}, {0, 1, 0}},
    };
    // The face is 8 units from the camera: 1 unit is 50/8 = 6.25 pixels.
    for (const Face& f : faces) {
        SCOPED_TRACE(f.name);
        LookAt(f.normal, f.up);
        const QImage image = Render();
        EXPECT_TRUE(ColourNear(image, 44, 44, Qt::blue));
        EXPECT_TRUE(ColourNear(image, 56, 44, Qt::yellow));
        EXPECT_TRUE(ColourNear(image, 44, 56, Qt::red));
        EXPECT_TRUE(ColourNear(image, 56, 56, Qt::green));
    }
}

TEST_F(CubeFaceTest, OnlyTheFacesInPartsAreDrawn) {
    TGLCube* cube = MakeCube();
    cube->Parts = cpTop | cpBottom;
    LookAt({0, 0, 1}, {0, 1, 0});
    EXPECT_TRUE(ColourNear(Render(), 50, 50, Qt::black)); // no front, no back
    LookAt({0, 1, 0}, {0, 0, -1});
    EXPECT_TRUE(ColourNear(Render(), 44, 44, Qt::blue));
    cube->Parts = 0;
    EXPECT_TRUE(ColourNear(Render(), 44, 44, Qt::black));
}

TEST_F(CubeFaceTest, InsideNormalsShowTheFarFaceFromItsInnerSide) {
    TGLCube* cube = MakeCube();
    cube->NormalDirection = TGLNormalDirection::Inside;
    LookAt({0, 0, 1}, {0, 1, 0});
    // The near face turns away; the back face is seen from inside, so its picture
    // (left-to-right along -x) appears mirrored. 12 units away: 1 unit = 4.2 pixels.
    const QImage image = Render();
    EXPECT_TRUE(ColourNear(image, 46, 46, Qt::yellow));
    EXPECT_TRUE(ColourNear(image, 54, 46, Qt::blue));
    EXPECT_TRUE(ColourNear(image, 46, 54, Qt::green));
}

// A box that lays a second material over some faces, the way item objects do.
class TwoMaterialCube : public TGLCube {
public:
    TGLMaterial Second;
    unsigned SecondParts = cpFront;
    void BuildList(TGLRenderContext& context) override {
        BuildFaces(context, cpAll);
        context.ApplyMaterial(Second);
        BuildFaces(context, SecondParts, 0.5f, 0.01f);
        context.UnApplyMaterial();
        BuildFaces(context, cpFront, 0.25f, 0.02f); // back in the box's own material
    }
};

TEST_F(CubeFaceTest, DerivedCubesDrawASecondMaterialOverChosenFaces) {
    UseFlatLighting();
    auto* cube = scene.Objects().AddNewChild<TwoMaterialCube>();
    cube->CubeWidth = cube->CubeHeight = cube->CubeDepth = 8;
    SetFlatColour(cube->Material, {1, 0, 0, 1});
    SetFlatColour(cube->Second, {0, 0, 1, 1});
    LookAt({0, 0, 1}, {0, 1, 0});
    // The front face is 6 units away: it spans 50 +- 33 pixels, the square 50 +- 16.7,
    // the small square in the box's colour 50 +- 8.3.
    QImage image = Render();
    EXPECT_TRUE(ColourNear(image, 25, 50, Qt::red));
    EXPECT_TRUE(ColourNear(image, 38, 50, Qt::blue));
    EXPECT_TRUE(ColourNear(image, 50, 50, Qt::red));
    cube->SecondParts = cpTop;
    image = Render();
    EXPECT_TRUE(ColourNear(image, 38, 50, Qt::red));
}

TEST_F(PixelTest, SpriteIsPlacedAndSizedInViewPixels) {
    auto* sprite = scene.Objects().AddNewChild<TGLHUDSprite>();
    sprite->Material.FrontProperties.Diffuse = QVector4D(1, 0, 0, 1);
    sprite->Width = 20;
    sprite->Height = 10;
    sprite->SetPosition(30, 40, 0); // centre; covers x 20..39, y 35..44
    QImage image = Render();
    for (QPoint inside : {QPoint(20, 35), QPoint(39, 35), QPoint(20, 44), QPoint(39, 44)})
        EXPECT_TRUE(ColourNear(image, inside.x(), inside.y(), Qt::red));
    for (QPoint outside : {QPoint(18, 40), QPoint(41, 40), QPoint(30, 33), QPoint(30, 46)})
        EXPECT_TRUE(ColourNear(image, outside.x(), outside.y(), Qt::black));

    // A picture on a sprite keeps its top row at the top.
    sprite->Material.Texture.Disabled = false;
    sprite->Material.Texture.SetImage(
        MakePicture(1, 8, [](int, int y) { return y < 4 ? Qt::green : Qt::blue; }));
    sprite->Height = 20;
    image = Render();
    EXPECT_TRUE(ColourNear(image, 30, 34, Qt::green, 6));
    EXPECT_TRUE(ColourNear(image, 30, 46, Qt::blue, 6));

    sprite->SetVisible(false);
    EXPECT_TRUE(ColourNear(Render(), 30, 40, Qt::black));
}

TEST_F(PixelTest, CanvasFillsAndOutlinesAfterTheScene) {
    // Corners in the order of a box dragged up and to the left.
    const std::vector<QPointF> corners = {{70, 60}, {20, 60}, {20, 30}, {70, 30}};
    QObject::connect(viewer.get(), &TGLSceneViewer::PostRender, [&](TGLCanvas& canvas) {
        EXPECT_EQ(canvas.Size(), QSize(rendertest::kViewSize, rendertest::kViewSize));
        canvas.SetPenColor(QColor(0, 0, 255));
        canvas.SetPenAlpha(0.5f);
        canvas.FillPolygon(corners);
        canvas.SetPenAlpha(1.0f);
        canvas.LineLoop(corners);
    });
    const QImage image = Render();
    EXPECT_TRUE(ColourNear(image, 45, 45, QColor(0, 0, 128)));
    for (QPoint edge : {QPoint(45, 30), QPoint(45, 60), QPoint(20, 45), QPoint(70, 45)})
        EXPECT_TRUE(ColourNear(image, edge.x(), edge.y(), QColor(0, 0, 255)));
    EXPECT_TRUE(ColourNear(image, 10, 10, Qt::black));
    EXPECT_TRUE(ColourNear(image, 45, 65, Qt::black));
}

TEST_F(PixelTest, ExtrudedTextDrawsItsLettersAndEmptyTextDrawsNothing) {
    UseFlatLighting();
    auto* text = scene.Objects().AddNewChild<TGLSpaceText>();
    SetFlatColour(text->Material, {1, 1, 1, 1});
    text->SetExtrusion(0.5f);
    text->SetScale(8, 8, 1);
    text->SetPosition(-8, -3, 0);
    text->SetText(QStringLiteral("H"));
    auto countLit = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) > 128;
        return n;
    };
    EXPECT_GT(countLit(Render()), 100);
    text->SetText(QString());
    EXPECT_EQ(countLit(Render()), 0);
}

TEST_F(PixelTest, DisabledViewerKeepsItsPictureAndCountsNoFrames) {
    UseFlatLighting();
    TGLPlane* plane = AddPlane(20, 0);
    SetFlatColour(plane->Material, {1, 0, 0, 1});
    EXPECT_TRUE(ColourNear(Render(), 50, 50, Qt::red));
    viewer->ResetPerformanceMonitor();
    EXPECT_EQ(viewer->FrameCount(), 0);
    Render();
    Render();
    EXPECT_EQ(viewer->FrameCount(), 2);

    viewer->setEnabled(false);
    SetFlatColour(plane->Material, {0, 1, 0, 1});
    EXPECT_TRUE(ColourNear(Render(), 50, 50, Qt::red));
    EXPECT_EQ(viewer->FrameCount(), 2);
    viewer->setEnabled(true);
    EXPECT_TRUE(ColourNear(Render(), 50, 50, Qt::green));
}

// The shadows count in the stencil buffer of the framebuffer the view draws into; Grab draws
// off screen, as the room's first picture is.
TEST_F(PixelTest, ViewFramebufferHasEightStencilBits) {
    EXPECT_EQ(viewer->StencilBits(), 0) << "no framebuffer before the first picture";
    Render();
    EXPECT_GE(viewer->StencilBits(), 8);
}

class MoveCounter : public QWidget {
public:
    int moves = 0;

protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        ++moves;
        e->accept();
    }
};

// A viewer that handles pointer moves, as the desktop form's viewer does.
class TrackingViewer : public TGLSceneViewer {
public:
    using TGLSceneViewer::TGLSceneViewer;
    int moves = 0;

protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        ++moves;
        e->accept();
    }
};

TEST(ViewerPointer, DisabledViewerPassesPointerMovesToItsParent) {
    MoveCounter parent;
    parent.setMouseTracking(true); // moves without a button reach only tracking widgets
    parent.resize(100, 100);
    auto* view = new TrackingViewer(&parent);
    view->resize(100, 100);
    parent.show();
    ASSERT_TRUE(parent.windowHandle());
    // Delivered like a pointer event from the window system: to the widget under it.
    auto moveOverWindow = [&] {
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), QPointF(10, 10),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(parent.windowHandle(), &move);
    };
    moveOverWindow();
    EXPECT_EQ(view->moves, 1);
    EXPECT_EQ(parent.moves, 0);
    view->setEnabled(false);
    moveOverWindow();
    EXPECT_EQ(view->moves, 1);
    EXPECT_EQ(parent.moves, 1);
    view->setEnabled(true);
    moveOverWindow();
    EXPECT_EQ(view->moves, 2);
    EXPECT_EQ(parent.moves, 1);
}

TEST_F(PixelTest, UnprojectTurnsViewPointsIntoWorldPointsWithTheLastMatrices) {
    struct Case {
        QVector3D window; // x, y from the bottom-left; depth
        QVector3D world;
    };
    // 90 degrees, near 1, far 100, camera at z = 10 looking down -z: at the near plane
    // the view's half-width is 1 unit, at the far plane 100.
    const Case cases[] = {
        {{50, 50, 0}, {0, 0, 9}},   {{100, 50, 0}, {1, 0, 9}},      {{50, 100, 0}, {0, 1, 9}},
        {{50, 50, 1}, {0, 0, -90}}, {{0, 0, 1}, {-100, -100, -90}},
    };
    for (int rendered = 0; rendered < 2; ++rendered) {
        if (rendered)
            Render();
        for (const Case& c : cases) {
            const QVector3D p = viewer->Unproject(c.window.x(), c.window.y(), c.window.z());
            EXPECT_NEAR(p.x(), c.world.x(), 1e-3f * std::max(1.0f, std::abs(c.world.x())));
            EXPECT_NEAR(p.y(), c.world.y(), 1e-3f * std::max(1.0f, std::abs(c.world.y())));
            EXPECT_NEAR(p.z(), c.world.z(), 1e-2f);
        }
    }
    EXPECT_EQ(viewer->ViewHeight(), rendertest::kViewSize);
}

} // namespace
