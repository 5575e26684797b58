#pragma once
// The modern player's body seen below the lid: the stadium stad(216, 70) in the body's shade
// colour with its drop shadow, 10 units lower than the lid so its side shows below it. Below
// the record; reaches to x 710, beyond the design square. Thread: main thread.

#include <QSizeF>

#include "settings/setting_enums.h"

class QPainter;

namespace orlun {

struct ModernShellPainter {
    ModernBody body = ModernBody::yellow;

    bool operator==(const ModernShellPainter& o) const noexcept { return body == o.body; }
    bool operator!=(const ModernShellPainter& o) const noexcept { return !(*this == o); }

    void paint(QPainter& painter, QSizeF size) const;
    void draw(QPainter& painter) const;
};

}  // namespace orlun
