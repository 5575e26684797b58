/*
 * Extracts lyrics text from the tags inside an audio file: ID3v2 frames, FLAC Vorbis comments or
 * the MP4 item list. The first 12 bytes choose the reader, which walks its container through a
 * ByteSource and passes the payload to the text decoders. Reads from a buffer through byteAt are
 * bounds-checked and throw ReadStop, which the noexcept entry points turn into no lyrics.
 * Synchronised ID3 lyrics are rewritten as LRC lines, so the result is one text whatever the
 * source. The overload taking a path does all this on a worker.
 */
#include "lyrics/tag_lyrics.h"

#include "core/async.h"
#include "core/byte_source.h"
#include "core/trim_text.h"
#include "text/unicode_bytes.h"

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orlun {

namespace {

constexpr uint64_t kMaxId3TagBytes = 64ull * 1024 * 1024;
// The MP4 lyrics payload is capped like an ID3v2 tag body.
constexpr uint64_t kMaxMp4LyricsBytes = 64ull * 1024 * 1024;
// A walk over FLAC blocks or MP4 boxes stops after this many steps, so any file (zero-length
// blocks, a huge sparse file) costs a bounded number of reads.
constexpr int kMaxWalkSteps = 4096;

// Ends reading: any malformed or out-of-range data gives no lyrics.
struct ReadStop {};

// The multi-byte readers below are built on this, so a buffer too short for a number ends the
// whole reading instead of giving a wrong value.
uint8_t byteAt(QByteArrayView b, uint64_t at) {
    if (at >= static_cast<uint64_t>(b.size())) throw ReadStop{};
    return static_cast<uint8_t>(b[static_cast<qsizetype>(at)]);
}

// Big-endian, as in ID3v2.3 frame sizes and MP4 box sizes: 00 00 01 02 is 258.
uint32_t be32(QByteArrayView b, uint64_t at) {
    return uint32_t(byteAt(b, at)) << 24 | uint32_t(byteAt(b, at + 1)) << 16 |
           uint32_t(byteAt(b, at + 2)) << 8 | byteAt(b, at + 3);
}

// Little-endian, as in the lengths of Vorbis comments.
uint32_t le32(QByteArrayView b, uint64_t at) {
    return uint32_t(byteAt(b, at + 3)) << 24 | uint32_t(byteAt(b, at + 2)) << 16 |
           uint32_t(byteAt(b, at + 1)) << 8 | byteAt(b, at);
}

// Seven bits per byte, as in ID3v2 tag sizes and v2.4 frame sizes: 00 00 02 01 is 2 * 128 + 1 =
// 257.
uint32_t syncsafe(QByteArrayView b, uint64_t at) {
    return uint32_t(byteAt(b, at) & 0x7F) << 21 | uint32_t(byteAt(b, at + 1) & 0x7F) << 14 |
           uint32_t(byteAt(b, at + 2) & 0x7F) << 7 | (byteAt(b, at + 3) & 0x7F);
}

// Decodes by the encoding byte of an ID3v2 frame: 0 is Latin-1, 1 and 2 are UTF-16, and any other
// value is read as UTF-8.
QString decodeWith(QByteArrayView b, uint8_t encoding) {
    if (encoding == 0) return decodeLatin1(b);
    if (encoding == 1 || encoding == 2) {
        // A byte order mark decides the order for both UTF-16 encodings and is dropped. Without
        // one, 1 is read as little-endian and 2 as big-endian.
        if (b.size() >= 2) {
            const auto c0 = static_cast<uint8_t>(b[0]), c1 = static_cast<uint8_t>(b[1]);
            if (c0 == 0xFF && c1 == 0xFE) return decodeUtf16(b.sliced(2), Utf16Order::littleEndian);
            if (c0 == 0xFE && c1 == 0xFF) return decodeUtf16(b.sliced(2), Utf16Order::bigEndian);
        }
        return decodeUtf16(b, encoding == 1 ? Utf16Order::littleEndian : Utf16Order::bigEndian);
    }
    return decodeUtf8Lenient(b);
}

struct TextField {
    QString text;
    qsizetype next;  // where the following field begins (clamped to the content)
};

// A text field from `start`: up to its terminator (two zero bytes on an even step for
// UTF-16, else one zero byte), or to the end of the content when not terminated or when no
// terminator is found.
TextField readText(QByteArrayView c, qsizetype start, uint8_t encoding, bool terminated = true) {
    const qsizetype size = c.size();
    start = std::min(start, size);
    qsizetype end = size, next = size;
    if (terminated) {
        if (encoding == 1 || encoding == 2) {
            // Steps by whole code units from the field's start, so two zero bytes belonging to
            // neighbouring characters do not end the text: in 41 00 00 01 the pair in the middle
            // is skipped.
            for (qsizetype i = start; i + 1 < size; i += 2) {
                if (c[i] == 0 && c[i + 1] == 0) {
                    end = i;
                    next = i + 2;
                    break;
                }
            }
        } else {
            const qsizetype zero = c.indexOf('\0', start);
            if (zero >= 0) {
                end = zero;
                next = zero + 1;
            }
        }
    }
    return {decodeWith(c.sliced(start, end - start), encoding), std::min(next, size)};
}

// Zero characters go first, because trailing ones would otherwise shield the white space before
// them from trimming.
QString withoutNuls(QString s) {
    s.remove(QChar(u'\0'));
    return trimText(s);
}

std::optional<QString> nonEmpty(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    return s;
}

// Layout: encoding byte, three-byte language, terminated descriptor, then the lyrics up to the end
// of the frame.
std::optional<QString> usltLyrics(QByteArrayView c) {
    if (c.size() < 5) return std::nullopt;
    const uint8_t encoding = byteAt(c, 0);
    const TextField descriptor = readText(c, 4, encoding);
    // A descriptor without a terminator takes up the whole content, which leaves no lyrics.
    if (descriptor.next >= c.size()) return std::nullopt;
    return nonEmpty(withoutNuls(readText(c, descriptor.next, encoding, false).text));
}

// User-defined text: encoding byte, terminated description, value. The description is compared
// trimmed and in upper case, so "Unsynced lyrics" matches.
std::optional<QString> txxxLyrics(QByteArrayView c) {
    if (c.size() < 3) return std::nullopt;
    const uint8_t encoding = byteAt(c, 0);
    const TextField description = readText(c, 1, encoding);
    const QString name = trimText(description.text).toUpper();
    if (name != u"LYRICS" && name != u"UNSYNCEDLYRICS" && name != u"UNSYNCED LYRICS" &&
        name != u"USLT" && name != u"SYNCEDLYRICS")
        return std::nullopt;
    if (description.next >= c.size()) return std::nullopt;
    return nonEmpty(withoutNuls(readText(c, description.next, encoding, false).text));
}

// "mm:ss.xx": minutes padded to two digits, seconds with exactly two decimals (rounded to
// nearest, a tie upwards) padded to five characters.
QString lrcTime(uint32_t ms) {
    const uint32_t minutes = ms / 60000;
    // Most thousandths have no exact double, which shows in the result: 1005 ms is held as
    // 1.00499... and gives "00:01.00", while 125 ms is exactly 0.125 and gives "00:00.13".
    const double seconds = static_cast<double>(ms % 60000) / 1000.0;
    // The exact decimal expansion of the double decides the rounding.
    char exact[96];
    std::snprintf(exact, sizeof exact, "%.60f", seconds);
    const char* dot = std::strchr(exact, '.');
    long hundredths = std::strtol(exact, nullptr, 10) * 100 + (dot[1] - '0') * 10 + (dot[2] - '0');
    const char* rest = dot + 3;
    // Rounding can reach a full minute without a carry: 59999 ms becomes "00:60.00", which
    // parseLyrics reads as 60000 ms because it does not limit seconds to 59.
    if (*rest >= '5') ++hundredths;  // half or more (an exact half goes up)
    const QString secondsText = QStringLiteral("%1.%2")
                                    .arg(hundredths / 100)
                                    .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(secondsText.rightJustified(5, u'0'));
}

// Writes one "[mm:ss.xx]text" line per entry, the form parseLyrics reads. The entries follow the
// descriptor, which starts at byte 6; each is a terminated text and a four-byte time.
std::optional<QString> syltLyrics(QByteArrayView c) {
    if (c.size() < 7 || byteAt(c, 4) != 2) return std::nullopt;  // milliseconds only
    const uint8_t encoding = byteAt(c, 0);
    qsizetype pos = readText(c, 6, encoding).next;
    QString out;
    while (pos < c.size()) {
        const TextField entry = readText(c, pos, encoding);
        // An entry cut off before its time ends the walk, and the entries already written are
        // kept.
        if (entry.next + 4 > c.size()) break;
        const uint32_t time = be32(c, static_cast<uint64_t>(entry.next));
        pos = entry.next + 4;
        QString text = entry.text;
        // A line break inside an entry would leave the rest of its text on a line without a time.
        text.replace(QChar(u'\n'), QChar(u' '));
        out += u'[' + lrcTime(time) + u']' + trimText(text) + u'\n';
    }
    return nonEmpty(trimText(out));
}

// Walks the frames of the tag and remembers the first usable text of each of three frame kinds,
// then chooses among them at the end, so the order of frames in the file does not matter.
std::optional<QString> id3Lyrics(ByteSource& src, QByteArrayView header) {
    const uint8_t version = byteAt(header, 3);
    const uint8_t flags = byteAt(header, 5);
    const uint64_t size = syncsafe(header, 6);
    if (size < 1 || size > kMaxId3TagBytes) return std::nullopt;
    QByteArray body = src.read(10, size);
    // Version 2.3 applies unsynchronisation to the whole tag, so it is undone before any size
    // inside is read. In 2.4 it is undone frame by frame below.
    if ((flags & 0x80) && version == 3) body = undoUnsync(body);
    uint64_t pos = 0;
    // Skips the extended header. Its size counts its own four bytes in 2.4 but not in 2.3, where a
    // size of 6 puts the first frame at 10.
    if (flags & 0x40) pos = version == 4 ? syncsafe(body, 0) : uint64_t(be32(body, 0)) + 4;
    const auto bodySize = static_cast<uint64_t>(body.size());
    std::optional<QString> uslt, sylt, txxx;
    // pos is compared first because the subtraction is unsigned and would wrap. Ten bytes is one
    // frame header.
    while (pos <= bodySize && bodySize - pos >= 10) {
        const QByteArrayView id = QByteArrayView(body).sliced(static_cast<qsizetype>(pos), 4);
        if (id == QByteArrayView("\0\0\0\0", 4)) break;  // padding
        const uint64_t frameSize = version == 4 ? syncsafe(body, pos + 4) : be32(body, pos + 4);
        // An empty frame or one running past the tag ends the walk; what was found before it still
        // counts.
        if (frameSize < 1 || frameSize > bodySize - pos - 10) break;
        const uint8_t frameFlags = byteAt(body, pos + 9);
        QByteArray content = body.mid(static_cast<qsizetype>(pos + 10), static_cast<qsizetype>(frameSize));
        // Advances by the stored size, before the steps below shorten the content.
        pos += 10 + frameSize;
        if (version == 4) {
            if (frameFlags & 0x02) content = undoUnsync(content);
            if ((frameFlags & 0x01) && content.size() > 4) content.remove(0, 4);  // data length
        }
        if (id == QByteArrayView("USLT")) {
            // A blank frame leaves the slot empty, so a later frame of the same kind can still
            // fill it.
            if (!uslt) uslt = usltLyrics(content);
        } else if (id == QByteArrayView("SYLT")) {
            if (!sylt) sylt = syltLyrics(content);
        } else if (id == QByteArrayView("TXXX")) {
            if (!txxx) txxx = txxxLyrics(content);
        }
    }
    // Synchronised lyrics come first because they carry times.
    if (sylt) return sylt;
    if (uslt) return uslt;
    return txxx;
}

// Layout: vendor length and text, comment count, then for each comment a length and "NAME=value".
// Names are compared without regard to case, and the first of each name counts.
std::optional<QString> vorbisLyrics(QByteArrayView block) {
    const auto size = static_cast<uint64_t>(block.size());
    uint64_t pos = 4 + uint64_t(le32(block, 0));
    const uint32_t count = le32(block, pos);
    pos += 4;
    std::optional<QString> lyrics, unsynced;
    for (uint32_t k = 0; k < count; ++k) {
        // The count comes from the file, so the loop also stops where the block ends. This check
        // keeps the subtraction in the next one from wrapping.
        if (pos > size || size - pos < 4) break;
        const uint64_t length = le32(block, pos);
        if (length > size - pos - 4) break;  // would run past the block
        const QString comment = decodeUtf8Lenient(
            block.sliced(static_cast<qsizetype>(pos + 4), static_cast<qsizetype>(length)));
        pos += 4 + length;
        // Only the first "=" separates; later ones belong to the value.
        const qsizetype eq = comment.indexOf(u'=');
        if (eq < 0) continue;
        const QString name = comment.left(eq).toUpper();
        if (name == u"LYRICS" && !lyrics) lyrics = comment.mid(eq + 1);
        if (name == u"UNSYNCEDLYRICS" && !unsynced) unsynced = comment.mid(eq + 1);
    }
    const std::optional<QString>& answer = lyrics ? lyrics : unsynced;
    if (!answer) return std::nullopt;
    return nonEmpty(trimText(*answer));
}

std::optional<QString> flacLyrics(ByteSource& src) {
    const uint64_t fileLength = src.length();
    // The first block follows the four-byte "fLaC" marker.
    uint64_t pos = 4;
    for (int step = 0; step < kMaxWalkSteps; ++step) {
        const QByteArray header = src.read(pos, 4);
        if (header.size() < 4) return std::nullopt;
        // The top bit marks the last metadata block and the low seven bits give its type; 4 is the
        // Vorbis comment.
        const uint8_t first = byteAt(header, 0);
        const uint64_t length = uint64_t(byteAt(header, 1)) << 16 | uint64_t(byteAt(header, 2)) << 8 |
                                byteAt(header, 3);
        // A block running past the end of the file is damage: nothing after it is metadata.
        if (length > fileLength - std::min(fileLength, pos + 4)) return std::nullopt;
        if ((first & 0x7F) == 4) return vorbisLyrics(src.read(pos + 4, length));
        // Tested after the type, because the comment block may itself be the last one.
        if (first & 0x80) return std::nullopt;  // last block
        pos += 4 + length;
    }
    return std::nullopt;
}

// Absolute file offsets with start never above end, so the span of one box can be searched for its
// children by the next findBox.
struct BoxSpan {
    uint64_t start;  // content start
    uint64_t end;    // content end
};

// The first box of `type` among the boxes in [start, end); its content is clamped to the end.
std::optional<BoxSpan> findBox(ByteSource& src, uint64_t start, uint64_t end, QByteArrayView type) {
    uint64_t pos = start;
    for (int step = 0; step < kMaxWalkSteps && pos <= end && end - pos >= 8; ++step) {
        // Sixteen bytes cover the long header in one read; near the end of the file, eight are
        // enough for the short one.
        const QByteArray h = src.read(pos, 16);
        if (h.size() < 8) return std::nullopt;
        uint64_t size = be32(h, 0);
        uint64_t header = 8;
        // A size of 1 means that a 64-bit size follows the type, and 0 means that the box reaches
        // to the end of its parent.
        if (size == 1 && h.size() >= 16) {
            size = uint64_t(be32(h, 8)) << 32 | be32(h, 12);
            header = 16;
        } else if (size == 0) {
            size = end - pos;
        }
        // A size smaller than the header is malformed, and a tiny one would hardly move the walk
        // forward.
        if (size < header) return std::nullopt;
        // Compared with the space left rather than adding first, since pos + size could overflow
        // with a 64-bit size.
        const uint64_t boxEnd = size > end - pos ? end : pos + size;
        if (QByteArrayView(h).sliced(4, 4) == type) return BoxSpan{std::min(pos + header, boxEnd), boxEnd};
        if (size > end - pos) return std::nullopt;
        pos += size;
    }
    return std::nullopt;
}

// Descends one level per call; an empty result at any level skips the remaining ones.
std::optional<QString> mp4Lyrics(ByteSource& src) {
    auto box = findBox(src, 0, src.length(), "moov");
    if (box) box = findBox(src, box->start, box->end, "udta");
    if (box) box = findBox(src, box->start, box->end, "meta");
    // "meta" has four bytes of version and flags before its child boxes.
    if (box) box = findBox(src, std::min(box->start + 4, box->end), box->end, "ilst");
    if (box) box = findBox(src, box->start, box->end, "\xA9lyr");
    if (box) box = findBox(src, box->start, box->end, "data");
    // The content of "data" starts with eight bytes of type and locale; the text follows them.
    if (!box || box->end - box->start < 8) return std::nullopt;
    const uint64_t length = box->end - box->start - 8;
    if (length > kMaxMp4LyricsBytes) return std::nullopt;
    return nonEmpty(trimText(decodeUtf8Lenient(src.read(box->start + 8, length))));
}

}  // namespace

std::optional<QString> readEmbeddedLyrics(ByteSource& src) noexcept {
    try {
        // Twelve bytes hold the ten-byte ID3v2 header, which id3Lyrics reuses, and the "ftyp" that
        // follows the box size in an MP4 file.
        const QByteArray head = src.read(0, 12);
        if (head.size() < 12) return std::nullopt;
        if (head.startsWith("ID3")) return id3Lyrics(src, head);
        if (head.startsWith("fLaC")) return flacLyrics(src);
        if (QByteArrayView(head).sliced(4, 4) == QByteArrayView("ftyp")) return mp4Lyrics(src);
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> readEmbeddedLyricsSync(const QString& path) noexcept {
    try {
        // Opened inside the try, so an exception from opening the file also ends as no lyrics.
        FileByteSource file(path);
        return readEmbeddedLyrics(file);
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> readEmbeddedLyrics(QString path) {
    // Named locals rather than temporaries inside the co_await expression: GCC 12 destroys
    // such temporaries twice.
    auto job = [path] { return readEmbeddedLyricsSync(path); };
    // The job holds its own copy of the path, so it does not depend on this coroutine's frame
    // while it runs on the worker.
    auto task = runInWorker(std::move(job));
    std::optional<QString> lyrics = co_await std::move(task);
    co_return lyrics;
}

}  // namespace orlun
