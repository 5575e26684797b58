/*
 * Approximates a Gaussian blur with three box blurs, and for larger sigmas runs them on a shrunken
 * copy to save work. gaussianBlurReduced converts, shrinks and blurs, and returns the small image
 * with its factor; gaussianBlurFast calls it and scales the result back to the original size.
 * Pixels stay premultiplied throughout, so averaging does not let the colour of transparent pixels
 * bleed in, and everything outside the image counts as transparent.
 */
#include "ui/nowplaying/gaussian_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <QPainter>

namespace orlun {

// Picks three odd widths whose combined variance comes close to sigma squared. For sigma 4 the
// ideal width is 8.06, so wl is 7 and wu is 9; mIdeal is 1.5 and rounds to 2, which gives 7, 7, 9.
std::array<int, 3> gaussianBoxWidths(double sigma) {
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = int(std::floor(ideal));
    // An odd width has a middle pixel, so the box does not shift the picture.
    if (wl % 2 == 0) --wl;
    wl = std::max(wl, 1);
    const int wu = wl + 2;
    const double mIdeal =
        (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> out{};
    for (int i = 0; i < n; ++i) out[size_t(i)] = i < m ? wl : wu;
    return out;
}

namespace {

// One horizontal box pass of radius r over 4-byte pixels, zero outside.
void boxRows(const uint8_t* src, uint8_t* dst, int w, int h, int r) {
    const int width = 2 * r + 1;
    // A 32-bit fixed-point reciprocal replaces a division per channel. Adding half before the
    // shift rounds to nearest, so a window full of 255 gives 255 although inv is rounded down.
    const uint64_t inv = (uint64_t(1) << 32) / uint64_t(width);
    const uint64_t half = uint64_t(1) << 31;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = src + size_t(y) * w * 4;
        uint8_t* out = dst + size_t(y) * w * 4;
        uint32_t acc[4] = {0, 0, 0, 0};
        // Loads the first r pixels; the main loop adds pixel x + r before writing x, so the sum
        // then covers x - r to x + r. The divisor stays the full width at the borders, which makes
        // them fade out.
        for (int x = 0; x < std::min(r, w); ++x)
            for (int c = 0; c < 4; ++c) acc[c] += in[x * 4 + c];
        for (int x = 0; x < w; ++x) {
            const int add = x + r, sub = x - r - 1;
            if (add < w)
                for (int c = 0; c < 4; ++c) acc[c] += in[add * 4 + c];
            if (sub >= 0)
                for (int c = 0; c < 4; ++c) acc[c] -= in[sub * 4 + c];
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = uint8_t((acc[c] * inv + half) >> 32);
        }
    }
}

// One vertical box pass: a running sum per column, walking rows in order.
void boxColumns(const uint8_t* src, uint8_t* dst, int w, int h, int r) {
    const int width = 2 * r + 1;
    const uint64_t inv = (uint64_t(1) << 32) / uint64_t(width);
    const uint64_t half = uint64_t(1) << 31;
    const size_t stride = size_t(w) * 4;
    // One sum per channel of each column lets the pass read whole rows in memory order instead of
    // jumping down single columns.
    std::vector<uint32_t> acc(stride, 0);
    for (int y = 0; y < std::min(r, h); ++y) {
        const uint8_t* row = src + size_t(y) * stride;
        for (size_t i = 0; i < stride; ++i) acc[i] += row[i];
    }
    for (int y = 0; y < h; ++y) {
        const int add = y + r, sub = y - r - 1;
        if (add < h) {
            const uint8_t* row = src + size_t(add) * stride;
            for (size_t i = 0; i < stride; ++i) acc[i] += row[i];
        }
        if (sub >= 0) {
            const uint8_t* row = src + size_t(sub) * stride;
            for (size_t i = 0; i < stride; ++i) acc[i] -= row[i];
        }
        uint8_t* out = dst + size_t(y) * stride;
        for (size_t i = 0; i < stride; ++i) out[i] = uint8_t((acc[i] * inv + half) >> 32);
    }
}

void boxBlur(QImage& img, double sigma) {
    const int w = img.width(), h = img.height();
    if (w == 0 || h == 0) return;
    // The passes expect rows of exactly w * 4 bytes, so the pixels are copied into tight buffers
    // whatever the image's own stride is.
    std::vector<uint8_t> a(size_t(w) * h * 4), b(a.size());
    for (int y = 0; y < h; ++y)
        std::memcpy(&a[size_t(y) * w * 4], img.constScanLine(y), size_t(w) * 4);
    for (int bw : gaussianBoxWidths(sigma)) {
        const int r = (bw - 1) / 2;
        // A box of width 1 changes nothing. Skipping both passes leaves the current picture in a,
        // where the next round and the final copy expect it.
        if (r == 0) continue;
        boxRows(a.data(), b.data(), w, h, r);
        boxColumns(b.data(), a.data(), w, h, r);
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(img.scanLine(y), &a[size_t(y) * w * 4], size_t(w) * 4);
}

// Block average over f x f pixels, f a power of two (the outside counts as transparent).
QImage reduce(const QImage& img, int f) {
    const int w = img.width(), h = img.height();
    // Rounding up keeps the remainder: a width of 10 at f = 4 gives 3 blocks, the last one
    // covering 2 pixels.
    const int sw = (w + f - 1) / f, sh = (h + f - 1) / f;
    QImage out(sw, sh, QImage::Format_ARGB32_Premultiplied);
    std::vector<uint32_t> acc(size_t(sw) * 4);
    int shift = 0;
    while ((1 << shift) < f * f) ++shift;
    // For f = 4 the divisor is 16, so the shift is 4 and half is 8, which rounds to nearest.
    const uint32_t half = uint32_t(f * f) / 2;
    const int full = w / f;
    for (int sy = 0; sy < sh; ++sy) {
        std::fill(acc.begin(), acc.end(), 0u);
        for (int y = sy * f; y < std::min(h, sy * f + f); ++y) {
            const uint8_t* row = img.constScanLine(y);
            for (int bx = 0; bx < full; ++bx) {
                const uint8_t* px = row + size_t(bx) * f * 4;
                uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                for (int k = 0; k < f; ++k) {
                    s0 += px[k * 4];
                    s1 += px[k * 4 + 1];
                    s2 += px[k * 4 + 2];
                    s3 += px[k * 4 + 3];
                }
                uint32_t* a = &acc[size_t(bx) * 4];
                a[0] += s0, a[1] += s1, a[2] += s2, a[3] += s3;
            }
            // Adds the pixels right of the last whole block. When f divides w the loop is empty,
            // so the index past the last block is not touched.
            for (int x = full * f; x < w; ++x)
                for (int c = 0; c < 4; ++c) acc[size_t(full) * 4 + c] += row[x * 4 + c];
        }
        uint8_t* o = out.scanLine(sy);
        for (size_t i = 0; i < acc.size(); ++i) o[i] = uint8_t((acc[i] + half) >> shift);
    }
    return out;
}

// The reduction for a sigma: the blur then runs at sigma / f of at least 4 pixels.
int reductionFor(double sigma) { return sigma >= 16 ? 4 : sigma >= 8 ? 2 : 1; }

// The sigma to blur a copy reduced by f with: the block average and the bilinear scaling
// back spread the picture too (variances (f^2 - 1) / 12 and f^2 / 6), which it leaves out.
double reducedSigma(double sigma, int f) {
    if (f == 1) return sigma;
    // Independent blurs add their variances, so those of the shrinking and the scaling are
    // subtracted. For sigma 20 and f = 4, extra is about 3.92 and the result about 4.98 reduced
    // pixels.
    const double extra = (f * f - 1) / 12.0 + f * f / 6.0;
    return std::sqrt(std::max(sigma * sigma - extra, 1.0)) / f;
}

}  // namespace

ReducedBlur gaussianBlurReduced(const QImage& image, double sigma) {
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A null image or a sigma of 0 or less comes back unblurred with factor 1.
    if (sigma <= 0 || img.isNull()) return {img, 1};
    const int f = reductionFor(sigma);
    if (f > 1) img = reduce(img, f);
    boxBlur(img, reducedSigma(sigma, f));
    return {img, f};
}

QImage gaussianBlurFast(const QImage& image, double sigma) {
    ReducedBlur r = gaussianBlurReduced(image, sigma);
    if (r.factor == 1) return std::move(r.image);
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    // Source mode writes the scaled pixels, alpha included, instead of blending them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is the full block area, which may exceed the image: for a width of 10 at factor 4
    // it is 12, and the painter cuts the rest. Squeezing it into 10 would shift the picture.
    p.drawImage(QRectF(0, 0, r.image.width() * r.factor, r.image.height() * r.factor), r.image);
    p.end();
    return out;
}

}  // namespace orlun
