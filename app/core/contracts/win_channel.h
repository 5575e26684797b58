#pragma once
// The "orlun/win" channel between the App and the host: the window's host services (now
// playing, keeping the display awake, the computer's names, start at login) called by the
// App, and the quit request and media keys the host sends to the App. Both sides name the
// channel, its methods and their argument keys only through this header. Thread: any.

#include <QLatin1StringView>

namespace orlun::win_channel {

inline constexpr QLatin1StringView name{"orlun/win"};

// Called by the App, answered by the host.
namespace method {
// A map of the now-playing state (keys below); an empty map clears it. Answers true.
inline constexpr QLatin1StringView mediaUpdate{"mediaUpdate"};
// {on}: hold or release the display-sleep inhibition. Answers true.
inline constexpr QLatin1StringView keepAwake{"keepAwake"};
// {l, t, w, h}: where the window's maximise button is. Answers true.
inline constexpr QLatin1StringView maxButtonRect{"maxButtonRect"};
// The player's volume (a double, 0..1) for the desktop's media controls. Answers true.
inline constexpr QLatin1StringView mediaVolume{"mediaVolume"};
inline constexpr QLatin1StringView getVolume{"getVolume"};
inline constexpr QLatin1StringView setVolume{"setVolume"};
// The computer's name for people / the root volume's name; null when unknown.
inline constexpr QLatin1StringView computerName{"computerName"};
inline constexpr QLatin1StringView bootVolumeName{"bootVolumeName"};
inline constexpr QLatin1StringView getStartAtLogin{"getStartAtLogin"};
// {on}. Fails with a PlatformError when the login item cannot be written.
inline constexpr QLatin1StringView setStartAtLogin{"setStartAtLogin"};
}  // namespace method

// Sent or called by the host, answered by the App.
namespace app {
// The desktop asks the program to quit; answers once the App has run its quit.
inline constexpr QLatin1StringView quit{"quit"};
// A media key or remote command: the argument is one of the buttons below.
inline constexpr QLatin1StringView onMediaButton{"onMediaButton"};
// A remote seek: the argument is the position in milliseconds.
inline constexpr QLatin1StringView onMediaSeek{"onMediaSeek"};
// A remote volume change: the argument is the wanted volume (a double; clamped to 0..1).
inline constexpr QLatin1StringView onMediaVolume{"onMediaVolume"};
}  // namespace app

namespace button {
inline constexpr QLatin1StringView play{"play"};
inline constexpr QLatin1StringView pause{"pause"};
inline constexpr QLatin1StringView next{"next"};
inline constexpr QLatin1StringView previous{"previous"};
}  // namespace button

namespace key {
inline constexpr QLatin1StringView on{"on"};
// mediaUpdate
inline constexpr QLatin1StringView hasMedia{"hasMedia"};
inline constexpr QLatin1StringView playing{"playing"};
inline constexpr QLatin1StringView trackChanged{"trackChanged"};
inline constexpr QLatin1StringView hasNext{"hasNext"};
inline constexpr QLatin1StringView hasPrevious{"hasPrevious"};
inline constexpr QLatin1StringView position{"position"};  // ms
inline constexpr QLatin1StringView duration{"duration"};  // ms
inline constexpr QLatin1StringView seeked{"seeked"};
inline constexpr QLatin1StringView title{"title"};
inline constexpr QLatin1StringView artist{"artist"};
inline constexpr QLatin1StringView album{"album"};
inline constexpr QLatin1StringView artPath{"artPath"};
// maxButtonRect
inline constexpr QLatin1StringView left{"l"};
inline constexpr QLatin1StringView top{"t"};
inline constexpr QLatin1StringView width{"w"};
inline constexpr QLatin1StringView height{"h"};
}  // namespace key

}  // namespace orlun::win_channel
