/*
 * Builds a wood board image for a finish, pixel by pixel, from hashed noise with no random state,
 * so a finish gives the same picture on every run. generate() takes three colours from paletteOf()
 * and bends the horizontal position with valueNoise() and two knots. A sine of that bent position
 * makes the rings; streaks, pores and knot centres are blended over them. of() runs this once per
 * finish and keeps the image until the process ends.
 */
#include "ui/turntables/wood_texture.h"

#include <QColor>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

namespace orlun {

namespace {

struct Palette {
    QRgb early;  // the light wood between the rings
    QRgb late;   // the dark ring wood
    QRgb pore;   // the fine pores and knots
};

Palette paletteOf(WoodColor finish) {
    switch (finish) {
    case WoodColor::light: return {0xFFE2C79C, 0xFFC9A26C, 0xFFA77E4C};
    case WoodColor::white: return {0xFFEFE8DC, 0xFFDCD1BF, 0xFFC2B49E};
    case WoodColor::black: return {0xFF3A302A, 0xFF221B17, 0xFF14100D};
    case WoodColor::blue: return {0xFF3E5A78, 0xFF2A4060, 0xFF1A2A42};
    case WoodColor::green: return {0xFF4D6A4A, 0xFF344E33, 0xFF213320};
    case WoodColor::red: return {0xFF8E3B2E, 0xFF6C271D, 0xFF4A1812};
    // Oak leaves the switch for the return below it, which also covers a value outside the enum.
    case WoodColor::oak: break;
    }
    return {0xFFB98A55, 0xFF8E6233, 0xFF6A4522};
}

// A small deterministic hash noise in 0..1.
double hash01(int x, int y, std::uint32_t seed) {
    // The casts and products wrap as unsigned arithmetic, so negative coordinates work too. The
    // result can be exactly 0 or exactly 1.
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return double(h & 0xFFFFFF) / double(0xFFFFFF);
}

double smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise on a grid of `cell` pixels.
double valueNoise(double x, double y, double cell, std::uint32_t seed) {
    const double fx = x / cell, fy = y / cell;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    // Smoothing flattens the slope at cell borders, which hides the grid. For x = 75 and cell =
    // 50, fx is 1.5, so the value lies halfway between columns 1 and 2.
    const double tx = smooth(fx - ix), ty = smooth(fy - iy);
    const double a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const double c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

int mix(int a, int b, double t) { return int(std::lround(a + (b - a) * std::clamp(t, 0.0, 1.0))); }

QRgb mixRgb(QRgb a, QRgb b, double t) {
    return qRgb(mix(qRed(a), qRed(b), t), mix(qGreen(a), qGreen(b), t), mix(qBlue(a), qBlue(b), t));
}

}  // namespace

QString WoodTexture::assetName(WoodColor finish) {
    return QStringLiteral("assets/players/wood_") + enumName(finish) + QStringLiteral("_520.jpg");
}

QImage WoodTexture::generate(WoodColor finish) {
    const Palette pal = paletteOf(finish);
    // Steps of 101 keep the offsets used below, up to seed + 5, apart from those of the next
    // finish.
    const std::uint32_t seed = 7u + std::uint32_t(finish) * 101u;
    QImage img(side, side, QImage::Format_RGB32);
    // Two knots the grain flows around.
    const std::array<QPointF, 2> knots = {QPointF(140 + 30 * hash01(1, 2, seed), 360),
                                          QPointF(390, 120 + 40 * hash01(3, 4, seed))};
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // The grain runs top to bottom: the noise that moves it sideways changes slowly
            // down the board and faster across it.
            double u = x + 34 * valueNoise(x * 0.5, y * 0.1, 50, seed) +
                       5 * valueNoise(x, y * 0.25, 14, seed + 1);
            for (const QPointF& k : knots) {
                const double dx = x - k.x(), dy = (y - k.y()) * 0.45;
                const double d2 = dx * dx + dy * dy;
                // Pushes the grain in opposite directions left and right of the knot, fading with
                // distance. The 60 keeps the divisor above zero at the knot's centre.
                u += 26 * dx / std::sqrt(d2 + 60) * std::exp(-d2 / 2600);
            }
            const double ring =
                0.5 + 0.5 * std::sin(u * 0.17 + 2.5 * valueNoise(x * 0.4, y * 0.04, 30, seed + 2));
            // The power narrows the dark bands: a ring value of 0.5 drops to about 0.06, while 1
            // stays 1.
            const double late = std::pow(ring, 4.0);
            // Fine streaks between the rings.
            const double streak = valueNoise(u * 1.0, y * 0.015, 2.5, seed + 5);
            // The weights 0.8, 0.12 and 0.08 add up to 1, so the blend never passes the late
            // colour.
            QRgb c = mixRgb(pal.early, pal.late,
                            late * 0.8 + 0.12 * streak + 0.08 * valueNoise(x, y, 23, seed + 3));
            // Fine pores stretched along the grain.
            const double pore = valueNoise(x * 3.0, y * 0.25, 2.0, seed + 4);
            // Starts at zero on the threshold, so pores have no hard edge; the strongest reaches
            // (1 - 0.86) * 3.5 = 0.49.
            if (pore > 0.86) c = mixRgb(c, pal.pore, (pore - 0.86) * 3.5);
            for (const QPointF& k : knots) {
                const double dx = x - k.x(), dy = (y - k.y()) * 0.8;
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d < 14) c = mixRgb(c, pal.pore, (1 - d / 14) * 0.8);
            }
            line[x] = c;
        }
    }
    return img;
}

const QImage& WoodTexture::of(WoodColor finish) {
    // Map nodes do not move on insertion, so references handed out earlier stay valid.
    static std::map<WoodColor, QImage> made;
    auto it = made.find(finish);
    if (it == made.end()) it = made.emplace(finish, generate(finish)).first;
    return it->second;
}

}  // namespace orlun
