// Reading the pictures of desktop items: each kind of file, read as an item does it (scaled
// to at most 256 pixels) and composed into the 128 x 128 texture picture.
#include "scene/ImageFixtures.h"

#include "scene/KGraphics.h"
#include "scene/unitItemPicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace imagefixtures;

namespace {

// Times turning picture files into item pictures, and the composing step alone. Main points this
// at its temporary folder before the benchmarks run, since the file benchmarks make their input
// there. A file is built from a computed picture when first asked for, outside the timed loop,
// while loading it is repeated in every iteration.
QTemporaryDir* folder = nullptr;

// Red grows from left to right and green downwards, while blue varies from pixel to pixel. Red and
// green stay below 255: at a width of 256 the last column gives 255 * 255 / 256 = 254.
QImage Photo(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x ^ y) & 0xFF));
    return image;
}

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray MakeFile(const char* fileName) {
    const QByteArray name(fileName);
    const QString path = folder->filePath(QString::fromLatin1(name));
    // The library may call a benchmark function several times to settle its iteration count, so a
    // file already made is reused.
    if (QFile::exists(path))
        return QFile::encodeName(path);
    // Four sizes at three depths give 12 frames, shared by both icon files and both groups in the
    // program.
    QList<IconFrame> frames;
    for (int edge : {16, 24, 32, 48})
        for (int bits : {4, 8, 32})
            frames.append(DibFrame(Photo(edge, edge), bits));
    QByteArray bytes;
    // The two icon files differ only in how the added 256-pixel frame is stored, as PNG or as a
    // bitmap.
    if (name == "icon.ico")
        bytes = BuildIco(frames + QList<IconFrame>{PngFrame(Photo(256, 256))});
    else if (name == "icon-bitmap.ico")
        bytes = BuildIco(frames + QList<IconFrame>{DibFrame(Photo(256, 256), 32)});
    else if (name == "program.exe")
        bytes = BuildPe(true, {{Num(1), frames},
                               {Named(QStringLiteral("MAINICON")),
                                frames + QList<IconFrame>{PngFrame(Photo(256, 256))}}});
    else if (name == "picture.png")
        bytes = PngOf(Photo(1024, 768));
    else if (name == "photo.jpg")
        bytes = Encoded(Photo(3000, 2000), "JPEG");
    WriteFile(path, bytes);
    return QFile::encodeName(path);
}

void BM_ItemPictureFromFile(benchmark::State& state, const char* name) {
    const QByteArray path = MakeFile(name);
    for (auto _ : state) {
        const QImage picture = ComposeItemPicture(LoadImageFile(path, 0, 256), false);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK_CAPTURE(BM_ItemPictureFromFile, ico_png256, "icon.ico")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ItemPictureFromFile, ico_bitmap256, "icon-bitmap.ico")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ItemPictureFromFile, program, "program.exe")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ItemPictureFromFile, png_1024, "picture.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ItemPictureFromFile, jpeg_3000, "photo.jpg")->Unit(benchmark::kMillisecond);

// The icon is converted before the loop, so an iteration holds no file reading or decoding.
void BM_ComposeShortcut(benchmark::State& state) {
    const QImage icon = Photo(48, 48).convertToFormat(QImage::Format_ARGB32);
    for (auto _ : state) {
        const QImage picture = ComposeItemPicture(icon, true);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_ComposeShortcut)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    folder = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
