// The texture picture of a desktop item: the transparent ring, the scaling, the shortcut
// badge, and the picture chosen for real files in a desktop folder.
#include "ImageFixtures.h"

#include "platform/ShellItemId.h"
#include "scene/KGraphics.h"
#include "scene/unitItemPicture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace imagefixtures;

namespace {

constexpr QRgb red = 0xFFFF0000u;
constexpr QRgb blue = 0xFF0000FFu;
constexpr QRgb green = 0xFF00C000u;

bool OnRing(int x, int y) {
    return x == 0 || y == 0 || x == ItemPictureSize - 1 || y == ItemPictureSize - 1;
}

// The badge covers about 30 x 30 pixels in the lower-left corner.
bool InBadgeCorner(int x, int y) {
    return x < 40 && y >= ItemPictureSize - 40;
}

TEST(ComposeItemPictureTest, IconFillsAllButTheOuterRing) {
    for (int edge : {48, 128, 256}) {
        const QImage picture = ComposeItemPicture(Solid(edge, edge, red, false), false);
        ASSERT_EQ(picture.size(), QSize(ItemPictureSize, ItemPictureSize));
        ASSERT_EQ(picture.format(), QImage::Format_ARGB32);
        for (int y = 0; y < ItemPictureSize; ++y)
            for (int x = 0; x < ItemPictureSize; ++x)
                ASSERT_EQ(picture.pixel(x, y), OnRing(x, y) ? 0u : red)
                    << "edge " << edge << " at " << x << "," << y;
    }
}

// The icon is stretched over the whole square: its halves land on the picture's halves,
// whatever its size or shape.
TEST(ComposeItemPictureTest, IconIsStretchedOverTheSquare) {
    for (QSize size : {QSize(256, 256), QSize(48, 48), QSize(40, 20)}) {
        QImage icon(size, QImage::Format_ARGB32);
        icon.fill(red);
        for (int y = 0; y < size.height(); ++y)
            for (int x = size.width() / 2; x < size.width(); ++x)
                icon.setPixel(x, y, blue);
        const QImage picture = ComposeItemPicture(icon, false);
        EXPECT_EQ(picture.pixel(20, 64), red) << size.width();
        EXPECT_EQ(picture.pixel(107, 64), blue) << size.width();
        EXPECT_EQ(picture.pixel(107, 1), blue) << size.width();
    }
}

TEST(ComposeItemPictureTest, TransparentIconStaysTransparent) {
    const QImage picture = ComposeItemPicture(Solid(48, 48, 0x00FFFFFFu, false), false);
    for (int y = 0; y < ItemPictureSize; ++y)
        for (int x = 0; x < ItemPictureSize; ++x)
            ASSERT_EQ(qAlpha(picture.pixel(x, y)), 0);
    EXPECT_EQ(ComposeItemPicture(QImage(), false).pixel(64, 64), 0u);
}

TEST(ComposeItemPictureTest, BadgeOnlyOnShortcutsAndOnlyInItsCorner) {
    const QImage& badge = LinkBadge();
    ASSERT_EQ(badge.size(), QSize(ItemPictureSize, ItemPictureSize));
    int badgePixels = 0;
    for (int y = 0; y < ItemPictureSize; ++y)
        for (int x = 0; x < ItemPictureSize; ++x) {
            if (qAlpha(badge.pixel(x, y)) == 0)
                continue;
            ASSERT_TRUE(InBadgeCorner(x, y)) << x << "," << y;
            ++badgePixels;
        }
    EXPECT_GT(badgePixels, 25 * 25); // a tile of about 30 x 30

    const QImage icon = Solid(64, 64, red, false);
    const QImage plain = ComposeItemPicture(icon, false);
    const QImage shortcut = ComposeItemPicture(icon, true);
    int changed = 0;
    for (int y = 0; y < ItemPictureSize; ++y)
        for (int x = 0; x < ItemPictureSize; ++x) {
            if (plain.pixel(x, y) == shortcut.pixel(x, y))
                continue;
            ASSERT_TRUE(InBadgeCorner(x, y)) << x << "," << y;
            ++changed;
        }
    EXPECT_GT(changed, 25 * 25);
    // Over a transparent picture the badge still shows.
    EXPECT_GT(qAlpha(ComposeItemPicture(QImage(), true).pixel(16, 111)), 0);
}

// ---- Real files in the desktop folder ---------------------------------------------------------

class ItemPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(lumiroom::test::CurrentHome(), nullptr);
        desktop = lumiroom::test::CurrentHome()->Desktop() + "/pictures-test";
        QDir(desktop).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(desktop));
    }
    void TearDown() override { QDir(desktop).removeRecursively(); }

    ShellItemIdPtr Put(const QString& name, const QByteArray& bytes) {
        EXPECT_TRUE(WriteFile(desktop + "/" + name, bytes));
        return ShellItemIdFromPath(QFile::encodeName(desktop + "/" + name));
    }
    ShellItemIdPtr Link(const QString& name, const QString& target) {
        const QByteArray path = QFile::encodeName(desktop + "/" + name);
        EXPECT_EQ(
            ::symlink(QFile::encodeName(desktop + "/" + target).constData(), path.constData()), 0);
        return ShellItemIdFromPath(path);
    }
    static bool HasBadge(const QImage& picture) {
        // The badge's white tile shows inside the red picture.
        return picture.pixel(10, 100) != red;
    }
    QString desktop;
};

TEST_F(ItemPictureTest, FilesShowTheirOwnPictures) {
    const QByteArray ico = BuildIco({DibFrame(Solid(32, 32, red), 32)});
    const QByteArray pe = BuildPe(true, {{Named("MAINICON"), {DibFrame(Solid(48, 48, red), 32)}}});
    struct Case {
        ShellItemIdPtr Id;
        bool Badge;
    };
    const QList<Case> cases = {
        {Put("photo.png", PngOf(Solid(300, 200, red, false))), false},
        {Put("icon.ico", ico), false},
        {Put("tool.exe", pe), false},
        {Link("photo link", "photo.png"), true},
        {Link("tool.EXE link", "tool.exe"), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.Id);
        const QImage picture = ItemPicture(*c.Id);
        ASSERT_EQ(picture.size(), QSize(ItemPictureSize, ItemPictureSize));
        EXPECT_EQ(picture.pixel(64, 64), red) << c.Id->Uri().constData();
        EXPECT_EQ(picture.pixel(0, 64), 0u) << c.Id->Uri().constData();
        EXPECT_EQ(HasBadge(picture), c.Badge) << c.Id->Uri().constData();
    }
}

// Files without a picture of their own, damaged pictures and folders get the system icon,
// drawn at 48 x 48 and stretched.
TEST_F(ItemPictureTest, OthersGetTheSystemIcon) {
    ASSERT_TRUE(QDir().mkpath(desktop + "/folder"));
    const QList<ShellItemIdPtr> ids = {
        Put("notes.txt", "some text"),
        Put("broken.png", PngOf(Solid(10, 10, red)).left(30)),
        Put("broken.ico", QByteArray("\0\0\1\0\1\0", 6)),
        ShellItemIdFromPath(QFile::encodeName(desktop + "/folder")),
        Link("dangling", "nothing-here"),
    };
    for (const ShellItemIdPtr& id : ids) {
        ASSERT_TRUE(id);
        const QImage icon = ItemIconPicture(*id);
        EXPECT_EQ(icon.size(), QSize(48, 48)) << id->Uri().constData();
        const QImage picture = ItemPicture(*id);
        int shown = 0;
        for (int y = 1; y < ItemPictureSize - 1; ++y)
            for (int x = 40; x < ItemPictureSize - 1; ++x)
                shown += qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
        EXPECT_GT(shown, 100) << id->Uri().constData();
        EXPECT_EQ(picture.pixel(0, 0), 0u);
    }
}

// Pictures read on worker threads are the pictures the UI thread makes, taken in any order; a
// null identifier gives a null picture, and a reader dropped before its pictures were taken
// waits for its tasks.
TEST_F(ItemPictureTest, PicturesReadOnWorkersEqualThoseMadeHere) {
    ASSERT_TRUE(QDir().mkpath(desktop + "/folder"));
    const std::vector<ShellItemIdPtr> ids = {
        Put("photo.png", PngOf(Solid(300, 200, red, false))),
        Put("notes.txt", "some text"),
        nullptr,
        ShellItemIdFromPath(QFile::encodeName(desktop + "/folder")),
        Link("photo link", "photo.png"),
        Put("tool.exe", BuildPe(true, {{Named("MAINICON"), {DibFrame(Solid(48, 48, red), 32)}}})),
        TrashItemId(),
    };
    TItemPictureReader reader(ids);
    for (size_t i : {6u, 0u, 3u, 2u, 1u, 5u, 4u}) {
        const QImage picture = reader.Take(i);
        if (!ids[i]) {
            EXPECT_TRUE(picture.isNull());
            continue;
        }
        EXPECT_EQ(picture, ItemPicture(*ids[i])) << ids[i]->Uri().constData();
    }
    { TItemPictureReader dropped(std::vector<ShellItemIdPtr>(200, ids[0])); }
}

// A "$" or a trailing blank in a real file's name is part of the name: the file shows its own
// picture (or, when the name no longer ends in a picture's extension, the system icon), not
// the picture of the file an expansion would name. Only what a shortcut's text names (Icon=,
// URL=) has its variables expanded.
TEST_F(ItemPictureTest, DollarsAndBlanksInRealNamesAreNotExpanded) {
    const QByteArray redPng = PngOf(Solid(16, 16, red, false));
    const QByteArray greenPng = PngOf(Solid(16, 16, green, false));
    // Where expansions would lead: "$b" is not set, so "a$b.png" would become "a.png";
    // a trailing blank would be trimmed.
    Put("a.png", greenPng);
    Put("tail.png", greenPng);
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("b"));
    ASSERT_TRUE(qputenv("PICTURES_TEST_FOLDER", "pictures-test"));
    const QString parent = QFileInfo(desktop).path();
    constexpr QRgb systemIcon = 0;
    struct Case {
        ShellItemIdPtr Id;
        QRgb Centre;
    };
    const QList<Case> cases = {
        {Put("a$b.png", redPng), red},
        {Put("$HOME.png", redPng), red},
        {Put("${HOME}.png", redPng), red},
        // Not a picture's name any more: no picture of its own.
        {Put("tail.png ", redPng), systemIcon},
        // A symbolic link's target is a real path too.
        {Link("dollar link", "a$b.png"), red},
        // A desktop entry's Icon= and a link entry's URL= are written text: expanded.
        {Put("expanded.desktop", "[Desktop Entry]\nType=Application\nName=Expanded\nExec=true\n"
                                 "Icon=" +
                                     QFile::encodeName(parent) +
                                     "/${PICTURES_TEST_FOLDER}/a.png\n"),
         green},
        {Put("link.desktop", "[Desktop Entry]\nType=Link\nName=Linked\nURL=file://" +
                                 QFile::encodeName(desktop) + "/a$b.png\n"),
         green},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.Id);
        const QImage picture = ItemIconPicture(*c.Id);
        if (c.Centre == systemIcon) {
            EXPECT_EQ(picture, IconToBitmap32(SysImageList().GetIcon(*c.Id), 48, 48))
                << c.Id->Uri().constData();
        } else {
            ASSERT_FALSE(picture.isNull()) << c.Id->Uri().constData();
            EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() / 2), c.Centre)
                << c.Id->Uri().constData();
        }
    }
    qunsetenv("PICTURES_TEST_FOLDER");
}

// A crafted file of another kind (read as a program, since it is neither picture nor icon
// file) whose resource tree would take gigabytes: the item gets its system icon, at once.
TEST_F(ItemPictureTest, CraftedModulesGetTheSystemIcon) {
    for (const QByteArray& module : {SharedLongNameModule(), SelfLinkedModule(1)}) {
        const ShellItemIdPtr id = Put("song.mp3", module);
        ASSERT_TRUE(id);
        const QImage system = IconToBitmap32(SysImageList().GetIcon(*id), 48, 48);
        EXPECT_EQ(ItemIconPicture(*id), system);
    }
}

} // namespace
