#pragma once
// The "orlun/qr" channel: the host's camera scanning QR codes for the App's scanner. Both
// sides name the channel, its methods and their argument keys only through this header.
// Thread: any.

#include <QLatin1StringView>

namespace orlun::qr_channel {

inline constexpr QLatin1StringView name{"orlun/qr"};

// Called by the App, answered by the host.
namespace method {
// Opens the camera: {status, textureId, width, height} or {status, error}.
inline constexpr QLatin1StringView start{"start"};
inline constexpr QLatin1StringView pause{"pause"};
inline constexpr QLatin1StringView resume{"resume"};
inline constexpr QLatin1StringView close{"close"};
}  // namespace method

// Sent by the host: the text of a code seen.
namespace app {
inline constexpr QLatin1StringView onQr{"onQr"};
}  // namespace app

namespace status {
inline constexpr QLatin1StringView scanning{"scanning"};
inline constexpr QLatin1StringView noCamera{"noCamera"};
inline constexpr QLatin1StringView failed{"failed"};
}  // namespace status

namespace key {
inline constexpr QLatin1StringView status{"status"};
inline constexpr QLatin1StringView textureId{"textureId"};
inline constexpr QLatin1StringView width{"width"};
inline constexpr QLatin1StringView height{"height"};
inline constexpr QLatin1StringView error{"error"};
}  // namespace key

}  // namespace orlun::qr_channel
