// Picture conversions and the picture-file loader: mask rules, PNG transparency kinds, icon
// drawing, and which reader each file goes to.
#include "ImageFixtures.h"

#include "scene/KGraphics.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace imagefixtures;

namespace {

// Format_ARGB32 stores straight alpha, so each colour reads back exactly as given, even 0x00112233
// with alpha 0; a premultiplied format would lose that colour. QImage leaves new memory unset, and
// the loop covers it all because the height is 1.
QImage Row(const QList<QRgb>& pixels) {
    QImage image(int(pixels.size()), 1, QImage::Format_ARGB32);
    for (int x = 0; x < pixels.size(); ++x)
        image.setPixel(x, 0, pixels[x]);
    return image;
}

// Goes row by row, left to right, so the index in the list is y * width + x. A null picture has
// size 0 x 0 and gives an empty list.
QList<QRgb> Pixels(const QImage& image) {
    QList<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.append(image.pixel(x, y));
    return out;
}

// ---- Mask rules -------------------------------------------------------------------------------

TEST(ApplyMaskAlphaTest, MaskPixelDecidesAlpha) {
    struct Case {
        QRgb Picture;
        QRgb Mask;
        QRgb Result;
    };
    // The mask limit sits between bits 19 and 20: 0xFF080000 has bit 19 set and counts as white,
    // while 0xFF100000 has only bit 20 set below its alpha and counts as black. The mask's own
    // alpha is 0xFF in all rows and so must not count as white.
    const QList<Case> cases = {
        // White mask: transparent, colour kept, whatever the alpha was.
        {0xFF112233u, 0xFFFFFFFFu, 0x00112233u},
        {0x80112233u, 0xFFFFFFFFu, 0x00112233u},
        {0x00112233u, 0xFFFFFFFFu, 0x00112233u},
        // Any of the 20 lowest bits counts as white; higher bits alone do not.
        {0xFF112233u, 0xFF000001u, 0x00112233u},
        {0xFF112233u, 0xFF080000u, 0x00112233u},
        {0x00112233u, 0xFF100000u, 0xFF112233u},
        // Black mask: alpha 0 becomes opaque, other alpha stays.
        {0x00112233u, 0xFF000000u, 0xFF112233u},
        {0x80112233u, 0xFF000000u, 0x80112233u},
        {0xFF112233u, 0xFF000000u, 0xFF112233u},
    };
    // The cases become neighbouring pixels of one picture and one mask, so a single call tests
    // them all and must decide each pixel on its own. The position of a mismatch in the failure
    // output is the row in the table.
    QList<QRgb> picture, mask, expected;
    for (const Case& c : cases) {
        picture.append(c.Picture);
        mask.append(c.Mask);
        expected.append(c.Result);
    }
    QImage image = Row(picture);
    ASSERT_TRUE(ApplyMaskAlpha(image, Row(mask)));
    EXPECT_EQ(Pixels(image), expected);
}

TEST(ApplyMaskAlphaTest, SizesThatDifferChangeNothing) {
    QImage image = Row({0x00112233u, 0x00445566u});
    const QImage before = image;
    EXPECT_FALSE(ApplyMaskAlpha(image, Row({0xFF000000u})));
    EXPECT_EQ(image, before);
    // Two null pictures have equal sizes, 0 x 0, yet the call must still report false; comparing
    // sizes alone is not enough.
    QImage empty;
    EXPECT_FALSE(ApplyMaskAlpha(empty, QImage()));
}

// ---- PNG transparency -------------------------------------------------------------------------

QByteArray Bytes(std::initializer_list<int> values) {
    // The cast keeps the bit pattern of values over 127: 255 becomes the byte 0xFF even where char
    // is signed.
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// Expected holds straight ARGB values in the order Pixels returns them, and What names the case in
// failure messages.
struct PngCase {
    const char* What;
    QByteArray Png;
    QList<QRgb> Expected;
};

// Colour types: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA.
QList<PngCase> PngCases() {
    // Samples come first, then the palette, then the transparency bytes. For grey and RGB those
    // bytes are one 16-bit big-endian value per channel, so 8-bit level 0x40 is written 0, 0x40.
    // The 16-bit levels 0x1234 and 0x1235 both shrink to 0x12, so the match has to happen at full
    // depth. For palettes they are one alpha per entry, and entries beyond the end of the list are
    // opaque.
    return {
        {"grey with a transparent grey level",
         BuildPng(3, 1, 0, 8, Bytes({0x40, 0x80, 0x40}), {}, Bytes({0, 0x40})),
         {0x00404040u, 0xFF808080u, 0x00404040u}},
        {"16-bit grey with a transparent level",
         BuildPng(2, 1, 0, 16, Bytes({0x12, 0x34, 0x12, 0x35}), {}, Bytes({0x12, 0x34})),
         {0x00121212u, 0xFF121212u}},
        {"true colour with a transparent colour",
         BuildPng(2, 1, 2, 8, Bytes({10, 20, 30, 10, 20, 31}), {}, Bytes({0, 10, 0, 20, 0, 30})),
         {0x000A141Eu, 0xFF0A141Fu}},
        {"grey with alpha",
         BuildPng(3, 1, 4, 8, Bytes({0x40, 0, 0x80, 128, 0xC0, 255})),
         {0x00404040u, 0x80808080u, 0xFFC0C0C0u}},
        {"true colour with alpha, kept straight",
         BuildPng(2, 1, 6, 8, Bytes({200, 100, 50, 128, 1, 2, 3, 255})),
         {0x80C86432u, 0xFF010203u}},
        {"palette with transparent and opaque entries",
         BuildPng(2, 1, 3, 8, Bytes({0, 1}), Bytes({255, 0, 0, 0, 255, 0}), Bytes({0, 255})),
         {0x00FF0000u, 0xFF00FF00u}},
        {"palette with a partly transparent entry",
         BuildPng(2, 1, 3, 8, Bytes({0, 1}), Bytes({255, 0, 0, 0, 255, 0}), Bytes({128})),
         {0x80FF0000u, 0xFF00FF00u}},
        {"no transparency",
         BuildPng(2, 1, 2, 8, Bytes({1, 2, 3, 4, 5, 6})),
         {0xFF010203u, 0xFF040506u}},
    };
}

TEST(PngToBitmap32Test, EveryTransparencyKind) {
    for (const PngCase& c : PngCases()) {
        QImage picture;
        ASSERT_TRUE(PngToBitmap32(picture, c.Png)) << c.What;
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32) << c.What;
        const QList<QRgb> got = Pixels(picture);
        // Stops before the loop if the sizes differ, since the loop indexes Expected by positions
        // in got.
        ASSERT_EQ(got.size(), c.Expected.size()) << c.What;
        for (qsizetype i = 0; i < got.size(); ++i) {
            // A fully transparent pixel's colour is not drawn; only its alpha matters.
            if (qAlpha(c.Expected[i]) == 0)
                EXPECT_EQ(qAlpha(got[i]), 0) << c.What << " pixel " << i;
            else
                EXPECT_EQ(got[i], c.Expected[i]) << c.What << " pixel " << i;
        }
    }
}

TEST(PngToBitmap32Test, BadDataFailsAndLeavesThePicture) {
    const QByteArray good = BuildPng(2, 1, 2, 8, Bytes({1, 2, 3, 4, 5, 6}));
    // Starts as a valid 1 x 1 PNG. Offset 16 follows the 8-byte signature and the header chunk's
    // 4-byte length and 4-byte type; width is stored there and height at 20.
    QByteArray huge = BuildPng(1, 1, 2, 8, Bytes({1, 2, 3}));
    Set32(huge, 16, 0x00C00000u); // width 49152 in big-endian order
    Set32(huge, 20, 0x00C00000u);
    const QList<QPair<const char*, QByteArray>> bad = {
        {"empty", {}},
        {"not a PNG", "GIF89a........................"},
        {"cut in the middle", good.left(good.size() - 20)},
        {"larger than any picture may be", huge},
    };
    for (const auto& [what, data] : bad) {
        // A fresh one-pixel picture for each case shows that a failed call neither clears nor
        // overwrites what the caller already had.
        QImage picture = Row({0xFF123456u});
        EXPECT_FALSE(PngToBitmap32(picture, data)) << what;
        EXPECT_EQ(Pixels(picture), QList<QRgb>({0xFF123456u})) << what;
    }
}

// ---- Icons drawn into pictures ----------------------------------------------------------------

TEST(IconToBitmap32Test, SizeAndAlpha) {
    // A null icon still gives a picture of the requested size, wholly transparent, rather than a
    // null one.
    const QImage transparent = IconToBitmap32(QImage(), 48, 48);
    ASSERT_EQ(transparent.size(), QSize(48, 48));
    EXPECT_EQ(transparent.pixel(24, 24), 0u);

    QImage icon = Solid(16, 16, 0xFF00FF00u);
    const QImage same = IconToBitmap32(icon, 16, 16);
    EXPECT_EQ(same.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(same.pixel(0, 0)), 0);
    EXPECT_EQ(same.pixel(8, 8), 0xFF00FF00u);

    const QImage larger = IconToBitmap32(icon, 48, 48);
    EXPECT_EQ(larger.size(), QSize(48, 48));
    // Pixel (30, 30) lies outside the 16 x 16 source, so it is green only if the icon was
    // stretched: at three times the size it maps back to about (10, 10).
    EXPECT_EQ(larger.pixel(30, 30), 0xFF00FF00u);
}

// ---- The picture-file loader ------------------------------------------------------------------

class LoadImageFileTest : public ::testing::Test {
protected:
    // Returns the path as encoded bytes, the form LoadImageFile takes. The check is EXPECT because
    // gtest's ASSERT macros return without a value and cannot be used in a function that returns
    // one.
    QByteArray Put(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return QFile::encodeName(path);
    }
    QByteArray Encoded(const QImage& image, const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }
    // gtest builds a new fixture for each test, so every test has its own directory, which is
    // removed with its contents when the fixture is destroyed.
    QTemporaryDir dir;
};

// The upper-cased extension picks the reader; any other extension means a module.
TEST_F(LoadImageFileTest, ExtensionPicksTheReader) {
    // Each source has its own colour, red for plain pictures, blue for the icon file and green for
    // the module, so the centre pixel tells which data was read.
    const QImage red = Solid(20, 10, 0xFFFF0000u, false);
    const QByteArray ico = BuildIco({DibFrame(Solid(32, 32, 0xFF0000FFu), 32)});
    const QByteArray pe = BuildPe(false, {{Num(1), {DibFrame(Solid(32, 32, 0xFF00FF00u), 32)}}});
    struct Case {
        QString Name;
        QByteArray Bytes;
        QRgb Centre; // 0: no picture
    };
    // The rows with mismatched content show that the extension alone decides: a PNG named j.ico is
    // not retried with the PNG reader. Text in i.txt goes to the module reader and gives nothing.
    const QList<Case> cases = {
        {"a.png", PngOf(red), 0xFFFF0000u},
        {"b.PnG", PngOf(red), 0xFFFF0000u},
        {"c.jpg", Encoded(red, "JPEG"), 0},  // lossy: checked below
        {"d.JPEG", Encoded(red, "JPEG"), 0}, // lossy: checked below
        {"e.bmp", Encoded(red, "BMP"), 0xFFFF0000u},
        {"f.ICO", ico, 0xFF0000FFu},
        {"g.exe", pe, 0xFF00FF00u},
        {"h.dll", pe, 0xFF00FF00u},
        {"no-extension", pe, 0xFF00FF00u},
        {"i.txt", "plain text", 0},
        {"j.ico", PngOf(red), 0},          // a PNG is not an icon file
        {"k.png", Encoded(red, "BMP"), 0}, // nor a BMP a PNG
        {"l.png", PngOf(red).left(40), 0},
        {"m.jpg", Encoded(red, "JPEG").left(30), 0},
    };
    for (const Case& c : cases) {
        const QImage picture = LoadImageFile(Put(c.Name, c.Bytes), 0);
        const bool isJpeg = c.Name.endsWith("jpg", Qt::CaseInsensitive) ||
                            c.Name.endsWith("jpeg", Qt::CaseInsensitive);
        // The size test separates the whole JPEGs from m.jpg, which is cut to 30 bytes and must
        // fall through to the branch that expects no picture.
        if (isJpeg && c.Bytes.size() > 100) {
            ASSERT_EQ(picture.size(), QSize(20, 10)) << c.Name.toStdString();
            EXPECT_EQ(qAlpha(picture.pixel(10, 5)), 255);
            // JPEG does not keep exact values, so the channels are checked against limits instead
            // of against 0xFFFF0000.
            EXPECT_GT(qRed(picture.pixel(10, 5)), 230);
            EXPECT_LT(qGreen(picture.pixel(10, 5)), 30);
        } else if (c.Centre == 0) {
            EXPECT_TRUE(picture.isNull()) << c.Name.toStdString();
        } else {
            ASSERT_FALSE(picture.isNull()) << c.Name.toStdString();
            EXPECT_EQ(picture.format(), QImage::Format_ARGB32);
            EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() / 2), c.Centre)
                << c.Name.toStdString();
        }
    }
}

TEST_F(LoadImageFileTest, ThingsThatAreNotFilesGiveNoPicture) {
    EXPECT_TRUE(LoadImageFile(QFile::encodeName(dir.filePath("missing.png")), 0).isNull());
    // The folder has a picture extension, so its name leads to a reader and the loader has to cope
    // with a path that exists but is no regular file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    EXPECT_TRUE(LoadImageFile(QFile::encodeName(dir.filePath("folder.png")), 0).isNull());
    // A fifo would block a reader that waits for a writer; the loader must not wait.
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe.ico"));
    // Nothing opens the write end, so a plain blocking open for reading would hang the test run
    // instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_TRUE(LoadImageFile(fifo, 0).isNull());
    EXPECT_TRUE(LoadImageFile(QByteArray(), 0).isNull());
}

// Large pictures are read scaled down to the requested edge, keeping their shape.
TEST_F(LoadImageFileTest, LargePicturesAreReadSmaller) {
    // The shape is 4:1, so limiting the longer edge to 256 gives a height of 250 * 256 / 1000 =
    // 64.
    const QImage wide = Solid(1000, 250, 0xFF204080u, false);
    struct Case {
        QString Name;
        QByteArray Bytes;
    };
    for (const Case& c : QList<Case>{{"wide.png", PngOf(wide)},
                                     {"wide.jpg", Encoded(wide, "JPEG")},
                                     {"wide.bmp", Encoded(wide, "BMP")}}) {
        const QByteArray path = Put(c.Name, c.Bytes);
        EXPECT_EQ(LoadImageFile(path, 0, 256).size(), QSize(256, 64)) << c.Name.toStdString();
        // Without the third argument the same file comes back at full size, so the reduction above
        // is due to the requested edge alone.
        EXPECT_EQ(LoadImageFile(path, 0).size(), QSize(1000, 250)) << c.Name.toStdString();
    }
}

} // namespace
