/*
 * Checks where detectAudioLayout places the audio of a file, using small files built from parts
 * and offsets worked out from the sizes of those parts. Each test fills a table of cases; runCases
 * detects the layout of each and compares it with the wanted one as text. Ranges are half-open and
 * leave out tags, metadata and box headers. Where no known format fits, the wanted result is
 * "other" with one range over the whole file, leading tags included; an empty file has no range.
 */
#include "fingerprint/audio_layout.h"

#include "core/byte_source.h"
#include "tags/test_audio_bytes.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

using namespace testbytes;
using fingerprint::AudioLayout;
using fingerprint::AudioRange;

AudioLayout layoutOf(const QByteArray& bytes) {
    MemoryByteSource src(bytes);
    return fingerprint::detectAudioLayout(src);
}

// Text makes a failed comparison show its offsets: kTag + kFrames gives "mp3 [126,2628)", from a
// tag of 126 bytes and six frames of 417.
std::string describe(const AudioLayout& l) {
    std::string s = l.format.toStdString();
    for (const auto& r : l.ranges) s += " [" + std::to_string(r.start) + "," + std::to_string(r.end) + ")";
    return s;
}

struct Case {
    const char* name;
    QByteArray bytes;
    AudioLayout want;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT, so one failing case does not hide those after it; the name
        // tells which one failed.
        EXPECT_EQ(describe(layoutOf(c.bytes)), describe(c.want)) << c.name;
    }
}

AudioLayout layout(const char* format, std::vector<AudioRange> ranges) {
    return {QString::fromLatin1(format), std::move(ranges)};
}

uint64_t size(const QByteArray& b) { return static_cast<uint64_t>(b.size()); }

const QByteArray kFrames = mpegFrames(6);
const QByteArray kTag = id3Tag(3, id3Text(3, "TIT2", 0, "Title"), 0, 100);

TEST(AudioLayout, Mpeg) {
    // Flag 0x10 announces a footer, 10 bytes that the tag's size field does not count; a skip by
    // that size alone would end short of the frames.
    const QByteArray tag2 = id3Tag(4, id3Text(4, "TPE1", 0, "Second"), 0x10);
    // 70,000 filler bytes put the first frame beyond the 65,536 bytes searched after the tags.
    const QByteArray farAway = kTag + filled(70000, 0x20) + kFrames;
    QByteArray freeFormat = kFrames;
    // The index sits in the third byte of each 417-byte frame. Without a bitrate the header gives
    // no frame length, so the next frame cannot be located.
    for (int i = 0; i < 6; ++i) freeFormat[i * 417 + 2] = char(0x00);  // bitrate index 0
    // A frame start is accepted when three frames follow one another, or two that end exactly at
    // the end of the file: 834 bytes pass, but 10 more bytes turn the result into "other" over
    // 844. In the junk case FF FB 90 looks like a header but no frame follows at its distance, so
    // the start moves on by 3.
    runCases({
        {"empty", {}, layout("other", {})},
        {"no frames: the whole file", filled(1000, 0x20), layout("other", {{0, 1000}})},
        {"ID3v2 then frames then ID3v1", kTag + kFrames + id3v1(),
         layout("mp3", {{size(kTag), size(kTag) + size(kFrames)}})},
        {"two stacked tags, the second with a footer", kTag + tag2 + kFrames,
         layout("mp3", {{size(kTag) + size(tag2), size(kTag) + size(tag2) + size(kFrames)}})},
        {"Xing frame is not audio", kTag + xingFrame(6) + kFrames,
         layout("mp3", {{size(kTag) + 417, size(kTag) + 417 + size(kFrames)}})},
        {"Info frame is not audio", xingFrame(6, "Info") + kFrames, layout("mp3", {{417, 417 + size(kFrames)}})},
        {"VBRI frame is not audio", vbriFrame(6) + kFrames, layout("mp3", {{417, 417 + size(kFrames)}})},
        {"junk before the first of three frames", kTag + raw({0xFF, 0xFB, 0x90}) + kFrames,
         layout("mp3", {{size(kTag) + 3, size(kTag) + 3 + size(kFrames)}})},
        {"two frames at the end of the file are enough", mpegFrames(2), layout("mp3", {{0, 834}})},
        {"two frames followed by other bytes are not", mpegFrames(2) + filled(10, 0x20), layout("other", {{0, 844}})},
        {"stream more than 64 KiB after the tags", farAway, layout("other", {{0, size(farAway)}})},
        {"free-format frames", freeFormat, layout("other", {{0, size(freeFormat)}})},
        {"ADTS after a tag", kTag + raw({0xFF, 0xF1, 0x50, 0x80}) + filled(200, 0x11),
         layout("aac", {{size(kTag), size(kTag) + 204}})},
        {"tag claiming more than the file", id3Tag(3, {}, 0, 0, 1 << 20) + kFrames,
         layout("other", {{0, 10 + size(kFrames)}})},
    });
}

TEST(AudioLayout, TrailingTags) {
    // The audio of each case starts at a; it ends at e when the whole tail is recognised as tags,
    // and at the end of the file when it is not.
    const uint64_t a = size(kTag), e = size(kTag) + size(kFrames);
    const QByteArray apeWithHeader = apeTag(40, true);
    const QByteArray appendedId3 = id3Tag(4, id3Text(4, "TIT2", 0, "Appended"), 0x10);
    auto mp3 = [&](const QByteArray& tail) { return kTag + kFrames + tail; };
    QByteArray oversizedApe = apeTag(40, false);
    // The size field is at byte 12 of the 32-byte APEv2 footer; 1,048,576 is more than the whole
    // file holds.
    oversizedApe.replace(oversizedApe.size() - 32 + 12, 4, le32(1 << 20));
    QByteArray oddLyrics = lyrics3v2("words");
    // The last 15 bytes are six size digits and the 9-byte end marker. A lenient number parser
    // would read 16 from " +0016", so the digits themselves must be checked.
    oddLyrics.replace(oddLyrics.size() - 15, 6, " +0016");
    runCases({
        {"ID3v1", mp3(id3v1()), layout("mp3", {{a, e}})},
        {"extended ID3v1 (TAG+)", mp3(QByteArray("TAG+") + filled(223, 'x') + id3v1()), layout("mp3", {{a, e}})},
        {"APEv2 with header, Lyrics3v2, ID3v1", mp3(apeWithHeader + lyrics3v2("la la") + id3v1()), layout("mp3", {{a, e}})},
        {"APEv2 without header after ID3v1", mp3(id3v1() + apeTag(12, false)), layout("mp3", {{a, e}})},
        {"appended ID3v2 with footer, then APEv2", mp3(appendedId3 + apeTag(8, false)), layout("mp3", {{a, e}})},
        {"APEv2 larger than the audio stays audio", mp3(oversizedApe), layout("mp3", {{a, e + size(oversizedApe)}})},
        {"Lyrics3v2 size that is not six digits stays audio", mp3(oddLyrics), layout("mp3", {{a, e + size(oddLyrics)}})},
    });
}

TEST(AudioLayout, Mp4) {
    const QByteArray moov = box("moov", mvhd(1000, 1000) + udtaWithItems(ilstItem("\xA9nam", "T")));
    const QByteArray mdat1 = box("mdat", filled(300, 0x44));
    const QByteArray mdat2 = box("mdat", filled(200, 0x45));
    const QByteArray f = ftyp();
    const uint64_t ft = size(f), mv = size(moov);
    QByteArray manyBoxes = f + mdat1;
    // With ftyp and mdat1 ahead of the 10,000 empty boxes, mdat2 is box 10,003. The walk has
    // stopped by then, so its bytes are not audio, yet the file stays m4a.
    for (int i = 0; i < 10000; ++i) manyBoxes += box("free", {});
    manyBoxes += mdat2;
    // Audio starts after the box header: 8 bytes, or 16 when a size of 1 announces a 64-bit size.
    // So a 300-byte payload in a box at p gives [p+8, p+308). A size of 4 is less than the header
    // itself, and one broken box rejects the whole file even where a good mdat follows.
    runCases({
        {"one mdat", f + moov + mdat1, layout("m4a", {{ft + mv + 8, ft + mv + 308}})},
        {"two mdat boxes", f + mdat1 + moov + mdat2,
         layout("m4a", {{ft + 8, ft + 308}, {ft + 308 + mv + 8, ft + 308 + mv + 208}})},
        {"64-bit mdat size", f + box64("mdat", filled(100, 1)), layout("m4a", {{ft + 16, ft + 116}})},
        {"size 0 runs to the end", f + moov + be32(0) + "mdat" + filled(50, 2), layout("m4a", {{ft + mv + 8, ft + mv + 58}})},
        {"empty mdat still counts", f + box("mdat", {}) + moov, layout("m4a", {{ft + 8, ft + 8}})},
        {"the walk stops after 10,000 boxes", manyBoxes, layout("m4a", {{ft + 8, ft + 308}})},
        {"a box of size 4 is not MP4", f + be32(4) + "free" + mdat1, layout("other", {{0, ft + 8 + 308}})},
        {"a box past the end is not MP4", f + moov + be32(1000) + "mdat" + filled(20, 0), layout("other", {{0, ft + mv + 28}})},
        {"64-bit size without its 16 bytes is not MP4", f + be32(1) + "mdat", layout("other", {{0, ft + 8}})},
        {"no mdat is not MP4", f + moov, layout("other", {{0, ft + mv}})},
    });
}

TEST(AudioLayout, Flac) {
    const QByteArray blocks = flacBlock(0, streamInfo(44100, 1000)) + flacBlock(1, filled(100, 0)) +
                              flacBlock(4, vorbisComments({"TITLE=x"}), true);
    const QByteArray audio = raw({0xFF, 0xF8, 0x69, 0x08}) + filled(500, 0x21);
    // The 4 bytes are the "fLaC" marker; audio begins right after the block flagged as last.
    const uint64_t start = 4 + size(blocks);
    QByteArray tooMany = "fLaC";
    // 1,000 blocks plus the last one make 1,001, one over the limit; exactly1000 below has 999
    // plus the last. An empty block is just its 4-byte header, so its audio starts at 4 + 4,000.
    for (int i = 0; i < 1000; ++i) tooMany += flacBlock(1, {});
    tooMany += flacBlock(1, {}, true) + audio;
    QByteArray exactly1000 = "fLaC";
    for (int i = 0; i < 999; ++i) exactly1000 += flacBlock(1, {});
    exactly1000 += flacBlock(1, {}, true) + audio;
    runCases({
        {"metadata blocks then frames, ID3v1 at the end", QByteArray("fLaC") + blocks + audio + id3v1(),
         layout("flac", {{start, start + size(audio)}})},
        {"leading ID3v2", kTag + "fLaC" + blocks + audio,
         layout("flac", {{size(kTag) + start, size(kTag) + start + size(audio)}})},
        {"1,000 blocks", exactly1000, layout("flac", {{4 + 4000, 4 + 4000 + size(audio)}})},
        {"more than 1,000 blocks is not FLAC", tooMany, layout("other", {{0, size(tooMany)}})},
        {"block chain past the end is not FLAC", QByteArray("fLaC") + flacBlock(4, filled(10, 0), true, 5000),
         layout("other", {{0, 18}})},
        {"no last block before the end is not FLAC", QByteArray("fLaC") + flacBlock(0, streamInfo(44100, 1)),
         layout("other", {{0, 42}})},
    });
}

}  // namespace
}  // namespace orlun
