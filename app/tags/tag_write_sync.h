#pragma once
// Safe tag writing, the blocking steps. A write never touches the song until a complete,
// re-read and verified copy exists: the new tags go into a work copy beside the song, the
// copy is read back and every changed field compared, its audio fingerprint must equal the
// song's (MP3, FLAC, MP4), and only then does the copy replace the song. Any failure
// deletes the work copy and ends in a TagWriteError; the song is unchanged.
//
// Thread: background workers only (every call blocks for whole-file reads and writes).
// Reads of different songs may run in parallel; writes to one song must not overlap.

#include "tags/native_tag_library.h"
#include "tags/tag_values.h"
#include "tags/tag_write_error.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace orlun {

// Puts the verified work copy (first argument) in place of the song (second). Throws a
// file-system error when it cannot; the song must then be unchanged.
using TagReplaceFunction = std::function<void(const QString& work, const QString& target)>;

// The song's editable values: numbers as integers above 0, texts untrimmed but only when
// not blank, the cover's bytes under `art` when `withArt`. Throws TagWriteError (notFound
// with an empty message; unsupported with the extension, or with the native code when the
// library cannot read the file); other errors (library missing, malformed answer) pass
// through unchanged.
TagValues readTagValuesSync(const QString& path, bool withArt = true,
                            native::NativeTagLibrary& lib = native::NativeTagLibrary::shared());

// Writes `values` into a new work copy of the song and verifies it. Answers the work copy's
// path. Throws TagWriteError, or the file-system error of a fingerprint read, or an
// unexpected error of the native binding; no work copy remains after a throw (unless it
// could not be deleted).
QString prepareTagWriteSync(const QString& path, const TagValues& values,
                            native::NativeTagLibrary& lib = native::NativeTagLibrary::shared());

// The whole write: nothing at all for empty values; else prepareTagWriteSync and the
// replace function. A failing replace deletes the work copy and throws its TagWriteError
// (asTagWriteError of the replace's error); other errors as prepareTagWriteSync.
void writeTagValuesSync(const QString& path, const TagValues& values,
                        const TagReplaceFunction& replace,
                        native::NativeTagLibrary& lib = native::NativeTagLibrary::shared());

// "image/png" for 8 or more bytes starting 0x89 'P' 'N' 'G', else "image/jpeg".
QString pictureMime(const QByteArray& bytes);

}  // namespace orlun
