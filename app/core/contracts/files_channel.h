#pragma once
// The "orlun/files" channel: the host's pickers and the Trash called by the App, and file
// drags over the window sent by the host. Both sides name the channel, its methods and
// their argument keys only through this header. Thread: any.

#include <QLatin1StringView>

namespace orlun::files_channel {

inline constexpr QLatin1StringView name{"orlun/files"};

// Called by the App, answered by the host.
namespace method {
// {title}: the chosen folder, or null when cancelled.
inline constexpr QLatin1StringView pickFolder{"pickFolder"};
// {title, filter, filterName}: the chosen files, or null when cancelled.
inline constexpr QLatin1StringView pickFiles{"pickFiles"};
// {paths}: true when every path went to the Trash.
inline constexpr QLatin1StringView recycle{"recycle"};
// {paths}: a map of each path to whether it went to the Trash.
inline constexpr QLatin1StringView recycleEach{"recycleEach"};
}  // namespace method

// Sent by the host: {state, x, y, paths (on drop)}.
namespace app {
inline constexpr QLatin1StringView onFileDrag{"onFileDrag"};
}  // namespace app

namespace drag {
inline constexpr QLatin1StringView enter{"enter"};
inline constexpr QLatin1StringView over{"over"};
inline constexpr QLatin1StringView leave{"leave"};
inline constexpr QLatin1StringView drop{"drop"};
}  // namespace drag

namespace key {
inline constexpr QLatin1StringView title{"title"};
inline constexpr QLatin1StringView filter{"filter"};
inline constexpr QLatin1StringView filterName{"filterName"};
inline constexpr QLatin1StringView paths{"paths"};
inline constexpr QLatin1StringView state{"state"};
inline constexpr QLatin1StringView x{"x"};
inline constexpr QLatin1StringView y{"y"};
}  // namespace key

}  // namespace orlun::files_channel
