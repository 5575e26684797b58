#pragma once
// The "orlun/media" channel: lyrics files and playlist files read by the host for the App.
// Both sides name the channel, its methods and their argument keys only through this
// header. Thread: any.

#include <QLatin1StringView>

namespace orlun::media_channel {

inline constexpr QLatin1StringView name{"orlun/media"};

namespace method {
// {path} of a song: {bytes} of the ".lrc" file beside it, or null.
inline constexpr QLatin1StringView readLyricsFile{"readLyricsFile"};
// How many lyrics folders the host may read.
inline constexpr QLatin1StringView lyricsFolders{"lyricsFolders"};
inline constexpr QLatin1StringView pickLyricsFolder{"pickLyricsFolder"};
// The chosen playlist file as {name, bytes, dir}, or null when cancelled.
inline constexpr QLatin1StringView pickPlaylistFile{"pickPlaylistFile"};
}  // namespace method

namespace key {
inline constexpr QLatin1StringView path{"path"};
inline constexpr QLatin1StringView bytes{"bytes"};
inline constexpr QLatin1StringView name{"name"};
inline constexpr QLatin1StringView dir{"dir"};
}  // namespace key

}  // namespace orlun::media_channel
