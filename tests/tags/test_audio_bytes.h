/*
 * Builds audio containers in memory by joining byte strings, from the innermost part outwards. The
 * integer writers at the top fix byte order and width, and the format builders wrap their output
 * in headers whose sizes are computed from the finished body. A caller therefore makes the
 * contents first, then passes them to the enclosing tag, block, box, chunk or page. Some builders
 * take a size override that changes the declared length but not the bytes, which yields truncated
 * or lying input for readers. The functions keep no shared state.
 */
#pragma once
// Builders of small audio files byte by byte, for the tests of the tag reader, the embedded
// lyrics reader and the audio fingerprint: ID3v2 tags and frames, MPEG audio frames, FLAC
// metadata blocks, MP4 boxes, RIFF chunks and Ogg pages.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace orlun::testbytes {

// Each value is cut to its low 8 bits, so a number above 255 is silently wrapped.
inline QByteArray raw(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

inline QByteArray filled(qsizetype n, char c) { return QByteArray(n, c); }

// The shift binds tighter than the mask: 0x1234 gives 12 34. Bits above the written width are
// dropped.
inline QByteArray be16(uint32_t v) { return raw({int(v >> 8 & 255), int(v & 255)}); }
inline QByteArray be24(uint32_t v) { return raw({int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)}); }
inline QByteArray be32(uint32_t v) {
    return raw({int(v >> 24 & 255), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)});
}
inline QByteArray be64(uint64_t v) { return be32(uint32_t(v >> 32)) + be32(uint32_t(v)); }
inline QByteArray le16(uint32_t v) { return raw({int(v & 255), int(v >> 8 & 255)}); }
inline QByteArray le32(uint32_t v) {
    return raw({int(v & 255), int(v >> 8 & 255), int(v >> 16 & 255), int(v >> 24 & 255)});
}
inline QByteArray le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
// Stores 7 bits per byte so that the top bit stays clear: 200 = 1 * 128 + 72 becomes 00 00 01 48.
// Values of 2^28 and more lose their high bits.
inline QByteArray syncsafe(uint32_t v) {
    return raw({int(v >> 21 & 127), int(v >> 14 & 127), int(v >> 7 & 127), int(v & 127)});
}

// Works on UTF-16 code units, so a character outside the basic plane comes out as its two
// surrogates. No byte order mark is added.
inline QByteArray utf16le(const QString& s) {
    QByteArray out;
    for (QChar c : s) out += le16(c.unicode());
    return out;
}
inline QByteArray utf16be(const QString& s) {
    QByteArray out;
    for (QChar c : s) out += be16(c.unicode());
    return out;
}

// ---- ID3v2 -------------------------------------------------------------------------

// One frame: version 2 has 3-character ids and 24-bit sizes; 3 uses 32-bit sizes; 4 syncsafe.
inline QByteArray id3Frame(int version, const QByteArray& id, const QByteArray& body,
                           int formatFlags = 0, qint64 sizeOverride = -1) {
    // A negative override means the real size, so 0 can be declared too.
    const auto size = static_cast<uint32_t>(sizeOverride >= 0 ? sizeOverride : body.size());
    // Version 2 frames have no flag bytes, so formatFlags is ignored here.
    if (version == 2) return id + be24(size) + body;
    const QByteArray sz = version == 3 ? be32(size) : syncsafe(size);
    return id + sz + raw({0, formatFlags}) + body;
}

// A text frame: the encoding byte, then the bytes.
inline QByteArray id3Text(int version, const QByteArray& id, int encoding, const QByteArray& text) {
    return id3Frame(version, id, raw({encoding}) + text);
}

// The whole tag; `flags` is header byte 5 (0x10 adds a version 4 footer).
inline QByteArray id3Tag(int version, const QByteArray& frames, int flags = 0, int padding = 0,
                         qint64 sizeOverride = -1) {
    // Padding counts towards the tag size, whereas the 10-byte header and the footer do not.
    const QByteArray body = frames + filled(padding, 0);
    const auto size = static_cast<uint32_t>(sizeOverride >= 0 ? sizeOverride : body.size());
    QByteArray out = QByteArray("ID3") + raw({version, 0, flags}) + syncsafe(size) + body;
    if (version == 4 && (flags & 0x10)) out += QByteArray("3DI") + raw({version, 0, flags}) + syncsafe(size);
    return out;
}

// Inserts 0x00 after every 0xFF (ID3v2 unsynchronisation).
inline QByteArray unsynced(const QByteArray& in) {
    QByteArray out;
    // A 0xFF at the very end gets its zero too, and FF 00 becomes FF 00 00. The result is longer
    // than the input, so it matters whether a size is taken before or after this call.
    for (char c : in) {
        out.append(c);
        if (static_cast<uint8_t>(c) == 0xFF) out.append('\0');
    }
    return out;
}

// ---- MPEG audio ----------------------------------------------------------------------

// MPEG-1 Layer III, 128 kbit/s, 44,100 Hz, no padding: 417 bytes. `mono` sets the channel mode.
inline QByteArray mpegFrame(bool mono = false, char fill = 0x55) {
    QByteArray f = raw({0xFF, 0xFB, 0x90, mono ? 0xC0 : 0x00});
    // 144 * 128000 / 44100 is 417.9, rounded down to 417 with the 4 header bytes included.
    f += filled(417 - 4, fill);
    return f;
}

// A first frame carrying an encoder information tag ("Xing" or "Info") with a frame count.
inline QByteArray xingFrame(uint32_t frames, const QByteArray& tag = "Xing", bool mono = false) {
    QByteArray f = mpegFrame(mono, 0);
    // The tag follows the side information, which is 17 bytes for mono and 32 for stereo, so it
    // starts at 21 or 36.
    const int at = 4 + (mono ? 17 : 32);
    // Overwrites 12 bytes in place: a 4-character tag, the flag saying that a frame count is
    // present, and the count. A tag of another length would change the frame size.
    f.replace(at, 12, tag + be32(0x01) + be32(frames));
    return f;
}

inline QByteArray vbriFrame(uint32_t frames) {
    QByteArray f = mpegFrame(false, 0);
    // VBRI sits at a fixed 32 bytes after the frame header, and its frame count 14 bytes further
    // on, at 50.
    f.replace(36, 4, "VBRI");
    f.replace(50, 4, be32(frames));
    return f;
}

inline QByteArray mpegFrames(int count, bool mono = false) {
    QByteArray out;
    for (int i = 0; i < count; ++i) out += mpegFrame(mono);
    return out;
}

inline QByteArray id3v1(const QByteArray& title = "v1 title") {
    // A long title is cut to 30 bytes, which keeps the whole tag at 128; the other fields stay
    // zero.
    QByteArray t = QByteArray("TAG") + title.leftJustified(30, '\0', true);
    return t.leftJustified(128, '\0');
}

// APEv2 tag of `contentBytes` bytes of content, with or without its 32-byte header.
inline QByteArray apeTag(int contentBytes, bool withHeader) {
    // The header is left out of the size: 100 content bytes declare 132, while the tag occupies
    // 164 bytes with a header.
    const uint32_t size = static_cast<uint32_t>(contentBytes + 32);  // content + footer
    const uint32_t flags = withHeader ? 0x80000000u : 0;  // bit 31: a header is present
    auto block = [&](bool isHeader) {
        // The item count is 0 and the content is filler, so the tag can be skipped by its size but
        // holds no items to read.
        return QByteArray("APETAGEX") + le32(2000) + le32(size) + le32(0) +
               le32(flags | (isHeader ? 0x20000000u : 0)) + filled(8, 0);
    };
    QByteArray out;
    if (withHeader) out += block(true);
    out += filled(contentBytes, 'a');
    out += block(false);
    return out;
}

inline QByteArray lyrics3v2(const QByteArray& content) {
    const QByteArray body = QByteArray("LYRICSBEGIN") + content;
    // The six digits count "LYRICSBEGIN" and the content, but neither themselves nor the end mark:
    // empty content gives 000011.
    return body + QByteArray::number(body.size()).rightJustified(6, '0') + "LYRICS200";
}

// ---- FLAC ---------------------------------------------------------------------------

inline QByteArray flacBlock(int type, const QByteArray& body, bool last = false,
                            qint64 lengthOverride = -1) {
    const auto len = static_cast<uint32_t>(lengthOverride >= 0 ? lengthOverride : body.size());
    return raw({(last ? 0x80 : 0) | type}) + be24(len) + body;
}

inline QByteArray streamInfo(uint32_t sampleRate, uint64_t totalSamples) {
    QByteArray b = filled(34, 0);
    // The rate takes 20 bits across three bytes: 44100 = 0xAC44 gives 0A C4 42, where the last 2
    // is the stereo bit pattern.
    b[10] = char(sampleRate >> 12 & 255);
    b[11] = char(sampleRate >> 4 & 255);
    b[12] = char((sampleRate & 15) << 4 | 0x02);  // + 2 channels - 1 in the low bits
    // The high half holds the low bits of 16 bits per sample minus 1; the low half holds the top 4
    // bits of the 36-bit sample count.
    b[13] = char(0xF0 | (totalSamples >> 32 & 15));
    b.replace(14, 4, be32(uint32_t(totalSamples)));
    return b;
}

inline QByteArray vorbisComments(const std::vector<QByteArray>& comments,
                                 const QByteArray& vendor = "test vendor") {
    // Lengths here are little-endian, unlike the FLAC block header around them. No closing framing
    // bit is written.
    QByteArray out = le32(uint32_t(vendor.size())) + vendor + le32(uint32_t(comments.size()));
    for (const QByteArray& c : comments) out += le32(uint32_t(c.size())) + c;
    return out;
}

inline QByteArray flacPicture(const QByteArray& data, const QByteArray& mime = "image/png") {
    // Picture type 3 is the front cover. The length before "desc" must match that text, or the
    // fields after it shift.
    return be32(3) + be32(uint32_t(mime.size())) + mime + be32(4) + "desc" + be32(1) + be32(1) +
           be32(24) + be32(0) + be32(uint32_t(data.size())) + data;
}

// ---- MP4 ----------------------------------------------------------------------------

inline QByteArray box(const QByteArray& type, const QByteArray& body) {
    // The size includes the 8-byte header, so a 10-byte body declares 18.
    return be32(uint32_t(body.size() + 8)) + type + body;
}
inline QByteArray box64(const QByteArray& type, const QByteArray& body) {
    // A size of 1 tells the reader that the real one follows the type as 64 bits, making the
    // header 16 bytes.
    return be32(1) + type + be64(uint64_t(body.size()) + 16) + body;
}
inline QByteArray ftyp() { return box("ftyp", QByteArray("M4A ") + be32(0) + "M4A mp42isom"); }
inline QByteArray dataBox(const QByteArray& payload, int type = 1) {
    return box("data", be32(uint32_t(type)) + be32(0) + payload);
}
inline QByteArray ilstItem(const QByteArray& type, const QByteArray& payload) {
    return box(type, dataBox(payload));
}
inline QByteArray udtaWithItems(const QByteArray& items) {
    // "meta" carries 4 version and flag bytes before its child boxes, which a reader has to step
    // over.
    return box("udta", box("meta", be32(0) + box("hdlr", filled(25, 0)) + box("ilst", items)));
}
inline QByteArray mvhd(uint32_t timeScale, uint32_t duration) {
    // Version 0 layout with 32-bit times; the length in seconds is duration / timeScale.
    return box("mvhd", raw({0, 0, 0, 0}) + be32(0) + be32(0) + be32(timeScale) + be32(duration) +
                           filled(80, 0));
}
inline QByteArray soundTrak(uint32_t timeScale) {
    const QByteArray mdhd = box("mdhd", raw({0, 0, 0, 0}) + be32(0) + be32(0) + be32(timeScale) +
                                            be32(0) + filled(4, 0));
    // The handler type "soun" marks the track as audio and must sit 8 bytes into the body.
    const QByteArray hdlr = box("hdlr", be32(0) + be32(0) + "soun" + filled(12, 0) + raw({0}));
    return box("trak", box("mdia", mdhd + hdlr));
}

// ---- RIFF / WAV ---------------------------------------------------------------------

inline QByteArray chunk(const QByteArray& id, const QByteArray& body, qint64 sizeOverride = -1) {
    const auto size = static_cast<uint32_t>(sizeOverride >= 0 ? sizeOverride : body.size());
    QByteArray out = id + le32(size) + body;
    // An odd body gets a pad byte that the size leaves out: 3 bytes declare 3 but occupy 12 with
    // the header. Padding follows the real body, even when the size is overridden.
    if (body.size() % 2) out.append('\0');
    return out;
}
inline QByteArray fmtChunk(uint32_t sampleRate = 44100, int channels = 2, int bits = 16) {
    // Stereo at 16 bits gives 4 bytes per sample frame, hence 176400 bytes per second at 44100 Hz.
    const uint32_t blockAlign = uint32_t(channels * bits / 8);
    return chunk("fmt ", le16(1) + le16(uint32_t(channels)) + le32(sampleRate) +
                             le32(sampleRate * blockAlign) + le16(blockAlign) + le16(uint32_t(bits)));
}
inline QByteArray riffWave(const QByteArray& chunks) {
    // The 4 added bytes are "WAVE"; the 8 bytes of "RIFF" and the size itself are not counted.
    return QByteArray("RIFF") + le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}
inline QByteArray infoList(const std::vector<std::pair<QByteArray, QByteArray>>& items) {
    QByteArray body = "INFO";
    for (const auto& [id, value] : items) body += chunk(id, value);
    return chunk("LIST", body);
}

// ---- Ogg ----------------------------------------------------------------------------

// One page holding the given segments' bytes laced as packets (a packet whose length is a
// multiple of 255 gets a closing 0 lace unless `continues` is set for the last one).
inline QByteArray oggPage(const std::vector<QByteArray>& packets, int64_t granule = 0,
                          bool lastContinues = false, uint32_t sequence = 0) {
    QByteArray lacing, data;
    for (size_t p = 0; p < packets.size(); ++p) {
        qsizetype left = packets[p].size();
        // A 600-byte packet laces as 255, 255, 90, one of exactly 255 as 255, 0, and an empty one
        // as a single 0.
        while (left >= 255) {
            lacing.append(char(255));
            left -= 255;
        }
        // With lastContinues the closing value is dropped, so the last packet's length must be a
        // multiple of 255 or its tail is not covered by the lacing.
        if (!(lastContinues && p + 1 == packets.size())) lacing.append(char(left));
        data += packets[p];
    }
    // The lace count is one byte, so a page can hold at most 255 values. The checksum is left at
    // zero, which suits readers that do not verify it.
    return QByteArray("OggS") + raw({0, 0}) + le64(uint64_t(granule)) + le32(1) + le32(sequence) +
           le32(0) + raw({int(lacing.size())}) + lacing + data;
}

inline QByteArray vorbisIdHeader(uint32_t rate) {
    // Two channels and a nominal 128000 bit/s; 0xB8 packs the block sizes 256 and 2048 as powers
    // of two.
    return raw({1}) + "vorbis" + le32(0) + raw({2}) + le32(rate) + le32(0) + le32(128000) + le32(0) +
           raw({0xB8, 1});
}
inline QByteArray opusHead(uint32_t inputRate, uint16_t preSkip) {
    // inputRate is informational: Opus granule positions count at 48 kHz whatever it says, and
    // preSkip is in those units.
    return QByteArray("OpusHead") + raw({1, 2}) + le16(preSkip) + le32(inputRate) + le16(0) + raw({0});
}

}  // namespace orlun::testbytes
