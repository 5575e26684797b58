#pragma once
// Decoding of texts that arrive without a declared encoding (playlist files, lyrics files,
// single-byte tag texts): a byte-order mark wins, then strict UTF-8, and everything else is
// read as Japanese Windows text (code page 932). Pure computation: no state, any thread.

#include <QByteArrayView>
#include <QString>

namespace orlun {

enum class TextEncodingKind { utf8Bom, utf16le, utf16be, utf8, cp932 };

// The decoded text and the encoding that produced it.
struct DecodedText {
    QString text;
    TextEncodingKind kind = TextEncodingKind::utf8;

    bool operator==(const DecodedText&) const = default;
};

// First rule that applies: EF BB BF → the rest as UTF-8 with malformed sequences replaced
// (utf8Bom); FF FE → UTF-16 little-endian (utf16le); FE FF → UTF-16 big-endian (utf16be);
// valid UTF-8 (utf8); anything else as code page 932 (cp932). UTF-16 keeps every 16-bit
// unit as it stands and drops a trailing odd byte. Thread: any. Does not throw.
DecodedText decodeM3uBytes(QByteArrayView bytes);

// Code page 932 (Windows-31J) byte by byte: ASCII as itself, A1-DF as half-width katakana,
// double-byte pairs through the built-in table, U+FFFD for everything undefined; user-defined
// rows F0-F9 map onto the Private Use Area from U+E000. Thread: any. Does not throw.
QString decodeCp932(QByteArrayView bytes);

}  // namespace orlun
