#pragma once
// Code page 932 encoding for the single-byte RIFF INFO texts of WAV files.

#include <QByteArray>
#include <QString>
#include <optional>

namespace orlun {

// The text in code page 932: ASCII as itself, half-width katakana (U+FF61-U+FF9F) as one
// byte 0xA1-0xDF, everything else as the lowest double-byte pair that decodes to it.
// nullopt when a character has no code. The reverse table is built at first use.
// Thread: any. Does not throw.
std::optional<QByteArray> encodeCp932(const QString& text);

}  // namespace orlun
