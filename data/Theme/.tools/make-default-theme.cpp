// Draws the pictures of the theme "Default": warm oak floorboards for the floor and a soft
// plaster for the walls. Deterministic: the same program always draws the same pictures.
//
//   make-default-theme <output folder>
//
// Writes floor.jpg and wall.jpg (1024 x 1024) into the folder.
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int Size = 1024;

std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B9u ^ static_cast<std::uint32_t>(x) * 0x85EBCA6Bu ^
                      static_cast<std::uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double Random01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    return Hash(x, y, seed) / 4294967295.0;
}

double Smooth(double t) {
    return t * t * (3.0 - 2.0 * t);
}

// Value noise on a lattice that repeats every `period` cells (0: no repetition).
double Noise(double x, double y, std::uint32_t seed, int period = 0) {
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = Smooth(x - x0);
    const double fy = Smooth(y - y0);
    const auto at = [&](int ix, int iy) {
        if (period > 0) {
            ix = ((ix % period) + period) % period;
            iy = ((iy % period) + period) % period;
        }
        return Random01(ix, iy, seed);
    };
    const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
}

// Fractal noise in about -0.5..0.5.
double Fbm(double x, double y, std::uint32_t seed, int octaves, int period = 0) {
    double sum = 0.0;
    double amplitude = 0.5;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * (Noise(x, y, seed + i * 101u, period) - 0.5);
        x *= 2.0;
        y *= 2.0;
        period *= 2;
        amplitude *= 0.5;
    }
    return sum;
}

QRgb Mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return qRgb(static_cast<int>(a.red() + (b.red() - a.red()) * t),
                static_cast<int>(a.green() + (b.green() - a.green()) * t),
                static_cast<int>(a.blue() + (b.blue() - a.blue()) * t));
}

QRgb Scale(QRgb c, double f) {
    const auto channel = [&](int v) {
        return std::clamp(static_cast<int>(v * f), 0, 255);
    };
    return qRgb(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)));
}

// Floorboards run along the picture's height (from the front of the room to the back wall).
QImage DrawFloor() {
    constexpr int Planks = 16;
    constexpr int PlankWidth = Size / Planks;
    const QColor light(214, 164, 108);
    const QColor dark(156, 98, 52);
    QImage image(Size, Size, QImage::Format_RGB32);

    for (int x = 0; x < Size; ++x) {
        const int plank = x / PlankWidth;
        const int u = x - plank * PlankWidth;
        for (int y = 0; y < Size; ++y) {
            // Boards of different lengths with staggered joints; the pattern repeats
            // vertically so the picture can tile.
            const int offset = static_cast<int>(Random01(plank, 0, 7) * Size);
            const int boardLength = Size / 2;
            const int along = (y + offset) % Size;
            const int board = along / boardLength;
            const int v = along % boardLength;

            const std::uint32_t seed = static_cast<std::uint32_t>(plank * 16 + board);
            const double tone = Random01(plank, board, 11);
            // Grain: long, slightly wavy streaks along the board.
            const double wobble = Fbm(u / 40.0, along / 260.0, seed, 3) * 14.0;
            const double streak = std::sin((u + wobble) * 0.55 + Random01(seed, 1, 3) * 6.0);
            const double fine = Fbm(u / 2.5, along / 90.0, seed + 50u, 3);
            const double rings =
                0.5 + 0.5 * std::sin((u + wobble * 2.0) * 0.12 + along / 330.0 * 6.0);
            double t = 0.35 + 0.35 * tone + 0.12 * streak * rings + 0.55 * fine;
            QRgb color = Mix(light, dark, t);

            // A knot now and then.
            const double kx = Random01(seed, 2, 5) * PlankWidth;
            const double ky = Random01(seed, 3, 5) * boardLength;
            if (Random01(seed, 4, 5) < 0.35) {
                const double dx = (u - kx) / 7.0;
                const double dy = (v - ky) / 12.0;
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d < 2.2)
                    color = Scale(color,
                                  0.72 + 0.28 * std::min(1.0, d / 2.2) + 0.05 * std::sin(d * 9.0));
            }

            // Soft bevel at the long edges, dark seams between boards and at the joints.
            const double edge = std::min(u, PlankWidth - 1 - u);
            if (edge < 1)
                color = Scale(color, 0.45);
            else if (edge < 4)
                color = Scale(color, 0.85 + 0.05 * edge);
            if (v < 1 || v == boardLength - 1)
                color = Scale(color, 0.55);

            image.setPixel(x, y, color);
        }
    }
    return image;
}

// Warm, softly uneven plaster; tiles seamlessly in both directions.
QImage DrawWall() {
    const QColor base(232, 220, 200);
    QImage image(Size, Size, QImage::Format_RGB32);
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const double cloud = Fbm(x / 128.0, y / 128.0, 901u, 5, Size / 128);
            const double texture = Fbm(x / 16.0, y / 16.0, 902u, 3, Size / 16);
            const double grain = Random01(x, y, 903u) - 0.5;
            const double f = 1.0 + 0.10 * cloud + 0.04 * texture + 0.02 * grain;
            image.setPixel(x, y, Scale(base.rgb(), f));
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool ok = DrawFloor().save(folder + QStringLiteral("/floor.jpg"), "JPEG", 85) &&
                    DrawWall().save(folder + QStringLiteral("/wall.jpg"), "JPEG", 88);
    if (!ok) {
        std::fprintf(stderr, "cannot write the pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
