#pragma once
// The merge of an animal's soft parts into one silhouette: the coverage is blurred with an
// exact Gaussian kernel (transparent outside the image) and then thresholded steeply around
// one half (alpha 6A - 2.5, clamped), so overlapping parts melt together with rounded
// joins. The colour becomes one flat colour. Pure; any thread; does not throw beyond
// allocation.

#include <QColor>
#include <QImage>

namespace orlun {

// `coverage` is an ARGB32 premultiplied image whose alpha is the parts' coverage; answers
// an image of the same size in `color` with the merged alpha. sigma in device pixels.
QImage mergeSilhouette(const QImage& coverage, double sigma, QColor color);

}  // namespace orlun
