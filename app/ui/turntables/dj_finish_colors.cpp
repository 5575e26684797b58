/*
 * Supplies the colour sets of the DJ finishes and the horizontal metal gradients that the DJ
 * painters lay over their parts.
 */
#include "ui/turntables/dj_finish_colors.h"

#include "ui/turntables/body_paint.h"

namespace orlun {

// Black leaves the switch and shares the final return, so a value outside the enumerators also
// gets the dark set.
DjFinishColors DjFinishColors::of(DjFinish finish) noexcept {
    switch (finish) {
    case DjFinish::silver: return {{0xFFEEF0F2, 0xFFCDD2D7, 0xFFAEB4BB}, 0x59FFFFFF, 0xFF8D949C, false};
    case DjFinish::white: return {{0xFFFFFFFF, 0xFFEEF0F3, 0xFFDFE3E8}, 0x04000000, 0xFFC9CED5, false};
    case DjFinish::black: break;
    }
    return {{0xFF2C2F35, 0xFF191B1F, 0xFF0F1013}, 0x09FFFFFF, 0xFF0A0B0D, true};
}

QLinearGradient metalA(const QRectF& r) {
    // Stops run from 0 at one side of the bounds to 1 at the other.
    return metalH(r, {0xFF7D858F, 0xFFFFFFFF, 0xFFC3C9D0, 0xFF6F777F}, {0, 0.3, 0.55, 1});
}

QLinearGradient metalB(const QRectF& r) {
    return metalH(r, {0xFF4C535B, 0xFFE9EDF0, 0xFFFFFFFF, 0xFF8D959E, 0xFF4C535B},
                  {0, 0.28, 0.45, 0.72, 1});
}

QLinearGradient metalC(const QRectF& r) {
    return metalH(r, {0xFF6C747D, 0xFFFFFFFF, 0xFFCDD2D8, 0xFF5F676F}, {0, 0.3, 0.55, 1});
}

}  // namespace orlun
