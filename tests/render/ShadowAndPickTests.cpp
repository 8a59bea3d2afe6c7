// The stencil shadow volume and the area pick, on rendered frames.
#include "RenderFixture.h"

#include "render/GLShadowVolume.h"
#include "support/QtPrinters.h"

#include <functional>

namespace {
using rendertest::ColourNear;
using rendertest::RenderFixture;

// A floor (the plane z = 0, the volume's only child), a light up and to the left and a
// unit cube 2 units above the floor: its shadow falls to the right, on x = 0.1 .. 2.1.
class ShadowTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        light = scene.Objects().AddNewChild<TGLLightSource>();
        light->SetPosition(-3, 0, 8);
        shadow = scene.Objects().AddNewChild<TGLShadowVolume>();
        shadow->DarkeningColor = QVector4D(0, 0, 0, 0.3f);
        shadow->AddLight(light);
        floor = AddPlane(20, 0, shadow);
        floor->Material.FrontProperties.Diffuse = QVector4D(1, 1, 1, 1);
        container = scene.Objects().AddNewChild<TGLDummyCube>();
        caster = container->AddNewChild<TGLCube>();
        caster->SetPosition(0, 0, 2);
        caster->Material.FrontProperties.Diffuse = QVector4D(1, 0.5f, 0, 1);
        shadow->AddCaster(caster, 0, TGLShadowCastingMode::RecursivelyVisible);
    }

    // The same pixel without and with the shadow.
    std::pair<QColor, QColor> WithoutAndWith(QPoint p) {
        shadow->Active = false;
        const QColor plain = Render().pixelColor(p);
        shadow->Active = true;
        const QColor shaded = Render().pixelColor(p);
        return {plain, shaded};
    }

    static void ExpectDarkened(const std::pair<QColor, QColor>& pair, float factor) {
        const auto& [plain, shaded] = pair;
        EXPECT_NEAR(shaded.red(), plain.red() * factor, 3);
        EXPECT_NEAR(shaded.green(), plain.green() * factor, 3);
        EXPECT_NEAR(shaded.blue(), plain.blue() * factor, 3);
    }

    TGLLightSource* light = nullptr;
    TGLShadowVolume* shadow = nullptr;
    TGLPlane* floor = nullptr;
    TGLDummyCube* container = nullptr;
    TGLCube* caster = nullptr;
};

const QPoint kInShadow(RenderFixture::PixelX(1.5f), 50);
const QPoint kBesideShadow(RenderFixture::PixelX(-1.5f), 50);
const QPoint kOnCaster(50, 50);

TEST_F(ShadowTest, DarkensTheReceiverUnderTheCasterAndNeverTheCaster) {
    ExpectDarkened(WithoutAndWith(kInShadow), 0.7f);
    ExpectDarkened(WithoutAndWith(kBesideShadow), 1.0f);
    ExpectDarkened(WithoutAndWith(kOnCaster), 1.0f);
    const auto [plainCaster, shadedCaster] = WithoutAndWith(kOnCaster);
    EXPECT_GT(plainCaster.red(), plainCaster.blue() + 50) << "the cube should cover the centre";
}

// Each light counts its own volumes: where the shadows of two lights meet the floor is darkened
// twice, where one falls alone once.
TEST_F(ShadowTest, TwoLightsDarkenEachShadowOnceAndTwiceWhereTheyMeet) {
    // Beside the first light, further up: its shadow covers the lower part of the first's.
    auto* second = scene.Objects().AddNewChild<TGLLightSource>();
    second->SetPosition(-3, 2, 8);
    shadow->AddLight(second);
    const QPoint both(PixelX(1.5f), PixelY(-0.3f)), firstOnly(PixelX(1.5f), PixelY(0.5f));
    ExpectDarkened(WithoutAndWith(both), 0.49f);
    ExpectDarkened(WithoutAndWith(firstOnly), 0.7f);
    ExpectDarkened(WithoutAndWith(kBesideShadow), 1.0f);
}

// A second volume's shadows fall only on its own receivers: the first one's floor, marked as
// receivers before, is not darkened again by them.
TEST_F(ShadowTest, ALaterVolumeDarkensOnlyItsOwnReceivers) {
    auto* other = scene.Objects().AddNewChild<TGLShadowVolume>();
    other->DarkeningColor = QVector4D(0, 0, 0, 0.3f);
    other->AddLight(light);
    other->AddCaster(caster, 0, TGLShadowCastingMode::RecursivelyVisible);
    // Its receiver lies hidden under the floor, so that its volumes reach through the floor.
    AddPlane(20, -1, other);
    ExpectDarkened(WithoutAndWith(kInShadow), 0.7f);
}

TEST_F(ShadowTest, ObjectsOutsideTheVolumeAreNeverDarkened) {
    // A tile lying in the shadow but not a child of the volume.
    TGLPlane* tile = AddPlane(1, 0.5f);
    tile->SetPosition(1.5f, 0, 0.5f);
    tile->Material.FrontProperties.Diffuse = QVector4D(0, 1, 0, 1);
    ExpectDarkened(WithoutAndWith(kInShadow), 1.0f);
}

TEST_F(ShadowTest, CastingModeDecidesWhetherAHiddenCasterCasts) {
    struct Case {
        TGLShadowCastingMode mode;
        bool casterVisible, parentVisible;
        bool casts;
    };
    const Case cases[] = {
        {TGLShadowCastingMode::RecursivelyVisible, true, true, true},
        {TGLShadowCastingMode::RecursivelyVisible, true, false, false},
        {TGLShadowCastingMode::Visible, true, false, true},
        {TGLShadowCastingMode::Visible, false, true, false},
        {TGLShadowCastingMode::Always, false, false, true},
        {TGLShadowCastingMode::ParentVisible, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " caster " << c.casterVisible
                                        << " parent " << c.parentVisible);
        shadow->AddCaster(caster, 0, c.mode);
        caster->SetVisible(c.casterVisible);
        container->SetVisible(c.parentVisible);
        ExpectDarkened(WithoutAndWith(kInShadow), c.casts ? 0.7f : 1.0f);
    }
}

TEST_F(ShadowTest, RemovedOrDestroyedCastersAndInactiveVolumesCastNothing) {
    delete caster;
    ExpectDarkened(WithoutAndWith(kInShadow), 1.0f);
    auto* other = container->AddNewChild<TGLCube>();
    other->SetPosition(0, 0, 2);
    shadow->AddCaster(other);
    ExpectDarkened(WithoutAndWith(kInShadow), 0.7f);
    shadow->RemoveCaster(other);
    ExpectDarkened(WithoutAndWith(kInShadow), 1.0f);
}

// Volumes of resting casters are kept from frame to frame: one that moves or changes shape
// must take its shadow along.
TEST_F(ShadowTest, AMovedOrReshapedCasterTakesItsShadowAlong) {
    // Light at x = -3, z = 8: a point at height z throws its shadow 8 / (8 - z) as far out.
    const QPoint up(kInShadow.x(), RenderFixture::PixelY(4.0f));
    ExpectDarkened(WithoutAndWith(kInShadow), 0.7f);
    caster->SetPosition(0, 3, 2); // its shadow moves up by 3 x 8 / 6 = 4 units
    ExpectDarkened(WithoutAndWith(kInShadow), 1.0f);
    ExpectDarkened(WithoutAndWith(up), 0.7f);
    caster->SetPosition(0, 0, 2);
    ExpectDarkened(WithoutAndWith(up), 1.0f);
    ExpectDarkened(WithoutAndWith(kInShadow), 0.7f);
    // Taller in y, where it stands: the shadow reaches up there too.
    caster->CubeHeight = 6;
    caster->NotifyChange();
    ExpectDarkened(WithoutAndWith(up), 0.7f);
}

class PickTest : public RenderFixture {
protected:
    TGLPlane* Plane(float size, float x, float z) {
        TGLPlane* p = AddPlane(size, z);
        p->SetPosition(x, 0, z);
        return p;
    }
};

TEST_F(PickTest, FindsEveryObjectDrawnInTheRectangleNearestFirstHiddenOnesIncluded) {
    TGLPlane* far = Plane(20, 0, 0);
    TGLPlane* hidden = Plane(2, 0, 2); // wholly behind `near`
    TGLPlane* near = Plane(4, 0, 4);
    TGLPlane* invisible = Plane(4, 0, 3);
    invisible->SetVisible(false);
    TGLPlane* aside = Plane(1, -8, 1);
    auto* box = scene.Objects().AddNewChild<TGLCube>(); // many triangles, one object
    box->SetPosition(0, 0, 1);
    Render();

    const auto hits = viewer->GetPickedObjects(QRect(45, 45, 10, 10));
    std::vector<TGLBaseSceneObject*> objects;
    for (const auto& h : hits)
        objects.push_back(h.Object);
    EXPECT_EQ(objects, (std::vector<TGLBaseSceneObject*>{near, hidden, box, far}));
    for (size_t i = 1; i < hits.size(); ++i)
        EXPECT_LE(hits[i - 1].NearestDepth, hits[i].NearestDepth);

    const auto corner = viewer->GetPickedObjects(QRect(0, 0, 5, 5));
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_EQ(corner[0].Object, far);

    // Dragged up and to the left: the same rectangle.
    const auto reversed = viewer->GetPickedObjects(QRect(QPoint(54, 54), QPoint(45, 45)));
    EXPECT_EQ(reversed.size(), hits.size());

    EXPECT_TRUE(viewer->GetPickedObjects(QRect(200, 200, 10, 10)).empty());
    (void)aside;

    // An object deleted after the frame is not handed out.
    const auto hiddenAddress = reinterpret_cast<std::uintptr_t>(hidden);
    delete hidden;
    const auto afterDelete = viewer->GetPickedObjects(QRect(45, 45, 10, 10));
    EXPECT_EQ(afterDelete.size(), hits.size() - 1);
    for (const auto& h : afterDelete)
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(h.Object), hiddenAddress);
}

// A change that shows only where its object is (the turning web address on the wall) is drawn
// only there: the picture equals a whole frame drawn afresh, shadows in that part included.
TEST_F(ShadowTest, AChangeThatShowsOnlyWhereItsObjectIsIsDrawnOnlyThere) {
    // A tile that casts no shadow, over the edge of the cube's shadow.
    auto* spinner = scene.Objects().AddNewChild<TGLDummyCube>();
    spinner->SetPosition(0.6f, -1.5f, 0.5f);
    auto* tile = spinner->AddNewChild<TGLCube>();
    tile->SetScale(1.6f, 0.6f, 0.2f);
    tile->Material.FrontProperties.Diffuse = QVector4D(0.2f, 0.4f, 1, 1);
    const QRect whole(0, 0, rendertest::kViewSize, rendertest::kViewSize);
    auto differing = [](const QImage& a, const QImage& b) {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        return count;
    };
    const auto turn = [&] {
        viewer->ChangeOnly(spinner, [&] { spinner->SetTurnAngle(spinner->TurnAngle() + 30); });
    };

    const QImage first = Render();
    turn();
    const QImage limited = Render();
    const QRect drawn = viewer->LastPictureRect();
    EXPECT_FALSE(drawn.isEmpty());
    EXPECT_LT(drawn.width() * drawn.height(), whole.width() * whole.height() / 4)
        << testing::PrintToString(drawn);
    EXPECT_GT(differing(first, limited), 0) << "the tile turned";
    viewer->Invalidate();
    const QImage afresh = Render();
    EXPECT_EQ(viewer->LastPictureRect(), whole);
    EXPECT_EQ(differing(limited, afresh), 0);

    // Whenever anything else changes, or had changed, the whole picture is drawn.
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another object moves after it",
         [&] {
             turn();
             caster->SetPosition(0.2f, 0, 2);
         }},
        {"another object moved before it",
         [&] {
             caster->SetPosition(0, 0, 2);
             turn();
         }},
        {"an overlay changes after it",
         [&] {
             turn();
             viewer->Invalidate();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const QImage picture = Render();
        EXPECT_EQ(viewer->LastPictureRect(), whole);
        viewer->Invalidate();
        EXPECT_EQ(differing(picture, Render()), 0);
    }
}

} // namespace
