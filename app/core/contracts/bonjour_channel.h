#pragma once
// The "orlun/bonjour" channel: the host publishes the sync service on the local network
// for the App. Both sides name the channel, its methods and their argument keys only
// through this header. Thread: any.

#include <QLatin1StringView>

namespace orlun::bonjour_channel {

inline constexpr QLatin1StringView name{"orlun/bonjour"};

namespace method {
// {type, name, port, txt (a map of texts)}: replaces the published service; true when
// published.
inline constexpr QLatin1StringView advertise{"advertise"};
inline constexpr QLatin1StringView stop{"stop"};
}  // namespace method

namespace key {
inline constexpr QLatin1StringView type{"type"};
inline constexpr QLatin1StringView name{"name"};
inline constexpr QLatin1StringView port{"port"};
inline constexpr QLatin1StringView txt{"txt"};
}  // namespace key

}  // namespace orlun::bonjour_channel
