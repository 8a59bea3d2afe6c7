// A theme package handed from a second start to the running program, in real processes on the
// test's X display: the running one installs it, keeps the choice and dresses the room in it.
#include "ProgramFixture.h"
#include "ThemePackageBuilder.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using lumiroom::test::WaitFor;

// The share of the screen's pixels that are clearly magenta (red and blue well above green),
// whatever the light makes of their brightness.
double MagentaShare() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    const QImage shot = screen->grabWindow(0).toImage();
    long magenta = 0;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4) {
            const QColor c = shot.pixelColor(x, y);
            magenta += c.red() > c.green() + 60 && c.blue() > c.green() + 60;
        }
    return double(magenta) / ((shot.width() / 4) * (shot.height() / 4));
}

// "Magenta.lumiroom-theme" in folder: a theme whose every wall is one magenta picture.
bool WriteMagentaPackage(const QString& folder) {
    QDir().mkpath(folder);
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return lumiroom::test::WritePackage(
        folder + "Magenta.lumiroom-theme",
        {{"Magenta/theme.ini", "[All]\nImage=all.png\n"}, {"Magenta/all.png", png}});
}

class ThemeHandOffTest : public lumiroom::test::ProgramFixture {
protected:
    void SetUp() override { SetUpProgram("theme-program"); }
};

TEST_F(ThemeHandOffTest, ASecondStartHandsOverAPackageAndTheRunningRoomShowsIt) {
    const QString packages = home->Root() + "/handed/";
    ASSERT_TRUE(WriteMagentaPackage(packages));

    QProcess* first = Start(program, {});
    ASSERT_TRUE(first->waitForStarted(10000));
    const QString socket = home->RuntimeDir() + "/Lumiroom.socket";
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(socket); }, 20000));
    QTest::qWait(4000); // the splash's two seconds, then the room's first frames
    ASSERT_EQ(first->state(), QProcess::Running);
    EXPECT_LT(MagentaShare(), 0.01) << "the room starts without the theme";

    // Named relative to the second start's own folder, as a shell would pass it.
    auto* second = new QProcess;
    processes.push_back(second);
    second->setProcessEnvironment(environment);
    second->setWorkingDirectory(packages);
    second->setProcessChannelMode(QProcess::ForwardedChannels);
    second->start(program, {"Magenta.lumiroom-theme"});
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);

    const QString settings = appDir + "/Lumiroom.xml";
    EXPECT_TRUE(WaitFor([&] {
        return lumiroom::test::ReadAll(settings).contains("<Theme>Magenta</Theme>");
    })) << "the choice is saved soon after, not only at exit";
    EXPECT_TRUE(QFileInfo::exists(appDir + "/Theme/Magenta/all.png"));
    EXPECT_TRUE(WaitFor([] { return MagentaShare() > 0.2; })) << MagentaShare();
    EXPECT_EQ(first->state(), QProcess::Running);
}

} // namespace

// A package handed over the moment the channel opens, while the first instance has not read its
// settings yet: the choice is kept (not read over by the settings) and shown.
TEST_F(ThemeHandOffTest, AHandOffDuringTheStartIsKept) {
    const QString packages = home->Root() + "/early/";
    ASSERT_TRUE(WriteMagentaPackage(packages));

    QProcess* first = Start(program, {});
    ASSERT_TRUE(first->waitForStarted(10000));
    const QString socket = home->RuntimeDir() + "/Lumiroom.socket";
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(socket); }, 20000));
    QProcess* second = Start(program, {packages + "Magenta.lumiroom-theme"});
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);

    const QString settings = appDir + "/Lumiroom.xml";
    EXPECT_TRUE(WaitFor(
        [&] { return lumiroom::test::ReadAll(settings).contains("<Theme>Magenta</Theme>"); },
        30000))
        << lumiroom::test::ReadAll(settings).toStdString();
    EXPECT_TRUE(WaitFor([] { return MagentaShare() > 0.2; }, 30000)) << MagentaShare();
    EXPECT_EQ(first->state(), QProcess::Running);
}
