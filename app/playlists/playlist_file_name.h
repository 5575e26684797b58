#pragma once
// Safe file names for exported playlists. Names come from other devices through sync, so
// the result never holds a path separator, a control character or a reserved device name.
// Thread: any (pure).

#include <QSet>
#include <QString>

namespace orlun {

// The file name (ending ".m3u8") for a playlist called `name`: NFC; < > : " / \ | ? * and
// U+0000-U+001F become "_"; trimmed; trailing dots and blanks removed; "playlist" when
// nothing is left; "_" in front of a reserved device name (con, prn, aux, nul, com1-9,
// lpt1-9, also with an extension such as "con.txt"); at most 120 UTF-16 units, never
// splitting a surrogate pair. When `taken` holds the name (compared in lower case), the
// first free of "<name> (2).m3u8", "<name> (3).m3u8", ...
QString playlistFileName(const QString& name, const QSet<QString>& taken = {});

}  // namespace orlun
