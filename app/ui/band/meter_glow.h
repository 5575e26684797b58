#pragma once
// The glow of a layer drawn in one colour (the level meter's bars): since every pixel of
// such a layer is the colour at some alpha, the glow is the colour laid over the blurred
// alpha alone, a quarter of the work of blurring every channel. The blur is the separable
// one of three box passes per axis that approximates a Gaussian; the outside of the layer
// counts as transparent. Thread: any (pure functions); nothing here throws beyond allocation.

#include <QImage>
#include <QRgb>
#include <cstdint>
#include <vector>

namespace orlun {

// The alpha channel of `layer` (any format) blurred with `sigma` in pixels, one byte a
// pixel, row by row; a sigma of 0 or less answers the alpha unblurred.
std::vector<uint8_t> blurredAlpha(const QImage& layer, double sigma);

// A layer and its glow kept from frame to frame: a meter that paints every frame reuses the
// same pictures and buffers instead of taking fresh memory each time. Not copyable; one per
// view. Thread: the thread that paints.
class MeterGlow {
public:
    MeterGlow() = default;
    MeterGlow(const MeterGlow&) = delete;
    MeterGlow& operator=(const MeterGlow&) = delete;

    // The layer, `pixels` large at pixel ratio `dpr`, cleared to transparent.
    QImage& layer(QSize pixels, double dpr);
    // The layer's glow: `color` (its own alpha included) at the blurred alpha of every
    // pixel, an ARGB32 premultiplied picture of the layer's size and pixel ratio.
    const QImage& glow(double sigma, QRgb color);
    // After glow(): the rows of the layer that hold something and those of the glow that
    // are not transparent, in pixels (everything outside is transparent, so drawing only
    // these changes nothing).
    QRect inked() const { return _inked; }
    QRect lit() const { return _lit; }

private:
    QImage _layer, _glow;
    QRect _inked, _lit;
    std::vector<uint8_t> _alpha, _scratch;
    std::vector<uint16_t> _sums;
};

}  // namespace orlun
