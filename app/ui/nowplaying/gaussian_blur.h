#pragma once
// A fast separable Gaussian blur for offscreen layers (QPainter has none): three box passes
// per axis approximate the Gaussian; from sigma 8 on, a copy reduced by 2 or 4
// (block-averaged) is blurred and scaled back bilinearly: the detail lost is far below what
// the blur keeps.
// The outside of the image counts as transparent; callers leave room (3 sigma) for the
// spread. Thread: any (pure function on its own copy).

#include <QImage>
#include <array>

namespace orlun {

// Box widths (odd) of three passes whose sum approximates a Gaussian of this sigma.
std::array<int, 3> gaussianBoxWidths(double sigma);

// A blurred image kept reduced: drawn scaled by `factor` (smoothly) it covers the source's
// pixels from the top left, its pixel centres on the centres of the blocks it averaged.
struct ReducedBlur {
    QImage image;
    int factor = 1;
};
ReducedBlur gaussianBlurReduced(const QImage& image, double sigma);

// The image (converted to ARGB32 premultiplied) blurred with the given sigma in pixels; a
// sigma of 0 or less answers the converted image. Does not throw beyond allocation.
QImage gaussianBlurFast(const QImage& image, double sigma);

}  // namespace orlun
