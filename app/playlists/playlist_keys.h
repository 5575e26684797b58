#pragma once
// Preference keys of the playlist export.

#include <QLatin1StringView>
#include <QString>

namespace orlun::playlist_keys {

// Followed by a playlist id: the full path ("/" separators) of the file last written for
// that playlist. Never removed.
inline constexpr QLatin1StringView lastExportPrefix{"win.m3u."};

inline QString lastExport(const QString& playlistId) { return lastExportPrefix + playlistId; }

}  // namespace orlun::playlist_keys
