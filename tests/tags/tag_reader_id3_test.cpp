// ID3v2 tags and MPEG durations.

#include "tags/tag_info_cases.h"
#include "tags/test_audio_bytes.h"

namespace orlun {
namespace {

using namespace testbytes;

// Builds ID3v2 tags and MPEG frames in memory, runs them through the tag reader and compares the
// TagInfo that comes back. A table row holds a name, the input bytes and a lambda that fills in
// the expected TagInfo; the picture rows add a flag that asks for art. mpeg() gives the common
// expectation, 44,100 Hz and the 1,042 ms that kCbr lasts, so a row that joins a tag to kCbr also
// checks that the reader finds the audio behind the tag. Lambdas that need more fields assign
// mpeg() first and set the rest afterwards, because the assignment replaces the whole struct.
TagInfo mpeg(QString title = {}, QString artist = {}, int64_t durationMs = 1042) {
    TagInfo t;
    t.title = std::move(title);
    t.artist = std::move(artist);
    t.mime = QStringLiteral("audio/mpeg");
    t.sampleRate = 44100;
    t.durationMs = durationMs;
    return t;
}

// 40 frames at 128 kbit/s: 16,680 bytes, 1,042 ms at constant bit rate.
const QByteArray kCbr = mpegFrames(40);

// The number after the frame id is the ID3v2 encoding byte: 0 is Latin-1, 1 is UTF-16 with a mark,
// 2 is UTF-16 big-endian and 3 is UTF-8. The rows pair it with text that does not always match,
// since the reader has to cope with frames that name the wrong encoding.
TEST(TagReaderId3, TextFramesOfEachVersion) {
    // Six bytes for three characters. Read as the Latin-1 that encoding 0 promises they would give
    // six wrong ones, so the row that uses them passes only if the reader tries CP932.
    const QByteArray sjisTitle = raw({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA});  // 日本語 in CP932
    runTagCases({
        {"v2.3 frames", id3Tag(3, id3Text(3, "TIT2", 0, "Song") + id3Text(3, "TPE1", 0, "Singer") +
                                      id3Text(3, "TALB", 0, "Record") + id3Text(3, "TPE2", 0, "Band") +
                                      id3Text(3, "TRCK", 0, "3/12") + id3Text(3, "TYER", 0, "ca. 1999"),
                                  0, 64) + kCbr,
         [](TagInfo& t) {
             t = mpeg("Song", "Singer");
             t.album = "Record";
             t.albumArtist = "Band";
             // "3/12" gives 3: the number stops at the slash and the total is not part of this
             // expectation.
             t.track = 3;
             // The year is searched for inside the text, so "ca. 1999" gives 1999 although it does
             // not begin with a digit.
             t.year = 1999;
         }},
        {"v2.2 three-character ids", id3Tag(2, id3Text(2, "TT2", 0, "Old") + id3Text(2, "TP1", 0, "Two") +
                                                   id3Text(2, "TAL", 0, "LP") + id3Text(2, "TP2", 0, "Duo") +
                                                   id3Text(2, "TRK", 0, "07") + id3Text(2, "TYE", 0, "1987")) + kCbr,
         [](TagInfo& t) {
             t = mpeg("Old", "Two");
             t.album = "LP";
             t.albumArtist = "Duo";
             // A leading zero is dropped, so "07" is 7.
             t.track = 7;
             t.year = 1987;
         }},
        {"v2.4 UTF-8, trimmed of Unicode spaces", id3Tag(4, id3Text(4, "TIT2", 3, "  Caf\xC3\xA9 \xE3\x80\x80")) + kCbr,
         [](TagInfo& t) { t = mpeg(QStringLiteral(u"Café")); }},
        {"UTF-8 with malformed bytes", id3Tag(4, id3Text(4, "TIT2", 3, "a\xC3z")) + kCbr,
         [](TagInfo& t) { t = mpeg(QStringLiteral(u"a\uFFFDz")); }},
        {"UTF-16 with a mark and a NUL between two titles",
         id3Tag(3, id3Text(3, "TIT2", 1, raw({0xFF, 0xFE}) + utf16le("A") + raw({0, 0}) + utf16le("B"))) + kCbr,
         [](TagInfo& t) { t = mpeg("A / B"); }},
        {"UTF-16 big-endian mark", id3Tag(3, id3Text(3, "TIT2", 1, raw({0xFE, 0xFF}) + utf16be(QStringLiteral(u"曲")))) + kCbr,
         [](TagInfo& t) { t = mpeg(QStringLiteral(u"曲")); }},
        {"UTF-16 without a mark is little-endian, odd byte ignored",
         id3Tag(3, id3Text(3, "TPE1", 1, utf16le(QStringLiteral(u"歌")) + raw({0x41}))) + kCbr,
         [](TagInfo& t) { t = mpeg({}, QStringLiteral(u"歌")); }},
        {"encoding 2 is UTF-16 big-endian", id3Tag(4, id3Text(4, "TPE1", 2, utf16be(QStringLiteral(u"歌手")) + raw({0, 0}))) + kCbr,
         [](TagInfo& t) { t = mpeg({}, QStringLiteral(u"歌手")); }},
        {"Latin-1 frame holding CP932 bytes", id3Tag(3, id3Text(3, "TIT2", 0, sjisTitle)) + kCbr,
         [](TagInfo& t) { t = mpeg(QStringLiteral(u"日本語")); }},
        {"Latin-1 frame holding UTF-8", id3Tag(3, id3Text(3, "TIT2", 0, "\xE6\x9B\xB2")) + kCbr,
         [](TagInfo& t) { t = mpeg(QStringLiteral(u"曲")); }},
        {"empty values between NULs are dropped", id3Tag(3, id3Text(3, "TPE1", 0, QByteArray("X\0 \0Y\0", 6))) + kCbr,
         [](TagInfo& t) { t = mpeg({}, "X / Y"); }},
        {"a later title replaces an earlier one", id3Tag(3, id3Text(3, "TIT2", 0, "One") + id3Text(3, "TIT2", 0, "Two")) + kCbr,
         [](TagInfo& t) { t = mpeg("Two"); }},
        {"TDRC of 99 gives no year, a later TYER still can",
         id3Tag(4, id3Text(4, "TDRC", 0, "99") + id3Text(4, "TYER", 0, "2001") + id3Text(4, "TDOR", 0, "1970")) + kCbr,
         [](TagInfo& t) {
             t = mpeg();
             // The two digits of "99" are not taken as a year and do not block the field either:
             // TYER fills it with 2001. The TDOR of 1970 that follows must not replace it.
             t.year = 2001;
         }},
        {"track without digits, then one too long to hold",
         id3Tag(3, id3Text(3, "TRCK", 0, "A side") + id3Text(3, "TRK", 0, "x") +
                       id3Text(3, "TRCK", 0, "99999999999999999999")) + kCbr,
         [](TagInfo& t) { t = mpeg(); }},
    });
}

// Flag bits change their meaning with the version. In a v2.3 frame 0x80 is compression and 0x40
// encryption, while v2.4 uses 0x08 and 0x04, and adds 0x02 for unsynchronisation and 0x01 for a
// data length. The tag header has its own flags, 0x80 and 0x40 here.
TEST(TagReaderId3, TagAndFrameFlags) {
    // U+00FF in UTF-16 is FF 00, and the mark FF FE: both need unsynchronisation.
    const QByteArray yTitle = raw({1, 0xFF, 0xFE, 0xFF, 0x00, 0x41, 0x00});
    // After the encoding byte and the mark FF FE, the pairs FF 00 and 41 00 give these two
    // characters. If the zero bytes stuffed in by unsynchronisation stayed, the pairs would shift
    // and the text would come out wrong. Two lambdas capture y by reference, so it has to outlive
    // the runTagCases call.
    const QString y = QStringLiteral(u"\u00FFA");
    // The sizes in these rows are exact. The length 5 covers the encoding byte and "Four"; the
    // length 0 stands in a body of four bytes, of which nothing remains once it is skipped. A v2.3
    // extended header of size 6 takes 4 + 6 = 10 bytes because the size leaves itself out, while
    // the v2.4 one takes 4 + 2 = 6 in all.
    runTagCases({
        {"v2.3 unsynchronisation over the whole tag", id3Tag(3, unsynced(id3Frame(3, "TIT2", yTitle)), 0x80) + kCbr,
         [&](TagInfo& t) { t = mpeg(y); }},
        {"v2.4 unsynchronisation of one frame",
         id3Tag(4, id3Frame(4, "TIT2", unsynced(yTitle), 0x02)) + kCbr,
         [&](TagInfo& t) { t = mpeg(y); }},
        {"v2.4 data length indicator skipped",
         id3Tag(4, id3Frame(4, "TIT2", syncsafe(5) + raw({0}) + "Four", 0x01)) + kCbr,
         [](TagInfo& t) { t = mpeg("Four"); }},
        {"v2.4 frame emptied by the indicator is skipped, the next one read",
         id3Tag(4, id3Frame(4, "TIT2", syncsafe(0), 0x01) + id3Text(4, "TPE1", 0, "Next")) + kCbr,
         [](TagInfo& t) { t = mpeg({}, "Next"); }},
        {"v2.3 extended header", id3Tag(3, be32(6) + filled(6, 0) + id3Text(3, "TIT2", 0, "Ext"), 0x40) + kCbr,
         [](TagInfo& t) { t = mpeg("Ext"); }},
        {"v2.4 extended header counts itself", id3Tag(4, syncsafe(6) + raw({1, 0}) + id3Text(4, "TIT2", 0, "Ext4"), 0x40) + kCbr,
         [](TagInfo& t) { t = mpeg("Ext4"); }},
        {"v2.3 compressed and encrypted frames skipped, grouped kept",
         id3Tag(3, id3Frame(3, "TIT2", raw({0}) + "zip", 0x80) + id3Frame(3, "TPE1", raw({0}) + "enc", 0x40) +
                       id3Frame(3, "TALB", raw({0}) + "grp", 0x20)) + kCbr,
         [](TagInfo& t) {
             t = mpeg();
             // The album stands in the last frame, so it also proves that the walk steps over the
             // two skipped frames instead of ending at them.
             t.album = "grp";
         }},
        {"v2.4 compressed and encrypted frames skipped",
         id3Tag(4, id3Frame(4, "TIT2", raw({0}) + "zip", 0x08) + id3Frame(4, "TPE1", raw({0}) + "enc", 0x04) +
                       id3Text(4, "TALB", 0, "plain")) + kCbr,
         [](TagInfo& t) {
             // Title and artist stay empty. A reader that tested the v2.3 bits here would miss
             // both flags and return "zip" and "enc".
             t = mpeg();
             t.album = "plain";
         }},
        {"padding ends the frames", id3Tag(3, id3Text(3, "TIT2", 0, "A") + raw({0}) + id3Text(3, "TPE1", 0, "B")) + kCbr,
         [](TagInfo& t) { t = mpeg("A"); }},
        {"a frame of size 0 stops the walk", id3Tag(3, id3Frame(3, "TIT2", {}) + id3Text(3, "TPE1", 0, "B")) + kCbr,
         [](TagInfo& t) { t = mpeg(); }},
        {"a frame larger than the tag stops the walk, earlier frames stay",
         id3Tag(3, id3Text(3, "TIT2", 0, "Kept") + id3Frame(3, "TPE1", raw({0}) + "B", 0, 0x7FFFFFF0)) + kCbr,
         [](TagInfo& t) { t = mpeg("Kept"); }},
        {"unknown major version: frames not read, tag still skipped",
         id3Tag(5, id3Text(4, "TIT2", 0, "Five")) + kCbr, [](TagInfo& t) { t = mpeg(); }},
    });
}

// The last argument of id3Tag, where given, replaces the true tag size, which is how these rows
// make a header that lies about its length.
TEST(TagReaderId3, TagLengthAndLimits) {
    // The frame body is 2 bytes long. Below 128 a syncsafe size and a plain one have the same
    // bytes, so this v2.4 frame can also stand in the v2.3 tag of the last row.
    const QByteArray frames = id3Text(4, "TIT2", 0, "T");
    runTagCases({
        {"v2.4 footer: the stream starts 10 bytes further", id3Tag(4, frames, 0x10) + kCbr,
         [](TagInfo& t) { t = mpeg("T"); }},
        {"size 0: nothing read, the header skipped", id3Tag(3, {}, 0, 0, 0) + kCbr,
         [](TagInfo& t) { t = mpeg(); }},
        {"size above 64 MiB: frames not read", id3Tag(3, id3Text(3, "TIT2", 0, "Big"), 0, 0, 64 * 1024 * 1024 + 1) + kCbr,
         [](TagInfo& t) {
             // The declared size is one byte above the limit. With no frame header found there is
             // neither a sample rate nor a duration, hence no mpeg() here.
             t.mime = "audio/mpeg";  // the stream would start past the end of the file
         }},
        {"tag longer than the file: frames before the end are read",
         id3Tag(3, id3Text(3, "TIT2", 0, "Cut") + id3Text(3, "TPE1", 0, "Lost"), 0, 0, 5000).left(30),
         [](TagInfo& t) {
             // The 30 bytes hold the tag header (10), the whole TIT2 frame (10 + 1 + 3) and 6
             // bytes of the TPE1 header, so "Cut" is complete and "Lost" cannot be read.
             t.title = "Cut";
             t.mime = "audio/mpeg";
         }},
        {"lying extended header size", id3Tag(3, be32(0xFFFFFFF0) + frames, 0x40) + kCbr,
         [](TagInfo& t) { t = mpeg(); }},
    });
}

TEST(TagReaderId3, Pictures) {
    // The 00 inside the data shows that a picture runs to the end of its frame rather than to a
    // zero byte, and FF 00 must survive because no unsynchronisation flag is set.
    const QByteArray png = raw({0x89, 'P', 'N', 'G', 0xFF, 0x00, 1, 2});
    // The order is encoding, MIME type ended by 00, picture type 3, description ended by 00, then
    // the data.
    const QByteArray apic = raw({0}) + "image/png" + raw({0, 3}) + "desc" + raw({0}) + png;
    // The description ends with a pair of zero bytes that must be looked for two bytes at a time.
    // The letter is 64 00, so a search at odd offsets would match one byte early and put a stray
    // 00 in front of the picture.
    const QByteArray apicUtf16 = raw({1}) + "image/png" + raw({0, 3}) + raw({0xFF, 0xFE}) +
                                 utf16le("d") + raw({0, 0}) + png;
    // Nothing follows the zero byte that ends the description, so the data has length 0.
    const QByteArray empty = raw({0}) + "image/jpeg" + raw({0, 3}) + "only a description" + raw({0});
    const QByteArray other = raw({0}) + "image/jpeg" + raw({0, 4}) + raw({0}) + "second";
    // The returned lambda copies art, since the parameter is gone by the time the row is checked.
    auto withArt = [](QByteArray art) {
        return [art](TagInfo& t) {
            t = mpeg();
            t.art = art;
        };
    };
    // A v2.2 PIC frame names its format with three fixed letters and no zero byte, unlike the MIME
    // type of APIC, so the two need separate parsing.
    runTagCases({
        {"APIC", id3Tag(3, id3Frame(3, "APIC", apic)) + kCbr, withArt(png), true},
        {"APIC with a UTF-16 description", id3Tag(3, id3Frame(3, "APIC", apicUtf16)) + kCbr, withArt(png), true},
        {"v2.2 PIC", id3Tag(2, id3Frame(2, "PIC", raw({0}) + "PNG" + raw({3}) + "d" + raw({0}) + png)) + kCbr,
         withArt(png), true},
        {"the first picture wins whatever its type",
         id3Tag(3, id3Frame(3, "APIC", other) + id3Frame(3, "APIC", apic)) + kCbr, withArt("second"), true},
        {"a picture frame without data is passed over",
         id3Tag(3, id3Frame(3, "APIC", empty) + id3Frame(3, "APIC", apic)) + kCbr, withArt(png), true},
        {"without withArt no picture", id3Tag(3, id3Frame(3, "APIC", apic)) + kCbr,
         [](TagInfo& t) { t = mpeg(); }, false},
    });
}

TEST(TagReaderMpeg, Durations) {
    const QByteArray tagWithTlen = id3Tag(3, id3Text(3, "TLEN", 0, "5000"));
    QByteArray cbr128 = mpegFrame();
    // Padding to exactly 1,600,000 bytes gives 100,000 ms, as 128 kbit/s is 16 bytes a
    // millisecond. One real header is enough: the length comes from the byte count, not from
    // walking the frames.
    cbr128 += filled(1600000 - cbr128.size(), 0);
    // MPEG-2 Layer III, 64 kbit/s, 22,050 Hz: 8 bytes a millisecond.
    const QByteArray mpeg2 = raw({0xFF, 0xF3, 0x80, 0x00}) + filled(7996, 0x11);
    // A frame holds 1,152 samples, so 1,000 frames at 44,100 Hz last 26,122.4 ms and 2,000 last
    // 52,244.9 ms; both are cut down, not rounded. The mono row matters because the side
    // information is shorter there and the Info mark sits nearer the header.
    runTagCases({
        {"Xing with 1,000 frames", id3Tag(3, {}, 0, 10) + xingFrame(1000) + mpegFrames(3),
         [](TagInfo& t) { t = mpeg({}, {}, 26122); }},
        {"Info with 1,000 frames, mono", xingFrame(1000, "Info", true) + mpegFrames(3, true),
         [](TagInfo& t) { t = mpeg({}, {}, 26122); }},
        {"VBRI with 2,000 frames", vbriFrame(2000) + mpegFrames(3),
         [](TagInfo& t) { t = mpeg({}, {}, 52244); }},
        {"Xing without the frames flag counts as constant bit rate",
         [] {
             QByteArray f = xingFrame(1000);
             // In a stereo frame the mark follows the 4-byte header and 32 bytes of side
             // information, at 36. Four letters and a big-endian flag word come next, so +7 is the
             // low flag byte, which holds the frames bit.
             f[36 + 7] = 0;
             // Four frames of 417 bytes make the 1,668 bytes of the expectation, which comes to
             // 104 ms by integer division.
             return f + mpegFrames(3);
         }(),
         [](TagInfo& t) { t = mpeg({}, {}, 1668 * 8 / 128); }},
        {"TLEN wins over the frames", tagWithTlen + xingFrame(1000) + mpegFrames(3),
         [](TagInfo& t) { t = mpeg({}, {}, 5000); }},
        {"constant bit rate right after the tag", id3Tag(4, id3Text(4, "TIT2", 0, "x")) + cbr128,
         [](TagInfo& t) { t = mpeg("x", {}, 100000); }},
        {"garbage before the first header is skipped", QByteArray("ID3") + raw({3, 0, 0}) + syncsafe(0) + raw({0xFF, 0x00, 0x12}) + kCbr,
         [](TagInfo& t) { t = mpeg({}, {}, 1042); }},  // counted from the header found
        {"MPEG-2 at 22,050 Hz", mpeg2,
         [](TagInfo& t) {
             // 4 + 7,996 bytes at 8 bytes a millisecond.
             t = mpeg({}, {}, 1000);
             t.sampleRate = 22050;
         }},
        {"no frame header: no duration", id3Tag(3, id3Text(3, "TIT2", 0, "x")) + filled(70000, 0x20),
         [](TagInfo& t) {
             // The title comes from the tag alone; the 70,000 bytes of 0x20 contain no FF that
             // could begin a frame header.
             t.title = "x";
             t.mime = "audio/mpeg";
         }},
        {"file shorter than 12 bytes", raw({0xFF, 0xFB, 0x90, 0, 0, 0}), [](TagInfo&) {}},
    });
}

}  // namespace
}  // namespace orlun
