#pragma once
// Where the parts of the large now-playing view go for a view of W x H logical pixels: the
// record player's size, the texts column, the cover size and (wide views) the lyrics
// column. Plain values. Thread: any; nothing here throws.

#include <QRectF>

#include "ui/nowplaying/player_look.h"

namespace orlun {

struct LargeViewLayout {
    static constexpr double wideFrom = 1100;
    static constexpr double margin = 28;
    static constexpr double minCover = 40;  // a cover this size or smaller is not shown

    bool wide = false;
    double k = 1;       // the modern player's box is 3 % wider than its height
    double player = 0;  // T: side of the record player's square
    double textLeft = 0;   // X
    double textWidth = 0;  // F
    double cover = 0;      // G (0 in a narrow view)
    QRectF playerSquare;   // the record player's square
    QRectF texts;          // the texts column
    QRectF lyrics;         // the lyrics column (empty in a narrow view)

    bool showsCoverFlow() const noexcept { return wide && cover > minCover; }

    static LargeViewLayout of(double width, double height, PlayerKind kind);
};

}  // namespace orlun
