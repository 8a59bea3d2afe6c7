// The layer bookkeeping of the picture arrays, without GL: which layer a picture gets, how an
// array grows (by half again, up to the driver's limit), freeing and reuse of layers, and one
// array per picture size. A spy storage records what the GPU side would be told to do.
#include "render/GLMaterial.h"
#include "render/GLPictureLayers.h"

#include <QImage>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace {

struct TResize {
    int Array, Capacity, Kept;
    QSize Size;
    bool operator==(const TResize&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TResize& r) {
    return out << "{array " << r.Array << ", capacity " << r.Capacity << ", kept " << r.Kept << ", "
               << r.Size.width() << "x" << r.Size.height() << "}";
}

class SpyStorage : public TGLPictureLayers::IStorage {
public:
    std::vector<TResize> Calls;
    int ArraysMade = 0;
    void Resize(int array, QSize size, int capacity, int keptLayers) override {
        // A new array is told with the next index and nothing to keep.
        if (array == ArraysMade) {
            EXPECT_EQ(keptLayers, 0) << "a new array has no layers to keep";
            ++ArraysMade;
        }
        EXPECT_LT(array, ArraysMade) << "an array grew before it was made";
        Calls.push_back({array, capacity, keptLayers, size});
    }
};

std::shared_ptr<TGLPicture> Picture(int w = 4, int h = 4) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    return std::make_shared<TGLPicture>(image, false);
}

class PictureLayersTest : public ::testing::Test {
protected:
    // Takes `count` new pictures of a size, keeping them alive; the places they got.
    std::vector<TGLPicturePlace> TakeMany(int count, QSize size = QSize(4, 4)) {
        std::vector<TGLPicturePlace> places;
        for (int i = 0; i < count; ++i) {
            pictures.push_back(Picture(size.width(), size.height()));
            places.push_back(layers.Take(pictures.back()));
        }
        return places;
    }

    SpyStorage storage;
    TGLPictureLayers layers{storage};
    std::vector<std::shared_ptr<TGLPicture>> pictures;
};

// Pictures of one size taken one by one: the first array holds kFirstArrayCapacity (64), and
// each full array grows to min(limit, c + c / 2), keeping the c layers it has; a full array at
// the limit leaves the next picture to a new array of the same size.
struct GrowthCase {
    const char* Name;
    int Limit, Pictures;
    std::vector<TResize> Resizes;
    TGLPicturePlace Last;
};
void PrintTo(const GrowthCase& c, std::ostream* out) {
    *out << c.Name;
}

class PictureLayersGrowth : public PictureLayersTest,
                            public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(PictureLayersGrowth, ArraysGrowByHalfAgainUpToTheLimit) {
    const GrowthCase& c = GetParam();
    layers.SetLayerLimit(c.Limit);
    const std::vector<TGLPicturePlace> places = TakeMany(c.Pictures);
    EXPECT_EQ(storage.Calls, c.Resizes);
    EXPECT_EQ(places.back(), c.Last);
    EXPECT_EQ(layers.Arrays().size(), static_cast<size_t>(storage.ArraysMade));
}

const QSize k4(4, 4);
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureLayersGrowth,
    ::testing::Values(
        GrowthCase{"FirstArrayHoldsSixtyFour", 2048, 64, {{0, 64, 0, k4}}, {0, 63}},
        // 64 + 32 = 96: the 65th picture grows the array, which keeps its 64 layers.
        GrowthCase{"SixtyFifthGrowsByHalf", 2048, 65, {{0, 64, 0, k4}, {0, 96, 64, k4}}, {0, 64}},
        // 96 + 48 = 144.
        GrowthCase{"GrowsAgainByHalfOfTheNewSize",
                   2048,
                   97,
                   {{0, 64, 0, k4}, {0, 96, 64, k4}, {0, 144, 96, k4}},
                   {0, 96}},
        // 96 + 48 would pass the limit of 100; full at 100, the 101st starts array 1.
        GrowthCase{"LimitCapsTheGrowthThenANewArrayStarts",
                   100,
                   101,
                   {{0, 64, 0, k4}, {0, 96, 64, k4}, {0, 100, 96, k4}, {1, 64, 0, k4}},
                   {1, 0}},
        GrowthCase{"ALimitBelowTheFirstCapacityIsTheCapacity",
                   10,
                   11,
                   {{0, 10, 0, k4}, {1, 10, 0, k4}},
                   {1, 0}},
        GrowthCase{"ALimitOfOneGivesEachPictureAnArray",
                   1,
                   3,
                   {{0, 1, 0, k4}, {1, 1, 0, k4}, {2, 1, 0, k4}},
                   {2, 0}},
        GrowthCase{"NoLayersAtAllHoldNoPicture", 0, 1, {}, {-1, -1}}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST_F(PictureLayersTest, APictureKeepsItsLayerWhenItsArrayGrows) {
    const std::vector<TGLPicturePlace> before = TakeMany(64);
    ASSERT_EQ(storage.Calls.size(), 1u);
    const TGLPicturePlace grown = TakeMany(1).front();
    ASSERT_EQ(storage.Calls.size(), 2u);
    // All 64 layers given out move over to the grown array...
    EXPECT_EQ(storage.Calls.back(), (TResize{0, 96, 64, k4}));
    // ...and each picture is found where it was.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(layers.Find(pictures[static_cast<size_t>(i)]->Serial()),
                  before[static_cast<size_t>(i)]);
    EXPECT_EQ(grown, (TGLPicturePlace{0, 64}));
}

TEST_F(PictureLayersTest, ALayerIsFreeAgainOnlyOnceItsPictureIsGone) {
    TakeMany(3); // layers 0, 1, 2
    auto kept = pictures[1];
    pictures[1].reset();
    layers.FreeLayersOfGonePictures();
    // Still alive elsewhere: the layer may be its only copy.
    EXPECT_EQ(TakeMany(1).front(), (TGLPicturePlace{0, 3}));
    EXPECT_TRUE(layers.Holds(kept->Serial()));

    const std::uint64_t serial = kept->Serial();
    kept.reset();
    // Gone, but not yet looked at: nothing is freed behind the renderer's back.
    EXPECT_TRUE(layers.Holds(serial));
    layers.FreeLayersOfGonePictures();
    EXPECT_FALSE(layers.Holds(serial));
    EXPECT_EQ(TakeMany(1).front(), (TGLPicturePlace{0, 1}));
    EXPECT_EQ(TakeMany(1).front(), (TGLPicturePlace{0, 4}));
}

TEST_F(PictureLayersTest, AFreedLayerIsTakenBeforeTheArrayGrows) {
    TakeMany(64);
    pictures[10].reset();
    pictures[20].reset();
    layers.FreeLayersOfGonePictures();
    // Both come back before the array grows; it stays at 64 until they are used again.
    const std::vector<TGLPicturePlace> places = TakeMany(2);
    EXPECT_THAT(places,
                ::testing::UnorderedElementsAre(TGLPicturePlace{0, 10}, TGLPicturePlace{0, 20}));
    EXPECT_EQ(storage.Calls.size(), 1u) << "the array grew although it had free layers";
    TakeMany(1);
    EXPECT_EQ(storage.Calls.back(), (TResize{0, 96, 64, k4}));
}

TEST_F(PictureLayersTest, PicturesOfDifferentSizesGoToDifferentArrays) {
    const TGLPicturePlace small = TakeMany(1, QSize(16, 16)).front();
    const TGLPicturePlace large = TakeMany(1, QSize(32, 32)).front();
    const TGLPicturePlace wide = TakeMany(1, QSize(32, 16)).front();
    const TGLPicturePlace small2 = TakeMany(1, QSize(16, 16)).front();
    EXPECT_EQ(small, (TGLPicturePlace{0, 0}));
    EXPECT_EQ(large, (TGLPicturePlace{1, 0}));
    EXPECT_EQ(wide, (TGLPicturePlace{2, 0}));
    EXPECT_EQ(small2, (TGLPicturePlace{0, 1}));
    ASSERT_EQ(layers.Arrays().size(), 3u);
    EXPECT_EQ(layers.Arrays()[2].Size, QSize(32, 16));
    EXPECT_EQ(storage.Calls, (std::vector<TResize>{{0, 64, 0, QSize(16, 16)},
                                                   {1, 64, 0, QSize(32, 32)},
                                                   {2, 64, 0, QSize(32, 16)}}));
    // A freed layer of one size is no room for another size.
    pictures[0].reset();
    layers.FreeLayersOfGonePictures();
    EXPECT_EQ(TakeMany(1, QSize(32, 32)).front(), (TGLPicturePlace{1, 1}));
    EXPECT_EQ(TakeMany(1, QSize(16, 16)).front(), (TGLPicturePlace{0, 0}));
}

TEST_F(PictureLayersTest, WhatCannotBeHeldGetsNoLayer) {
    EXPECT_FALSE(layers.Take(nullptr).Valid());
    auto empty = std::make_shared<TGLPicture>(QImage(), false);
    EXPECT_FALSE(layers.Take(empty).Valid());
    EXPECT_FALSE(layers.Holds(empty->Serial()));
    EXPECT_TRUE(storage.Calls.empty());
    EXPECT_TRUE(layers.Empty());
}

TEST_F(PictureLayersTest, APictureTakenAgainKeepsItsOneLayer) {
    TakeMany(2);
    EXPECT_EQ(layers.Take(pictures[0]), (TGLPicturePlace{0, 0}));
    EXPECT_EQ(TakeMany(1).front(), (TGLPicturePlace{0, 2}));
}

TEST_F(PictureLayersTest, LivingPicturesAreTheHeldOnesStillAlive) {
    TakeMany(3);
    pictures[0].reset(); // gone, not yet freed
    const auto living = layers.LivingPictures();
    ASSERT_EQ(living.size(), 2u);
    for (const auto& held : living) {
        EXPECT_NE(held.Picture, nullptr);
        EXPECT_EQ(layers.Find(held.Picture->Serial()), held.Place);
    }
}

// Reserving room for `count` pictures about to come, with `taken` of the size already held:
// an existing array grows to max(c + c / 2, c + count - room), at most the limit; without one,
// an array of max(64, count) is made.
struct ReserveCase {
    const char* Name;
    int Limit, Taken, Count;
    std::vector<TResize> Resizes; // after those of the pictures taken first
};
void PrintTo(const ReserveCase& c, std::ostream* out) {
    *out << c.Name;
}

class PictureLayersReserve : public PictureLayersTest,
                             public ::testing::WithParamInterface<ReserveCase> {};

TEST_P(PictureLayersReserve, GrowsOnceForAllThatCome) {
    const ReserveCase& c = GetParam();
    layers.SetLayerLimit(c.Limit);
    TakeMany(c.Taken);
    const size_t before = storage.Calls.size();
    layers.Reserve(k4, c.Count);
    EXPECT_EQ(std::vector<TResize>(storage.Calls.begin() + static_cast<long>(before),
                                   storage.Calls.end()),
              c.Resizes);
    // What was reserved is taken without another change, up to the room there is.
    const size_t reserved = storage.Calls.size();
    int room = 0;
    for (const auto& a : layers.Arrays())
        room += a.Room();
    TakeMany(std::min(c.Count, room));
    EXPECT_EQ(storage.Calls.size(), reserved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureLayersReserve,
    ::testing::Values(ReserveCase{"ANewSizeGetsRoomForAll", 2048, 0, 1000, {{0, 1000, 0, k4}}},
                      ReserveCase{"AFewStillGetTheFirstCapacity", 2048, 0, 5, {{0, 64, 0, k4}}},
                      ReserveCase{"ANewSizeIsCappedByTheLimit", 500, 0, 1000, {{0, 500, 0, k4}}},
                      ReserveCase{"EnoughRoomLeavesTheArray", 2048, 60, 4, {}},
                      // Room 4 of 64: 64 + 10 - 4 = 70 is less than half again, 96.
                      ReserveCase{"AtLeastHalfAgain", 2048, 60, 10, {{0, 96, 60, k4}}},
                      // Room 4 of 64: 64 + 200 - 4 = 260.
                      ReserveCase{"AsMuchAsComes", 2048, 60, 200, {{0, 260, 60, k4}}},
                      ReserveCase{"GrowthIsCappedByTheLimit", 100, 60, 200, {{0, 100, 60, k4}}},
                      ReserveCase{"AFullArrayAtTheLimitIsLeft", 64, 64, 10, {}},
                      ReserveCase{"NothingToReserve", 2048, 0, 0, {}}),
    [](const auto& test) { return std::string(test.param.Name); });

} // namespace
