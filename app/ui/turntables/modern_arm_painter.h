#pragma once
// The modern player's short straight tonearm, turned by `angle` degrees (clockwise) about
// its hidden pivot (330, 262), with a head striped in the body's main colour. Above the
// record, below the lid. Thread: main thread.

#include <QPointF>
#include <QSizeF>

#include "settings/setting_enums.h"

class QPainter;

namespace orlun {

struct ModernArmPainter {
    static constexpr QPointF pivot{330, 262};

    ModernBody body = ModernBody::yellow;
    double angle = 1;  // degrees

    bool operator==(const ModernArmPainter& o) const noexcept {
        return body == o.body && angle == o.angle;
    }
    bool operator!=(const ModernArmPainter& o) const noexcept { return !(*this == o); }

    // Where the stylus tip lies in the design space for an arm angle. noexcept.
    static QPointF stylusAt(double angle) noexcept;

    void paint(QPainter& painter, QSizeF size) const;
    void draw(QPainter& painter) const;

private:
    static void paintBlurredLine(QPainter& painter);
};

}  // namespace orlun
