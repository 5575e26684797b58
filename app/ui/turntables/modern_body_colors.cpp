/*
 * Maps each body colour to a fixed triple of opaque ARGB values, listed in the field order main,
 * light, shade. It keeps no state, so painters can call it for every draw.
 */
#include "ui/turntables/modern_body_colors.h"

namespace orlun {

ModernBodyColors ModernBodyColors::of(ModernBody body) noexcept {
    switch (body) {
    case ModernBody::red: return {0xFFE2434B, 0xFFFF8087, 0xFFA5222A};
    case ModernBody::mint: return {0xFF2BD47E, 0xFF8BEFB8, 0xFF17995A};
    case ModernBody::sky: return {0xFF5BBCF0, 0xFFA9E0FB, 0xFF2C8BC3};
    case ModernBody::white: return {0xFFECEEF2, 0xFFFFFFFF, 0xFFBFC5CD};
    case ModernBody::black: return {0xFF2B2E35, 0xFF555B66, 0xFF111317};
    case ModernBody::orange: return {0xFFFF8A3D, 0xFFFFB98A, 0xFFC85A12};
    case ModernBody::pink: return {0xFFFF5FB4, 0xFFFFA3D3, 0xFFC23A82};
    case ModernBody::purple: return {0xFF9B6BFF, 0xFFC6A9FF, 0xFF6A3FD0};
    // Yellow leaves the switch for the final return, which also gives a value outside the enum a
    // valid row.
    case ModernBody::yellow: break;
    }
    return {0xFFF3C316, 0xFFFFE36B, 0xFFC79300};
}

}  // namespace orlun
