/*
 * Recognises the container by the first 12 bytes and hands the source to the matching format
 * reader, which fills one shared TagInfo. A leading ID3v2 tag is read first, and its length tells
 * where the FLAC or MPEG data begins. The readers signal damage by throwing, and the catch here
 * turns that into a normal return with the fields set so far. The number helpers turn tag text and
 * stream counts into the integer fields.
 */
#include "tags/tag_reader.h"

#include "core/byte_source.h"
#include "tags/tag_reader_parts.h"

#include <limits>

namespace orlun {

using namespace tag_reader;

namespace tag_reader {

int64_t millisOf(uint64_t value, uint64_t divisor) {
    // A 64-bit product would overflow above about 1.8e16 units, hence the 128 bits. 441000 samples
    // at 44100 Hz give 10000 ms; fractions are cut off.
    const unsigned __int128 ms = static_cast<unsigned __int128>(value) * 1000u / divisor;
    constexpr auto cap = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
    return ms > cap ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(ms);
}

int64_t firstDigitRun(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && !(text[i] >= u'0' && text[i] <= u'9')) ++i;
    if (i == n) return 0;
    uint64_t value = 0;
    // Stops at the first character that is not a digit: "3/12" gives 3.
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return 0;
    }
    return static_cast<int64_t>(value);
}

int64_t firstFourDigits(const QString& text) {
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] >= u'0' && text[i] <= u'9') {
            // The digits must be adjacent: "5/2004" gives 2004 because the slash resets the run,
            // and "20040501" gives 2004 too.
            if (++run == 4) return text.mid(i - 3, 4).toLongLong();
        } else {
            run = 0;
        }
    }
    return 0;
}

}  // namespace tag_reader

TagInfo readTags(ByteSource& src, bool withArt) noexcept {
    TagInfo info;
    try {
        const uint64_t length = src.length();
        const QByteArray head = src.read(0, 12);
        if (head.size() < 12) return info;
        const auto b0 = static_cast<uint8_t>(head[0]), b1 = static_cast<uint8_t>(head[1]);
        if (tagAt(head, 0, "ID3")) {
            // Only one leading tag is skipped.
            const uint64_t tagEnd = readId3(src, 0, info, withArt);
            if (src.read(tagEnd, 4) == QByteArrayView("fLaC")) {
                info.mime = QStringLiteral("audio/flac");
                readFlac(src, tagEnd + 4, info, withArt);
            } else {
                info.mime = QStringLiteral("audio/mpeg");
                const int64_t ms = mp3Duration(src, tagEnd, length, info);
                if (info.durationMs == 0) info.durationMs = ms;  // TLEN wins
            }
        } else if (tagAt(head, 0, "fLaC")) {
            info.mime = QStringLiteral("audio/flac");
            readFlac(src, 4, info, withArt);
        } else if (tagAt(head, 4, "ftyp")) {
            info.mime = QStringLiteral("audio/mp4");
            readMp4(src, info, withArt);
        } else if (b0 == 0xFF && b1 > 0xDF) {
            info.mime = QStringLiteral("audio/mpeg");
            info.durationMs = mp3Duration(src, 0, length, info);
        } else if (tagAt(head, 0, "RIFF") && tagAt(head, 8, "WAVE")) {
            info.mime = QStringLiteral("audio/wav");
            readWav(src, info, withArt);
        } else if (tagAt(head, 0, "OggS")) {
            readOgg(src, info);
        }
    } catch (...) {
        // Short reads, malformed data, I/O errors: what was read before stays.
    }
    return info;
}

TagInfo readTags(const QString& path, bool withArt) noexcept {
    // The overload called here catches its own errors, so this handler serves failures to open the
    // file.
    try {
        FileByteSource file(path);
        return readTags(file, withArt);
    } catch (...) {
        return {};
    }
}

}  // namespace orlun
