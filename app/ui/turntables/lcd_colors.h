#pragma once
// Background and ink of the modern player's display colours. Thread: any.

#include <QColor>

#include "settings/setting_enums.h"

namespace orlun {

struct LcdColors {
    QColor background;
    QColor ink;

    // The colours of a display colour. noexcept.
    static LcdColors of(LcdColor color) noexcept;
};

}  // namespace orlun
