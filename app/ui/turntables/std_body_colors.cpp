/*
 * Maps a body to its shading flag and gradient colours, after resolving auto_ to a real body.
 */
#include "ui/turntables/std_body_colors.h"

namespace orlun {

StdBodyColors StdBodyColors::of(StdBody body, bool dark) noexcept {
    if (body == StdBody::auto_) body = dark ? StdBody::navy : StdBody::white;
    switch (body) {
    case StdBody::black: return {true, {0xFF2C2E33, 0xFF1C1E22, 0xFF111215}};
    case StdBody::white: return {false, {0xFFFFFFFF, 0xFFF1F4FA, 0xFFE3E9F3}};
    case StdBody::silver: return {false, {0xFFEDEFF2, 0xFFD4D9DF, 0xFFB7BEC7}};
    case StdBody::red: return {true, {0xFFB8363F, 0xFF962630, 0xFF6E1A22}};
    case StdBody::sky: return {false, {0xFFBFE3F7, 0xFF93D0EC, 0xFF68B4DE}};
    // Navy leaves the switch for the final return, which also gives a value outside the enum a
    // valid row.
    case StdBody::navy:
    case StdBody::auto_: break;
    }
    return {true, {0xFF1D2E47, 0xFF142236, 0xFF0D1828}};
}

}  // namespace orlun
