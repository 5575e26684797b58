#pragma once
// Path rules of playlist files: entries written by any player on any system (POSIX or
// Windows paths, file URIs) resolved against the folder of the file, path keys for
// matching, and the relative paths written into exported files. Thread: any (pure).

#include <QString>
#include <optional>

#include "playlists/m3u_document.h"

namespace orlun {

// A drive letter, a colon and a separator at the start, or any "\" in the text.
bool looksWindowsPath(const QString& path);

// POSIX normalisation: duplicate separators, "." segments and resolvable ".." segments
// removed, no trailing separator; "" gives ".".
QString normalizePosixPath(const QString& path);

// The key under which a path is matched: NFC, "\" -> "/", POSIX-normalised. Letter case is
// kept (file systems here tell case apart).
QString normalizePathKey(const QString& path);

// The key of a library song's own (local) path: NFC, POSIX-normalised; "\" is kept, as it
// is an ordinary file-name character here.
QString normalizeLocalPathKey(const QString& path);

// A file URI as a file path, Windows style ("C:\..." or "\\host\share\...") or POSIX
// style; none when the text is not a usable file URI (a query or fragment, a host in
// POSIX style, an escaped separator inside a segment, bytes that are not UTF-8).
std::optional<QString> fileUrlToPath(const QString& url, bool windowsStyle);

// The path an entry names, for a playlist file kept in `baseFolder`: none for a URL
// (and for a file URI that cannot be converted); an absolute path unchanged; a relative
// one joined to the base folder with "/" separators.
std::optional<QString> resolveEntryPath(const M3uEntry& entry, const QString& baseFolder);

// The text to write for `trackPath` in a playlist kept in `folder`: the relative path
// with "/" separators ("../Artist/a.mp3"), or the whole path when it lies on another
// Windows drive. Both paths are taken in NFC.
QString relativeForM3u(const QString& trackPath, const QString& folder);

// The folder part of a POSIX path: "." when it has no "/", "/" for a file at the root.
QString posixDirname(const QString& path);

}  // namespace orlun
