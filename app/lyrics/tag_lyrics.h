#pragma once
// Lyrics stored inside an audio file's own tags: ID3v2 (USLT, millisecond SYLT as LRC text,
// TXXX lyrics) at the start of MPEG files, FLAC Vorbis comments and the MP4 lyrics item.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace orlun {

class ByteSource;

// Reads the lyrics in a background worker; none when the file has none or cannot be read.
// Thread: main. Does not throw.
QCoro::Task<std::optional<QString>> readEmbeddedLyrics(QString path);

// The same, blocking. Thread: any. Does not throw.
std::optional<QString> readEmbeddedLyricsSync(const QString& path) noexcept;

// The same over bytes already open (tests, fuzzing). Does not throw.
std::optional<QString> readEmbeddedLyrics(ByteSource& source) noexcept;

}  // namespace orlun
