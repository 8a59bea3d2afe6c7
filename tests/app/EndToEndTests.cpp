// The real program under a window manager, used the way a person uses it: a
// desktop folder of twenty files, the items fall and come to rest, one is
// dragged across the room with the pointer, and after a SIGTERM the layout file
// keeps where every item ended up.
#include "ProgramFixture.h"
#include "scene/unitLayout.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMatrix4x4>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

namespace {

constexpr int Columns = 5;
constexpr int Rows = 4;
constexpr float IconSize = 1.2f;

// Item i of the grid: columns across x, rows from the back of the room (z -3)
// towards the viewer; each starts 3 units above the floor.
QVector3D GridPlace(int i) {
    return {-6.0f + 3.0f * float(i % Columns), 3.0f, -3.0f + 3.0f * float(i / Columns)};
}

QString FileName(int i) {
    return QString("file-%1.txt").arg(i, 2, 10, QChar('0'));
}

class EndToEndTest : public lumiroom::test::ProgramFixture {
protected:
    void SetUp() override {
        SetUpProgram("e2e-program");
        if (HasFatalFailure())
            return;

        desktop = home->Desktop();
        QDir().mkpath(desktop);
        TLayoutDocument layout;
        for (int i = 0; i < Columns * Rows; ++i) {
            QFile file(desktop + "/" + FileName(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("item " + QByteArray::number(i) + "\n");
            file.close();
            TItemLayout place;
            place.IconSize = IconSize;
            const QVector3D at = GridPlace(i);
            place.Matrix[12] = at.x();
            place.Matrix[13] = at.y();
            place.Matrix[14] = at.z();
            layout.WriteLayout(LayoutKey(desktop + "/" + FileName(i)), place);
        }
        // The Trash out of the way, in the front left corner.
        TItemLayout trash;
        trash.IconSize = 1.0f;
        trash.Matrix[12] = -8.5f;
        trash.Matrix[13] = 1.0f;
        trash.Matrix[14] = 8.5f;
        layout.WriteLayout("trash:///", trash);
        ASSERT_TRUE(layout.SaveToFile(appDir + "/Items.xml").Ok);
    }

    void TearDown() override {
        // The pointer goes back to the screen's far corner, clear of other tests' windows.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QPoint corner = screen->geometry().bottomRight();
            Xdotool({"mousemove", QString::number(corner.x()), QString::number(corner.y())});
        }
        ProgramFixture::TearDown();
    }

    static bool Xdotool(const QStringList& arguments) {
        return QProcess::execute("xdotool", arguments) == 0;
    }

    // The largest visible window named "Lumiroom": the 3D desktop.
    static QRect DesktopWindow() {
        QProcess query;
        query.start("xdotool",
                    {"search", "--onlyvisible", "--name", "^Lumiroom$", "getwindowgeometry", "%@"});
        if (!query.waitForFinished(5000))
            return {};
        const QString out = QString::fromUtf8(query.readAllStandardOutput());
        static const QRegularExpression entry(
            R"(Position: (-?\d+),(-?\d+).*?\n\s*Geometry: (\d+)x(\d+))",
            QRegularExpression::DotMatchesEverythingOption);
        QRect best;
        for (auto it = entry.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            const QRect r(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                          m.captured(4).toInt());
            if (r.width() * r.height() > best.width() * best.height())
                best = r;
        }
        return best;
    }

    // The screen point where the room's camera draws a world point, for a
    // window at `window` (the square projection is stretched to the window).
    static QPoint ScreenOf(const QRect& window, QVector3D world) {
        QMatrix4x4 projection, view;
        projection.perspective(45.0f, 1.0f, 1.0f, 500.0f);
        view.lookAt({0, 26, 9}, {0, 2, 0}, {0, 1, 0});
        const QVector3D ndc = (projection * view).map(world);
        return window.topLeft() + QPoint(int((ndc.x() + 1) / 2 * window.width()),
                                         int((1 - ndc.y()) / 2 * window.height()));
    }

    void MoveTo(QPoint at) {
        ASSERT_TRUE(Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
    }

    QString desktop;
};

TEST_F(EndToEndTest, DraggedItemKeepsItsNewPlaceAfterSigterm) {
    QProcess* wm = Start("openbox", {"--sm-disable"});
    ASSERT_TRUE(wm->waitForStarted(10000)) << "openbox";
    QTest::qWait(1000);

    QProcess* app = Start(program, {});
    ASSERT_TRUE(app->waitForStarted(10000));
    // Two seconds of splash, then the items fall from 3 units up and settle.
    QRect window;
    for (int i = 0; i < 200 && window.width() < 400; ++i) {
        QTest::qWait(100);
        ASSERT_EQ(app->state(), QProcess::Running);
        window = DesktopWindow();
    }
    ASSERT_GE(window.width(), 400) << "the 3D desktop window did not appear";
    QTest::qWait(4000);

    // Grab the back row's middle item and pull it to the empty back left of the room.
    const int dragged = 2;
    const QVector3D start = GridPlace(dragged) * QVector3D(1, 0, 1) + QVector3D(0, 0.05f, 0);
    const QVector3D target(-5.0f, 0.05f, -8.0f);
    const QPoint from = ScreenOf(window, start);
    const QPoint to = ScreenOf(window, target);
    MoveTo(from + QPoint(3, 3));
    QTest::qWait(300);
    MoveTo(from);
    QTest::qWait(700); // the loop wakes and the hover test finds the item
    ASSERT_TRUE(Xdotool({"mousedown", "1"}));
    constexpr int steps = 20;
    for (int i = 1; i <= steps; ++i) {
        QTest::qWait(80);
        MoveTo(from + (to - from) * i / steps);
    }
    QTest::qWait(1500);
    ASSERT_TRUE(Xdotool({"mouseup", "1"}));
    QTest::qWait(2500);
    ASSERT_EQ(app->state(), QProcess::Running);

    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(15000));
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);

    QFile file(appDir + "/Items.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TLayoutDocument saved;
    QString error;
    ASSERT_TRUE(saved.FromBytes(file.readAll(), &error)) << error.toStdString();
    const TLayoutRandom never = [](int) {
        return 0;
    };
    for (int i = 0; i < Columns * Rows; ++i) {
        SCOPED_TRACE(FileName(i).toStdString());
        const QByteArray key = LayoutKey(desktop + "/" + FileName(i));
        ASSERT_GE(saved.LayoutIndexOf(key), 0) << "every item keeps a record";
        const TItemLayout layout = saved.ReadLayout(key, {}, never);
        const QVector3D at(layout.Matrix[12], layout.Matrix[13], layout.Matrix[14]);
        // Resting on the floor, lying flat.
        EXPECT_LT(at.y(), 0.5f);
        EXPECT_GT(at.y(), -0.1f);
        EXPECT_GT(std::fabs(layout.Matrix[5]), 0.9f) << "its up axis still points up";
        if (i == dragged) {
            EXPECT_GT(QVector3D(at.x() - start.x(), 0, at.z() - start.z()).length(), 3.0f)
                << "moved away from " << start.x() << "," << start.z() << " to " << at.x() << ","
                << at.z();
            EXPECT_LT(QVector3D(at.x() - target.x(), 0, at.z() - target.z()).length(), 3.0f)
                << "near where it was pulled: " << at.x() << "," << at.z();
        } else {
            const QVector3D place = GridPlace(i);
            EXPECT_LT(QVector3D(at.x() - place.x(), 0, at.z() - place.z()).length(), 1.5f)
                << "fell straight down: " << at.x() << "," << at.z();
        }
    }
}

} // namespace
