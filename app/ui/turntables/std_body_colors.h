#pragma once
// The standard player's body colours: whether a body shades as a dark body, and its three
// gradient colours. Thread: any.

#include <QRgb>
#include <array>

#include "settings/setting_enums.h"

namespace orlun {

struct StdBodyColors {
    bool darkBody = true;
    std::array<QRgb, 3> colors{};

    // The row of a body; auto follows the interface (navy when dark, white when light).
    static StdBodyColors of(StdBody body, bool dark) noexcept;
};

}  // namespace orlun
