#pragma once
// The "orlun/pip" channel: the host's picture-in-picture window. No host here handles it,
// so calls answer not implemented and the App falls back to its own mini mode. Thread: any.

#include <QLatin1StringView>

namespace orlun::pip_channel {

inline constexpr QLatin1StringView name{"orlun/pip"};

namespace method {
// App to host: true when the host entered picture-in-picture.
inline constexpr QLatin1StringView enter{"enter"};
// App to host: the state the host's window shows (a map of the keys below).
inline constexpr QLatin1StringView setState{"setState"};
// Host to App: the host's window entered (true) or left picture-in-picture.
inline constexpr QLatin1StringView onPip{"onPip"};
// Host to App: a control of the host's window (see control below).
inline constexpr QLatin1StringView onControl{"onControl"};
}  // namespace method

namespace key {
inline constexpr QLatin1StringView playing{"playing"};
inline constexpr QLatin1StringView hasMedia{"hasMedia"};
inline constexpr QLatin1StringView autoEnter{"auto"};
inline constexpr QLatin1StringView labels{"labels"};
}  // namespace key

namespace control {
inline constexpr int previous = 1;
inline constexpr int playPause = 2;
inline constexpr int next = 3;
}  // namespace control

}  // namespace orlun::pip_channel
