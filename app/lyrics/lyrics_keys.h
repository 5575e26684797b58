#pragma once
// Names the lyrics share with the host and the lyrics panel.

#include <QString>

namespace orlun::lyrics_keys {

// Source labels, keys of the localisation table: lyrics files, and lyrics from the tags.
inline const QString kSourceFile = QStringLiteral(".lrc ファイル");
inline const QString kSourceEmbedded = QStringLiteral("曲に埋め込まれた歌詞");

// The largest lyrics file read (the host refuses larger ones too).
inline constexpr qint64 kMaxLyricsFileBytes = 1'048'576;

}  // namespace orlun::lyrics_keys
