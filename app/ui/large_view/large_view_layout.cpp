/*
 * Derives each measure from the ones before it, so the order of the assignments matters.
 */
#include "ui/large_view/large_view_layout.h"

#include <algorithm>

namespace orlun {

LargeViewLayout LargeViewLayout::of(double W, double H, PlayerKind kind) {
    LargeViewLayout l;
    l.wide = W >= wideFrom;
    l.k = kind == PlayerKind::modern ? 1.03 : 1;
    // At 1200 x 800 with k = 1: min(560, 760, 432) = 432, so textLeft is 490, textWidth 350 and
    // cover 175.
    l.player = std::max(0.0, std::min({l.wide ? 560.0 : 420.0, H - 40, (l.wide ? 0.36 : 0.46) * W / l.k}));
    l.textLeft = l.k * l.player + margin + 30;
    l.textWidth = std::max(0.0, l.wide ? std::min(W - l.textLeft - 360, 520.0) : W - l.textLeft - margin);
    l.cover = l.wide ? std::max(0.0, std::min({0.38 * H, l.textWidth / 2, 260.0})) : 0;
    l.playerSquare = QRectF(margin, (H - l.player) / 2, l.player, l.player);
    l.texts = QRectF(l.textLeft, 20, l.textWidth, std::max(0.0, H - 40));
    if (l.wide) {
        // 56 is the gap plus the right margin, 28 each.
        const double w = std::max(0.0, W - l.textLeft - l.textWidth - 56);
        l.lyrics = QRectF(W - margin - w, 56, w, std::max(0.0, H - 56 - 20));
    }
    return l;
}

}  // namespace orlun
