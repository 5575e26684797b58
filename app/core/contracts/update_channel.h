#pragma once
// The "orlun/update" channel: the host's update checks. Both sides name the channel, its
// methods and their argument keys only through this header. Thread: any.

#include <QLatin1StringView>

namespace orlun::update_channel {

inline constexpr QLatin1StringView name{"orlun/update"};

namespace method {
inline constexpr QLatin1StringView getAuto{"getAuto"};
// {on}
inline constexpr QLatin1StringView setAuto{"setAuto"};
inline constexpr QLatin1StringView checkNow{"checkNow"};
// The address of the update feed (a text; "" when none is set).
inline constexpr QLatin1StringView getFeed{"getFeed"};
// {url}
inline constexpr QLatin1StringView setFeed{"setFeed"};
}  // namespace method

namespace key {
inline constexpr QLatin1StringView on{"on"};
inline constexpr QLatin1StringView url{"url"};
}  // namespace key

}  // namespace orlun::update_channel
