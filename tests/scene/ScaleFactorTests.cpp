// The room on a screen Qt scales: this program runs with QT_SCALE_FACTOR set to
// LUMIROOM_TEST_SCALE_FACTOR (it is built once for 1 and once for 2), set before the application
// is made. The items' pictures fill their tiles, the pointer finds what is under it, and the
// names and the caption are drawn at the screen's own pixel size.
#include "physics/NewtonMousePick.h"
#include "render/GLSprite.h"
#include "render/GLViewer.h"
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "scene/unitItemPicture.h"
#include "scene/unitNameLabel.h"
#include "scene/unitRoomPointer.h"
#include "settings/unitSceneColor.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Before main makes the application: Qt reads the factor once, when it starts.
const bool ScaleFactorSet = [] {
    qputenv("QT_SCALE_FACTOR", LUMIROOM_TEST_SCALE_FACTOR);
    return true;
}();

constexpr float TileSize = 3.0f; // "256 x 256"
constexpr float Flat = 0.1f;

bool Reddish(const QColor& c) {
    return c.red() > 100 && c.red() > 2 * c.green() && c.red() > 2 * c.blue();
}

class ScaleFactorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScaleFactorSet);
        static int serial = 0;
        const QString root =
            lumiroom::test::CurrentHome()->Root() + QStringLiteral("/scaled-%1").arg(++serial);
        desktop = root + "/desktop";
        appDir = root + "/app/";
        QDir().mkpath(desktop);
        QDir().mkpath(appDir);
        MakeIconTheme(root + "/icons");

        // A launcher whose picture is a themed icon, solid red: what Qt draws for the screen.
        QFile entry(desktop + "/solid.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Solid\nExec=true\n"
                    "Icon=lumiroom-test-solid\n");
        entry.close();
        TLayoutDocument document;
        TItemLayout layout;
        layout.IconType = 0;
        layout.IconSize = TileSize;
        layout.Matrix[12] = 0;
        layout.Matrix[13] = Flat / 2;
        layout.Matrix[14] = 0;
        document.WriteLayout(LayoutKey(desktop + "/solid.desktop"), layout);
        // The Trash out of the way, in the front corner.
        layout.IconSize = 1.0f;
        layout.Matrix[12] = -8.5f;
        layout.Matrix[14] = 8.5f;
        document.WriteLayout(LayoutKey(QStringLiteral("trash:///")), layout);
        ASSERT_TRUE(document.SaveToFile(appDir + "Items.xml").Ok);

        frame = std::make_unique<QWidget>();
        frame->setWindowFlags(Qt::FramelessWindowHint);
        form =
            std::make_unique<TOpenGLForm>(appDir, nullptr, frame.get(), QFile::encodeName(desktop));
        form->Room().ShowError = [](const QString& message) {
            ADD_FAILURE() << message.toStdString();
        };
        form->Config.RanderingAutoSleep = 600;
        frame->setGeometry(0, 0, 600, 360);
        form->setGeometry(0, 0, 600, 360);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        ASSERT_TRUE(form->Activated());
        // Activation lays the room over the monitor; here it stays in the test's window.
        form->setGeometry(0, 0, 600, 360);
        ASSERT_EQ(form->IconItems->Count(), 2) << "the launcher and the Trash";
        for (int i = 0; i < form->IconItems->Count(); ++i)
            if (form->IconItems->GetItem(i)->DisplayName == QStringLiteral("Solid"))
                solid = form->IconItems->GetItem(i);
        ASSERT_NE(solid, nullptr);
        QTest::qWait(300);
    }

    void TearDown() override {
        form.reset();
        frame.reset();
    }

    // An icon theme of the test's own with one icon, solid red, at 48 pixels and at 48 for
    // screens scaled by 2 (96 pixels), as full themes ship them.
    static void MakeIconTheme(const QString& icons) {
        const QString theme = icons + "/LumiroomTest";
        for (const auto& [folder, edge] :
             {std::pair{QString("48x48/apps"), 48}, std::pair{QString("48x48@2/apps"), 96}}) {
            QDir().mkpath(theme + "/" + folder);
            QImage solid(edge, edge, QImage::Format_ARGB32);
            solid.fill(QColor(255, 0, 0));
            ASSERT_TRUE(solid.save(theme + "/" + folder + "/lumiroom-test-solid.png"));
        }
        QFile index(theme + "/index.theme");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=LumiroomTest\nInherits=hicolor\n"
                    "Directories=48x48/apps,48x48@2/apps\n\n"
                    "[48x48/apps]\nSize=48\nType=Fixed\n\n"
                    "[48x48@2/apps]\nSize=48\nScale=2\nType=Fixed\n");
        index.close();
        if (!QIcon::themeSearchPaths().contains(icons))
            QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << icons);
        QIcon::setThemeName(QStringLiteral("LumiroomTest"));
    }

    qreal Ratio() const { return form->GLSceneViewer->devicePixelRatioF(); }
    // The view pixel (logical) where a world point is drawn.
    QPointF ViewPointOf(QVector3D world) const {
        const TGLSceneViewer* v = form->GLSceneViewer.get();
        const QVector3D ndc = (v->ProjectionMatrix() * v->ViewMatrix()).map(world);
        return {(ndc.x() + 1) / 2 * v->width(), (1 - ndc.y()) / 2 * v->height()};
    }
    // The framebuffer's picture, in device pixels.
    QImage Picture() {
        form->GLSceneViewer->Invalidate();
        form->GLSceneViewer->Render();
        return form->GLSceneViewer->Grab();
    }
    QColor DeviceColourAt(const QImage& picture, QPointF view) const {
        return picture.pixelColor(int(view.x() * Ratio()), int(view.y() * Ratio()));
    }

    QString desktop, appDir;
    std::unique_ptr<QWidget> frame;
    std::unique_ptr<TOpenGLForm> form;
    TIconItem* solid = nullptr;
};

TEST_F(ScaleFactorTest, ThePicturesFillTheirTilesAndTheViewIsDrawnWhole) {
    EXPECT_DOUBLE_EQ(Ratio(), QByteArray(LUMIROOM_TEST_SCALE_FACTOR).toDouble());
    const QImage picture = Picture();
    // The framebuffer has the screen's pixels: the view's size times the ratio.
    EXPECT_EQ(picture.size(), form->GLSceneViewer->size() * Ratio());

    // The item's picture is made at the screen's pixel size, and red all over.
    const TIconItem* item = solid;
    const QImage& texture = item->GLObject->IconMaterial.Texture.Picture()->Image();
    if (!texture.isNull()) { // the GPU may hold the only copy by now
        EXPECT_EQ(texture.width(), ItemPictureEdge(Ratio()));
        for (const QPointF f : {QPointF(0.3, 0.3), QPointF(0.7, 0.3), QPointF(0.7, 0.6)})
            EXPECT_TRUE(Reddish(
                texture.pixelColor(int(f.x() * texture.width()), int(f.y() * texture.height()))))
                << "the picture at " << f.x() << ", " << f.y();
    }

    // On the screen the picture's colour reaches every quarter of the tile, not only the
    // top-left one. The picture covers 94 % of the top face; samples at a fifth from its edges
    // (the lower left quarter holds the shortcut badge: sampled nearer the middle).
    const float half = TileSize * 0.94f / 2;
    const float top = Flat;
    const struct {
        float u, v; // across the picture, 0 left/back .. 1 right/front
    } samples[] = {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.5f, 0.5f}, {0.4f, 0.62f}};
    for (const auto& s : samples) {
        const QVector3D world(-half + 2 * half * s.u, top, -half + 2 * half * s.v);
        const QPointF at = ViewPointOf(world);
        const QColor c = DeviceColourAt(picture, at);
        EXPECT_TRUE(Reddish(c)) << "at " << s.u << ", " << s.v << " (view " << at.x() << ", "
                                << at.y() << "): " << c.name().toStdString();
    }
    // The floor beside the tile is the floor's colour, not the picture's.
    EXPECT_FALSE(Reddish(DeviceColourAt(picture, ViewPointOf(QVector3D(half + 1.0f, 0, 0)))));
    // And the far corner of the framebuffer is drawn too (the viewport is the whole of it).
    const QColor corner = picture.pixelColor(picture.width() - 2, picture.height() - 2);
    EXPECT_NE(corner, QColor(0, 0, 0)) << "the bottom-right of the framebuffer is left black";
}

TEST_F(ScaleFactorTest, ThePointerFindsTheItemUnderItWhereverItIsOnTheTile) {
    const TIconItem* item = solid;
    const float half = TileSize / 2 * 0.8f;
    for (const QVector3D world : {QVector3D(half, Flat, half), QVector3D(-half, Flat, -half),
                                  QVector3D(half, Flat, -half)}) {
        const QPoint at = ViewPointOf(world).toPoint();
        ASSERT_TRUE(form->GLSceneViewer->rect().contains(at))
            << at.x() << ", " << at.y() << " in a view of " << form->GLSceneViewer->width() << " x "
            << form->GLSceneViewer->height();
        QTest::mouseMove(frame->windowHandle(), at);
        EXPECT_TRUE(lumiroom::test::WaitFor([&] {
            return form->Room().Pointer->EnteredBody == item->Body.get();
        })) << "nothing under the pointer at "
            << at.x() << ", " << at.y();
        QTest::mouseMove(frame->windowHandle(), ViewPointOf(QVector3D(7, 0, 7)).toPoint());
        EXPECT_TRUE(
            lumiroom::test::WaitFor([&] { return form->Room().Pointer->EnteredBody == nullptr; }));
    }
    // The band selects what it covers, in view pixels.
    const QPointF from = ViewPointOf(QVector3D(-TileSize, 0, -TileSize));
    const QPointF to = ViewPointOf(QVector3D(TileSize, 0, TileSize));
    const std::vector<TGLPickHit> hits =
        form->GLSceneViewer->GetPickedObjects(QRectF(from, to).toAlignedRect());
    ASSERT_EQ(hits.size() >= 1, true);
    bool found = false;
    for (const TGLPickHit& hit : hits)
        found |= hit.Object == item->GLObject;
    EXPECT_TRUE(found);
}

TEST_F(ScaleFactorTest, NamesAndTheCaptionAreDrawnAtTheScreensPixelSize) {
    form->Config.CaptionBackground = ColorValueFromRgb(0, 0, 160);
    form->Config.ShowNames = true;
    form->Room().RefreshNames();
    const TIconItem* item = solid;
    ASSERT_TRUE(item->GLObject->NamePicture());
    EXPECT_EQ(item->GLObject->NamePicture()->Size(), NameLabelSize * Ratio());

    // Under the tile, the label's box is as tall as it is meant to be in view pixels: its
    // picture laid on pixel for pixel, not stretched from a smaller one.
    const QImage picture = Picture();
    const QPointF front = ViewPointOf(QVector3D(0, Flat, TileSize / 2));
    // Rows of the box: any of its pixels across the middle of the label (between the letters
    // where the name is).
    const int x = int(front.x() * Ratio());
    int rows = 0;
    for (int y = int(front.y() * Ratio()); y < picture.height(); ++y) {
        bool box = false;
        for (int dx = -int(20 * Ratio()); dx <= int(20 * Ratio()) && !box; ++dx) {
            const QColor c = picture.pixelColor(x + dx, y);
            box = c.blue() > 140 && c.red() < 30 && c.green() < 30;
        }
        rows += box;
    }
    EXPECT_NEAR(rows, (NameLabelSize.height() - 2) * Ratio(), 2 * Ratio());

    // The caption's picture has the screen's pixels for its size in view pixels.
    form->Room().ShowTitle(true, QStringLiteral("Solid"));
    const QImage& caption = form->GL_TitleSprite->Material.Texture.Image();
    EXPECT_EQ(caption.width(), qCeil(form->GL_TitleSprite->Width * Ratio()));
    EXPECT_EQ(caption.height(), qCeil(form->GL_TitleSprite->Height * Ratio()));
}

TEST_F(ScaleFactorTest, TheBandsOutlineIsOneViewPixelWide) {
    // A band over bare floor; its outline is drawn opaque in the band's colour (lime).
    TRoomPointer& pointer = *form->Room().Pointer;
    pointer.SelectBoxActive = true;
    pointer.SelectBox = {100, 60, 200, 140};
    const QImage picture = Picture();
    pointer.SelectBoxActive = false;
    auto lime = [](const QColor& c) {
        return c.green() > 240 && c.red() < 40 && c.blue() < 40;
    };
    // Across the left edge halfway down, and down across the top edge halfway along.
    int across = 0, down = 0;
    for (int x = int(95 * Ratio()); x < int(105 * Ratio()); ++x)
        across += lime(picture.pixelColor(x, int(100 * Ratio())));
    for (int y = int(55 * Ratio()); y < int(65 * Ratio()); ++y)
        down += lime(picture.pixelColor(int(150 * Ratio()), y));
    EXPECT_EQ(across, qRound(Ratio()));
    EXPECT_EQ(down, qRound(Ratio()));
}

} // namespace
