#pragma once
// The "orlun/pip" channel: the host's picture-in-picture window. No host here handles it,
// so calls answer not implemented and the App falls back to its own mini mode. Thread: any.

#include <QLatin1StringView>

namespace orlun::pip_channel {

inline constexpr QLatin1StringView name{"orlun/pip"};

namespace method {
// True when the host entered picture-in-picture.
inline constexpr QLatin1StringView enter{"enter"};
}  // namespace method

}  // namespace orlun::pip_channel
