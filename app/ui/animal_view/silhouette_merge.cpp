/*
 * Blurs the alpha of the coverage image with a separable Gaussian, rows first and columns second,
 * then steepens the result and paints it in one flat colour. Only alpha is read from the input.
 * The samples pass from padded through rows to acc, which holds one output line at a time.
 */
#include "ui/animal_view/silhouette_merge.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orlun {

QImage mergeSilhouette(const QImage& coverage, double sigma, QColor color) {
    QImage src = coverage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width(), h = src.height();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(coverage.devicePixelRatio());
    if (w == 0 || h == 0) return out;

    std::vector<float> kernel;
    // Three sigmas hold nearly all of the bell: sigma 1.5 gives radius 5 and 11 taps. Without a
    // positive sigma a single tap of 1 remains and only the threshold acts.
    const int radius = sigma > 0 ? int(std::ceil(3 * sigma)) : 0;
    if (radius > 0) {
        double sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            const double v = std::exp(-0.5 * (i * i) / (sigma * sigma));
            kernel.push_back(float(v));
            sum += v;
        }
        // The weights must sum to 1, or fully covered areas would blur to another value and shift
        // against the threshold.
        for (float& k : kernel) k = float(k / sum);
    } else {
        kernel.push_back(1.0f);
    }

    // Scratch rows kept between calls (one set per thread): large fresh buffers would be
    // mapped, faulted in and zeroed on every frame.
    thread_local std::vector<float> padded, rows, acc;
    // Rows padded with `radius` transparent samples on both sides, so every tap reads inside.
    const int pw = w + 2 * radius;
    padded.resize(size_t(pw) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        float* row = padded.data() + size_t(y) * size_t(pw);
        // resize() keeps samples of the previous call, so the side bands are cleared each time;
        // the loop below overwrites the middle.
        std::fill(row, row + radius, 0.0f);
        std::fill(row + radius + w, row + pw, 0.0f);
        for (int x = 0; x < w; ++x) row[radius + x] = float(qAlpha(line[x])) * (1.0f / 255.0f);
    }
    // Rows, then columns (also padded), each as a sum of shifted rows that vectorises.
    const int ph = h + 2 * radius;
    rows.resize(size_t(w) * size_t(ph));
    // The top and bottom bands need the same clearing before the column pass reads them.
    std::fill(rows.begin(), rows.begin() + ptrdiff_t(size_t(radius) * size_t(w)), 0.0f);
    std::fill(rows.end() - ptrdiff_t(size_t(radius) * size_t(w)), rows.end(), 0.0f);
    for (int y = 0; y < h; ++y) {
        const float* in = padded.data() + size_t(y) * size_t(pw);
        float* dst = rows.data() + size_t(y + radius) * size_t(w);
        const float k0 = kernel[0];
        // The first tap assigns rather than adds, which discards stale values. Tap i reads source
        // pixel x + i - radius.
        for (int x = 0; x < w; ++x) dst[x] = k0 * in[x];
        for (int i = 1; i <= 2 * radius; ++i) {
            const float k = kernel[size_t(i)];
            const float* tap = in + i;
            for (int x = 0; x < w; ++x) dst[x] += k * tap[x];
        }
    }
    acc.resize(size_t(w));
    const int r = color.red(), g = color.green(), b = color.blue();
    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int i = 0; i <= 2 * radius; ++i) {
            const float k = kernel[size_t(i)];
            const float* tap = rows.data() + size_t(y + i) * size_t(w);
            for (int x = 0; x < w; ++x) acc[size_t(x)] += k * tap[x];
        }
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Blurred coverage up to 5/12 becomes clear and from 7/12 opaque, while 0.5 stays 0.5,
            // so the edge stays narrow but antialiased.
            const float a = std::clamp(6.0f * acc[size_t(x)] - 2.5f, 0.0f, 1.0f);
            const int a8 = int(a * 255.0f + 0.5f);
            // The format is premultiplied, so each channel is scaled by alpha: red 200 at alpha
            // 128 is stored as 100. The colour's own alpha is not used.
            line[x] = a8 == 0 ? 0u : qRgba(r * a8 / 255, g * a8 / 255, b * a8 / 255, a8);
        }
    }
    return out;
}

}  // namespace orlun
