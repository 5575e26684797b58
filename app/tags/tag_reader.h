#pragma once
// The application's own reader of display tags, stream facts and the first cover picture of
// MP3, FLAC, MP4, WAV and Ogg (Vorbis, Opus) files. It needs no native code. Reads are
// bounded (see tag_reader.cpp); it never raises: whatever it could read before a problem
// is the answer.

#include "tags/tag_info.h"

#include <QString>

namespace orlun {

class ByteSource;

// Opens `path`, reads its tags and closes it. An unreadable file gives the defaults.
// `withArt` also fetches the first picture. Thread: any (blocking; the folder scan and the
// artwork fetch call it in background workers). Does not throw.
TagInfo readTags(const QString& path, bool withArt = false) noexcept;

// The same over bytes already open (tests, fuzzing, benchmarks). Does not throw.
TagInfo readTags(ByteSource& source, bool withArt = false) noexcept;

}  // namespace orlun
