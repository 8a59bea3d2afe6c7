// Boxes with a picture on some faces (the room's items), rendered under Xvfb: drawn instanced
// they look as they do face by face, brightening keeps the picture's hue, their draw calls do
// not grow with their number, and a picture only the GPU keeps survives a new GL context.
#include "RenderFixture.h"

#include "render/GLPictureArrays.h"
#include "render/GLRenderContext.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>

#include <QColor>

namespace {
using rendertest::ColourNear;
using rendertest::MakePicture;
using rendertest::RenderFixture;

// A box laying its second material's picture over the faces in Parts, as the items do.
class PictureBox : public TGLCube {
public:
    TGLMaterial Picture;
    float Brightness = 1.0f;
    void BuildList(TGLRenderContext& context) override {
        BuildPictureBox(context, Picture, Parts, 0.94f, 0.01f, Brightness);
    }
};

QImage Solid(const QColor& colour, int size = 16) {
    return MakePicture(size, size, [&](int, int) { return colour; });
}

class PictureBoxTest : public RenderFixture {
protected:
    // A box whose top face (+y) turns to the camera, with a picture on its top.
    PictureBox* AddBox(const QVector3D& at, float size, const QImage& picture,
                       TGLPictureKeeping keeping = TGLPictureKeeping::Keep) {
        auto* box = scene.Objects().AddNewChild<PictureBox>();
        box->CubeWidth = box->CubeDepth = size;
        box->CubeHeight = size / 4;
        box->Parts = cpTop | cpBottom;
        box->SetPosition(at);
        box->SetUp(0, 0, 1);
        box->Picture.Texture.SetImage(picture, keeping);
        box->Picture.Texture.Disabled = false;
        box->Picture.Texture.TextureMode = TGLTextureMode::Modulate;
        return box;
    }
    // Lit only by the scene's ambient light: a white material shows its picture as it is.
    void Flat(PictureBox* box) {
        UseFlatLighting();
        SetFlatColour(box->Material, {1, 1, 1, 1});
        SetFlatColour(box->Picture, {1, 1, 1, 1});
    }
    int DrawCalls() const { return viewer->Renderer()->LastDrawCalls(); }
};

// Pixels whose colour differs by more than `tolerance` in some channel.
int PixelsApart(const QImage& a, const QImage& b, int tolerance) {
    int apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > tolerance ||
                std::abs(p.green() - q.green()) > tolerance ||
                std::abs(p.blue() - q.blue()) > tolerance)
                ++apart;
        }
    return apart;
}

TEST_F(PictureBoxTest, ASmallRoomLooksTheSameInstancedAsDrawnFaceByFace) {
    auto* light = scene.Objects().AddNewChild<TGLLightSource>();
    light->SetPosition(3, 4, 8);
    const QImage gradient = MakePicture(16, 16, [](int x, int y) {
        return QColor(x * 16, y * 16, 255 - x * 8, x < 2 ? 0 : 255); // a transparent strip
    });
    const QImage stripes = MakePicture(
        8, 8, [](int x, int) { return x % 2 ? QColor(250, 200, 0) : QColor(0, 60, 200); });
    // Tiles and a cube, opaque and see-through, turned, overlapping, one under the pointer.
    PictureBox* tile = AddBox({-5, 4, 0}, 4, gradient);
    PictureBox* glass = AddBox({-3, 3, 1}, 4, stripes);
    glass->Material.FrontProperties.Diffuse = QVector4D(0.2f, 0.8f, 0.3f, 0.5f);
    glass->Picture.FrontProperties.Diffuse = QVector4D(1, 1, 1, 0.7f);
    PictureBox* cube = AddBox({4, 3, 0}, 4, gradient);
    cube->CubeHeight = 4;
    cube->Parts = cpAll;
    cube->SetUp(0.4f, 0.3f, 1);
    cube->Brightness = 1.5f;
    PictureBox* lit = AddBox({0, -4, 0}, 5, stripes);
    lit->SetTurnAngle(30);
    for (PictureBox* b : {tile, glass, cube, lit}) {
        b->Material.BlendingMode = TGLBlendingMode::Transparency;
        b->Picture.BlendingMode = TGLBlendingMode::Transparency;
    }

    const QImage instanced = Render();
    const int instancedCalls = DrawCalls();
    viewer->SetInstanceBoxes(false);
    const QImage faceByFace = Render();
    // Edges may round to the other pixel; the surfaces agree.
    EXPECT_LE(PixelsApart(instanced, faceByFace, 6), instanced.width() * instanced.height() / 100);
    EXPECT_LT(instancedCalls, DrawCalls()) << "the boxes should have been drawn instanced";
}

TEST_F(PictureBoxTest, BrighteningLiftsThePictureTowardWhiteAndKeepsItsHue) {
    // An orange that a per-channel gain would turn yellow: 255 stays, 128 grows.
    const QColor orange(255, 128, 0);
    PictureBox* box = AddBox({0, 0, 0}, 12, Solid(orange));
    Flat(box);
    struct Case {
        float brightness;
        QColor expected; // each channel moved 1 - 1/brightness of its way to 255
    };
    const Case cases[] = {
        {1.0f, orange},
        {1.5f, QColor(255, 170, 85)},
        {3.0f, QColor(255, 213, 170)},
    };
    for (bool instanced : {true, false}) {
        viewer->SetInstanceBoxes(instanced);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "brightness " << c.brightness << " instanced " << instanced);
            box->Brightness = c.brightness;
            const QImage image = Render();
            EXPECT_TRUE(ColourNear(image, 50, 50, c.expected));
            EXPECT_NEAR(image.pixelColor(50, 50).hsvHue(), orange.hsvHue(), 2);
        }
    }
}

TEST_F(PictureBoxTest, DrawCallsStayTheSameWhateverTheNumberOfBoxes) {
    auto* light = scene.Objects().AddNewChild<TGLLightSource>();
    light->SetPosition(0, 0, 8);
    auto addRow = [&](int count, float y) {
        for (int i = 0; i < count; ++i)
            AddBox({-9.0f + 18.0f * i / count, y, 0}, 0.4f,
                   Solid(QColor::fromHsv(i * 9, 255, 255)));
    };
    addRow(3, 6);
    Render();
    const int few = DrawCalls();
    addRow(40, 0);
    addRow(40, -6);
    Render();
    EXPECT_EQ(DrawCalls(), few);
}

// Boxes that share a picture (the room's items of one type) take one layer for it: the array is
// made for the pictures, not for the boxes.
TEST_F(PictureBoxTest, BoxesSharingAPictureTakeOneLayer) {
    Render(); // the viewer's context exists from here on
    viewer->makeCurrent();
    auto* gl = QOpenGLVersionFunctionsFactory::get<TGLFunctions>(viewer->context());
    ASSERT_NE(gl, nullptr);
    const auto shared = std::make_shared<TGLPicture>(Solid(Qt::red), false);
    const auto other = std::make_shared<TGLPicture>(Solid(Qt::blue), false);
    std::vector<const TGLPicture*> pictures(200, shared.get());
    pictures.push_back(other.get());
    TGLPictureArrays arrays(gl);
    arrays.ReserveFor(pictures);
    const TGLPicturePlace first = arrays.PlaceOf(shared);
    EXPECT_EQ(arrays.PlaceOf(shared).Layer, first.Layer);
    EXPECT_NE(arrays.PlaceOf(other).Layer, first.Layer);
    GLint layers = 0;
    gl->glBindTexture(GL_TEXTURE_2D_ARRAY, arrays.Texture(first.Array));
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, &layers);
    EXPECT_GE(layers, 2);
    EXPECT_LT(layers, 100) << "two pictures, not room for 201 boxes";
    viewer->doneCurrent();
}

TEST_F(PictureBoxTest, APictureKeptByTheGpuAloneComesBackForANewContext) {
    const QColor orange(255, 128, 0);
    const QImage picture = Solid(orange);
    PictureBox* box = AddBox({0, 0, 0}, 12, picture, TGLPictureKeeping::ReleaseAfterUpload);
    Flat(box);
    EXPECT_FALSE(box->Picture.Texture.Image().isNull()) << "kept until it is drawn";
    EXPECT_TRUE(ColourNear(Render(), 50, 50, orange));
    EXPECT_TRUE(box->Picture.Texture.Image().isNull()) << "the GPU holds the only copy";
    EXPECT_TRUE(box->Picture.Texture.HasImage());

    // The view goes with its context (as the room's window does when it is made again), and a
    // new one shows the same scene.
    viewer.reset();
    const QImage back = box->Picture.Texture.Image();
    ASSERT_FALSE(back.isNull()) << "the ending context gave the picture back";
    EXPECT_EQ(back.format(), picture.format());
    EXPECT_EQ(back, picture);
    viewer = std::make_unique<TGLSceneViewer>();
    viewer->SetScene(&scene);
    viewer->SetCamera(camera);
    viewer->resize(rendertest::kViewSize, rendertest::kViewSize);
    EXPECT_TRUE(ColourNear(Render(), 50, 50, orange));
    EXPECT_TRUE(box->Picture.Texture.Image().isNull());

    // A copy of the material (the launch effect's ghost) shares the picture, held or not.
    PictureBox* ghost = AddBox({0, 0, 1}, 12, QImage());
    ghost->Picture = box->Picture;
    Flat(ghost);
    EXPECT_TRUE(ColourNear(Render(), 50, 50, orange));
}

TEST_F(PictureBoxTest, InstancedBoxesAreFoundByTheAreaPick) {
    PictureBox* left = AddBox({-4, 0, 0}, 3, Solid(Qt::red));
    PictureBox* right = AddBox({4, 0, 1}, 3, Solid(Qt::blue));
    Render();
    const auto hits = viewer->GetPickedObjects(QRect(PixelX(-4), PixelY(0), 2, 2));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].Object, left);
    const auto both =
        viewer->GetPickedObjects(QRect(0, 0, rendertest::kViewSize, rendertest::kViewSize));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].Object, right) << "nearest first";
}

} // namespace
