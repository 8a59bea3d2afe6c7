// Theme folders: which picture each plane of the room gets, the theme list, theme pictures.
#include "settings/unitConfig.h"
#include "settings/unitConfigError.h"
#include "settings/unitIniFile.h"
#include "settings/unitTheme.h"

#include "SettingsTestUtil.h"
#include "support/QtPrinters.h"

#include <QHash>
#include <gtest/gtest.h>

#include <vector>

namespace {

using settingstest::ReadFile;
using settingstest::WriteFile;
using settingstest::WritePicture;

// Builds theme folders on disk, applies them through TConfig and reads the result back from an
// in-memory scene. The fixture gives each test its own temporary root, scene and config: MakeTheme
// writes a folder, SetTheme loads it, and Planes turns the scene's materials into short strings to
// compare. Later tests call the ini reader, the folder listing and the picture loader directly,
// without the fixture. The last one loads the theme that ships with the program and checks its
// pictures. Folders and pictures must exist before SetTheme, since that call reads them.
class Theme : public ::testing::Test {
protected:
    // Makes theme `name` with an optional "theme.ini" and pictures; "a->b" makes a symbolic
    // link a pointing at b.
    void MakeTheme(const QString& name, const char* ini, const QStringList& pictures) {
        const QString folder = themeDir.filePath(name);
        QDir().mkpath(folder);
        // A null ini leaves the file out, while "" writes an empty one. The two differ: with the
        // same bottom.bmp and left.bmp, an empty theme.ini dresses the floor and the left wall,
        // and no theme.ini leaves every plane plain.
        if (ini != nullptr)
            WriteFile(folder + "/theme.ini", ini);
        for (const QString& picture : pictures) {
            if (picture.contains("->")) {
                // The target is stored as written, so a relative one counts from the folder that
                // holds the link: "link.png->../outside.png" ends up beside the theme's folder. It
                // may be missing when the link is made, as with inner.png, listed before its
                // sub/real.png.
                const QStringList parts = picture.split("->");
                ASSERT_TRUE(QFile::link(parts[1], folder + "/" + parts[0]));
            } else {
                WritePicture(folder + "/" + picture);
            }
        }
    }

    // What each of the floor, back, left and right planes shows: "" for its plain colour,
    // else a letter per distinct material (A, B ... in plane order), the picture's path
    // inside the theme folder and the tiling.
    QStringList Planes() const {
        QStringList result;
        // Letters stand in for material ids so that the tests depend on which planes share a
        // material, not on the numbers the scene hands out.
        QHash<int, QChar> letters;
        for (TWallPlane plane : AllWallPlanes) {
            const auto& material = scene.WallMaterial(plane);
            if (material.MaterialId == 0) {
                result << "";
                continue;
            }
            // The size is taken before the insertion, so the first id gets A and the second B.
            if (!letters.contains(material.MaterialId))
                letters.insert(material.MaterialId, QChar(char16_t(u'A' + letters.size())));
            // "/theme/" is 7 characters long: ".../theme/Wood/wood.png" becomes "Wood/wood.png",
            // with the theme's own name kept in front.
            const QString file = material.File.mid(material.File.indexOf("/theme/") + 7);
            result << QString("%1:%2 %3x%4")
                          .arg(letters[material.MaterialId])
                          .arg(file)
                          .arg(material.XTiles)
                          .arg(material.YTiles);
        }
        return result;
    }

    // The order of these members matters: themeDir and config take their paths from root, and
    // config holds a pointer to scene, so both must be built before it and outlive it.
    QTemporaryDir root;
    QDir themeDir{root.filePath("theme")};
    TMemoryConfigScene scene;
    TConfig config{root.filePath("theme") + "/", &scene};

    // The temporary directory starts out empty, so the theme folder has to be made before a test
    // puts files in it.
    void SetUp() override { QDir().mkpath(themeDir.path()); }
};

// The cases run through one config and one scene, so a plane expected to be plain also shows that
// nothing of the theme before it was left behind.
TEST_F(Theme, WhichPictureEachPlaneGets) {
    struct Case {
        const char* what;
        const char* ini; // nullptr: no theme.ini
        QStringList pictures;
        QStringList planes; // floor, back, left, right
    };
    const QStringList plain = {"", "", "", ""};
    const std::vector<Case> cases = {
        {"All only: one picture, one material, one tiling everywhere",
         "[All]\nImage=stone.png\nXTileCount=3\nYTileCount=2\n",
         {"stone.png"},
         {"A:T/stone.png 3x2", "A:T/stone.png 3x2", "A:T/stone.png 3x2", "A:T/stone.png 3x2"}},
        {"All without keys uses all.bmp",
         "[All]\n",
         {"all.bmp", "bottom.bmp"},
         {"A:T/all.bmp 1x1", "A:T/all.bmp 1x1", "A:T/all.bmp 1x1", "A:T/all.bmp 1x1"}},
        {"All naming a missing picture: the other sections are not consulted",
         "[All]\nImage=missing.png\n[Other]\nImage=other.bmp\n",
         {"bottom.bmp", "other.bmp"},
         plain},
        {"no All nor Other, only bottom and left pictures",
         "",
         {"bottom.bmp", "left.bmp"},
         {"A:T/bottom.bmp 1x1", "", "B:T/left.bmp 1x1", ""}},
        {"Other shared by the three walls",
         "[Other]\nImage=wall.jpg\nXTileCount=2\n",
         {"bottom.bmp", "wall.jpg"},
         {"A:T/bottom.bmp 1x1", "B:T/wall.jpg 2x1", "B:T/wall.jpg 2x1", "B:T/wall.jpg 2x1"}},
        {"Other missing: the single-wall sections are not consulted",
         "[Other]\nImage=nowhere.jpg\n[Left]\nImage=left.bmp\n",
         {"bottom.bmp", "left.bmp", "right.bmp", "back.bmp"},
         {"A:T/bottom.bmp 1x1", "", "", ""}},
        {"three walls one by one, each its own material",
         "[Left]\nImage=l.png\n[Right]\nImage=r.png\n[Back]\nImage=b.png\nYTileCount=5\n",
         {"l.png", "r.png", "b.png"},
         {"", "A:T/b.png 1x5", "B:T/l.png 1x1", "C:T/r.png 1x1"}},
        {"tiling 4 x 2 under Bottom; odd tile counts are passed on as read",
         "[Bottom]\nXTileCount=4\nYTileCount=2\n[Left]\nXTileCount=0\nYTileCount=-3\n"
         "[Right]\nXTileCount=two\n",
         {"bottom.bmp", "left.bmp", "right.bmp"},
         {"A:T/bottom.bmp 4x2", "", "B:T/left.bmp 0x-3", "C:T/right.bmp 1x1"}},
        {"names in another letter case and with backslashes",
         "[BOTTOM]\nimage=Pics\\Floor.PNG\n[other]\nIMAGE=WALL.JPG\n",
         {"pics/floor.png", "Wall.jpg"},
         {"A:T/pics/floor.png 1x1", "B:T/Wall.jpg 1x1", "B:T/Wall.jpg 1x1", "B:T/Wall.jpg 1x1"}},
        {"pictures outside the theme folder are not used",
         "[Bottom]\nImage=../outside.png\n[Left]\nImage=/etc/hostname\n"
         "[Right]\nImage=link.png\n[Back]\nImage=inner.png\n",
         {"link.png->../outside.png", "inner.png->sub/real.png", "sub/real.png"},
         {"", "A:T/inner.png 1x1", "", ""}},
        {"a folder where a picture should be stays plain",
         "[Bottom]\nImage=pics\n",
         {"pics/a.png"},
         plain},
        {"no theme.ini", nullptr, {"bottom.bmp", "left.bmp"}, plain},
    };
    // This picture really exists, so the planes that name it by "../outside.png" or through
    // link.png stay plain because of where it lies, not because it is missing.
    WritePicture(themeDir.filePath("outside.png"));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for every case keeps pictures of earlier cases from being found by later
        // ones.
        static int n = 0;
        const QString name = QString("Theme%1").arg(++n);
        MakeTheme(name, c.ini, c.pictures);
        config.SetTheme(name);
        EXPECT_EQ(config.Theme(), name);
        QStringList expected = c.planes;
        // Puts the real folder name in place of the table's "T/": in the first case "A:T/stone.png
        // 3x2" becomes "A:Theme1/stone.png 3x2". Plain planes are empty strings and stay so.
        expected.replaceInStrings("T/", name + "/");
        EXPECT_EQ(Planes(), expected);
    }
}

TEST_F(Theme, EmptyAndUnusableNames) {
    MakeTheme("Wood", "[All]\nImage=wood.png\n", {"wood.png"});

    // The empty name stands for the theme folder itself: plain without a theme.ini there...
    config.SetTheme("");
    EXPECT_EQ(Planes(), QStringList({"", "", "", ""}));
    // ...and dressed when the theme folder holds one itself.
    WriteFile(themeDir.filePath("theme.ini"), "[Bottom]\nImage=Wood/wood.png\n");
    // Setting the name that is already set must read the folder again, as theme.ini appeared only
    // after the first call.
    config.SetTheme("");
    EXPECT_EQ(Planes(), QStringList({"A:Wood/wood.png 1x1", "", "", ""}));

    // Names that would leave the theme folder dress nothing but are still recorded.
    for (const char* name : {"../theme", "Wood/..", "..", "."}) {
        // Dressing the room first means the plain planes below come from the refused name. The
        // theme.ini written above still lies in the theme folder, so "../theme", "Wood/.." and "."
        // would dress the floor if they were followed.
        config.SetTheme("Wood");
        config.SetTheme(name);
        EXPECT_EQ(config.Theme(), name);
        EXPECT_EQ(Planes(), QStringList({"", "", "", ""})) << name;
    }
}

TEST_F(Theme, SwitchingToAMissingThemeLeavesEveryPlanePlain) {
    MakeTheme("Wood", "[All]\nImage=wood.png\n", {"wood.png"});
    // Set before any theme, so the check below can tell that the plain planes return to this
    // colour after a theme change.
    config.SetThemeBackground(ColorValueFromRgb(40, 50, 60));
    config.SetTheme("Wood");
    // One material serves all four planes, because [All] names a single picture.
    ASSERT_EQ(scene.WallMaterialCount(), 1);

    config.SetTheme("Gone");
    EXPECT_EQ(config.Theme(), "Gone");
    EXPECT_EQ(Planes(), QStringList({"", "", "", ""}));
    EXPECT_EQ(scene.WallMaterialCount(), 0); // the library starts empty on every change
    for (TWallPlane plane : AllWallPlanes)
        EXPECT_EQ(scene.PlaneColor(plane),
                  ColorValueToSceneColor(ColorValueFromRgb(40, 50, 60), 1));

    // Going back reads the pictures again, without piling materials up.
    config.SetTheme("Wood");
    // The second call in a row is the point: if materials were added to those already there, the
    // count would be 2.
    config.SetTheme("Wood");
    EXPECT_EQ(scene.WallMaterialCount(), 1);
}

TEST_F(Theme, ReadingThemeIniDefaults) {
    // With no sections at all, each image still gets its default file name and a tiling of 1 by 1;
    // only the two Has flags tell that a section was absent.
    const TThemeIni empty = ReadThemeIni(TIniFile::FromBytes(""));
    EXPECT_FALSE(empty.HasAll);
    EXPECT_FALSE(empty.HasOther);
    EXPECT_EQ(empty.All, (TThemeImage{"all.bmp", 1, 1}));
    EXPECT_EQ(empty.Bottom, (TThemeImage{"bottom.bmp", 1, 1}));
    EXPECT_EQ(empty.Other, (TThemeImage{"other.bmp", 1, 1}));
    EXPECT_EQ(empty.Left, (TThemeImage{"left.bmp", 1, 1}));
    EXPECT_EQ(empty.Right, (TThemeImage{"right.bmp", 1, 1}));
    EXPECT_EQ(empty.Back, (TThemeImage{"back.bmp", 1, 1}));

    // Section and key names match in any letter case, and a key left out keeps its default: [all]
    // has only a tile count, so its name stays all.bmp.
    const TThemeIni some =
        ReadThemeIni(TIniFile::FromBytes("[all]\nytilecount=7\n[Other]\nImage=\n"));
    EXPECT_TRUE(some.HasAll);
    EXPECT_TRUE(some.HasOther);
    EXPECT_EQ(some.All, (TThemeImage{"all.bmp", 1, 7}));
    EXPECT_EQ(some.Other, (TThemeImage{"", 1, 1})); // present but empty: no picture
}

TEST(ThemeList, OnlyFoldersEachFollowedByACarriageReturn) {
    QTemporaryDir dir;
    for (const char* folder : {"Wood", "Stone Age", "Ünïcode", ".hidden"})
        QDir(dir.path()).mkpath(folder);
    WriteFile(dir.filePath("readme.txt"), "not a theme");
    WriteFile(dir.filePath("Wood/theme.ini"), "");
    // A link counts as what it points at: the one to a folder is listed, the one to a file is not.
    ASSERT_TRUE(QFile::link(dir.filePath("Wood"), dir.filePath("Linked")));
    ASSERT_TRUE(QFile::link(dir.filePath("readme.txt"), dir.filePath("file-link")));

    const QString text = ListFolders(dir.path());
    ASSERT_TRUE(text.endsWith('\r'));
    QStringList names = text.split('\r', Qt::SkipEmptyParts);
    // Four names need exactly four returns; a doubled one would vanish in the split above but show
    // in this count.
    EXPECT_EQ(text.count('\r'), names.size());
    // Sorted so that the test does not depend on the order in which the folders are listed.
    names.sort();
    EXPECT_EQ(names, QStringList({"Linked", "Stone Age", "Wood", "Ünïcode"}));

    EXPECT_EQ(ListFolders(dir.filePath("missing")), "");
    EXPECT_EQ(ListFolders(dir.filePath("readme.txt")), "");
    EXPECT_EQ(ListFolders(""), "");
}

TEST(ThemePictures, ExtensionSaysWhatIsAcceptedContentSaysHowToRead) {
    QTemporaryDir dir;
    const auto path = [&](const char* name) {
        return dir.filePath(name);
    };
    // Each picture has a width of its own, so the width read back proves which file was loaded.
    WritePicture(path("p.bmp"), Qt::red, {5, 3});
    WritePicture(path("p.jpg"), Qt::red, {6, 3});
    WritePicture(path("p.jpeg"), Qt::red, {7, 3});
    WritePicture(path("p.png"), Qt::red, {8, 3});
    WritePicture(path("upper.png"), Qt::red, {9, 3});
    QFile::rename(path("upper.png"), path("UPPER.PNG"));
    WritePicture(path("png-inside.png"), Qt::red, {10, 3});
    // Saving picks the format from the extension, so PNG content under a .bmp name can only be had
    // by renaming afterwards.
    QFile::rename(path("png-inside.png"), path("png-inside.bmp"));

    const std::pair<const char*, int> readable[] = {{"p.bmp", 5},     {"p.jpg", 6},
                                                    {"p.jpeg", 7},    {"p.png", 8},
                                                    {"UPPER.PNG", 9}, {"png-inside.bmp", 10}};
    for (const auto& [name, width] : readable) {
        QImage image;
        EXPECT_NO_THROW(image = LoadThemePicture(path(name))) << name;
        EXPECT_EQ(image.width(), width) << name;
    }

    // Other picture types, broken files and missing files raise an error naming the file.
    WritePicture(path("p.ppm"));
    // The content here is a readable PNG, so only the extension can be the reason for refusal. The
    // next copy is the reverse: an accepted extension over a type that is not.
    QFile::copy(path("p.png"), path("png-as.gif"));
    QFile::copy(path("p.ppm"), path("ppm-inside.png"));
    WriteFile(path("broken.jpg"), "JFIF? no.");
    // A PNG's signature and header chunk take 33 bytes, so 30 cut the file off before its first
    // chunk is complete.
    WriteFile(path("truncated.png"), ReadFile(path("p.png")).left(30));
    for (const char* name : {"p.ppm", "png-as.gif", "ppm-inside.png", "broken.jpg", "truncated.png",
                             "missing.png", "no-extension"}) {
        try {
            LoadThemePicture(path(name));
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << name << " was read";
        } catch (const TConfigError& error) {
            EXPECT_TRUE(error.Message().contains(name)) << error.Message().toStdString();
        }
    }
}

TEST(ShippedTheme, DefaultDressesTheFloorAndTheWalls) {
    const QString shipped = LUMIROOM_SHIPPED_THEME_DIR;
    EXPECT_TRUE(ListFolderNames(shipped).contains("Default"));
    EXPECT_FALSE(ListFolderNames(shipped).contains(".tools"));

    TMemoryConfigScene scene;
    TConfig config(shipped + "/", &scene);
    ASSERT_NO_THROW(config.SetTheme("Default"));
    const auto& floor = scene.WallMaterial(TWallPlane::Bottom);
    const auto& wall = scene.WallMaterial(TWallPlane::Back);
    // Checked first because 0 means a plain plane: without this, the comparisons of the side walls
    // with the back wall would also hold for walls with no picture.
    ASSERT_NE(floor.MaterialId, 0);
    ASSERT_NE(wall.MaterialId, 0);
    EXPECT_NE(floor.MaterialId, wall.MaterialId);
    EXPECT_EQ(scene.WallMaterial(TWallPlane::Left).MaterialId, wall.MaterialId);
    EXPECT_EQ(scene.WallMaterial(TWallPlane::Right).MaterialId, wall.MaterialId);
    for (const auto* material : {&floor, &wall}) {
        // Bounds from both sides: pictures at least 512 pixels wide, in files below 307200 bytes.
        EXPECT_GE(material->PictureSize.width(), 512) << material->File.toStdString();
        EXPECT_LT(QFileInfo(material->File).size(), 300 * 1024) << material->File.toStdString();
    }
}

} // namespace
