// FLAC, Vorbis comments, MP4, WAV and Ogg containers of the tag reader.

#include "core/byte_source.h"
#include "core/trim_text.h"
#include "tags/tag_reader_parts.h"
#include "text/text_codec.h"
#include "text/unicode_bytes.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace orlun::tag_reader {

namespace {

// One MP4 box as two views into the parent's buffer. It owns no bytes, so that buffer must outlive
// it.
struct Box {
    QByteArrayView type;
    QByteArrayView body;
};

// Children of a box body: 32-bit sizes only (at least 8, inside the parent); at most
// kMaxWalkSteps of them.
std::vector<Box> childBoxes(QByteArrayView parent) {
    std::vector<Box> out;
    const auto size = static_cast<uint64_t>(parent.size());
    uint64_t pos = 0;
    while (pos + 8 <= size && out.size() < size_t(kMaxWalkSteps)) {
        const uint64_t boxSize = be32(parent, pos);
        // Sizes 0 and 1, which mean "to the end" and "64-bit size follows", also stop the walk
        // here. The lower limit keeps pos moving and boxSize - 8 from wrapping. Boxes found before
        // the stop are still returned.
        if (boxSize < 8 || boxSize > size - pos) break;
        out.push_back({slice(parent, pos + 4, 4), slice(parent, pos + 8, boxSize - 8)});
        pos += boxSize;
    }
    return out;
}

// Each item is itself a box whose type names the field and whose "data" child holds the value. A
// repeated text item replaces the earlier one.
void readIlst(QByteArrayView ilst, TagInfo& info, bool withArt) {
    for (const Box& item : childBoxes(ilst)) {
        std::optional<QByteArrayView> payload;
        for (const Box& child : childBoxes(item.body)) {
            if (child.type == QByteArrayView("data") && child.body.size() >= 8) {
                // The first 8 bytes of a data box are its type and locale; the value follows them.
                payload = child.body.sliced(8);
                break;
            }
        }
        if (!payload) continue;
        const QByteArrayView t = item.type;
        // Before "ART", "alb" and "day" the literal is split, since their first letters are
        // hexadecimal digits and would be taken into the \xA9 escape.
        if (t == QByteArrayView("\xA9nam")) {
            info.title = trimText(decodeUtf8Lenient(*payload));
        } else if (t == QByteArrayView("\xA9" "ART")) {
            info.artist = trimText(decodeUtf8Lenient(*payload));
        } else if (t == QByteArrayView("\xA9" "alb")) {
            info.album = trimText(decodeUtf8Lenient(*payload));
        } else if (t == QByteArrayView("aART")) {
            info.albumArtist = trimText(decodeUtf8Lenient(*payload));
        } else if (t == QByteArrayView("\xA9" "day")) {
            info.year = firstFourDigits(trimText(decodeUtf8Lenient(*payload)));
        } else if (t == QByteArrayView("trkn")) {
            if (payload->size() >= 4) info.track = u8(*payload, 2) * 256 + u8(*payload, 3);
        } else if (t == QByteArrayView("covr")) {
            if (withArt && !info.art) info.art = payload->toByteArray();
        }
    }
}

// Takes the duration from mvhd, the sample rate from the first sound track that has a time scale,
// and the tags from the path udta, meta, ilst. Each branch fills its own fields, so the order of
// the boxes does not matter.
void readMoov(QByteArrayView moov, TagInfo& info, bool withArt) {
    for (const Box& child : childBoxes(moov)) {
        const QByteArrayView b = child.body;
        if (child.type == QByteArrayView("mvhd")) {
            if (b.size() < 20) continue;
            uint64_t scale, duration;
            // Version 1 stores the two leading dates in 64 bits instead of 32, which moves the
            // time scale from offset 12 to 20 and widens the duration. A version 1 box shorter
            // than 32 bytes ends parsing in the checked accessors.
            if (u8(b, 0) == 1) {
                scale = be32(b, 20);
                duration = be64(b, 24);
            } else {
                scale = be32(b, 12);
                duration = be32(b, 16);
            }
            // The duration counts units of 1/scale second: 108000 at scale 600 gives 180000 ms. A
            // zero scale must not reach millisOf, which divides by it.
            if (scale >= 1) info.durationMs = millisOf(duration, scale);
        } else if (child.type == QByteArrayView("trak")) {
            if (info.sampleRate != 0) continue;
            for (const Box& mdia : childBoxes(b)) {
                if (mdia.type != QByteArrayView("mdia")) continue;
                bool sound = false;
                uint64_t scale = 0;
                // hdlr and mdhd are both collected before the decision, because either may come
                // first.
                for (const Box& c : childBoxes(mdia.body)) {
                    if (c.type == QByteArrayView("hdlr") && c.body.size() >= 12 &&
                        tagAt(c.body, 8, "soun")) {
                        sound = true;
                    } else if (c.type == QByteArrayView("mdhd") && c.body.size() >= 24) {
                        scale = u8(c.body, 0) == 1 ? be32(c.body, 20) : be32(c.body, 12);
                    }
                }
                if (sound && scale > 0) info.sampleRate = static_cast<int64_t>(scale);
            }
        } else if (child.type == QByteArrayView("udta")) {
            for (const Box& meta : childBoxes(b)) {
                if (meta.type != QByteArrayView("meta") || meta.body.size() < 4) continue;
                // meta starts with 4 bytes of version and flags; without skipping them its first
                // child would be read from the wrong offset.
                for (const Box& ilst : childBoxes(meta.body.sliced(4))) {
                    if (ilst.type == QByteArrayView("ilst")) readIlst(ilst.body, info, withArt);
                }
            }
        }
    }
}

// Walks the entries after the "INFO" mark, each a 4-byte id, a little-endian size and a text. A
// repeated entry replaces the earlier value, and a size past the end stops the walk with the
// earlier values kept.
void readWavInfo(QByteArrayView list, TagInfo& info) {
    const auto size = static_cast<uint64_t>(list.size());
    uint64_t pos = 0;
    while (pos + 8 <= size) {
        const QByteArrayView id = slice(list, pos, 4);
        const uint64_t chunkSize = le32(list, pos + 4);
        if (chunkSize > size - pos - 8) break;
        QByteArrayView value = slice(list, pos + 8, chunkSize);
        while (!value.isEmpty() && value.back() == '\0') value.chop(1);
        const QString text = trimText(decodeM3uBytes(value).text);
        if (id == QByteArrayView("INAM")) {
            info.title = text;
        } else if (id == QByteArrayView("IART")) {
            info.artist = text;
        } else if (id == QByteArrayView("IPRD")) {
            info.album = text;
        } else if (id == QByteArrayView("ICRD")) {
            info.year = firstFourDigits(text);
        } else if (id == QByteArrayView("ITRK") || id == QByteArrayView("IPRT")) {
            info.track = firstDigitRun(text);
        }
        // Odd-sized entries carry a pad byte that the size leaves out: a size of 5 moves pos by
        // 14.
        pos += 8 + chunkSize + (chunkSize & 1);
    }
}

}  // namespace

void readFlac(ByteSource& src, uint64_t pos, TagInfo& info, bool withArt) {
    const uint64_t fileLength = src.length();
    bool streamInfoSeen = false;
    uint64_t bodyBudget = kMaxWalkBodyBytes;
    // Reads a block body within the walk's budget; none once the budget is spent.
    const auto readBody = [&](uint64_t at, uint64_t n) -> std::optional<QByteArray> {
        if (n > bodyBudget) return std::nullopt;
        bodyBudget -= n;
        return src.read(at, n);
    };
    for (int step = 0; step < kMaxWalkSteps; ++step) {
        const QByteArray header = src.read(pos, 4);
        if (header.size() < 4) return;
        const uint8_t first = u8(header, 0);
        const int type = first & 0x7F;
        const uint64_t length = be24(header, 1);
        const uint64_t body = pos + 4;
        // A block that claims more bytes than the file holds is damage: what follows it
        // is not metadata.
        if (length > fileLength - std::min(fileLength, body)) return;
        if (type == 0 && length >= 18 && !streamInfoSeen) {
            // Only the first STREAMINFO counts: a later one lies in damaged data.
            streamInfoSeen = true;
            const QByteArray b = src.read(body, 18);
            need(b, 0, 18);
            // The rate takes 20 bits from byte 10 on: 0A C4 4x gives 40960 + 3136 + 4 = 44100. The
            // sample total takes 36 bits, its top four in the low half of byte 13.
            const uint64_t rate = uint64_t(u8(b, 10)) << 12 | uint64_t(u8(b, 11)) << 4 | u8(b, 12) >> 4;
            if (rate != 0) {
                const uint64_t total = uint64_t(u8(b, 13) & 0x0F) << 32 | be32(b, 14);
                info.durationMs = millisOf(total, rate);
                info.sampleRate = static_cast<int64_t>(rate);
            }
        } else if (type == 4) {
            if (auto b = readBody(body, length)) readVorbisComments(*b, info);
        } else if (type == 6 && withArt && !info.art) {
            const std::optional<QByteArray> picture = readBody(body, length);
            if (!picture) return;
            const QByteArray& b = *picture;
            // The sums are 64-bit so that a huge length cannot wrap to a small offset; the next
            // be32 throws instead. With the MIME text "image/jpeg" and no description, the three
            // lengths sit at 4, 18 and 38 and the data starts at 42.
            uint64_t at = 8 + uint64_t(be32(b, 4));          // after the MIME text
            at += 4 + uint64_t(be32(b, at));                   // after the description
            at += 16;                                          // width, height, depth, colours
            const uint64_t dataLength = be32(b, at);
            at += 4;
            if (fits(b, at, dataLength)) info.art = slice(b, at, dataLength).toByteArray();
        }
        if (first & 0x80) return;  // last block
        pos = body + length;
    }
}

// Serves FLAC and Ogg. `block` must start at the length of the vendor text, so the Ogg caller cuts
// the packet mark off first. Entries are "KEY=value" in UTF-8. Title, album and album artist keep
// the first non-empty value, the year keeps the first that is not 0, and the last TRACKNUMBER
// wins.
void readVorbisComments(QByteArrayView block, TagInfo& info) {
    const auto size = static_cast<uint64_t>(block.size());
    uint64_t pos = 4 + uint64_t(le32(block, 0));
    const uint32_t count = le32(block, pos);
    pos += 4;
    for (uint32_t k = 0; k < count; ++k) {
        if (!fits(block, pos, 4)) return;
        const uint64_t length = le32(block, pos);
        if (length > size - pos - 4) return;  // runs past the block
        const QString comment = decodeUtf8Lenient(slice(block, pos + 4, length));
        pos += 4 + length;
        const qsizetype eq = comment.indexOf(u'=');
        if (eq <= 0) continue;
        const QString key = comment.left(eq).toUpper();
        const QString value = trimText(comment.mid(eq + 1));
        if (key == u"TITLE") {
            if (info.title.isEmpty()) info.title = value;
        } else if (key == u"ARTIST") {
            info.artist = info.artist.isEmpty() ? value : info.artist + QStringLiteral(" / ") + value;
        } else if (key == u"ALBUM") {
            if (info.album.isEmpty()) info.album = value;
        } else if (key == u"ALBUMARTIST" || key == u"ALBUM ARTIST") {
            if (info.albumArtist.isEmpty()) info.albumArtist = value;
        } else if (key == u"TRACKNUMBER") {
            info.track = firstDigitRun(value);
        } else if (key == u"DATE" || key == u"YEAR") {
            if (info.year == 0) info.year = firstFourDigits(value);
        }
    }
}

// Reads only the headers of top-level boxes until moov turns up, so a large media box in front of
// it costs one small read. The walk ends at moov, even when that is too large to be read.
void readMp4(ByteSource& src, TagInfo& info, bool withArt) {
    const uint64_t length = src.length();
    uint64_t pos = 0;
    for (int step = 0; step < kMaxWalkSteps && pos <= length && length - pos >= 8; ++step) {
        const QByteArray h = src.read(pos, 16);
        if (h.size() < 8) return;
        uint64_t size = be32(h, 0);
        uint64_t header = 8;
        // Size 1 means that a 64-bit size follows the type, which makes the header 16 bytes; size
        // 0 means that the box runs to the end of the file.
        if (size == 1 && h.size() >= 16) {
            size = be64(h, 8);
            header = 16;
        } else if (size == 0) {
            size = length - pos;
        }
        // Keeps size - header from wrapping and pos from standing still.
        if (size < header) return;
        if (slice(h, 4, 4) == QByteArrayView("moov")) {
            if (size <= kMaxMoovBytes) readMoov(src.read(pos + header, size - header), info, withArt);
            return;
        }
        if (size > length - pos) return;  // the next box would start past the end
        pos += size;
    }
}

void readWav(ByteSource& src, TagInfo& info, bool withArt) {
    const uint64_t length = src.length();
    // RIFF texts are kept apart until the walk is over, so that ID3 values take precedence
    // whichever chunk comes first.
    TagInfo riffInfo;
    uint64_t byteRate = 0;
    uint64_t pos = 12;
    uint64_t bodyBudget = kMaxWalkBodyBytes;
    bool id3Seen = false;
    for (int step = 0; step < kMaxWalkSteps && pos <= length && length - pos >= 8; ++step) {
        const QByteArray h = src.read(pos, 8);
        need(h, 0, 8);
        const QByteArrayView id = slice(h, 0, 4);
        const uint64_t size = le32(h, 4);
        const uint64_t body = pos + 8;
        if (id == QByteArrayView("fmt ") && size >= 16) {
            const QByteArray fmt = src.read(body, 16);
            info.sampleRate = le32(fmt, 4);
            byteRate = le32(fmt, 8);
        } else if (id == QByteArrayView("data")) {
            const uint64_t rest = length - body;
            const uint64_t dataLength = size != 0 && size <= rest ? size : rest;
            // byteRate is 0 until "fmt " has been read, so a data chunk in front of it sets no
            // duration. 1764000 bytes at 176400 per second give 10000 ms.
            if (byteRate > 0) info.durationMs = millisOf(dataLength, byteRate);
        } else if (id == QByteArrayView("LIST") && size >= 4 && size < kMaxWavListBytes &&
                   size <= bodyBudget) {
            bodyBudget -= size;
            const QByteArray list = src.read(body, size);
            if (tagAt(list, 0, "INFO")) readWavInfo(QByteArrayView(list).sliced(4), riffInfo);
        } else if ((id == QByteArrayView("id3 ") || id == QByteArrayView("ID3 ")) && size > 9 &&
                   !id3Seen) {
            id3Seen = true;  // one ID3v2 tag per file: a second chunk is not read again
            if (tagAt(src.read(body, 10), 0, "ID3")) readId3(src, body, info, withArt);
        }
        pos = body + size + (size & 1);
    }
    if (info.title.isEmpty()) info.title = riffInfo.title;
    if (info.artist.isEmpty()) info.artist = riffInfo.artist;
    if (info.album.isEmpty()) info.album = riffInfo.album;
    if (info.year == 0) info.year = riffInfo.year;
    if (info.track == 0) info.track = riffInfo.track;
}

// Rebuilds the first two packets, identification and comments, from the pages at the start, then
// works out the duration from the last page found in the file's tail.
void readOgg(ByteSource& src, TagInfo& info) {
    const uint64_t length = src.length();
    const QByteArray head = src.read(0, std::min(length, kOggHeadBytes));
    const auto n = static_cast<uint64_t>(head.size());
    std::vector<QByteArray> packets;
    // Lives across pages, because a packet may continue on the next one.
    QByteArray current;
    uint64_t pos = 0;
    bool cutShort = false;
    while (packets.size() < 2) {
        if (!fits(head, pos, 27) || !tagAt(head, pos, "OggS")) {
            cutShort = true;
            break;
        }
        const uint64_t segments = u8(head, pos + 26);
        if (!fits(head, pos + 27, segments)) {
            cutShort = true;
            break;
        }
        uint64_t data = pos + 27 + segments;
        for (uint64_t k = 0; k < segments && packets.size() < 2; ++k) {
            const uint64_t lace = u8(head, pos + 27 + k);
            if (!fits(head, data, lace)) {
                // The packet goes on beyond the bytes read: keep what is here.
                current.append(sliceFrom(head, std::min(data, n)));
                cutShort = true;
                break;
            }
            current.append(slice(head, data, lace));
            data += lace;
            // A length of 255 means that the packet continues; a smaller one, even 0, ends it. 600
            // bytes are stored as 255, 255, 90 and 510 bytes as 255, 255, 0.
            if (lace < 255) {
                packets.push_back(std::move(current));
                current = QByteArray();
            }
        }
        if (cutShort) break;
        pos = data;
    }
    // A comment packet cut off by the read limit, for example by a large embedded picture, still
    // yields its complete entries, since readVorbisComments stops at the first one that runs past
    // the block.
    if (cutShort && packets.size() < 2 && !current.isEmpty()) packets.push_back(std::move(current));

    if (packets.empty() || packets[0].size() < 16) return;
    const QByteArray& id = packets[0];
    uint64_t preSkip = 0, granuleRate = 0;
    bool opus = false;
    if (u8(id, 0) == 1 && tagAt(id, 1, "vorbis")) {
        info.mime = QStringLiteral("audio/ogg");
        info.sampleRate = le32(id, 12);
        granuleRate = static_cast<uint64_t>(info.sampleRate);
    } else if (tagAt(id, 0, "OpusHead")) {
        opus = true;
        info.mime = QStringLiteral("audio/opus");
        preSkip = le16(id, 10);
        info.sampleRate = le32(id, 12);
        // Opus counts granules at 48 kHz, whatever input rate its header names.
        granuleRate = 48000;
    } else {
        return;
    }
    if (packets.size() > 1) {
        const QByteArray& comments = packets[1];
        if (!opus && comments.size() > 7 && u8(comments, 0) == 3 && tagAt(comments, 1, "vorbis"))
            readVorbisComments(QByteArrayView(comments).sliced(7), info);
        if (opus && comments.size() > 8 && tagAt(comments, 0, "OpusTags"))
            readVorbisComments(QByteArrayView(comments).sliced(8), info);
    }

    const uint64_t tailLength = std::min(length, kOggTailBytes);
    const QByteArray tail = src.read(length - tailLength, tailLength);
    // Searches backwards for the last page mark. Starting 27 bytes before the end leaves room for
    // a page header, so the granule at offset 6 is in range; with a shorter tail the loop does not
    // run.
    for (qsizetype i = tail.size() - 27; i >= 0; --i) {
        if (!tagAt(tail, static_cast<uint64_t>(i), "OggS")) continue;
        const auto granule = static_cast<int64_t>(le64(tail, static_cast<uint64_t>(i) + 6));
        // A granule of -1 marks a page on which no packet ends. No duration is set then, and no
        // earlier page is tried.
        if (granule >= 1 && granuleRate >= 1) {
            // A granule before the pre-skip would give a negative length: none then.
            const uint64_t played = static_cast<uint64_t>(granule) > preSkip
                                        ? static_cast<uint64_t>(granule) - preSkip : 0;
            // For Opus, granule 480312 with a pre-skip of 312 leaves 480000 samples at 48000, or
            // 10000 ms.
            info.durationMs = millisOf(played, granuleRate);
        }
        break;
    }
}

}  // namespace orlun::tag_reader
