// ID3v2 tags and the MPEG duration estimate of the tag reader.

#include "core/byte_source.h"
#include "core/trim_text.h"
#include "tags/tag_reader_parts.h"
#include "text/text_codec.h"
#include "text/unicode_bytes.h"

#include <QStringList>
#include <optional>

namespace orlun::tag_reader {

namespace {

QString decodeUtf16WithBom(QByteArrayView b) {
    if (b.size() >= 2) {
        const auto c0 = static_cast<uint8_t>(b[0]), c1 = static_cast<uint8_t>(b[1]);
        if (c0 == 0xFE && c1 == 0xFF) return decodeUtf16(b.sliced(2), Utf16Order::bigEndian);
        if (c0 == 0xFF && c1 == 0xFE) return decodeUtf16(b.sliced(2), Utf16Order::littleEndian);
    }
    return decodeUtf16(b, Utf16Order::littleEndian);
}

// Pure ASCII reads the same in Latin-1. As soon as one byte is 0x80 or more, the whole text goes
// to decodeM3uBytes instead.
QString latin1OrSjis(QByteArrayView b) {
    for (char c : b) {
        if (static_cast<uint8_t>(c) >= 0x80) return decodeM3uBytes(b).text;
    }
    return decodeLatin1(b);
}

// Splits at U+0000, trims the parts, drops empty ones and joins them with " / ".
QString cleanText(const QString& text) {
    // A final terminator leaves an empty last part, which is dropped: "A", NUL, "B", NUL gives "A
    // / B".
    if (!text.contains(QChar(u'\0'))) return trimText(text);
    QStringList parts;
    for (const QString& part : text.split(QChar(u'\0'))) {
        QString t = trimText(part);
        if (!t.isEmpty()) parts.append(t);
    }
    return parts.join(QStringLiteral(" / "));
}

QString decodeText(uint8_t encoding, QByteArrayView b) {
    switch (encoding) {
    case 1: return cleanText(decodeUtf16WithBom(b));
    case 2: return cleanText(decodeUtf16(b, Utf16Order::bigEndian));
    case 3: return cleanText(decodeUtf8Lenient(b));
    default: return cleanText(latin1OrSjis(b));
    }
}

// The picture data of an APIC (or version 2 PIC) frame body; none when nothing follows the
// description.
std::optional<QByteArray> pictureData(QByteArrayView body, int version) {
    const uint8_t encoding = u8(body, 0);
    qsizetype descStart;
    if (version == 2) {
        descStart = 5;  // encoding, 3-character image format, picture type
    } else {
        const qsizetype mimeEnd = body.indexOf('\0', 1);
        if (mimeEnd < 0) return std::nullopt;
        descStart = mimeEnd + 2;  // terminator, picture type
    }
    qsizetype dataStart = -1;
    if (encoding == 1 || encoding == 2) {
        // Moves in pairs from the start of the description, so that two zero bytes belonging to
        // neighbouring characters are not taken for the terminator.
        for (qsizetype i = descStart; i + 1 < body.size(); i += 2) {
            if (body[i] == 0 && body[i + 1] == 0) {
                dataStart = i + 2;
                break;
            }
        }
    } else if (descStart < body.size()) {
        const qsizetype end = body.indexOf('\0', descStart);
        if (end >= 0) dataStart = end + 1;
    }
    if (dataStart < 0 || dataStart >= body.size()) return std::nullopt;
    return body.sliced(dataStart).toByteArray();
}

// `body` must not be empty, which readFrames ensures: its first byte is read as the text encoding.
// The 3-letter ids are those of version 2.
void applyFrame(QByteArrayView id, QByteArrayView body, int version, TagInfo& info,
                bool withArt) {
    auto is = [&](const char* a, const char* b) { return id == QByteArrayView(a) || id == QByteArrayView(b); };
    if (is("APIC", "PIC")) {
        if (withArt && !info.art) {
            if (auto data = pictureData(body, version)) info.art = std::move(*data);
        }
        return;
    }
    const bool used = is("TIT2", "TT2") || is("TPE1", "TP1") || is("TALB", "TAL") ||
                      is("TPE2", "TP2") || is("TRCK", "TRK") || is("TYER", "TDRC") ||
                      is("TYE", "TDOR") || is("TLEN", "TLE");
    if (!used) return;
    const QString text = decodeText(u8(body, 0), body.sliced(1));
    if (is("TIT2", "TT2")) {
        info.title = text;
    } else if (is("TPE1", "TP1")) {
        info.artist = text;
    } else if (is("TALB", "TAL")) {
        info.album = text;
    } else if (is("TPE2", "TP2")) {
        info.albumArtist = text;
    } else if (is("TRCK", "TRK")) {
        info.track = firstDigitRun(text);
    } else if (is("TLEN", "TLE")) {
        info.durationMs = firstDigitRun(text);
    } else if (info.year == 0) {  // TYER, TDRC, TYE, TDOR
        // Reached only while the year is 0, so the first date frame that yields a year wins, in
        // the order of the tag.
        info.year = firstFourDigits(text);
    }
}

// Walks the frames of a tag whose 10-byte header is already removed, starting at `pos`, behind any
// extended header. A zero byte where an id should start is padding and ends the walk.
void readFrames(QByteArrayView tag, uint64_t pos, int version, TagInfo& info, bool withArt) {
    const uint64_t headerSize = version == 2 ? 6 : 10;
    const auto size = static_cast<uint64_t>(tag.size());
    while (pos <= size && headerSize <= size - pos && u8(tag, pos) != 0) {
        const QByteArrayView id = slice(tag, pos, version == 2 ? 3 : 4);
        // Version 4 sizes use seven bits of each byte, version 3 sizes all eight: 00 00 02 01 is
        // 257 in the first and 513 in the second.
        const uint64_t frameSize = version == 2   ? be24(tag, pos + 3)
                                   : version == 3 ? be32(tag, pos + 4)
                                                  : syncsafe(tag, pos + 4);
        const uint8_t flags = version >= 3 ? u8(tag, pos + 9) : 0;
        if (frameSize < 1 || frameSize > size - pos - headerSize) break;
        QByteArrayView body = slice(tag, pos + headerSize, frameSize);
        pos += headerSize + frameSize;
        // Owns the bytes that `body` may come to view, so it must live until applyFrame returns.
        QByteArray undone;
        if (version == 4) {
            // The length field stands before the data and is removed first. A body of exactly 4
            // bytes becomes empty and is dropped below.
            if ((flags & 0x01) && body.size() > 3) body = body.sliced(4);  // data length
            if (flags & 0x02) {
                undone = undoUnsync(body);
                body = undone;
            }
        }
        if (version == 3 && flags > 63) continue;            // compressed or encrypted
        if (version == 4 && (flags & (0x08 | 0x04))) continue;
        if (body.isEmpty()) continue;
        applyFrame(id, body, version, info, withArt);
    }
}

}  // namespace

// Callers check the "ID3" mark at `base` first. A tag that is empty, too large or of another
// version is not parsed, but its length is still returned, so that readTags can go on behind it.
uint64_t readId3(ByteSource& src, uint64_t base, TagInfo& info, bool withArt) {
    const QByteArray header = src.read(base, 10);
    need(header, 0, 10);
    const int version = u8(header, 3);
    const uint8_t flags = u8(header, 5);
    const uint64_t size = syncsafe(header, 6);
    const bool footer = version == 4 && (flags & 0x10);
    if (size > 0 && size <= kMaxId3TagBytes && version >= 2 && version <= 4) {
        QByteArray tag = src.read(base + 10, size);
        // Before version 4, unsynchronisation is undone over the whole tag, ahead of any frame
        // size; for version 4, readFrames undoes it frame by frame.
        if (version < 4 && (flags & 0x80)) tag = undoUnsync(tag);
        uint64_t start = 0;
        // The version 3 extended header size leaves out its own 4 bytes, while the version 4 size
        // includes them.
        if ((flags & 0x40) && version > 2 && tag.size() > 3)
            start = version == 3 ? uint64_t(be32(tag, 0)) + 4 : syncsafe(tag, 0);
        readFrames(tag, start, version, info, withArt);
    }
    return size + (footer ? 20 : 10);
}

// Finds the first plausible Layer III frame header, takes the duration from the frame count of a
// Xing, Info or VBRI header, and otherwise estimates it from that one frame's bit rate.
int64_t mp3Duration(ByteSource& src, uint64_t start, uint64_t fileLength, TagInfo& info) {
    const QByteArray buf = src.read(start, kMp3SearchBytes);
    const auto n = static_cast<uint64_t>(buf.size());
    uint64_t i = 0;
    bool found = false;
    for (; i + 4 <= n; ++i) {
        const uint8_t b0 = u8(buf, i), b1 = u8(buf, i + 1), b2 = u8(buf, i + 2);
        // Rejects reserved versions and sample rates, other layers, and bit rate indexes 0 and 15,
        // so the table lookups below stay in range and kbps is not 0. FF FB 90 00 passes as
        // MPEG-1, 128 kbps, 44100 Hz.
        if (b0 == 0xFF && b1 > 0xDF && ((b1 >> 3) & 3) != 1 && ((b1 >> 1) & 3) == 1 &&
            b2 > 15 && b2 < 240 && ((b2 >> 2) & 3) != 3) {
            found = true;
            break;
        }
    }
    if (!found) return 0;
    const uint8_t b1 = u8(buf, i + 1), b2 = u8(buf, i + 2), b3 = u8(buf, i + 3);
    const int versionBits = (b1 >> 3) & 3;
    const bool mpeg1 = versionBits == 3;
    static constexpr int64_t kRates[3] = {44100, 48000, 32000};
    const int64_t rate = kRates[(b2 >> 2) & 3] / (mpeg1 ? 1 : versionBits == 2 ? 2 : 4);
    info.sampleRate = rate;
    const uint64_t samplesPerFrame = mpeg1 ? 1152 : 576;
    const bool mono = b3 > 191;
    const uint64_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);

    // The Xing or Info header follows the side information, whose size depends on version and
    // channel mode: in MPEG-1 stereo it starts at i + 36. Bit 0 of its flags says that a frame
    // count is present.
    const uint64_t x = i + 4 + sideInfo;
    if (x + 12 <= n && (tagAt(buf, x, "Xing") || tagAt(buf, x, "Info")) && (u8(buf, x + 7) & 0x01)) {
        const uint64_t frames = be32(buf, x + 8);
        if (frames > 0) return millisOf(frames * samplesPerFrame, rate);
    }
    if (i + 54 <= n && tagAt(buf, i + 36, "VBRI")) {
        const uint64_t frames = be32(buf, i + 50);
        if (frames > 0) return millisOf(frames * samplesPerFrame, rate);
    }
    static constexpr int64_t kMpeg1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int64_t kMpeg2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const int64_t kbps = (mpeg1 ? kMpeg1 : kMpeg2)[b2 >> 4];
    const uint64_t audioBytes = fileLength - start - i;  // start + i < fileLength: bytes were read there
    // Bits divided by kilobits per second are milliseconds: 4800000 bytes at 128 kbps give 300000.
    return static_cast<int64_t>(static_cast<unsigned __int128>(audioBytes) * 8 /
                                static_cast<uint64_t>(kbps));
}

}  // namespace orlun::tag_reader
