#pragma once
// The "orlun/hdr" channel: the host's extended-brightness surface. No host here handles
// it, so calls fail and their failures are dropped. Thread: any.

#include <QLatin1StringView>

namespace orlun::hdr_channel {

inline constexpr QLatin1StringView name{"orlun/hdr"};

namespace method {
inline constexpr QLatin1StringView supported{"supported"};
}  // namespace method

}  // namespace orlun::hdr_channel
