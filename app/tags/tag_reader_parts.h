#pragma once
// Internals of the tag reader, shared by its source files. Every read of a buffer goes
// through the checked accessors below: an index outside the bytes throws ParseStop, which
// ends parsing (readTags keeps what was set before).

#include "tags/tag_info.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace orlun {
class ByteSource;
}

namespace orlun::tag_reader {

struct ParseStop {};

inline constexpr uint64_t kMaxId3TagBytes = 64ull * 1024 * 1024;
inline constexpr uint64_t kMaxMoovBytes = 64ull * 1024 * 1024;
inline constexpr uint64_t kMaxWavListBytes = 1024ull * 1024;
inline constexpr uint64_t kMp3SearchBytes = 65536;
inline constexpr uint64_t kOggHeadBytes = 262144;
inline constexpr uint64_t kOggTailBytes = 65536;
// Every walk over FLAC blocks, WAV chunks or top-level MP4 boxes stops after this many
// steps, and reads at most kMaxWalkBodyBytes of block or chunk bodies in all, so any file
// (zero-length blocks, a huge sparse file) costs a bounded number of reads.
inline constexpr int kMaxWalkSteps = 4096;
inline constexpr uint64_t kMaxWalkBodyBytes = 64ull * 1024 * 1024;

inline uint8_t u8(QByteArrayView b, uint64_t at) {
    if (at >= static_cast<uint64_t>(b.size())) throw ParseStop{};
    return static_cast<uint8_t>(b[static_cast<qsizetype>(at)]);
}

// Throws ParseStop unless [at, at + n) lies inside b.
inline void need(QByteArrayView b, uint64_t at, uint64_t n) {
    const auto size = static_cast<uint64_t>(b.size());
    if (at > size || n > size - at) throw ParseStop{};
}

inline bool fits(QByteArrayView b, uint64_t at, uint64_t n) {
    const auto size = static_cast<uint64_t>(b.size());
    return at <= size && n <= size - at;
}

inline QByteArrayView slice(QByteArrayView b, uint64_t at, uint64_t n) {
    need(b, at, n);
    return b.sliced(static_cast<qsizetype>(at), static_cast<qsizetype>(n));
}

inline QByteArrayView sliceFrom(QByteArrayView b, uint64_t at) {
    need(b, at, 0);
    return b.sliced(static_cast<qsizetype>(at));
}

inline uint32_t be32(QByteArrayView b, uint64_t at) {
    need(b, at, 4);
    return uint32_t(u8(b, at)) << 24 | uint32_t(u8(b, at + 1)) << 16 |
           uint32_t(u8(b, at + 2)) << 8 | u8(b, at + 3);
}

inline uint32_t be24(QByteArrayView b, uint64_t at) {
    need(b, at, 3);
    return uint32_t(u8(b, at)) << 16 | uint32_t(u8(b, at + 1)) << 8 | u8(b, at + 2);
}

inline uint64_t be64(QByteArrayView b, uint64_t at) {
    return uint64_t(be32(b, at)) << 32 | be32(b, at + 4);
}

inline uint32_t le32(QByteArrayView b, uint64_t at) {
    need(b, at, 4);
    return uint32_t(u8(b, at + 3)) << 24 | uint32_t(u8(b, at + 2)) << 16 |
           uint32_t(u8(b, at + 1)) << 8 | u8(b, at);
}

inline uint16_t le16(QByteArrayView b, uint64_t at) {
    need(b, at, 2);
    return uint16_t(u8(b, at + 1) << 8 | u8(b, at));
}

inline uint64_t le64(QByteArrayView b, uint64_t at) {
    return uint64_t(le32(b, at + 4)) << 32 | le32(b, at);
}

// The ID3v2 28-bit integer of four bytes of seven bits each, most significant first.
inline uint32_t syncsafe(QByteArrayView b, uint64_t at) {
    need(b, at, 4);
    return uint32_t(u8(b, at) & 0x7F) << 21 | uint32_t(u8(b, at + 1) & 0x7F) << 14 |
           uint32_t(u8(b, at + 2) & 0x7F) << 7 | (u8(b, at + 3) & 0x7F);
}

// True when the bytes at `at` equal the ASCII text (false when they run past the end).
inline bool tagAt(QByteArrayView b, uint64_t at, QByteArrayView ascii) {
    if (!fits(b, at, static_cast<uint64_t>(ascii.size()))) return false;
    return b.sliced(static_cast<qsizetype>(at), ascii.size()) == ascii;
}

// value * 1000 / divisor without overflow, capped at INT64_MAX; divisor > 0.
int64_t millisOf(uint64_t value, uint64_t divisor);

// The first run of ASCII digits as a number; 0 when there is none or it does not fit.
int64_t firstDigitRun(const QString& text);
// The first four consecutive ASCII digits as a number; 0 when there are none.
int64_t firstFourDigits(const QString& text);

// ID3v2 at `base`: fills `info` and answers the tag's total length.
uint64_t readId3(ByteSource& src, uint64_t base, TagInfo& info, bool withArt);
// Duration in ms of the MPEG stream at `start` (sets info.sampleRate); 0 when none found.
int64_t mp3Duration(ByteSource& src, uint64_t start, uint64_t fileLength, TagInfo& info);

void readFlac(ByteSource& src, uint64_t pos, TagInfo& info, bool withArt);
void readVorbisComments(QByteArrayView block, TagInfo& info);
void readMp4(ByteSource& src, TagInfo& info, bool withArt);
void readWav(ByteSource& src, TagInfo& info, bool withArt);
void readOgg(ByteSource& src, TagInfo& info);

}  // namespace orlun::tag_reader
