#include "ui/band/meter_glow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "ui/nowplaying/gaussian_blur.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orlun {

namespace {

// The rounded mean of a box of `width` bytes by its sum, (sum x floor(2^32 / width) + 2^31)
// >> 32, found again as 16-bit steps that answer the same byte for every sum such a box can
// have: ((sum + k) x mul) >> 16 >> shift. The passes then work on whole vectors of 16-bit
// sums. Every odd width from 3 to 255 has such a form; a wider box, whose sums pass 16 bits,
// keeps the exact 64-bit one.
class BoxMean {
public:
    explicit BoxMean(int width) : _inv((uint64_t(1) << 32) / uint64_t(width)) {
        const uint32_t most = 255u * uint32_t(width);
        if (most + uint32_t(width) >= 65536) return;
        for (int shift = 0; shift < 8 && !_mul; ++shift) {
            const uint32_t base = (uint32_t(1) << (16 + shift)) / uint32_t(width);
            for (uint32_t mul = base; mul <= base + 1 && mul < 65536 && !_mul; ++mul) {
                for (uint32_t k : {uint32_t(width) / 2, uint32_t(width + 1) / 2}) {
                    bool same = true;
                    for (uint32_t sum = 0; sum <= most && same; ++sum) same = exact(sum) == (((sum + k) * mul) >> 16 >> shift);
                    if (same) {
                        _mul = uint16_t(mul);
                        _add = uint16_t(k);
                        _shift = shift;
                        break;
                    }
                }
            }
        }
    }
    uint32_t exact(uint32_t sum) const { return uint32_t((sum * _inv + (uint64_t(1) << 31)) >> 32); }
    // Whether the 16-bit form holds (and so sums fit 16 bits).
    bool narrow() const { return _mul != 0; }

    // out[i] = the mean of the box sum hi[i] - lo[i] (16-bit sums, wrapping).
    void apply(const uint16_t* hi, const uint16_t* lo, uint8_t* out, size_t n) const {
        const uint16_t mul = _mul, add = _add;
        const int shift = _shift;
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i m = _mm_set1_epi16(short(mul)), k = _mm_set1_epi16(short(add));
        const __m128i by = _mm_cvtsi32_si128(shift);
        const auto eight = [&](size_t at) {
            const __m128i sum = _mm_add_epi16(_mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + at)),
                                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + at))),
                                              k);
            return _mm_srl_epi16(_mm_mulhi_epu16(sum, m), by);
        };
        for (; i + 16 <= n; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(eight(i), eight(i + 8)));
#endif
        for (; i < n; ++i) {
            const uint16_t sum = uint16_t(hi[i] - lo[i] + add);
            out[i] = uint8_t(uint16_t((uint32_t(sum) * mul) >> 16) >> shift);
        }
    }

private:
    uint64_t _inv;
    uint16_t _mul = 0, _add = 0;
    int _shift = 0;
};

// The mean of a width, found once per thread for the widths whose sums fit 16 bits.
BoxMean boxMeanOf(int width) {
    thread_local std::array<std::optional<BoxMean>, 256> kept;
    if (width >= int(kept.size())) return BoxMean(width);
    std::optional<BoxMean>& mean = kept[size_t(width)];
    if (!mean) mean.emplace(width);
    return *mean;
}

// to[j] = the sum of in[0 .. j - 1] (wrapping 16-bit) for j < n; answers the sum of all n.
// With SSE2, eight at a time: the sums within the eight by shifting and adding, then the
// total so far carried in from the last lane.
uint16_t runningTotals(const uint8_t* in, uint16_t* to, size_t n) {
    uint16_t run = 0;
    size_t j = 0;
#if defined(__SSE2__)
    __m128i carry = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (; j + 8 <= n; j += 8) {
        const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + j)), zero);
        __m128i v = _mm_add_epi16(x, _mm_slli_si128(x, 2));  // lane k: the sum up to k
        v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi16(v, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + j), _mm_sub_epi16(v, x));
        const __m128i top = _mm_shufflehi_epi16(v, 0xFF);  // lane 7 into every lane
        carry = _mm_unpackhi_epi64(top, top);
    }
    if (j > 0) run = uint16_t(_mm_extract_epi16(carry, 0));
#endif
    for (; j < n; ++j) {
        to[j] = run;
        run = uint16_t(run + in[j]);
    }
    return run;
}

// The rows of an alpha picture that may hold something: every row before `from` and from
// `to` on is 0. The meter's bars fill only a middle strip of their layer, and a box pass
// spreads a strip by its radius alone, so the passes skip the rows known to stay 0.
struct Rows {
    int from, to;
};

// One horizontal box pass of radius r, zero outside, for a narrow mean, over the rows that
// may hold something (the others of `dst` are left as they were): a row's running total
// (wrapping 16-bit, its differences are exact) padded by its first and last value, then
// every mean at once from the totals 2r + 1 apart.
void boxAcross(const uint8_t* src, uint8_t* dst, int w, Rows rows, int r, const BoxMean& mean,
               std::vector<uint16_t>& total) {
    const size_t n = size_t(w), span = size_t(2 * r + 1);
    total.assign(n + span, 0);
    for (int y = rows.from; y < rows.to; ++y) {
        const uint8_t* in = src + size_t(y) * n;
        uint16_t* t = total.data();
        // t[j + r] = the sum of in[0 .. j - 1], for j from -r to w + r.
        const uint16_t run = runningTotals(in, t + r, n);
        for (size_t j = n + size_t(r); j < n + span; ++j) t[j] = run;
        // The box of x covers in[x - r .. x + r]: totals at x + r + 1 and x - r.
        mean.apply(t + span, t, dst + size_t(y) * n, n);
    }
}

// One vertical box pass of radius r, zero outside, for a narrow mean: a running 16-bit sum
// per column, walking the rows in order. Only `rows` of `src` are read (the others count as
// 0); every row of `dst` is written. Answers the rows of `dst` that may hold something.
Rows boxDown(const uint8_t* src, uint8_t* dst, int w, int h, Rows rows, int r, const BoxMean& mean,
             std::vector<uint16_t>& acc) {
    const size_t n = size_t(w);
    const Rows out{std::max(rows.from - r, 0), std::min(rows.to + r, h)};
    std::fill(dst, dst + size_t(out.from) * n, uint8_t(0));
    std::fill(dst + size_t(out.to) * n, dst + size_t(h) * n, uint8_t(0));
    acc.assign(2 * n, 0);
    uint16_t* sum = acc.data();
    const uint16_t* none = acc.data() + n;  // zeros: the mean takes sum - 0
    const auto held = [&](int y) { return y >= rows.from && y < rows.to ? src + size_t(y) * n : nullptr; };
    // The box of the first row written reaches back no further than `rows.from`.
    for (int y = rows.from; y < std::min(out.from + r, rows.to); ++y) {
        const uint8_t* row = src + size_t(y) * n;
        for (size_t i = 0; i < n; ++i) sum[i] = uint16_t(sum[i] + row[i]);
    }
    for (int y = out.from; y < out.to; ++y) {
        const uint8_t* in = held(y + r);
        const uint8_t* outOf = held(y - r - 1);
        if (in && outOf) {
            for (size_t i = 0; i < n; ++i) sum[i] = uint16_t(sum[i] + in[i] - outOf[i]);
        } else if (in) {
            for (size_t i = 0; i < n; ++i) sum[i] = uint16_t(sum[i] + in[i]);
        } else if (outOf) {
            for (size_t i = 0; i < n; ++i) sum[i] = uint16_t(sum[i] - outOf[i]);
        }
        mean.apply(sum, none, dst + size_t(y) * n, n);
    }
    return out;
}

// Both passes for a box whose sums pass 16 bits: running 32-bit sums and the exact mean.
void boxWide(uint8_t* a, uint8_t* b, int w, int h, int r, const BoxMean& mean) {
    const size_t n = size_t(w);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = a + size_t(y) * n;
        uint32_t acc = 0;
        for (int x = 0; x <= std::min(r, w - 1); ++x) acc += in[x];
        for (int x = 0; x < w; ++x) {
            b[size_t(y) * n + size_t(x)] = uint8_t(mean.exact(acc));
            if (x + r + 1 < w) acc += in[x + r + 1];
            if (x - r >= 0) acc -= in[x - r];
        }
    }
    std::vector<uint32_t> acc(n, 0);
    for (int y = 0; y <= std::min(r, h - 1); ++y)
        for (size_t i = 0; i < n; ++i) acc[i] += b[size_t(y) * n + i];
    for (int y = 0; y < h; ++y) {
        for (size_t i = 0; i < n; ++i) a[size_t(y) * n + i] = uint8_t(mean.exact(acc[i]));
        if (y + r + 1 < h)
            for (size_t i = 0; i < n; ++i) acc[i] += b[size_t(y + r + 1) * n + i];
        if (y - r >= 0)
            for (size_t i = 0; i < n; ++i) acc[i] -= b[size_t(y - r) * n + i];
    }
}

// The alpha of `layer` (ARGB32, premultiplied or not) blurred into `a`, with `b` and `sums`
// as room to work in. Answers the rows of `a` that may hold something (all others are 0).
Rows blurAlphaInto(const QImage& layer, double sigma, std::vector<uint8_t>& a, std::vector<uint8_t>& b,
                   std::vector<uint16_t>& sums, Rows* inked = nullptr) {
    const int w = layer.width(), h = layer.height();
    a.resize(size_t(w) * size_t(h));
    Rows rows{h, 0};
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        uint8_t* out = a.data() + size_t(y) * size_t(w);
        uint8_t any = 0;
        for (int x = 0; x < w; ++x) {
            out[x] = uint8_t(qAlpha(row[x]));
            any |= out[x];
        }
        if (any) {
            rows.from = std::min(rows.from, y);
            rows.to = y + 1;
        }
    }
    if (rows.from >= rows.to) rows = Rows{0, 0};  // nothing to blur: all 0
    if (inked) *inked = rows;
    if (rows.from >= rows.to) return rows;
    if (sigma <= 0) return rows;
    b.resize(a.size());
    for (int width : gaussianBoxWidths(sigma)) {
        const int r = (width - 1) / 2;
        if (r == 0) continue;
        const BoxMean mean = boxMeanOf(width);
        if (!mean.narrow()) {
            boxWide(a.data(), b.data(), w, h, r, mean);
            rows = Rows{std::max(rows.from - r, 0), std::min(rows.to + r, h)};
            continue;
        }
        boxAcross(a.data(), b.data(), w, rows, r, mean, sums);
        rows = boxDown(b.data(), a.data(), w, h, rows, r, mean, sums);
    }
    return rows;
}

}  // namespace

std::vector<uint8_t> blurredAlpha(const QImage& layer, double sigma) {
    const QImage argb = layer.format() == QImage::Format_ARGB32_Premultiplied || layer.format() == QImage::Format_ARGB32
                            ? layer
                            : layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<uint8_t> a, b;
    std::vector<uint16_t> sums;
    blurAlphaInto(argb, sigma, a, b, sums);
    return a;
}

QImage& MeterGlow::layer(QSize pixels, double dpr) {
    if (_layer.size() != pixels) _layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    _layer.setDevicePixelRatio(dpr);
    _layer.fill(Qt::transparent);
    return _layer;
}

const QImage& MeterGlow::glow(double sigma, QRgb color) {
    Rows inked{0, 0};
    const Rows rows = blurAlphaInto(_layer, sigma, _alpha, _scratch, _sums, &inked);
    _inked = QRect(0, inked.from, _layer.width(), inked.to - inked.from);
    _lit = QRect(0, rows.from, _layer.width(), rows.to - rows.from);
    // The colour at every alpha, premultiplied.
    std::array<QRgb, 256> shade{};
    for (int a = 0; a < 256; ++a) {
        const int alphaOf = int(std::lround(a * qAlpha(color) / 255.0));
        shade[size_t(a)] = qPremultiply(qRgba(qRed(color), qGreen(color), qBlue(color), alphaOf));
    }
    if (_glow.size() != _layer.size()) _glow = QImage(_layer.size(), QImage::Format_ARGB32_Premultiplied);
    _glow.setDevicePixelRatio(_layer.devicePixelRatio());
    const int w = _layer.width();
    for (int y = 0; y < _layer.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(_glow.scanLine(y));
        if (y < rows.from || y >= rows.to) {
            std::fill(row, row + w, QRgb(0));  // no alpha: transparent
            continue;
        }
        const uint8_t* in = _alpha.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) row[x] = shade[in[x]];
    }
    return _glow;
}

}  // namespace orlun
