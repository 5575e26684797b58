// FLAC, MP4, WAV and Ogg containers.

#include "tags/counting_source.h"
#include "tags/tag_info_cases.h"
#include "tags/test_audio_bytes.h"

namespace orlun {
namespace {

using namespace testbytes;

// Expected answer for a file that starts with kStreamInfo; cases add their tags on top, and
// anything not added must stay at its default.
TagInfo flac(int64_t durationMs = 10000) {
    TagInfo t;
    t.mime = QStringLiteral("audio/flac");
    t.sampleRate = 44100;
    t.durationMs = durationMs;
    return t;
}

const QByteArray kStreamInfo = flacBlock(0, streamInfo(44100, 441000));  // 10 s
const QByteArray kFlacAudio = filled(64, 0x33);

TEST(TagReaderFlac, BlocksAndComments) {
    const QByteArray png = raw({0x89, 'P', 'N', 'G'});
    runTagCases({
        {"stream info and comments",
         QByteArray("fLaC") + kStreamInfo +
             flacBlock(4, vorbisComments({"TITLE=Flac Title", "artist=X", "ARTIST=Y", "ALBUM=Al",
                                          "ALBUM ARTIST=AA", "TRACKNUMBER=4/11", "TRACKNUMBER=5",
                                          "DATE=2010-10-11", "YEAR=1999", "TITLE=Second"}), true) + kFlacAudio,
         [](TagInfo& t) {
             t = flac();
             // The first TITLE wins; the later "Second" is ignored.
             t.title = "Flac Title";
             // Keys match in any case, and repeated artists are joined in file order instead of
             // replacing each other.
             t.artist = "X / Y";
             t.album = "Al";
             t.albumArtist = "AA";
             // Unlike the title, the last track number wins: 5 replaces the 4 of "4/11".
             t.track = 5;
             // The year comes from the start of DATE, and the YEAR comment after it does not
             // replace it.
             t.year = 2010;
         }},
        {"comments without a key or without = are skipped, values trimmed",
         QByteArray("fLaC") + kStreamInfo +
             flacBlock(4, vorbisComments({"=Nobody", "TITLE", "ALBUMARTIST=  Band  "}), true),
         [](TagInfo& t) {
             t = flac();
             // ALBUMARTIST works without the space used in the first case. "=Nobody" has an empty
             // key and "TITLE" has no value, so neither leaves a trace.
             t.albumArtist = "Band";
         }},
        {"leading ID3v2: its title wins, artists are joined",
         id3Tag(3, id3Text(3, "TIT2", 0, "Id3 Title") + id3Text(3, "TPE1", 0, "X")) + "fLaC" + kStreamInfo +
             flacBlock(4, vorbisComments({"TITLE=Comment Title", "ARTIST=Y"}), true),
         [](TagInfo& t) {
             t = flac();
             t.title = "Id3 Title";
             // Titles and artists merge differently: the ID3v2 title shuts out the comment title,
             // while the artists of both sources are kept, ID3v2 first.
             t.artist = "X / Y";
         }},
        {"picture block", QByteArray("fLaC") + kStreamInfo + flacBlock(6, flacPicture(png), true),
         [&](TagInfo& t) {
             t = flac();
             // The picture comes back byte for byte; four bytes are enough, so the reader does not
             // need a complete image.
             t.art = png;
         },
         true},
        {"picture data past its block: no picture",
         QByteArray("fLaC") + kStreamInfo + flacBlock(6, flacPicture(png).chopped(1), true),
         [](TagInfo& t) { t = flac(); }, true},
        {"comment running past the block stops the walk",
         QByteArray("fLaC") + kStreamInfo +
             flacBlock(4, vorbisComments({"TITLE=Kept"}).replace(4 + 11, 4, le32(2)) + le32(500) + "ARTIST=No", true),
         [](TagInfo& t) {
             t = flac();
             // The case patches the comment count from 1 to 2 at offset 15, after the 4-byte
             // vendor length and an 11-byte vendor string. The second comment then claims 500
             // bytes where 9 remain, so it is dropped and the first one stays.
             t.title = "Kept";
         }},
        {"lying vendor length ends parsing, earlier blocks stay",
         QByteArray("fLaC") + kStreamInfo + flacBlock(4, le32(0xFFFFFFF0) + "x", true),
         [](TagInfo& t) { t = flac(); }},
        {"blocks after the last one are not read",
         QByteArray("fLaC") + flacBlock(0, streamInfo(48000, 48000), true) + flacBlock(4, vorbisComments({"TITLE=No"}), true),
         [](TagInfo& t) {
             // 48,000 samples at 48,000 Hz are 1,000 ms. The stream info block is flagged as last,
             // so the comment block behind it must not supply a title.
             t = flac(1000);
             t.sampleRate = 48000;
         }},
        {"truncated header chain", QByteArray("fLaC") + kStreamInfo + raw({4, 0}), [](TagInfo& t) { t = flac(); }},
        {"sample rate 0: no duration", QByteArray("fLaC") + flacBlock(0, streamInfo(0, 1000), true),
         [](TagInfo& t) { t.mime = "audio/flac"; }},
        {"comment block running past the file ends the walk",
         QByteArray("fLaC") + kStreamInfo +
             flacBlock(4, vorbisComments({"TITLE=Cut"}), true, 0x100000),
         [](TagInfo& t) { t = flac(); }},
    });
}

TEST(TagReaderFlac, DamagedPictureBlockNeverYieldsASecondStreamInfo) {
    // A picture block of length 0 makes the picture bytes parse as blocks; one of them is a
    // STREAMINFO claiming 300 kHz and hours of audio.
    const QByteArray fake = flacBlock(0, streamInfo(300000, 8'640'000'000ull));
    const QByteArray bytes = QByteArray("fLaC") + kStreamInfo + flacBlock(6, {}, false) + fake +
                             flacBlock(4, vorbisComments({"TITLE=T"}), true) + kFlacAudio;
    // The answer must be the same whether or not pictures are asked for.
    for (const bool withArt : {false, true}) {
        const TagInfo t = readBytes(bytes, withArt);
        // The fake block would give 8,640,000,000 / 300,000 = 28,800 s, or 8 hours; the first
        // stream info has to stand.
        EXPECT_EQ(t.durationMs, 10000) << withArt;
        EXPECT_EQ(t.sampleRate, 44100) << withArt;
    }
}

// Walks over blocks, chunks and boxes of any size end after a bounded number of reads:
// zero-length FLAC blocks and zero-size RIFF chunks advance 4 or 8 bytes per read.
TEST(TagReaderLimits, EveryWalkEndsAfterABoundedNumberOfReads) {
    // One read per element would take 200,000 reads. The limit of 5,000 below allows one per 40
    // elements, so a walk has to give up early or fetch many headers at once.
    const int n = 200'000;
    QByteArray flacBlocks = QByteArray("fLaC") + kStreamInfo;
    for (int i = 0; i < n; ++i) flacBlocks += flacBlock(1, {});
    QByteArray wavChunks;
    for (int i = 0; i < n; ++i) wavChunks += chunk("junk", {});
    QByteArray mp4Boxes = ftyp();
    for (int i = 0; i < n; ++i) mp4Boxes += box("free", {});
    const std::pair<const char*, QByteArray> files[] = {
        {"flac", flacBlocks},
        {"wav", riffWave(fmtChunk() + wavChunks)},
        {"mp4", mp4Boxes},
    };
    for (const auto& [name, bytes] : files) {
        MemoryByteSource mem(bytes);
        CountingSource counted(mem);
        (void)readTags(counted, true);
        EXPECT_LE(counted.reads, 5000u) << name;
    }
}

// Matches mvhd(1000, 5000), which is 5,000 units at 1,000 per second, together with a 44,100 Hz
// sound track.
TagInfo mp4(int64_t durationMs = 5000) {
    TagInfo t;
    t.mime = QStringLiteral("audio/mp4");
    t.sampleRate = 44100;
    t.durationMs = durationMs;
    return t;
}

// Puts moov ahead of the media data. Cases that need moov last, or a damaged box at the top level,
// join their boxes by hand.
QByteArray m4a(const QByteArray& moovBody, const QByteArray& before = {}) {
    return ftyp() + before + box("moov", moovBody) + box("mdat", filled(32, 0x44));
}

TEST(TagReaderMp4, Boxes) {
    const QByteArray cover = raw({0xFF, 0xD8, 0xFF, 0xE0});
    // The literals are split after \xA9 where the next letter is a hex digit (A, a, d), because
    // the escape would otherwise swallow it. "\xA9nam" needs no split, as n is not one.
    const QByteArray items = ilstItem("\xA9nam", " Title ") + ilstItem("\xA9" "ART", "Artist") +
                             ilstItem("\xA9" "alb", "Album") + ilstItem("aART", "Album Artist") +
                             ilstItem("\xA9" "day", "2004-05-06T00:00:00Z") +
                             ilstItem("trkn", raw({0, 0, 1, 2, 0, 12, 0, 0})) + ilstItem("covr", cover);
    const QByteArray moov = mvhd(1000, 5000) + soundTrak(44100) + udtaWithItems(items);
    // Shared by the rows that store the same moov in different places or with different size
    // fields: the layout must not change the tags.
    auto tagged = [&](TagInfo& t) {
        t = mp4();
        t.title = "Title";
        t.artist = "Artist";
        t.album = "Album";
        t.albumArtist = "Album Artist";
        t.year = 2004;
        // The track number is two bytes, high byte first: 1 * 256 + 2 = 258. A reader that took
        // just the low byte would give 2. The 12 that follows is the total.
        t.track = 258;
    };
    runTagCases({
        {"moov with udta metadata", m4a(moov), tagged},
        {"cover with withArt", m4a(moov),
         [&](TagInfo& t) {
             tagged(t);
             // The same file without withArt, one row up, must leave the picture unset.
             t.art = cover;
         },
         true},
        {"moov after a large mdat with a 64-bit size", ftyp() + box64("mdat", filled(70000, 0)) + box("moov", moov), tagged},
        {"moov with a 64-bit size", ftyp() + box64("moov", moov), tagged},
        {"metadata directly under moov gives no tags",
         m4a(mvhd(1000, 5000) + soundTrak(44100) + box("meta", be32(0) + box("ilst", items))),
         [](TagInfo& t) { t = mp4(); }},
        {"mvhd version 1", m4a(box("mvhd", raw({1, 0, 0, 0}) + be64(0) + be64(0) + be32(48000) + be64(96000) + filled(80, 0))),
         [](TagInfo& t) {
             t.mime = "audio/mp4";
             // Version 1 has 64-bit times and duration, which moves the timescale: 96,000 / 48,000
             // = 2 s. There is no track box, so the sample rate stays at its default.
             t.durationMs = 2000;
         }},
        {"a track that is not sound gives no sample rate",
         m4a(mvhd(600, 600) + box("trak", box("mdia", box("mdhd", filled(12, 0) + be32(90000) + filled(8, 0)) +
                                                          box("hdlr", be32(0) + be32(0) + "vide" + filled(13, 0))))),
         [](TagInfo& t) {
             t.mime = "audio/mp4";
             // 600 units at 600 per second are 1 s. The 90,000 in the video track's mdhd must not
             // turn up as a sample rate.
             t.durationMs = 1000;
         }},
        {"short trkn and empty data are ignored",
         m4a(udtaWithItems(ilstItem("trkn", raw({0, 0, 1})) + box("\xA9nam", box("data", filled(4, 0))))),
         [](TagInfo& t) { t.mime = "audio/mp4"; }},
        {"moov claiming more than 64 MiB is not read",
         ftyp() + be32(64 * 1024 * 1024 + 9) + "moov" + moov, [](TagInfo& t) { t.mime = "audio/mp4"; }},
        {"box size below its header ends the walk", ftyp() + be32(4) + "free" + box("moov", moov),
         [](TagInfo& t) { t.mime = "audio/mp4"; }},
        {"child box running past its parent ends the listing",
         m4a(mvhd(1000, 5000) + be32(500) + "udta" + filled(8, 0)), [](TagInfo& t) {
             t.mime = "audio/mp4";
             // udta claims 500 bytes where 8 follow, so the listing ends there, but the mvhd
             // before it still counts.
             t.durationMs = 5000;
         }},
    });
}

// The default format plays 44,100 * 2 channels * 2 bytes = 176,400 bytes per second, so 88,200
// data bytes give 500 ms. Rows expecting 0 have data ahead of fmt, or a LIST whose claimed 1 MiB
// skips over the data chunk too.
TagInfo wav(int64_t durationMs) {
    TagInfo t;
    t.mime = QStringLiteral("audio/wav");
    t.sampleRate = 44100;
    t.durationMs = durationMs;
    return t;
}

TEST(TagReaderWav, Chunks) {
    const QByteArray data = chunk("data", filled(176400, 0));  // 1 s of 16-bit stereo
    // The explicit length 12 keeps the two NULs after the 10 letters; without it QByteArray would
    // stop at the first NUL and the padding would go untested.
    const QByteArray info = infoList({{"INAM", QByteArray("Info Title\0\0", 12)},
                                      {"IART", "Info Artist"},
                                      {"IPRD", "Info Album"},
                                      {"ICRD", "2004"},
                                      {"ITRK", "02/10"}});
    const QByteArray sjis = raw({0x83, 0x5E, 0x83, 0x43, 0x83, 0x67, 0x83, 0x8B});  // タイトル
    runTagCases({
        {"INFO values", riffWave(fmtChunk() + info + data),
         [](TagInfo& t) {
             t = wav(1000);
             t.title = "Info Title";
             t.artist = "Info Artist";
             t.album = "Info Album";
             t.year = 2004;
             // Only the part before the slash counts, and its leading zero is harmless: "02/10"
             // gives 2.
             t.track = 2;
         }},
        {"ID3v2 chunk wins, INFO fills the rest",
         riffWave(fmtChunk() + info + chunk("id3 ", id3Tag(3, id3Text(3, "TIT2", 0, "Id3 Title") + id3Text(3, "TPE2", 0, "AA"))) + data),
         [](TagInfo& t) {
             t = wav(1000);
             // The ID3v2 chunk comes after the INFO list in the file and still wins, so precedence
             // goes by kind of tag and not by position.
             t.title = "Id3 Title";
             t.albumArtist = "AA";
             t.artist = "Info Artist";
             t.album = "Info Album";
             t.year = 2004;
             t.track = 2;
         }},
        {"upper-case ID3 chunk, odd-sized chunk padded",
         riffWave(fmtChunk() + chunk("junk", "abc") + chunk("ID3 ", id3Tag(4, id3Text(4, "TIT2", 0, "Upper"))) + data),
         [](TagInfo& t) {
             // RIFF chunks start at even offsets. If the pad byte after the 3-byte junk chunk were
             // not skipped, the ID3 and data headers would be read one byte off, losing both title
             // and duration.
             t = wav(1000);
             t.title = "Upper";
         }},
        {"INFO text in CP932, IPRT as track", riffWave(fmtChunk() + infoList({{"INAM", sjis}, {"IPRT", "7"}}) + data),
         [](TagInfo& t) {
             t = wav(1000);
             // 0x83 cannot start a UTF-8 character, so the eight bytes have to be read as four
             // two-byte characters.
             t.title = QStringLiteral(u"タイトル");
             t.track = 7;
         }},
        {"data before fmt gives no duration", riffWave(data + fmtChunk()),
         [](TagInfo& t) { t = wav(0); }},
        {"data size 0 means the rest of the file", riffWave(fmtChunk() + chunk("data", filled(88200, 0), 0)),
         [](TagInfo& t) { t = wav(500); }},
        {"data size past the end means the rest of the file",
         riffWave(fmtChunk() + chunk("data", filled(88200, 0), 0x7FFFFFFF)), [](TagInfo& t) { t = wav(500); }},
        {"LIST of 1 MiB or more is skipped",
         riffWave(fmtChunk() + chunk("LIST", QByteArray("INFO") + chunk("INAM", "x"), 1024 * 1024) + data),
         [](TagInfo& t) { t = wav(0); }},
        {"INFO sub-chunk past its list stops the walk",
         riffWave(fmtChunk() + chunk("LIST", QByteArray("INFO") + chunk("IART", "A") + "INAM" + le32(99) + "x") + data),
         [](TagInfo& t) {
             t = wav(1000);
             // INAM claims 99 bytes with one left, which ends the walk inside the list only: the
             // artist before it stays, and the data chunk after the list still gives the duration.
             t.artist = "A";
         }},
        {"not WAVE", QByteArray("RIFF") + le32(4) + "AVI " + fmtChunk(), [](TagInfo&) {}},
    });
}

// Takes the type and rate as arguments because Vorbis and Opus share the container.
TagInfo ogg(const char* mime, int64_t rate, int64_t durationMs) {
    TagInfo t;
    t.mime = QString::fromLatin1(mime);
    t.sampleRate = rate;
    t.durationMs = durationMs;
    return t;
}

TEST(TagReaderOgg, VorbisAndOpus) {
    const QByteArray vorbisTags = raw({3}) + "vorbis" + vorbisComments({"TITLE=Vorbis Title", "ARTIST=V"}) + raw({1});
    // The 600-byte filler makes the packet long enough to split at 510 and puts the title and
    // artist after the split, so they are found only if both pages are joined.
    const QByteArray longTags =
        raw({3}) + "vorbis" + vorbisComments({"COMMENT=" + filled(600, 'c'), "TITLE=Vorbis Title", "ARTIST=V"});
    const QByteArray opusTags = QByteArray("OpusTags") + vorbisComments({"TITLE=Opus Title"});
    const QByteArray bigTags = raw({3}) + "vorbis" +
                               vorbisComments({"TITLE=Big", "METADATA_BLOCK_PICTURE=" + filled(300000, 'A')});
    std::vector<QByteArray> bigPages;
    QByteArray bigOgg = oggPage({vorbisIdHeader(44100)});
    // Ogg stores a packet in segments of 255 bytes, and one that goes on to the next page must end
    // its page on a full segment. Each part is therefore 200 full segments, or 51,000 bytes, and
    // the flag for continuing is set on each part but the last.
    for (qsizetype at = 0; at < bigTags.size(); at += 255 * 200) {
        const QByteArray part = bigTags.mid(at, 255 * 200);
        bigOgg += oggPage({part}, 0, at + part.size() < bigTags.size());
    }
    bigOgg += oggPage({filled(100, 1)}, 88200);
    runTagCases({
        {"Vorbis", oggPage({vorbisIdHeader(44100)}) + oggPage({vorbisTags, filled(300, 5)}) +
                       oggPage({filled(50, 1)}, 44100) + oggPage({filled(50, 1)}, 88200),
         [](TagInfo& t) {
             // The last page's granule position gives the length: 88,200 / 44,100 = 2 s. The
             // comment packet shares its page with another packet, so parsing has to stop at the
             // packet's end.
             t = ogg("audio/ogg", 44100, 2000);
             t.title = "Vorbis Title";
             t.artist = "V";
         }},
        {"Opus with pre-skip", oggPage({opusHead(44100, 312)}) + oggPage({opusTags}) + oggPage({filled(40, 1)}, 48312),
         [](TagInfo& t) {
             // Opus granule positions count at 48,000 Hz whatever rate the header names: (48,312 -
             // 312) / 48,000 = 1 s, while the reported rate stays 44,100.
             t = ogg("audio/opus", 44100, 1000);
             t.title = "Opus Title";
         }},
        {"comment packet across two pages",
         oggPage({vorbisIdHeader(48000)}) + oggPage({longTags.left(510)}, 0, true) +
             oggPage({longTags.mid(510)}) + oggPage({filled(10, 1)}, 48000),
         [](TagInfo& t) {
             t = ogg("audio/ogg", 48000, 1000);
             t.title = "Vorbis Title";
             t.artist = "V";
         }},
        {"comment packet longer than the bytes read keeps what was read", bigOgg,
         [](TagInfo& t) {
             t = ogg("audio/ogg", 44100, 2000);
             // The title sits ahead of the 300,000-byte picture comment, so it is within the part
             // that was read. The duration comes from the final page and does not depend on
             // reading the whole packet.
             t.title = "Big";
         }},
        {"granule -1 on the last page: no duration",
         oggPage({vorbisIdHeader(44100)}) + oggPage({vorbisTags}) + oggPage({filled(10, 1)}, -1),
         [](TagInfo& t) {
             // In Ogg, -1 means that no packet ends on the page, so it is not a position to
             // compute with. The tags are unaffected.
             t = ogg("audio/ogg", 44100, 0);
             t.title = "Vorbis Title";
             t.artist = "V";
         }},
        {"granule before the pre-skip gives no negative length",
         oggPage({opusHead(48000, 312)}) + oggPage({opusTags}) + oggPage({filled(40, 1)}, 100),
         [](TagInfo& t) {
             // 100 - 312 would be -212 samples; the result is held at 0.
             t = ogg("audio/opus", 48000, 0);
             t.title = "Opus Title";
         }},
        {"first packet shorter than 16 bytes", oggPage({QByteArray("OpusHead")}) + oggPage({filled(30, 1)}, 480),
         [](TagInfo&) {}},
        {"Ogg FLAC is not read", oggPage({raw({0x7F}) + "FLAC" + filled(40, 0)}) + oggPage({filled(30, 1)}, 480),
         [](TagInfo&) {}},
        {"second page is not a page", oggPage({vorbisIdHeader(44100)}) + "junkjunk",
         [](TagInfo& t) { t = ogg("audio/ogg", 44100, 0); }},
    });
}

}  // namespace
}  // namespace orlun
