#pragma once
// Byte-level Unicode decoding shared by the readers of outside files. Pure functions:
// any thread, no exceptions.

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace orlun {

// UTF-8 with every malformed sequence replaced by U+FFFD (one per maximal invalid
// subpart, as the Unicode Standard recommends). A leading byte-order mark is kept.
QString decodeUtf8Lenient(QByteArrayView bytes);

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF); none when the
// bytes are not well-formed.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

enum class Utf16Order { littleEndian, bigEndian };

// UTF-16 in pairs of bytes; a trailing odd byte is dropped; every 16-bit unit is kept as it
// stands (a lone surrogate stays). No byte-order-mark handling.
QString decodeUtf16(QByteArrayView bytes, Utf16Order order);

// ISO-8859-1: every byte is the code point of the same value.
QString decodeLatin1(QByteArrayView bytes);

}  // namespace orlun
