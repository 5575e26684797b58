#pragma once
// Which files the tag writer edits, and how its work copies are recognised.
// Pure text functions: any thread, no file access, no throws.

#include <QString>

namespace orlun {

// The text after the last "." of the file name, lower-cased; empty when the name has no
// "." or only a leading one.
QString tagExtension(const QString& path);

// The extension is one of mp3, flac, ogg, oga, opus, m4a, mp4, m4b, wav.
bool isTagEditable(const QString& path);

// The extension is one whose audio the writer fingerprints before and after a write (mp3,
// flac, m4a, mp4, m4b); the others are written without that check.
bool isFingerprintedExtension(const QString& extension);

// The file name (after the last "/" once every "\" is read as "/") starts with
// ".orlun-edit-": a tag-edit work copy, which scans skip.
bool isTagEditTemp(const QString& path);

}  // namespace orlun
