/*
 * Maps a display colour to its fixed background and ink; warm leaves the switch and shares the
 * last return with unlisted values.
 */
#include "ui/turntables/lcd_colors.h"

namespace orlun {

LcdColors LcdColors::of(LcdColor color) noexcept {
    switch (color) {
    case LcdColor::blue: return {QColor::fromRgba(0xFFB3D1E3), QColor::fromRgba(0xFF07111D)};
    case LcdColor::white: return {QColor::fromRgba(0xFFEFF1F0), QColor::fromRgba(0xFF16171B)};
    case LcdColor::warm: break;
    }
    return {QColor::fromRgba(0xFFE0DBCD), QColor::fromRgba(0xFF141319)};
}

}  // namespace orlun
