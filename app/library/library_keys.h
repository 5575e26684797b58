#pragma once
// Names this area shares with stored files, preferences and the host.

#include <QString>

namespace orlun::library_keys {

// Preference: the music folders (list of texts).
inline const QString kMusicDirs = QStringLiteral("win.musicDirs");
// The scan cache, in the application support folder.
inline const QString kScanCacheFile = QStringLiteral("win_tags.json");

}  // namespace orlun::library_keys
