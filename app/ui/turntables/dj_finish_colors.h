#pragma once
// The DJ player's three finishes: plinth gradient, brushing hairline and edge colour, and
// whether it is the dark finish (black is the only one). Also the three metal shaders of the
// DJ parts. Thread: any.

#include <QLinearGradient>
#include <QRectF>
#include <QRgb>
#include <array>

#include "settings/setting_enums.h"

namespace orlun {

struct DjFinishColors {
    std::array<QRgb, 3> plinth{};
    QRgb hairline = 0;
    QRgb edge = 0;
    bool dark = false;

    static DjFinishColors of(DjFinish finish) noexcept;
};

// The metal shaders laid over a shape's bounds (horizontal).
QLinearGradient metalA(const QRectF& bounds);
QLinearGradient metalB(const QRectF& bounds);
QLinearGradient metalC(const QRectF& bounds);

}  // namespace orlun
