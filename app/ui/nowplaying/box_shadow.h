#pragma once
// A shadow cast by a box: colour, offset, blur value (its sigma is half of it) and spread.
// Thread: any (plain value).

#include <QColor>
#include <QPointF>

namespace orlun {

struct BoxShadow {
    QColor color;
    QPointF offset;
    double blur = 0;
    double spread = 0;

    bool operator==(const BoxShadow& o) const noexcept {
        return color == o.color && offset == o.offset && blur == o.blur && spread == o.spread;
    }
};

}  // namespace orlun
