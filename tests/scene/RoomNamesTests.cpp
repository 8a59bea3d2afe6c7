// "Show Names" on the room without a window: a picture of each item's name, made once and hung
// under the item in every recorded frame, in the caption's colours.
#include "RoomFixture.h"

#include "platform/SysListView32.h"
#include "render/GLRenderer.h"
#include "scene/unitIconItem.h"
#include "scene/unitNameLabel.h"
#include "settings/unitSceneColor.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cmath>
#include <set>

#include <gtest/gtest.h>

namespace {

using lumiroom::test::RoomTest;
using lumiroom::test::UprightLayoutAt;

bool HasColour(const QImage& picture, const QColor& colour, int tolerance = 8) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.alpha() == 255 && std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

// The columns of the picture that hold anything.
std::pair<int, int> InkColumns(const QImage& picture) {
    int first = picture.width(), last = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST(NameLabelPicture, IsMadeAtTheScreensPixelSizeAndCutWhereLong) {
    const QColor text(255, 255, 0), background(0, 0, 160);
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage shortName = NameLabelPicture(QStringLiteral("a.txt"), text, background, ratio);
        // Whole device pixels at every usual scale, so it is laid on pixel for pixel.
        EXPECT_EQ(shortName.size(), QSize(qRound(NameLabelSize.width() * ratio),
                                          qRound(NameLabelSize.height() * ratio)));
        EXPECT_EQ(shortName.devicePixelRatio(), 1.0);
        EXPECT_TRUE(HasColour(shortName, background)) << "the box";
        EXPECT_TRUE(HasColour(shortName, text, 40)) << "the name";
        // A short name gets a box just wide enough: clear at both sides.
        const auto [first, last] = InkColumns(shortName);
        EXPECT_GT(first, shortName.width() / 4);
        EXPECT_LT(last, shortName.width() * 3 / 4);

        // A long one fills the label and is cut inside it: the box stays clear of the edges.
        const QImage longName = NameLabelPicture(
            QStringLiteral("The quarterly report of the second half, final draft.odt"), text,
            background, ratio);
        const auto [lfirst, llast] = InkColumns(longName);
        EXPECT_LE(lfirst, qCeil(4 * ratio));
        EXPECT_GE(llast, longName.width() - 1 - qCeil(4 * ratio));
        EXPECT_EQ(qAlpha(longName.pixel(0, longName.height() / 2)), 0);
    }
}

TEST_F(RoomTest, ShownNamesHangUnderEveryItemInTheCaptionsColours) {
    Touch("left.txt");
    Touch("right.txt");
    WriteLayout({{"left.txt", UprightLayoutAt(-4, 0.05f, 0, 0, 1.1f)},
                 {"right.txt", UprightLayoutAt(4, 0.05f, 3, 0, 1.1f)}});
    Start();
    ASSERT_EQ(room->IconItems->Count(), 3) << "the two files and the Trash";
    RunFrames(0.5);
    auto labels = [&] {
        TGLFrame frame;
        RecordFrame(room->GLScene1, room->GL_Camera, room->View().ViewSize(), frame);
        return frame.Labels;
    };
    // Off by default: no item has a name picture, no frame a label.
    EXPECT_FALSE(room->Config.ShowNames);
    EXPECT_TRUE(labels().empty());

    room->Config.CaptionColor = ColorValueFromRgb(255, 255, 0);
    room->Config.CaptionBackground = ColorValueFromRgb(0, 0, 160);
    room->Config.ShowNames = true;
    RunFrames(1.0 / 60); // a frame picks the setting up
    const std::vector<TGLLabelInstance> shown = labels();
    ASSERT_EQ(shown.size(), 3u);
    for (const TGLLabelInstance& label : shown) {
        const auto* object = static_cast<const TGLCubeIcon*>(label.Object);
        ASSERT_NE(object, nullptr);
        const TIconItem* item = static_cast<const TIconItem*>(object->TagObject());
        ASSERT_NE(item, nullptr);
        SCOPED_TRACE(item->DisplayName.toStdString());
        EXPECT_EQ(object->NameText(), item->DisplayName);
        EXPECT_EQ(label.Size, QSizeF(NameLabelSize));
        // Centred under the item as the viewer sees it: below the front edge of its top.
        const QVector3D at = PositionOf(item);
        const QPoint centre = ScreenOf(at);
        const QPoint front = ScreenOf(at + QVector3D(0, 0, item->IconSize / 2));
        EXPECT_NEAR(label.At.x(), centre.x(), 4.0);
        EXPECT_GT(label.At.y(), front.y());
        EXPECT_LT(label.At.y(), front.y() + 30);
        // The picture is the one made for the name, in the caption's colours.
        ASSERT_TRUE(label.Picture);
        EXPECT_TRUE(HasColour(label.Picture->Image(), QColor(0, 0, 160)));
    }

    // Made once: frames and refreshes keep the pictures.
    const TIconItem* left = ItemNamed("left.txt");
    const std::shared_ptr<TGLPicture> made = left->GLObject->NamePicture();
    RunFrames(0.2);
    room->RefreshNames();
    EXPECT_EQ(left->GLObject->NamePicture(), made);

    // An item that comes while names are shown gets its name at once.
    Touch("late.txt");
    room->SysListView32->Rescan();
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return ItemNamed("late.txt") != nullptr; }));
    EXPECT_EQ(ItemNamed("late.txt")->GLObject->NameText(), QStringLiteral("late.txt"));

    // Other caption colours: every name is made again in them.
    room->Config.CaptionBackground = ColorValueFromRgb(160, 0, 0);
    RunFrames(1.0 / 60);
    ASSERT_NE(left->GLObject->NamePicture(), made);
    EXPECT_TRUE(HasColour(left->GLObject->NamePicture()->Image(), QColor(160, 0, 0)));

    // Off again: the pictures go with the labels.
    room->Config.ShowNames = false;
    RunFrames(1.0 / 60);
    EXPECT_TRUE(labels().empty());
    for (const TIconItem* item : room->AllItems())
        EXPECT_EQ(item->GLObject->NamePicture(), nullptr);
}

TEST_F(RoomTest, ItemsOfTheSameNameShareOnePicture) {
    // Two launchers of one shown name (their files differ).
    for (const char* file : {"one.desktop", "two.desktop"})
        ASSERT_TRUE(
            TRoomOnDisk::Touch(QString::fromLatin1(file),
                               "[Desktop Entry]\nType=Application\nName=Same\nExec=true\n"));
    Touch("other.txt");
    Start();
    room->Config.ShowNames = true;
    room->RefreshNames();
    const TIconItem* one = ItemNamed("one.desktop");
    const TIconItem* two = ItemNamed("two.desktop");
    ASSERT_TRUE(one && two);
    ASSERT_EQ(one->DisplayName, two->DisplayName);
    EXPECT_EQ(one->GLObject->NamePicture(), two->GLObject->NamePicture());
    EXPECT_NE(ItemNamed("other.txt")->GLObject->NamePicture(), one->GLObject->NamePicture());
}

} // namespace
