#pragma once
// The wood player's plinth as one drawing below the record: the finish's grain texture in a
// box at (4, 4), 392 x 392, covering it with corners of radius 30 and a warm brown shadow,
// the WoodPainter over it, and the engraved maker mark (the same for every finish).
// Thread: main thread.

#include <QSizeF>

#include "settings/setting_enums.h"
#include "ui/turntables/logo.h"

class QPainter;

namespace orlun {

struct WoodBase {
    WoodColor finish = WoodColor::oak;

    bool operator==(const WoodBase& o) const noexcept { return finish == o.finish; }
    bool operator!=(const WoodBase& o) const noexcept { return !(*this == o); }

    // The engraved mark: vertical at (378, 300), length 76, all in emboss[0].
    static Logo mark();

    void paint(QPainter& painter, QSizeF size) const;
    void draw(QPainter& painter) const;
};

}  // namespace orlun
