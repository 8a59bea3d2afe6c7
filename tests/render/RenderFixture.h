#pragma once
// A small scene seen by a viewer: the camera stands at (0, 0, 10) and looks at the
// origin with a 90-degree square projection (near 1, far 100), so on the plane z = 0
// one world unit is kViewSize / 20 pixels and the origin is the view's centre.

#include "render/GLCube.h"
#include "render/GLObjects.h"
#include "render/GLScene.h"
#include "render/GLViewer.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace rendertest {

constexpr int kViewSize = 100;

inline ::testing::AssertionResult ColourNear(const QImage& image, int x, int y,
                                             const QColor& expected, int tolerance = 3) {
    const QColor c = image.pixelColor(x, y);
    if (std::abs(c.red() - expected.red()) <= tolerance &&
        std::abs(c.green() - expected.green()) <= tolerance &&
        std::abs(c.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is (" << c.red() << ", " << c.green() << ", "
           << c.blue() << "), expected (" << expected.red() << ", " << expected.green() << ", "
           << expected.blue() << ")";
}

// A picture of w x h pixels filled by a function of (x, y), y = 0 the top row.
template <class F> QImage MakePicture(int w, int h, F colourAt) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, colourAt(x, y));
    return image;
}

class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        look = scene.Objects().AddNewChild<TGLDummyCube>();
        camera = scene.Objects().AddNewChild<TGLCamera>();
        camera->SetPosition(0, 0, 10);
        camera->SetTargetObject(look);
        camera->CameraStyle = TGLCameraStyle::Custom;
        camera->OnCustomPerspective = [](QMatrix4x4& projection, int, int) {
            projection.perspective(90.0f, 1.0f, 1.0f, 100.0f);
        };
        viewer = std::make_unique<TGLSceneViewer>();
        viewer->SetScene(&scene);
        viewer->SetCamera(camera);
        viewer->resize(kViewSize, kViewSize);
    }

    QImage Render() {
        viewer->update();
        QImage image = viewer->Grab().convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(viewer->Failed()) << "no OpenGL 3.3 core context (run under Xvfb)";
        return image;
    }

public:
    // Pixel of a world point on the plane z = 0.
    static int PixelX(float x) { return static_cast<int>(kViewSize / 2 + x * kViewSize / 20.0f); }
    static int PixelY(float y) { return static_cast<int>(kViewSize / 2 - y * kViewSize / 20.0f); }

protected:
    // An unlit-looking material: with the scene's ambient at 1 and no lights, the surface
    // shows exactly its ambient colour (alpha from the diffuse colour).
    void UseFlatLighting() { scene.AmbientColor = QVector4D(1, 1, 1, 1); }
    static void SetFlatColour(TGLMaterial& m, const QVector4D& colour) {
        m.FrontProperties.Ambient = QVector4D(colour.toVector3D(), 1);
        m.FrontProperties.Diffuse = QVector4D(0, 0, 0, colour.w());
    }

    TGLPlane* AddPlane(float size, float z, TGLBaseSceneObject* parent = nullptr) {
        auto* plane = (parent ? parent : &scene.Objects())->AddNewChild<TGLPlane>();
        plane->Width = plane->Height = size;
        plane->SetPosition(0, 0, z);
        return plane;
    }

    TGLScene scene;
    TGLDummyCube* look = nullptr;
    TGLCamera* camera = nullptr;
    std::unique_ptr<TGLSceneViewer> viewer;
};

} // namespace rendertest
