#pragma once
// The modern player's nine body colours: main, light and shade colour of each ModernBody.
// Thread: any.

#include <QRgb>

#include "settings/setting_enums.h"

namespace orlun {

struct ModernBodyColors {
    QRgb main = 0;
    QRgb light = 0;
    QRgb shade = 0;

    // The row of a body colour. noexcept.
    static ModernBodyColors of(ModernBody body) noexcept;
};

}  // namespace orlun
