// System icons: themed names from GIO drawn through Qt's icon theme, never an empty picture.
#include "PlatformFixture.h"

#include "platform/KSysImageList.h"
#include "platform/RecycleBin.h"
#include "platform/ShellVerbs.h"

#include <gtest/gtest.h>

using namespace platformtest;

namespace {

// True when the picture has visible pixels (a theme icon or the generic page, not a blank).
bool HasVisiblePixels(const QImage& image) {
    // A null image has height 0, so it falls through to false without a pixel being read.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

// Follows a file from its type through the list of candidate icon names to the drawn picture. It
// needs a full icon theme on the machine, hence the hard stop if the list is not available.
TEST(TKSysImageList, FindsThemedIconsForCommonTypes) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteBytes(folder / "notes.txt", "plain text\n"));
    ASSERT_TRUE(WriteBytes(folder / "photo.png", QByteArray::fromHex("89504e470d0a1a0a")));
    ASSERT_EQ(::mkdir((folder / "Folder").constData(), 0755), 0);
    // Neither the extension nor the bytes should match a known type, so the generic application
    // icon is expected.
    ASSERT_TRUE(WriteBytes(folder / "blob.zzqq", QByteArray::fromHex("00ff00ff13371337")));

    TKSysImageList list;
    ASSERT_TRUE(list.Available())
        << "no full icon theme was chosen; is adwaita-icon-theme installed?";
    // hicolor is the fallback theme of the icon theme standard and lacks most type icons, so
    // ending up with it would mean that no real theme was picked.
    EXPECT_NE(QIcon::themeName(), QStringLiteral("hicolor"));
    // A new list starts with this size, which stands for 48 pixels; the size checks below depend
    // on it.
    EXPECT_EQ(list.SysImageSize(), TSysImageSize::sisExtraLage);
    EXPECT_EQ(list.PixelSize(), 48);

    struct Case {
        QByteArray name;
        QString expectedName; // one name the list must offer for the type
    };
    const Case cases[] = {
        {"notes.txt", QStringLiteral("text-plain")},
        {"photo.png", QStringLiteral("image-png")},
        {"Folder", QStringLiteral("folder")},
        {"blob.zzqq", QStringLiteral("application-x-generic")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const ShellItemIdPtr id = ShellItemIdFromPath(folder / c.name);
        // Returns several names for one type. The test only asks that the expected one is among
        // them, since the rest and their order can vary with the system's type database.
        const QStringList names = list.IconNames(*id);
        EXPECT_TRUE(names.contains(c.expectedName)) << names.join(QLatin1Char(',')).toStdString();
        // One name known to the theme is enough, as the others serve as alternatives.
        bool themeHasOne = false;
        for (const QString& name : names)
            themeHasOne = themeHasOne || QIcon::hasThemeIcon(name);
        EXPECT_TRUE(themeHasOne) << "none of the names is in the theme";
        const QImage icon = list.GetIcon(*id);
        EXPECT_EQ(icon.size(), QSize(48, 48));
        // Plain ARGB32 keeps colour and alpha separate, unlike the premultiplied format, so code
        // reading the pixels can rely on that layout.
        EXPECT_EQ(icon.format(), QImage::Format_ARGB32);
        EXPECT_TRUE(HasVisiblePixels(icon));
    }
    // Text and folder must not come out as the same picture.
    EXPECT_NE(list.GetIcon(*ShellItemIdFromPath(folder / "notes.txt")),
              list.GetIcon(*ShellItemIdFromPath(folder / "Folder")));
}

// A missing target, a damaged entry and an unreadable file must still give a visible picture of
// full size.
TEST(TKSysImageList, OddItemsStillGetAPicture) {
    ScratchFolder folder;
    ASSERT_EQ(::symlink("/nowhere/at/all", (folder / "broken").constData()), 0);
    ASSERT_TRUE(WriteBytes(folder / "bad.desktop", "\x01\x02 no entry here"));
    // Mode 0000 denies reading the content to an ordinary user, so the icon has to be found
    // without it.
    ASSERT_TRUE(WriteBytes(folder / "locked.txt", "x", 0000));
    ASSERT_TRUE(WriteBytes(folder / "calc.desktop", "[Desktop Entry]\nType=Application\n"
                                                    "Name=Calc\nExec=calc\nIcon=user-home\n"));
    TKSysImageList list;
    for (const char* name : {"broken", "bad.desktop", "locked.txt", "calc.desktop"}) {
        SCOPED_TRACE(name);
        const QImage icon = list.GetIcon(*ShellItemIdFromPath(folder / name));
        EXPECT_EQ(icon.size(), QSize(48, 48));
        EXPECT_TRUE(HasVisiblePixels(icon));
    }
    // value(0) yields an empty string for an empty list, so a missing name fails the comparison
    // and does not crash the test.
    EXPECT_EQ(list.IconNames(*ShellItemIdFromPath(folder / "calc.desktop")).value(0),
              QStringLiteral("user-home"))
        << "a desktop entry's themed Icon= name comes first";
}

// The home trash is shared by the tests, so it is emptied first to get a known state and again at
// the end.
TEST(TKSysImageList, TrashIconFollowsItsContent) {
    EmptyTrashFolders({HomeTrashFolder()});
    TKSysImageList list;
    EXPECT_EQ(list.IconNames(*TrashItemId()).value(0), QStringLiteral("user-trash"));
    ScratchFolder folder;
    ASSERT_TRUE(WriteBytes(folder / "gone.txt", "x"));
    // Done must be 1 before the icon is asked for; otherwise the trash would still be empty and
    // the next check would mislead.
    ASSERT_EQ(TrashItems({ShellItemIdFromPath(folder / "gone.txt")}).Done, 1);
    // The same list object answered user-trash a moment ago, so an answer kept from that call
    // would fail here.
    EXPECT_EQ(list.IconNames(*TrashItemId()).value(0), QStringLiteral("user-trash-full"));
    EXPECT_TRUE(HasVisiblePixels(list.GetIcon(*TrashItemId())));
    EmptyTrashFolders({HomeTrashFolder()});
}
