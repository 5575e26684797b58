/*
 * Finds which byte ranges of a file are coded audio, so that the hashing can leave tags and
 * metadata out. detectAudioLayout() tries MP4 on the whole file first, then skips leading ID3v2
 * tags and tests for FLAC, AAC and MPEG audio in that order; a format parser that answers none
 * lets the next test run. For the tagged formats trimTail() then moves the end back over trailing
 * tags. Ranges come out ascending and without overlap, which hashTrackFileSync() relies on. A
 * change in any boundary changes the hashes of the files concerned.
 */
#include "fingerprint/audio_layout.h"

#include "core/byte_source.h"

#include <QByteArray>
#include <algorithm>
#include <optional>

namespace orlun::fingerprint {

namespace {

// These limits bound the work on damaged or hostile input, where a search or a chain of tiny
// blocks could otherwise run through the whole file.
constexpr uint64_t kMpegSearchBytes = 65536;
constexpr int kMaxFlacBlocks = 1000;
constexpr int kMaxMp4Boxes = 10000;

// Does no range check of its own: this and the integer readers below need the caller to have
// checked the buffer size.
uint8_t byteAt(const QByteArray& b, uint64_t i) { return static_cast<uint8_t>(b[static_cast<qsizetype>(i)]); }

// True when the bytes from `index` equal the ASCII text and all lie inside the buffer.
bool isAscii(const QByteArray& b, uint64_t index, QByteArrayView text) {
    const auto size = static_cast<uint64_t>(b.size());
    const auto n = static_cast<uint64_t>(text.size());
    // The index is compared first so that the unsigned subtraction cannot wrap; adding index and
    // length instead could overflow.
    return index <= size && n <= size - index &&
           QByteArrayView(b).sliced(static_cast<qsizetype>(index), text.size()) == text;
}

uint32_t be32(const QByteArray& b, uint64_t at) {
    return uint32_t(byteAt(b, at)) << 24 | uint32_t(byteAt(b, at + 1)) << 16 |
           uint32_t(byteAt(b, at + 2)) << 8 | byteAt(b, at + 3);
}

uint32_t le32(const QByteArray& b, uint64_t at) {
    return uint32_t(byteAt(b, at + 3)) << 24 | uint32_t(byteAt(b, at + 2)) << 16 |
           uint32_t(byteAt(b, at + 1)) << 8 | byteAt(b, at);
}

// Four bytes of seven bits each, highest first, with the top bit of each ignored: 00 00 02 01
// gives 2 * 128 + 1 = 257.
uint64_t syncsafe(const QByteArray& b, uint64_t at) {
    return uint64_t(byteAt(b, at) & 0x7F) << 21 | uint64_t(byteAt(b, at + 1) & 0x7F) << 14 |
           uint64_t(byteAt(b, at + 2) & 0x7F) << 7 | (byteAt(b, at + 3) & 0x7F);
}

// Offset after all leading ID3v2 tags, never past the end.
uint64_t skipId3v2(ByteSource& src, uint64_t length) {
    uint64_t pos = 0;
    while (pos <= length && length - pos >= 10) {
        const QByteArray h = src.read(pos, 10);
        if (h.size() < 10 || !isAscii(h, 0, "ID3")) break;
        // The stored size leaves out the 10-byte header and, when flag 0x10 is set, a 10-byte
        // footer. A size of 257 with a footer moves on by 277 bytes. The result may pass the end,
        // which stops the loop and is capped below.
        pos += 10 + syncsafe(h, 6) + ((byteAt(h, 5) & 0x10) ? 10 : 0);
    }
    return std::min(pos, length);
}

// The offset after the last metadata block; none for a chain that overruns the file or
// has more than 1000 blocks.
std::optional<uint64_t> flacAudioStart(ByteSource& src, uint64_t start, uint64_t length) {
    // Steps over the "fLaC" marker that the caller has already matched.
    uint64_t pos = start + 4;
    for (int blocks = 0;; ++blocks) {
        if (blocks == kMaxFlacBlocks || pos > length || length - pos < 4) return std::nullopt;
        const QByteArray h = src.read(pos, 4);
        if (h.size() < 4) return std::nullopt;
        const bool last = byteAt(h, 0) & 0x80;
        const uint64_t blockLength =
            uint64_t(byteAt(h, 1)) << 16 | uint64_t(byteAt(h, 2)) << 8 | byteAt(h, 3);
        pos += 4 + blockLength;
        // The top bit of the block's first byte marks the last one; audio begins right after it,
        // and a block reaching past the file voids the whole chain.
        if (last) return pos <= length ? std::optional<uint64_t>(pos) : std::nullopt;
    }
}

// Length in bytes of the MPEG audio frame whose header is at `pos`; none when there is no
// valid header there (free format counts as none).
std::optional<uint64_t> mpegFrameLength(const QByteArray& b, uint64_t pos) {
    const auto n = static_cast<uint64_t>(b.size());
    if (pos > n || n - pos < 4) return std::nullopt;
    const uint8_t b0 = byteAt(b, pos), b1 = byteAt(b, pos + 1), b2 = byteAt(b, pos + 2);
    if (b0 != 0xFF || (b1 & 0xE0) != 0xE0) return std::nullopt;
    const int version = (b1 >> 3) & 3;
    const int layerBits = (b1 >> 1) & 3;
    const int bitrateIndex = b2 >> 4;
    const int rateIndex = (b2 >> 2) & 3;
    // Reserved version, layer and rate codes are refused, as are free format (0) and the invalid
    // bitrate index 15. This also keeps the table lookups in range and the divisor below from
    // being zero.
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    const bool mpeg1 = version == 3;
    // The header counts layers backwards: bits 3, 2, 1 mean layer I, II, III.
    const int layer = 4 - layerBits;
    static constexpr uint64_t kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr uint64_t kRates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    // Bitrates are in kbit/s and rates in Hz, hence the factor 1000 inside the constants below.
    const uint64_t bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex];
    const uint64_t rate = kRates[version][rateIndex];
    const uint64_t padding = (b2 >> 1) & 1;
    if (layer == 1) return (12000 * bitrate / rate + padding) * 4;
    // Example: FF FB 90 00 is MPEG-1 layer III at 128 kbit/s and 44100 Hz, so 144000 * 128 / 44100
    // gives 417 bytes after rounding down, or 418 with the padding bit. Layer III of the lower
    // versions has half the samples per frame, hence 72000.
    if (layer == 2 || mpeg1) return 144000 * bitrate / rate + padding;
    return 72000 * bitrate / rate + padding;
}

// Start of the MPEG audio: the first of three consecutive frames within the first 64 KiB,
// or the frame after it when that one is an encoder information frame.
std::optional<uint64_t> mp3AudioStart(ByteSource& src, uint64_t start) {
    const QByteArray b = src.read(start, kMpegSearchBytes);
    const auto n = static_cast<uint64_t>(b.size());
    for (uint64_t j = 0; j + 4 <= n; ++j) {
        const auto f1 = mpegFrameLength(b, j);
        if (!f1 || *f1 < 24) continue;
        const auto f2 = mpegFrameLength(b, j + *f1);
        if (!f2) continue;
        const uint64_t third = j + *f1 + *f2;
        // A third header is demanded only when its four bytes fit in the buffer, so a short file
        // with two frames still counts. The second header must always be present, since a lone
        // sync pattern is easily found in other data.
        if (!mpegFrameLength(b, third) && third + 4 <= n) continue;
        const uint64_t frameEnd = std::min(j + *f1, n);
        // The marker's position depends on the frame's version and channels, so the whole first
        // frame after its header is searched.
        for (uint64_t i = j + 4; i + 4 <= frameEnd; ++i) {
            // Such a frame holds information about the stream instead of sound, and tag tools may
            // rewrite it, so the audio starts one frame later.
            if (isAscii(b, i, "Xing") || isAscii(b, i, "Info") || isAscii(b, i, "VBRI"))
                return start + j + *f1;
        }
        return start + j;
    }
    return std::nullopt;
}

// Moves the audio end backwards past ID3v1, APEv2, Lyrics3v2 and ID3v2-footer tags at the
// end, in any order; a size that would reach before the audio start is ignored.
uint64_t trimTail(ByteSource& src, uint64_t start, uint64_t end) {
    // Each match shortens the range and starts over, so stacked tags come off in any order; the
    // loop ends once no kind matches.
    while (end > start) {
        const uint64_t d = end - start;
        if (d >= 128 && isAscii(src.read(end - 128, 3), 0, "TAG")) {
            // The extended "TAG+" block is 227 bytes and sits right before the 128-byte tag: 227 +
            // 128 = 355.
            end -= d >= 355 && isAscii(src.read(end - 355, 4), 0, "TAG+") ? 355 : 128;
            continue;
        }
        if (d >= 32) {
            const QByteArray footer = src.read(end - 32, 32);
            if (footer.size() == 32 && isAscii(footer, 0, "APETAGEX")) {
                // The APE size field counts the items and the footer but not the optional 32-byte
                // header, whose presence is flagged in the top bit.
                const uint64_t length =
                    uint64_t(le32(footer, 12)) + ((le32(footer, 20) & 0x80000000u) ? 32 : 0);
                // A zero length must not match: the end would stay in place and the loop would
                // never finish.
                if (length > 0 && length <= d) {
                    end -= length;
                    continue;
                }
            }
        }
        if (d >= 15) {
            const QByteArray lyrics = src.read(end - 15, 15);
            if (lyrics.size() == 15 && isAscii(lyrics, 6, "LYRICS200")) {
                bool digits = true;
                uint64_t size = 0;
                for (int k = 0; k < 6; ++k) {
                    const uint8_t c = byteAt(lyrics, k);
                    digits = digits && c >= '0' && c <= '9';
                    size = size * 10 + (c - '0');
                }
                // The six digits give the size without themselves and the 9-byte marker:
                // "000123LYRICS200" removes 123 + 15 = 138 bytes.
                if (digits && size + 15 <= d) {
                    end -= size + 15;
                    continue;
                }
            }
        }
        if (d >= 10) {
            const QByteArray footer = src.read(end - 10, 10);
            if (footer.size() == 10 && isAscii(footer, 0, "3DI")) {
                // A tag with a footer has 10 bytes at both ends that its size field leaves out.
                const uint64_t length = syncsafe(footer, 6) + 20;
                if (length <= d) {
                    end -= length;
                    continue;
                }
            }
        }
        break;
    }
    return end;
}

// The "mdat" payloads of a well-formed top-level box chain; none otherwise.
std::optional<std::vector<AudioRange>> mp4Ranges(ByteSource& src, uint64_t length) {
    std::vector<AudioRange> ranges;
    uint64_t pos = 0;
    // The size check in the loop keeps pos at or below length, so this subtraction cannot wrap.
    // Fewer than 8 bytes left over at the end are tolerated.
    for (int boxes = 0; boxes < kMaxMp4Boxes && length - pos >= 8; ++boxes) {
        const QByteArray h = src.read(pos, 16);
        if (h.size() < 8) return std::nullopt;
        uint64_t size = be32(h, 0);
        uint64_t header = 8;
        // Size 1 means that a 64-bit size follows the type; size 0 means that the box runs to the
        // end of the file.
        if (size == 1) {
            if (h.size() < 16) return std::nullopt;
            size = uint64_t(be32(h, 8)) << 32 | be32(h, 12);
            header = 16;
        } else if (size == 0) {
            size = length - pos;
        }
        // A box smaller than its own header could stall the walk, and one larger than the rest
        // would pass the end.
        if (size < header || size > length - pos) return std::nullopt;
        // Only the payload counts: an "mdat" at 32 with size 1000 and a short header gives 40 to
        // 1032.
        if (isAscii(h, 4, "mdat")) ranges.push_back({pos + header, pos + size});
        pos += size;
    }
    if (ranges.empty()) return std::nullopt;
    return ranges;
}

}  // namespace

AudioLayout detectAudioLayout(ByteSource& src) {
    const uint64_t length = src.length();
    if (length == 0) return {QStringLiteral("other"), {}};
    const QByteArray head = src.read(0, 64);
    if (head.size() >= 8 && isAscii(head, 4, "ftyp")) {
        if (auto ranges = mp4Ranges(src, length)) return {QStringLiteral("m4a"), std::move(*ranges)};
    }
    const uint64_t s = skipId3v2(src, length);
    const QByteArray b = src.read(s, 4);
    if (b.size() == 4 && isAscii(b, 0, "fLaC")) {
        if (auto a = flacAudioStart(src, s, length))
            return {QStringLiteral("flac"), {{*a, trimTail(src, *a, length)}}};
    }
    // The mask checks the 12-bit sync and that the layer bits are zero, while the version and
    // checksum bits may vary. MPEG audio has non-zero layer bits (FB masked gives F2), so it
    // passes on to the next test.
    if (b.size() >= 2 && byteAt(b, 0) == 0xFF && (byteAt(b, 1) & 0xF6) == 0xF0)
        return {QStringLiteral("aac"), {{s, trimTail(src, s, length)}}};
    if (auto a = mp3AudioStart(src, s))
        return {QStringLiteral("mp3"), {{*a, trimTail(src, *a, length)}}};
    // With no known format the whole file counts as audio, leading tags included, so a tag edit
    // changes the audio hash here.
    return {QStringLiteral("other"), {{0, length}}};
}

}  // namespace orlun::fingerprint
