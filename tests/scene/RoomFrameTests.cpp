// The room's picture, pixel by pixel, against frames kept from an earlier build
// (tests/scene/data/frames/*.png): the room of the frame benchmarks (plain files lying in a grid on
// the floor, shadows on, 1280 x 800) with no items, 500, 2,000 in four layers, 300 with their
// names, 300 held in the air as in a throw (their shadows on the floor and the walls,
// overlapping), and the shipped theme's pictures on the walls. Changes to the renderer that
// should leave the picture alone are held to it here.
//
// Two pixels are the same when no channel differs by more than kChannelTolerance; a frame
// matches when at most kDifferingPixels pixels are not the same. On a mismatch the frame drawn
// and a picture of the differences (white where they differ) are written beside the test's
// output, and their paths are told.
//
// To keep new frames (after a change that is meant to alter the picture, checked by eye), run
// with LUMIROOM_WRITE_FRAMES=<folder>: each frame is written there instead of compared.
#include "render/GLObjects.h"
#include "render/GLViewer.h"
#include "scene/unitIconItem.h"
#include "support/RoomOnDisk.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr int kChannelTolerance = 3;  // of 255
constexpr int kDifferingPixels = 200; // of 1,024,000

using lumiroom::test::TRoomOnDisk;

// The benchmarks' grid: up to 500 items a layer, 25 across and 20 deep, more on top.
QVector3D GridPlace(int i) {
    const int col = i % 25, row = (i / 25) % 20, layer = i / 500;
    return {-9.0f + col * 0.75f, 0.05f + 0.1f * layer, -9.0f + row * 0.9f};
}

struct TScene {
    const char* Name;
    int Items;
    bool Names = false;
    bool Theme = false;
    bool Lifted = false;
};

void PrintTo(const TScene& s, std::ostream* os) {
    *os << s.Name;
}

// Items of a throw caught in the air: spread over the room at heights up to nine, turned about
// two axes, some near the walls so that their shadows fall on them.
void LiftItems(TRoom& room) {
    const int n = room.IconItems->Count();
    for (int k = 0; k < n; ++k) {
        TIconItem* item = room.IconItems->GetItem(k);
        // By name, whatever order the folder was read in; the Trash last.
        const QString file = QFileInfo(item->Path).completeBaseName();
        const int i = file.startsWith(QLatin1String("item-")) ? file.mid(5).toInt() : n;
        const float a = 0.37f * static_cast<float>(i), b = 0.23f * static_cast<float>(i);
        const float x = -9.0f + 18.0f * std::fmod(0.618f * static_cast<float>(i), 1.0f);
        const float z = -9.0f + 18.0f * std::fmod(0.4142f * static_cast<float>(i) + 0.1f, 1.0f);
        const float y = 0.5f + 8.5f * std::fmod(0.5698f * static_cast<float>(i), 1.0f);
        QMatrix4x4 m;
        m.translate(x, y, z);
        m.rotate(a * 57.3f, 0, 1, 0);
        m.rotate(b * 57.3f, 1, 0, 0);
        // Qt's column order is the scene objects' layout: the axes, then the position.
        item->GLObject->SetMatrix(m.constData());
    }
}

class RoomFrame : public ::testing::TestWithParam<TScene> {
protected:
    // The room's picture as the benchmarks' viewer draws it.
    QImage Draw(const TScene& s) {
        disk = std::make_unique<TRoomOnDisk>(lumiroom::test::CurrentHome()->Root() +
                                             QStringLiteral("/frame-") + s.Name);
        std::vector<std::pair<QString, TItemLayout>> places;
        for (int i = 0; i < s.Items; ++i) {
            const QString name = QString::asprintf("item-%03d.txt", i);
            EXPECT_TRUE(disk->Touch(name, "item\n"));
            const QVector3D p = GridPlace(i);
            places.emplace_back(name,
                                lumiroom::test::UprightLayoutAt(p.x(), p.y(), p.z(), 0, 0.6f));
        }
        places.emplace_back(QStringLiteral("trash"),
                            lumiroom::test::UprightLayoutAt(9.3f, 0.05f, 9.3f, 0, 0.6f));
        EXPECT_TRUE(disk->WriteLayout(places));
        if (s.Theme) {
            const QString from = QStringLiteral(LUMIROOM_SOURCE_DIR "/data/Theme/Default/");
            const QString to = disk->appDir + QStringLiteral("Theme/Default/");
            QDir().mkpath(to);
            for (const QString& f : QDir(from).entryList(QDir::Files))
                EXPECT_TRUE(QFile::copy(from + f, to + f));
        }
        disk->Start();
        TRoom& room = *disk->room;
        if (s.Theme)
            room.Config.SetTheme(QStringLiteral("Default"));
        room.Config.RanderingAutoSleep = 3600;
        disk->RunFrames(2.0);
        EXPECT_GE(room.IconItems->Count(), s.Items); // the Trash too
        if (s.Names) {
            room.Config.ShowNames = true;
            room.RefreshNames();
        }
        if (s.Lifted)
            LiftItems(room);
        viewer = std::make_unique<TGLSceneViewer>();
        viewer->SetScene(&room.GLScene1);
        viewer->SetCamera(room.GL_Camera);
        viewer->SetBackgroundColor(Qt::black);
        viewer->setGeometry(0, 0, 1280, 800);
        viewer->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        return Again();
    }

    // The same room drawn again, whole.
    QImage Again() {
        const quint64 before = viewer->PicturesDrawn();
        viewer->Invalidate();
        QImage image = viewer->Grab().convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(viewer->Failed());
        EXPECT_GT(viewer->PicturesDrawn(), before);
        return image;
    }

    void TearDown() override {
        viewer.reset();
        disk.reset();
    }

    std::unique_ptr<TRoomOnDisk> disk;
    std::unique_ptr<TGLSceneViewer> viewer; // goes before the room it draws
};

// The first frame, and the ones after it, which the renderer may draw in part from what it kept
// of the frames before.
void ExpectSame(const QImage& drawn, const QImage& kept, const QString& name);

TEST_P(RoomFrame, MatchesTheKeptFrame) {
    const TScene& s = GetParam();
    const QImage first = Draw(s);
    ASSERT_EQ(first.size(), QSize(1280, 800));
    const QString name = QString::fromLatin1(s.Name) + QStringLiteral(".png");
    if (const QByteArray out = qgetenv("LUMIROOM_WRITE_FRAMES"); !out.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(out));
        ASSERT_TRUE(first.save(QString::fromLocal8Bit(out) + QLatin1Char('/') + name));
        return;
    }
    const QImage kept = QImage(QStringLiteral(LUMIROOM_TEST_DATA_DIR "/frames/") + name)
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(kept.size(), first.size()) << "no kept frame " << name.toStdString();
    for (const char* which : {"first", "second", "third"}) {
        SCOPED_TRACE(which);
        const QImage drawn = which[0] == 'f' ? first : Again();
        ExpectSame(drawn, kept, QString::fromLatin1(which) + QLatin1Char('-') + name);
    }
}

void ExpectSame(const QImage& drawn, const QImage& kept, const QString& name) {
    QImage diff(drawn.size(), QImage::Format_RGB32);
    diff.fill(Qt::black);
    int differing = 0, worst = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(kept.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x) {
            const int d =
                std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                          std::abs(qBlue(a[x]) - qBlue(b[x]))});
            worst = std::max(worst, d);
            if (d > kChannelTolerance) {
                ++differing;
                diff.setPixel(x, y, qRgb(255, 255, 255));
            }
        }
    }
    if (differing > kDifferingPixels) {
        const QString dir = QDir::tempPath() + QStringLiteral("/lumiroom-frames");
        QDir().mkpath(dir);
        drawn.save(dir + QStringLiteral("/drawn-") + name);
        diff.save(dir + QStringLiteral("/diff-") + name);
        ADD_FAILURE() << differing << " pixels differ by more than " << kChannelTolerance
                      << " (the most: " << worst << "); see " << dir.toStdString() << "/drawn-"
                      << name.toStdString() << " and diff-" << name.toStdString();
    }
}

// A change to the still part of the room (the floor's colour, the light's place) shows in the
// next frame and in those after it, which are drawn in part from what was kept.
TEST_F(RoomFrame, ChangesToTheRoomShowAtOnce) {
    const QImage before = Draw(TScene{"changed", 20});
    Again(); // the still part kept
    TRoom& room = *disk->room;
    const QPoint floor(640, 600), wall(20, 400);
    room.GL_Floor_Bottom->Material.FrontProperties.Diffuse = QVector4D(1, 0, 0, 1);
    room.GL_Floor_Bottom->NotifyChange();
    const QImage red = Again();
    EXPECT_NE(red.pixel(floor), before.pixel(floor));
    EXPECT_EQ(red.pixel(wall), before.pixel(wall));
    for (int i = 0; i < 2; ++i)
        ExpectSame(Again(), red, QStringLiteral("red-floor.png"));

    room.GL_LightSphere1->SetPosition(-5, 15, -3);
    const QImage moved = Again();
    EXPECT_NE(moved.pixel(wall), red.pixel(wall));
    for (int i = 0; i < 2; ++i)
        ExpectSame(Again(), moved, QStringLiteral("light-moved.png"));
}

INSTANTIATE_TEST_SUITE_P(Scenes, RoomFrame,
                         ::testing::Values(TScene{"empty", 0}, TScene{"grid500", 500},
                                           TScene{"pile2000", 2000}, TScene{"names300", 300, true},
                                           TScene{"thrown300", 300, false, false, true},
                                           TScene{"theme-thrown300", 300, false, true, true}),
                         [](const ::testing::TestParamInfo<TScene>& scene) {
                             std::string n = scene.param.Name;
                             std::erase(n, '-');
                             return n;
                         });

} // namespace
