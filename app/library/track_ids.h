#pragma once
// Identifiers of songs and albums, computed from texts: two 32-bit FNV-1a hashes over the
// UTF-16 code units, joined into one non-negative integer below 2^62.
// Thread: any.

#include <QString>
#include <QtGlobal>

namespace orlun {

// The identifier of a text: ((h1 & 0x7FFFFFFF) << 31) | (h2 & 0x7FFFFFFF), where h1 and h2
// are FNV-1a over the UTF-16 units with the start values 0x811C9DC5 and 0x050C5D1F.
qint64 textId(const QString& text) noexcept;

// Track id of a path: the identifier of its path key (case kept, "\" as "/").
qint64 trackIdOf(const QString& path);

// Album id: the identifier of the lower-cased album text, U+0001 and the lower-cased album
// artist; without an album artist, the song's folder path (its path key) takes its place,
// so such songs group per folder.
qint64 albumIdOf(const QString& album, const QString& albumArtist, const QString& path);

// The path up to its last "/"; the whole path when the last "/" is at the first position or
// there is none.
QString folderPathOf(const QString& path);

}  // namespace orlun
