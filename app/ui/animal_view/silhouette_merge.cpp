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
    const int radius = sigma > 0 ? int(std::ceil(3 * sigma)) : 0;
    if (radius > 0) {
        double sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            const double v = std::exp(-0.5 * (i * i) / (sigma * sigma));
            kernel.push_back(float(v));
            sum += v;
        }
        for (float& k : kernel) k = float(k / sum);
    } else {
        kernel.push_back(1.0f);
    }

    std::vector<float> alpha(size_t(w) * size_t(h)), tmp(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[size_t(y) * size_t(w) + size_t(x)] = qAlpha(line[x]) / 255.0f;
    }
    // Rows, then columns; samples outside the image are transparent.
    for (int y = 0; y < h; ++y) {
        const float* row = alpha.data() + size_t(y) * size_t(w);
        float* dst = tmp.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const int lo = std::max(-radius, -x), hi = std::min(radius, w - 1 - x);
            float acc = 0;
            for (int i = lo; i <= hi; ++i) acc += kernel[size_t(i + radius)] * row[x + i];
            dst[x] = acc;
        }
    }
    const int r = color.red(), g = color.green(), b = color.blue();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int lo = std::max(-radius, -y), hi = std::min(radius, h - 1 - y);
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = lo; i <= hi; ++i)
                acc += kernel[size_t(i + radius)] * tmp[size_t(y + i) * size_t(w) + size_t(x)];
            const double a = std::clamp(6.0 * acc - 2.5, 0.0, 1.0);
            const int a8 = int(std::lround(a * 255));
            line[x] = qRgba(r * a8 / 255, g * a8 / 255, b * a8 / 255, a8);
        }
    }
    return out;
}

}  // namespace orlun
