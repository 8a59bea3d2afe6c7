// The icon readers: frame ranking, frame decoding, icon groups inside Windows modules, and
// damaged files. Every fixture is built here from the formats' own layouts.
#include "ImageFixtures.h"

#include "scene/KExtIcon.h"
#include "scene/KGraphics.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace imagefixtures;

namespace {

// Distinct colours so that a decoded picture tells which frame it came from.
constexpr QRgb red = 0xFFFF0000u;
constexpr QRgb green = 0xFF00C000u;
constexpr QRgb blue = 0xFF0000FFu;
constexpr QRgb yellow = 0xFFFFFF00u;
constexpr QRgb grey = 0xFF808080u;

// A frame for ranking tables: size, bit count, PNG or bitmap, and a colour.
struct F {
    int Size;
    int Bits;
    bool Png;
    QRgb Colour;
};

IconFrame Make(const F& f) {
    const QImage image = Solid(f.Size, f.Size, f.Colour);
    return f.Png ? PngFrame(image) : DibFrame(image, f.Bits);
}

QList<IconFrame> MakeAll(const QList<F>& wanted) {
    QList<IconFrame> frames;
    for (const F& f : wanted)
        frames.append(Make(f));
    return frames;
}

// The opaque colour in the middle of a picture (the corner pixel is the transparent one).
QRgb Centre(const QImage& image) {
    return image.pixel(image.width() / 2, image.height() / 2);
}

struct RankCase {
    const char* What;
    QList<F> Frames;
    int BestInFile;
    int BestInModule;
};

class RankTest : public ::testing::TestWithParam<RankCase> {};

TEST_P(RankTest, FileAndModulePickTheExpectedFrame) {
    const RankCase& c = GetParam();
    const QList<IconFrame> frames = MakeAll(c.Frames);

    TExtIconFromIcon file(TFileBytes(BuildIco(frames)));
    ASSERT_EQ(file.FrameCount(), c.Frames.size());
    EXPECT_EQ(file.BestFrame(), c.BestInFile);
    const QImage fromFile = file.GetBitmap(-1);
    ASSERT_FALSE(fromFile.isNull());
    EXPECT_EQ(fromFile.width(), c.Frames[c.BestInFile].Size);
    EXPECT_EQ(Centre(fromFile), c.Frames[c.BestInFile].Colour);

    for (bool pe64 : {false, true}) {
        TExtIconFromRes module(TFileBytes(BuildPe(pe64, {{Num(1), frames}})), 0);
        ASSERT_EQ(module.FrameCount(), c.Frames.size()) << "pe64 " << pe64;
        EXPECT_EQ(module.BestFrame(), c.BestInModule) << "pe64 " << pe64;
        const QImage fromModule = module.GetBitmap(-1);
        ASSERT_FALSE(fromModule.isNull());
        EXPECT_EQ(Centre(fromModule), c.Frames[c.BestInModule].Colour);
    }
}

// Rank: a frame replaces the choice when it is at least as wide and at least as deep. A PNG
// frame ranks 256 wide and 64 deep; a 256-pixel bitmap frame ranks 0 wide in a file (its
// width byte is 0) and 256 wide in a module (the bitmap header's width).
INSTANTIATE_TEST_SUITE_P(
    Frames, RankTest,
    ::testing::Values(
        RankCase{"16/32 32/32 48/8 gives the 32",
                 {{16, 32, false, red}, {32, 32, false, green}, {48, 8, false, blue}},
                 1,
                 1},
        RankCase{
            "equal ranks give the later", {{32, 32, false, red}, {32, 32, false, green}}, 1, 1},
        RankCase{"deeper but narrower does not replace",
                 {{48, 8, false, red}, {32, 32, false, green}},
                 0,
                 0},
        RankCase{"PNG wins over every bitmap",
                 {{48, 32, false, red}, {32, 32, true, green}, {64, 32, false, blue}},
                 1,
                 1},
        RankCase{"256 bitmap first, only shallower frames follow",
                 {{256, 32, false, red}, {48, 8, false, green}},
                 0,
                 0},
        RankCase{"256 bitmap ranks 0 wide in a file, 256 in a module",
                 {{256, 32, false, red}, {32, 32, false, green}},
                 1,
                 0},
        RankCase{
            "256 bitmap later in the list", {{32, 32, false, red}, {256, 32, false, green}}, 0, 1}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST(IconFileTest, FrameInfoGivesRankValuesAndKindNoneOutside) {
    TExtIconFromIcon icon(TFileBytes(
        BuildIco(MakeAll({{16, 4, false, red}, {256, 32, false, green}, {48, 32, true, blue}}))));
    ASSERT_EQ(icon.FrameCount(), 3);
    const TIconFrameInfo small = icon.FrameInfo(0);
    EXPECT_EQ(small.Kind, FrameKindBitmap);
    EXPECT_EQ(small.Width, 16);
    EXPECT_EQ(small.BitCount, 4);
    EXPECT_EQ(icon.FrameInfo(1).Width, 0); // 256 is stored as 0
    const TIconFrameInfo png = icon.FrameInfo(2);
    EXPECT_EQ(png.Kind, FrameKindPng);
    EXPECT_EQ(png.Width, 256);
    EXPECT_EQ(png.Height, 256);
    EXPECT_EQ(png.BitCount, 64);
    EXPECT_EQ(icon.FrameInfo(3).Kind, FrameKindNone);
    EXPECT_EQ(icon.FrameInfo(-1).Kind, FrameKindNone);
    EXPECT_TRUE(icon.GetBitmap(3).isNull());
}

// ---- Decoding bitmap frames -----------------------------------------------------------------

// A picture with several colours, a transparent pixel and (for alpha depths) a half-
// transparent one: what every decoder must reproduce.
// A 1-bit frame has two colours: red and blue only.
QImage Pattern(int edge, bool halfAlpha, int bits) {
    const bool two = bits == 1;
    QImage image(edge, edge, QImage::Format_ARGB32);
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x)
            image.setPixel(x, y,
                           (x < edge / 2) ? (y < edge / 2 ? red : (two ? blue : green))
                                          : (y < edge / 2 ? blue : (two ? red : yellow)));
    image.setPixel(0, 0, 0);                       // transparent (mask bit set)
    image.setPixel(edge - 1, 0, 0);                // transparent, other corner
    image.setPixel(1, edge - 1, two ? red : grey); // a pixel of its own in the bottom row
    image.setPixel(edge - 3, edge / 2 + 1, two ? blue : grey); // and in a row that is not
    if (halfAlpha)
        image.setPixel(2, 2, qRgba(255, 0, 0, 128));
    return image;
}

// 16-bit frames keep five bits per channel.
QRgb Expected(QRgb c, int bits) {
    if (qAlpha(c) == 0)
        return 0;
    if (bits != 16)
        return bits == 32 ? c : (c | 0xFF000000u);
    auto five = [](int v) {
        return (v >> 3) * 255 / 31;
    };
    return qRgba(five(qRed(c)), five(qGreen(c)), five(qBlue(c)), 255);
}

void ExpectSamePicture(const QImage& got, const QImage& source, int bits) {
    ASSERT_EQ(got.size(), source.size());
    ASSERT_EQ(got.format(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb want = Expected(source.pixel(x, y), bits);
            const QRgb have = got.pixel(x, y);
            if (qAlpha(want) == 0) {
                ASSERT_EQ(qAlpha(have), 0) << "pixel " << x << "," << y << " bits " << bits;
            } else {
                ASSERT_EQ(have, want) << "pixel " << x << "," << y << " bits " << bits;
            }
        }
}

class FrameDecodeTest : public ::testing::TestWithParam<std::tuple<int, int>> {};

// Every bit count a frame may have, at 256 pixels and at sizes whose rows need padding:
// colours, bottom-up row order and the mask.
TEST_P(FrameDecodeTest, ColoursRowsAndMaskSurvive) {
    const auto [edge, bits] = GetParam();
    const QImage source = Pattern(edge, bits == 32, bits);
    TExtIconFromIcon icon(TFileBytes(BuildIco({DibFrame(source, bits)})));
    ExpectSamePicture(icon.GetBitmap(0), source, bits);
}

INSTANTIATE_TEST_SUITE_P(BitCounts, FrameDecodeTest,
                         ::testing::Combine(::testing::Values(256, 32, 13),
                                            ::testing::Values(1, 4, 8, 16, 24, 32)),
                         [](const auto& param) {
                             return "Edge" + std::to_string(std::get<0>(param.param)) + "Bits" +
                                    std::to_string(std::get<1>(param.param));
                         });

// A 32-bit frame with real alpha whose mask is empty (as many tools write it) keeps its
// transparent background; one whose alpha is all 0 takes its shape from the mask.
TEST(FrameDecodeTest, AlphaOrMaskFor32BitFrames) {
    for (int edge : {256, 32}) {
        const QImage source = Pattern(edge, false, 32);

        QByteArray emptyMask = Dib(source, 32);
        emptyMask.replace(emptyMask.size() - edge * ((edge + 31) / 32) * 4,
                          edge * ((edge + 31) / 32) * 4,
                          QByteArray(edge * ((edge + 31) / 32) * 4, '\0'));
        TExtIconFromIcon withAlpha(TFileBytes(BuildIco({{edge, edge, 32, emptyMask, 0}})));
        const QImage a = withAlpha.GetBitmap(0);
        ASSERT_FALSE(a.isNull()) << edge;
        EXPECT_EQ(qAlpha(a.pixel(0, 0)), 0) << edge;
        EXPECT_EQ(a.pixel(5, 5), red) << edge;

        TExtIconFromIcon noAlpha(TFileBytes(BuildIco({DibFrame(source, 32, false)})));
        const QImage b = noAlpha.GetBitmap(0);
        ASSERT_FALSE(b.isNull()) << edge;
        EXPECT_EQ(qAlpha(b.pixel(0, 0)), 0) << edge;
        EXPECT_EQ(b.pixel(5, 5), red) << edge;
    }
}

TEST(FrameDecodeTest, PngFrameKeepsItsAlpha) {
    QImage source = Pattern(64, true, 32);
    TExtIconFromIcon icon(TFileBytes(BuildIco({PngFrame(source)})));
    ExpectSamePicture(icon.GetBitmap(-1), source, 32);
}

// ---- Icon groups in modules -----------------------------------------------------------------

// Group pictures are coloured by group so that the chosen group shows in the picture.
QRgb GroupColour(int which) {
    static const QRgb colours[] = {red, green, blue, yellow, grey};
    return colours[which % 5];
}

IconGroup Group(ResName name, int which) {
    return {name, {DibFrame(Solid(32, 32, GroupColour(which)), 32)}};
}

struct IndexCase {
    int Index;
    int Group; // position in the module's list, -1 for no picture
};

class GroupIndexTest : public ::testing::TestWithParam<bool> {};

// Numbered groups 1, 3 and 5: a negative index names a group number, other indexes count
// positions, 0 and unknown numbers fall back to the first group, and past the end is nothing.
TEST_P(GroupIndexTest, NumberedGroups) {
    const QByteArray pe =
        BuildPe(GetParam(), {Group(Num(1), 0), Group(Num(3), 1), Group(Num(5), 2)});
    const QList<IndexCase> cases = {{-3, 1}, {-7, 0}, {1, 1}, {5, -1}, {0, 0},
                                    {-1, 0}, {-5, 2}, {2, 2}, {3, -1}};
    for (const IndexCase& c : cases) {
        TExtIconFromRes module(TFileBytes(pe), c.Index);
        EXPECT_EQ(module.GroupNames(), QStringList({"-1", "-3", "-5"}));
        const QImage picture = module.GetBitmap(-1);
        if (c.Group < 0) {
            EXPECT_EQ(module.FrameCount(), 0) << "index " << c.Index;
            EXPECT_TRUE(picture.isNull()) << "index " << c.Index;
        } else {
            ASSERT_FALSE(picture.isNull()) << "index " << c.Index;
            EXPECT_EQ(Centre(picture), GroupColour(c.Group)) << "index " << c.Index;
        }
    }
}

// "MAINICON" is the default group wherever it stands in the list; numbers still find theirs.
TEST_P(GroupIndexTest, MainIconIsTheDefault) {
    const QByteArray second = BuildPe(
        GetParam(), {Group(Named("APPICON"), 0), Group(Named("MAINICON"), 1), Group(Num(7), 2)});
    const QByteArray first =
        BuildPe(GetParam(), {Group(Named("MAINICON"), 1), Group(Named("ZICON"), 0)});
    struct Case {
        const QByteArray* Module;
        int Index;
        QString Name;
    };
    const QList<Case> cases = {{&second, 0, "MAINICON"}, {&second, -9, "MAINICON"},
                               {&second, -7, "-7"},      {&second, 2, "-7"},
                               {&first, 0, "MAINICON"},  {&first, 1, "ZICON"}};
    for (const Case& c : cases) {
        TExtIconFromRes module(TFileBytes(*c.Module), c.Index);
        EXPECT_EQ(module.GroupName(), c.Name) << "index " << c.Index;
        EXPECT_FALSE(module.GetBitmap(-1).isNull()) << "index " << c.Index;
    }
    TExtIconFromRes listed(TFileBytes(second), 0);
    EXPECT_EQ(listed.GroupNames(), QStringList({"APPICON", "MAINICON", "-7"}));
    EXPECT_EQ(Centre(listed.GetBitmap(-1)), GroupColour(1));
}

INSTANTIATE_TEST_SUITE_P(Images, GroupIndexTest, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "PE64" : "PE32"; });

// A group that lists more frames than the directory holds keeps its best ones.
TEST(GroupTest, LongGroupKeepsItsBestFrames) {
    QList<IconFrame> frames;
    for (int i = 0; i < 20; ++i)
        frames.append(DibFrame(Solid(16, 16, red), 8));
    frames.append(DibFrame(Solid(48, 48, green), 32)); // the best, listed 21st
    TExtIconFromRes module(TFileBytes(BuildPe(false, {{Num(1), frames}})), 0);
    EXPECT_EQ(module.FrameCount(), TExtIconFromRes::MaxGroupFrames);
    EXPECT_EQ(Centre(module.GetBitmap(-1)), green);
}

TEST(GroupTest, ModulesWithoutIconsGiveNothing) {
    QTemporaryDir dir;
    const QList<QPair<QString, QByteArray>> files = {
        {"no-groups.dll", BuildPeResources(false, {{6, {{Num(1), "strings"}}}})},
        {"text.exe", "MZ but not really a program"},
        {"empty.dll", {}},
        {"frame-missing.dll",
         BuildPeResources(false, {{14, {{Num(1), [] {
                                             QByteArray d;
                                             Put16(d, 0);
                                             Put16(d, 1);
                                             Put16(d, 1);
                                             PutEntryHead(d, DibFrame(Solid(8, 8, red), 32));
                                             Put16(d, 42); // no icon resource 42
                                             return d;
                                         }()}}}})}};
    for (const auto& [name, bytes] : files) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(WriteFile(path, bytes));
        TExtIconFromRes module(QFile::encodeName(path), 0);
        EXPECT_TRUE(module.GetBitmap(-1).isNull()) << name.toStdString();
        EXPECT_TRUE(LoadImageFile(QFile::encodeName(path), 0).isNull()) << name.toStdString();
    }
    EXPECT_EQ(TExtIconFromRes(QByteArray("/no/such/file.dll"), 0).FrameCount(), 0);
}

// ---- Damaged files ----------------------------------------------------------------------------

// The work a reader did on a small file: within its budget, and a small multiple of the file,
// since a reader goes over the directory once, over each frame's head once and over the bytes
// of each frame it decodes once. A tree that leads the reader back over the same bytes again
// and again shows as a multiple far beyond that.
void ExpectWorkInProportion(const TExtIcon& reader, qsizetype fileSize, int framesDecoded,
                            const std::string& what) {
    const TReadBudget& spent = reader.Budget();
    EXPECT_FALSE(spent.Spent) << what;
    EXPECT_LE(spent.BytesUsed, qint64(4 + framesDecoded) * (fileSize + 64)) << what;
    EXPECT_LE(spent.StepsUsed, qint64(fileSize) + 64) << what;
}

// A damaged frame never decodes larger than the largest frame of the fixtures (256 pixels a
// side): its bytes would not hold the pixels.
void ExpectNoLargerThanTheFrames(const QImage& picture, const std::string& what) {
    EXPECT_LE(picture.width(), 256) << what;
    EXPECT_LE(picture.height(), 256) << what;
}

// Fields of a good file set to hostile values: each gives the picture its readable frames
// still make, or none (and the item its system icon), for little work.
TEST(DamagedFileTest, HostileFieldsInIconFiles) {
    // Frame 0: 32 x 32, 32 bits, red; frame 1: 256 x 256 (width byte 0), 8 bits, green.
    const QByteArray good = BuildIco(MakeAll({{32, 32, false, red}, {256, 8, false, green}}));
    const qsizetype firstFrame = LeDword(good, 6 + 12);
    const qsizetype secondFrame = LeDword(good, 22 + 12);
    struct Patch {
        const char* What;
        qsizetype At;
        quint32 Value;
        int Width;  // 2 or 4 bytes
        QRgb Shown; // the best frame's colour, 0 for no picture
    };
    const QList<Patch> patches = {
        // Entries past the second are frame bytes, none of which starts a frame.
        {"count 65535", 4, 0xFFFF, 2, red},
        {"count 0", 4, 0, 2, 0},
        {"type cursor", 2, 2, 2, 0},
        // Only the second frame can be read; it ranks 0 wide but is the only one.
        {"first offset past the end", 6 + 12, 0x7FFFFFFF, 4, green},
        // The read stops at the end of the file; the frame's own header says its size.
        {"huge bytes in resource", 6 + 8, 0xFFFFFFFF, 4, red},
        // The second entry now reads the first frame: 32 bits but 0 wide, so the first wins.
        {"second offset into the first", 22 + 12, quint32(firstFrame), 4, red},
        // The best-ranked frame cannot be decoded: no picture rather than another frame.
        {"bitmap width huge", firstFrame + 4, 0x7FFFFFFF, 4, 0},
        {"bitmap height negative", firstFrame + 8, 0x80000000, 4, 0},
        // A header size no bitmap has: the frame is not one, the second frame is left.
        {"bitmap header size huge", firstFrame, 0xFFFFFFFF, 4, green},
        {"256 frame bit count 7", secondFrame + 14, 7, 2, red},
    };
    for (const Patch& p : patches) {
        QByteArray bad = good;
        if (p.Width == 2)
            Set16(bad, p.At, int(p.Value));
        else
            Set32(bad, p.At, p.Value);
        TExtIconFromIcon icon{TFileBytes(bad)};
        const QImage best = icon.GetBitmap(-1);
        if (p.Shown == 0) {
            EXPECT_TRUE(best.isNull()) << p.What;
        } else {
            ASSERT_FALSE(best.isNull()) << p.What;
            EXPECT_EQ(Centre(best), p.Shown) << p.What;
        }
        ExpectWorkInProportion(icon, bad.size(), 1, p.What);
    }
    // Cut at every length: no frame past the cut is read.
    for (qsizetype n = 0; n < good.size(); n += 7) {
        TExtIconFromIcon icon{TFileBytes(good.left(n))};
        EXPECT_LE(icon.FrameCount(), 2);
        const QImage best = icon.GetBitmap(-1);
        // The red frame, the best, is whole from this length on.
        if (n >= firstFrame + qsizetype(LeDword(good, 6 + 8))) {
            EXPECT_EQ(Centre(best), red) << "cut at " << n;
        }
        ExpectNoLargerThanTheFrames(best, "cut at " + std::to_string(n));
        ExpectWorkInProportion(icon, n, 1, "cut at " + std::to_string(n));
    }
    EXPECT_EQ(TExtIconFromIcon(TFileBytes(good.left(5))).FrameCount(), 0);
}

// The file shrinks between opening and reading (another program rewrites it): the reader
// sees fewer bytes than the size it was opened with and reads no entry it did not get.
TEST(DamagedFileTest, IconFileThatShrinksWhileOpenGivesNoFrames) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shrinking.ico");
    const QByteArray good = BuildIco(MakeAll({{32, 32, false, red}, {48, 32, false, green}}));
    struct Cut {
        qsizetype Keep;
        int Frames;
    };
    // Header only: the directory read comes back short. Header and directory: both entries
    // are read, but their frames are gone.
    for (const Cut& cut : {Cut{6, 0}, Cut{6 + 2 * 16, 2}}) {
        ASSERT_TRUE(WriteFile(path, good));
        TFileBytes bytes;
        ASSERT_TRUE(bytes.Open(QFile::encodeName(path)));
        ASSERT_EQ(bytes.Size(), good.size());
        ASSERT_TRUE(QFile::resize(path, cut.Keep));
        TExtIconFromIcon icon(std::move(bytes));
        EXPECT_EQ(icon.FrameCount(), cut.Frames) << "kept " << cut.Keep;
        for (int i = 0; i < icon.FrameCount(); ++i)
            EXPECT_EQ(icon.FrameInfo(i).Kind, FrameKindNone) << "kept " << cut.Keep;
        EXPECT_TRUE(icon.GetBitmap(-1).isNull()) << "kept " << cut.Keep;
    }
}

TEST(DamagedFileTest, HostileFieldsInModules) {
    const QByteArray good = BuildPe(true, {Group(Num(1), 0), Group(Named("MAINICON"), 1)});
    // Every 4-byte field of the headers and of the resource tree set to values that point
    // outside, loop back to the root or claim huge counts.
    const QList<quint32> values = {0, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x1000, 0x10};
    for (qsizetype at = 0; at + 4 <= good.size(); at += 2) {
        if (at >= 0x200 && at < 0x400)
            continue; // padding
        for (quint32 v : values) {
            QByteArray bad = good;
            Set32(bad, at, v);
            TExtIconFromRes module(TFileBytes(bad), 0);
            const std::string what = "field at " + std::to_string(at) + " = " + std::to_string(v);
            ExpectNoLargerThanTheFrames(module.GetBitmap(-1), what);
            ExpectWorkInProportion(module, bad.size(), 1, what);
        }
    }
}

// Random damage with a fixed seed: a quick stand-in for the fuzz targets in every test run.
TEST(DamagedFileTest, RandomDamageKeepsWorkInProportion) {
    const QByteArray ico =
        BuildIco(MakeAll({{16, 4, false, red}, {256, 32, false, green}, {48, 32, true, blue}}));
    const QByteArray pe = BuildPe(false, {Group(Num(1), 0), Group(Num(2), 1)});
    std::mt19937 random(20261215);
    for (int round = 0; round < 600; ++round) {
        for (const QByteArray* source : {&ico, &pe}) {
            QByteArray bad = *source;
            const int flips = 1 + int(random() % 8);
            for (int i = 0; i < flips; ++i)
                bad[qsizetype(random() % bad.size())] = char(random());
            const std::string what = "round " + std::to_string(round);
            if (source == &ico) {
                TExtIconFromIcon icon{TFileBytes(bad)};
                ExpectNoLargerThanTheFrames(icon.GetBitmap(-1), what);
                ExpectWorkInProportion(icon, bad.size(), 1, what);
            } else {
                TExtIconFromRes module(TFileBytes(bad), int(random() % 5) - 2);
                ExpectNoLargerThanTheFrames(module.GetBitmap(-1), what);
                ExpectWorkInProportion(module, bad.size(), 1, what);
            }
        }
    }
}

// Modules of well under a megabyte whose trees would have a reader read gigabytes or walk
// millions of entries: the reader stops at its budget and gives no picture, so the item shows
// its system icon.
TEST(DamagedFileTest, CraftedResourceTreesStopAtTheBudget) {
    struct Case {
        const char* What;
        QByteArray Module;
    };
    const QList<Case> cases = {
        {"every group name the same long string", SharedLongNameModule()},
        {"icon entries whose languages are their own directory", SelfLinkedModule(1)},
        {"256 frames each walking 65535 icon entries", SelfLinkedModule(2)},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_LT(c.Module.size(), 1024 * 1024);
        // The default group and the group numbered 1 (each crafted module has one).
        for (int index : {0, -1}) {
            TExtIconFromRes module(TFileBytes(c.Module), index);
            const TReadBudget& spent = module.Budget();
            EXPECT_TRUE(spent.Spent) << "index " << index;
            EXPECT_LE(spent.BytesUsed, TExtIcon::MaxReadBytes);
            EXPECT_LE(spent.StepsUsed, TExtIcon::MaxReadSteps);
            EXPECT_EQ(module.FrameCount(), 0) << "index " << index;
            EXPECT_TRUE(module.GetBitmap(-1).isNull()) << "index " << index;
            EXPECT_TRUE(module.GroupNames().isEmpty()) << "index " << index;
            EXPECT_LE(spent.BytesUsed, TExtIcon::MaxReadBytes) << "after the lookups";
        }
        // As a desktop file of another kind: the picture loader tries it as a module.
        const QString path = dir.filePath("song.mp3");
        ASSERT_TRUE(WriteFile(path, c.Module));
        EXPECT_TRUE(LoadImageFile(QFile::encodeName(path), 0, 256).isNull());
    }
}

} // namespace
