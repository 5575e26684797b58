#pragma once
// The messages of a playlist file import. Thread: main thread (texts follow the language).

#include <QString>

#include "playlists/m3u_import_result.h"

namespace orlun {

// Whether a picked file's name is a playlist file: ".m3u" or ".m3u8" in any letter case.
bool isPlaylistFileName(const QString& name);

// What an import reports: with a playlist, 'Imported "{name}" ({n} songs)' and the notes
// after a space; without one, "None of the songs were found on this device" and the notes in
// parentheses. The notes (unmatched entries, skipped internet streams) only when above 0.
QString importMessage(const M3uImportResult& result);

}  // namespace orlun
