#include "ui/band/meter_glow.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/nowplaying/gaussian_blur.h"

namespace orlun {

namespace {

// The rounded mean of a box of `width` pixels by its sum, looked up: sum x (2^32 / width),
// halved up.
class BoxMean {
public:
    explicit BoxMean(int width) : _mean(size_t(255 * width + 1)) {
        const uint64_t inv = (uint64_t(1) << 32) / uint64_t(width);
        for (size_t sum = 0; sum < _mean.size(); ++sum) _mean[sum] = uint8_t((sum * inv + (uint64_t(1) << 31)) >> 32);
    }
    uint8_t operator()(uint32_t sum) const { return _mean[sum]; }

private:
    std::vector<uint8_t> _mean;
};

// One horizontal box pass of radius r, zero outside: the running sum enters the row, runs
// through it and leaves it.
void boxRows(const uint8_t* src, uint8_t* dst, int w, int h, int r) {
    const BoxMean mean(2 * r + 1);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = src + size_t(y) * size_t(w);
        uint8_t* out = dst + size_t(y) * size_t(w);
        uint32_t acc = 0;
        for (int x = 0; x < std::min(r, w); ++x) acc += in[x];
        int x = 0;
        for (; x < w && x <= r; ++x) {  // nothing leaves yet
            if (x + r < w) acc += in[x + r];
            out[x] = mean(acc);
        }
        for (; x + r < w; ++x) {
            acc += in[x + r];
            acc -= in[x - r - 1];
            out[x] = mean(acc);
        }
        for (; x < w; ++x) {  // nothing enters any more
            acc -= in[x - r - 1];
            out[x] = mean(acc);
        }
    }
}

// One vertical box pass of radius r: a running sum per column, walking the rows in order.
void boxColumns(const uint8_t* src, uint8_t* dst, int w, int h, int r) {
    const BoxMean mean(2 * r + 1);
    const size_t stride = size_t(w);
    std::vector<uint32_t> acc(stride, 0);
    for (int y = 0; y < std::min(r, h); ++y) {
        const uint8_t* row = src + size_t(y) * stride;
        for (size_t i = 0; i < stride; ++i) acc[i] += row[i];
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = y + r < h ? src + size_t(y + r) * stride : nullptr;
        const uint8_t* outOf = y - r - 1 >= 0 ? src + size_t(y - r - 1) * stride : nullptr;
        uint8_t* out = dst + size_t(y) * stride;
        if (in && outOf) {
            for (size_t i = 0; i < stride; ++i) acc[i] = acc[i] + in[i] - outOf[i];
        } else if (in) {
            for (size_t i = 0; i < stride; ++i) acc[i] += in[i];
        } else if (outOf) {
            for (size_t i = 0; i < stride; ++i) acc[i] -= outOf[i];
        }
        for (size_t i = 0; i < stride; ++i) out[i] = mean(acc[i]);
    }
}

}  // namespace

std::vector<uint8_t> blurredAlpha(const QImage& layer, double sigma) {
    const QImage argb = layer.format() == QImage::Format_ARGB32_Premultiplied || layer.format() == QImage::Format_ARGB32
                            ? layer
                            : layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = argb.width(), h = argb.height();
    std::vector<uint8_t> a(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uint8_t* out = a.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) out[x] = uint8_t(qAlpha(row[x]));
    }
    if (sigma <= 0 || a.empty()) return a;
    std::vector<uint8_t> b(a.size());
    for (int width : gaussianBoxWidths(sigma)) {
        const int r = (width - 1) / 2;
        if (r == 0) continue;
        boxRows(a.data(), b.data(), w, h, r);
        boxColumns(b.data(), a.data(), w, h, r);
    }
    return a;
}

QImage meterGlow(const QImage& layer, double sigma, QRgb color) {
    const std::vector<uint8_t> alpha = blurredAlpha(layer, sigma);
    // The colour at every alpha, premultiplied.
    std::array<QRgb, 256> shade{};
    for (int a = 0; a < 256; ++a) {
        const int alphaOf = int(std::lround(a * qAlpha(color) / 255.0));
        shade[size_t(a)] = qPremultiply(qRgba(qRed(color), qGreen(color), qBlue(color), alphaOf));
    }
    QImage glow(layer.size(), QImage::Format_ARGB32_Premultiplied);
    glow.setDevicePixelRatio(layer.devicePixelRatio());
    const int w = layer.width();
    for (int y = 0; y < layer.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(glow.scanLine(y));
        const uint8_t* in = alpha.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) row[x] = shade[in[x]];
    }
    return glow;
}

}  // namespace orlun
