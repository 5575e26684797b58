/*
 * Builds small ID3, FLAC, MP4, WAV and Ogg files byte by byte and checks which embedded lyrics
 * readEmbeddedLyrics finds in them. The helpers at the top assemble single ID3 frames, and the
 * tables wrap these in tags and pass them through runCases, where no value means no lyrics.
 * Malformed sizes, flags and headers get as much room as valid ones, since the reader must stop
 * without failing. The last tests bound the number of reads, go through real paths and the
 * awaitable overload, and walk the sample corpus if it is present.
 */
#include "lyrics/tag_lyrics.h"

#include "core/byte_source.h"
#include "tags/corpus_manifest.h"
#include "tags/counting_source.h"
#include "tags/test_audio_bytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include "support/wait_for.h"

namespace orlun {
namespace {

using namespace testbytes;

std::optional<QString> lyricsOf(const QByteArray& bytes) {
    MemoryByteSource src(bytes);
    return readEmbeddedLyrics(src);
}

struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<QString> lyrics;
};

// Presence is compared first and the text only when both sides have one, so a mismatch is reported
// once and the next case still runs.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const auto got = lyricsOf(c.bytes);
        EXPECT_EQ(got.has_value(), c.lyrics.has_value()) << c.name << ": " << got.value_or("<none>").toStdString();
        if (got && c.lyrics) {
            EXPECT_EQ(got->toStdString(), c.lyrics->toStdString()) << c.name;
        }
    }
}

const QByteArray kAudio = mpegFrames(3);

// Lays out the encoding byte, the language, the descriptor and the text. The descriptor must bring
// its own terminator: one zero byte for Latin-1 and UTF-8, two for UTF-16.
QByteArray uslt(int version, int encoding, const QByteArray& descriptor, const QByteArray& text, int flags = 0) {
    return id3Frame(version, "USLT", raw({encoding}) + "eng" + descriptor + text, flags);
}

// The text, its single zero terminator and a 32-bit big-endian time; for one-byte encodings only.
QByteArray syltEntry(const QByteArray& text, uint32_t ms) { return text + raw({0}) + be32(ms); }

// Time format 2 counts milliseconds and 1 counts MPEG frames. The fixed descriptor ends in a
// single zero, so UTF-16 frames are put together by hand in the table instead.
QByteArray sylt(int version, int timeFormat, const QByteArray& entries, int encoding = 0) {
    return id3Frame(version, "SYLT", raw({encoding}) + "eng" + raw({timeFormat, 1}) + "desc" + raw({0}) + entries);
}

QByteArray txxx(int version, const QByteArray& description, const QByteArray& value) {
    return id3Frame(version, "TXXX", raw({0}) + description + raw({0}) + value);
}

TEST(EmbeddedLyricsId3, FramesAndPriority) {
    const QByteArray plain = uslt(3, 0, raw({0}), "Plain words\n");
    // The entries are out of order on purpose: the LRC text keeps the order of the frame. 65250 ms
    // is 1 min 5.25 s, and the line break inside the second text becomes a space. 125 ms is
    // expected as 00.13 but 5255 ms as 05.25, so plain half-up rounding of whole milliseconds,
    // which gives 05.26, would fail.
    const QByteArray timed = sylt(3, 2, syltEntry("Hello", 65250) + syltEntry("two\nlines ", 125) + syltEntry("x", 5255));
    // A millisecond SYLT wins over USLT wherever it stands in the tag, and USLT wins over TXXX.
    // 59999 ms gives "00:60.00", as the minute is taken before the seconds are rounded. In the
    // UTF-16 SYLT the descriptor is FF FE 'd' 0 0 0: the zeros at offsets 3 and 4 belong to two
    // different units, so only the pair at offset 4 ends it.
    runCases({
        {"USLT and millisecond SYLT: the SYLT as LRC", id3Tag(3, plain + timed) + kAudio,
         QStringLiteral("[01:05.25]Hello\n[00:00.13]two lines\n[00:05.25]x")},
        {"SYLT in MPEG frames: the USLT", id3Tag(3, sylt(3, 1, syltEntry("No", 1)) + plain) + kAudio,
         QStringLiteral("Plain words")},
        {"SYLT before a minute ends", id3Tag(3, sylt(3, 2, syltEntry(" a ", 59999) + syltEntry("b", 600000))) + kAudio,
         QStringLiteral("[00:60.00]a\n[10:00.00]b")},
        {"SYLT entry whose time runs past the content ends the walk",
         id3Tag(3, sylt(3, 2, syltEntry("one", 1000) + "two" + raw({0, 0, 0}))) + kAudio, QStringLiteral("[00:01.00]one")},
        {"SYLT in UTF-16: descriptor and texts end at an even double zero",
         id3Tag(3, id3Frame(3, "SYLT", raw({1}) + "eng" + raw({2, 1}) + raw({0xFF, 0xFE, 'd', 0, 0, 0}) +
                                           raw({0xFF, 0xFE}) + utf16le(QStringLiteral(u"歌")) + raw({0, 0}) + be32(3000))) + kAudio,
         QStringLiteral(u"[00:03.00]歌")},
        {"USLT in UTF-16 with a mark and a descriptor",
         id3Tag(3, uslt(3, 1, raw({0xFF, 0xFE}) + utf16le("d") + raw({0, 0}), raw({0xFF, 0xFE}) + utf16le(QStringLiteral(u"歌詞")))) + kAudio,
         QStringLiteral(u"歌詞")},
        {"USLT in UTF-16 big-endian by default", id3Tag(3, uslt(3, 2, raw({0, 0}), utf16be(QStringLiteral(u"詞")))) + kAudio,
         QStringLiteral(u"詞")},
        {"USLT in UTF-8, NULs removed and trimmed", id3Tag(3, uslt(3, 3, raw({0}), QByteArray(" a\0b \xE2\x80\x83", 8))) + kAudio,
         QStringLiteral("ab")},
        {"USLT in Latin-1", id3Tag(3, uslt(3, 0, raw({0}), "caf\xE9")) + kAudio, QStringLiteral(u"café")},
        {"an empty USLT is passed over for the next", id3Tag(3, uslt(3, 0, raw({0}), "  ") + uslt(3, 0, raw({0}), "Second")) + kAudio,
         QStringLiteral("Second")},
        {"USLT with nothing after the descriptor", id3Tag(3, uslt(3, 0, "desc", "")) + kAudio, std::nullopt},
        {"TXXX described Unsynced Lyrics", id3Tag(3, txxx(3, " unsynced lyrics ", "Words")) + kAudio, QStringLiteral("Words")},
        {"TXXX described Comment", id3Tag(3, txxx(3, "Comment", "Words")) + kAudio, std::nullopt},
        {"USLT wins over TXXX", id3Tag(3, txxx(3, "LYRICS", "Txxx") + plain) + kAudio, QStringLiteral("Plain words")},
        {"no lyrics frames", id3Tag(3, id3Text(3, "TIT2", 0, "T")) + kAudio, std::nullopt},
    });
}

TEST(EmbeddedLyricsId3, FlagsAndLimits) {
    // The FF byte is the kind that unsynchronisation deals with. In Latin-1 it reads as U+00FF, so
    // the expected text shows that the byte survives and that no stuffed zero is left behind.
    const QByteArray words = raw({0}) + "eng" + raw({0}) + QByteArray("\xFF" "Words", 6);
    // The length indicator says 10 although 9 bytes follow (1 + 3 + 1 + 4), so its value is
    // skipped and not checked. The size of a v2.3 extended header leaves out its own four bytes,
    // hence 6 plus six zeros, while v2.4 counts them: 4 + 2 = 6. The replace() call overwrites the
    // frame's size field at offset 4 with 1 MiB. A tag that claims more than the file holds is
    // still read up to the end of the file.
    runCases({
        {"v2.4 data length indicator ignored", id3Tag(4, id3Frame(4, "USLT", syncsafe(10) + raw({0}) + "eng" + raw({0}) + "Four", 0x01)) + kAudio,
         QStringLiteral("Four")},
        {"v2.4 frame unsynchronisation", id3Tag(4, id3Frame(4, "USLT", unsynced(words), 0x02)) + kAudio,
         QStringLiteral(u"\u00FFWords")},
        {"v2.3 tag unsynchronisation", id3Tag(3, unsynced(id3Frame(3, "USLT", words)), 0x80) + kAudio,
         QStringLiteral(u"\u00FFWords")},
        {"v2.3 extended header", id3Tag(3, be32(6) + filled(6, 0) + uslt(3, 0, raw({0}), "Ext"), 0x40) + kAudio,
         QStringLiteral("Ext")},
        {"v2.4 extended header", id3Tag(4, syncsafe(6) + raw({1, 0}) + uslt(4, 0, raw({0}), "Ext4"), 0x40) + kAudio,
         QStringLiteral("Ext4")},
        {"padding stops the walk", id3Tag(3, filled(10, 0) + uslt(3, 0, raw({0}), "Hidden")) + kAudio, std::nullopt},
        {"a frame running past the tag stops the walk",
         id3Tag(3, uslt(3, 0, raw({0}), "Kept").replace(4, 4, be32(0x100000))) + kAudio, std::nullopt},
        {"tag size 0", id3Tag(3, {}, 0, 0, 0) + kAudio, std::nullopt},
        {"tag over 64 MiB", id3Tag(3, uslt(3, 0, raw({0}), "Big"), 0, 0, 64 * 1024 * 1024 + 1) + kAudio, std::nullopt},
        {"tag longer than the file", id3Tag(3, uslt(3, 0, raw({0}), "Short"), 0, 0, 100000), QStringLiteral("Short")},
        {"lying extended header", id3Tag(3, be32(0xFFFFFFF0) + uslt(3, 0, raw({0}), "x"), 0x40) + kAudio, std::nullopt},
    });
}

TEST(EmbeddedLyricsContainers, FlacMp4AndOthers) {
    const QByteArray streamInfoBlock = flacBlock(0, streamInfo(44100, 44100));
    // The comment block carries the last-block flag, so the filler after it stands for audio and
    // is not walked as blocks.
    auto flacWith = [&](const std::vector<QByteArray>& comments) {
        return QByteArray("fLaC") + streamInfoBlock + flacBlock(4, vorbisComments(comments), true) + filled(20, 1);
    };
    auto m4aWith = [](const QByteArray& moovBody) {
        return ftyp() + box("moov", moovBody) + box("mdat", filled(16, 0));
    };
    // The blanks at both ends are to be trimmed, the line break inside kept.
    const QByteArray lyr = ilstItem("\xA9lyr", " Line one\nLine two ");
    // FLAC keys ignore case and the first LYRICS counts, even an empty one, which then hides
    // UNSYNCEDLYRICS. A comment block after the one flagged as last is not read. In the
    // overrunning block the first length, 9, fits "LYRICS=ok"; the second claims 99 with one byte
    // left, and the first is still kept. In MP4 the item counts only below moov and udta. A box
    // size of 3 cannot cover its own 8-byte header, so the walk stops there.
    runCases({
        {"FLAC LYRICS", flacWith({"TITLE=x", "lyrics=Sung", "LYRICS=Later"}), QStringLiteral("Sung")},
        {"FLAC UNSYNCEDLYRICS", flacWith({"UNSYNCEDLYRICS= Words "}), QStringLiteral("Words")},
        {"FLAC empty LYRICS hides UNSYNCEDLYRICS", flacWith({"LYRICS=", "UNSYNCEDLYRICS=text"}), std::nullopt},
        {"FLAC without a comment block", QByteArray("fLaC") + flacBlock(0, streamInfo(44100, 44100), true) + flacBlock(4, vorbisComments({"LYRICS=no"}), true),
         std::nullopt},
        {"FLAC comment running past the block", QByteArray("fLaC") + flacBlock(4, le32(0) + le32(2) + le32(9) + "LYRICS=ok" + le32(99) + "x", true),
         QStringLiteral("ok")},
        {"FLAC truncated header", QByteArray("fLaC") + streamInfoBlock + raw({4, 0}), std::nullopt},
        {"M4A lyrics item", m4aWith(mvhd(1000, 1000) + udtaWithItems(lyr)), QStringLiteral("Line one\nLine two")},
        {"M4A with a 64-bit moov", ftyp() + box64("moov", udtaWithItems(lyr)), QStringLiteral("Line one\nLine two")},
        {"M4A without udta", m4aWith(box("meta", be32(0) + box("ilst", lyr))), std::nullopt},
        {"M4A lyrics in a meta box elsewhere", ftyp() + box("meta", be32(0) + box("ilst", lyr)) + box("moov", mvhd(1, 1)), std::nullopt},
        {"M4A lyrics data shorter than its header", m4aWith(udtaWithItems(box("\xA9lyr", box("data", raw({0, 0, 0, 1}))))), std::nullopt},
        {"M4A box size below its header", ftyp() + be32(3) + "moov" + udtaWithItems(lyr), std::nullopt},
        {"M4A lyrics box claiming more than the file: its bytes up to the end",
         ftyp() + box("moov", udtaWithItems(be32(0x7FFFFFF0) + "\xA9lyr" + dataBox("Cut"))), QStringLiteral("Cut")},
        {"11 bytes", QByteArray("ID3\x03\0\0\0\0\0\x10x", 11), std::nullopt},
        {"WAV", riffWave(fmtChunk() + chunk("id3 ", id3Tag(3, uslt(3, 0, raw({0}), "No")))), std::nullopt},
        {"Ogg", oggPage({vorbisIdHeader(44100)}) + oggPage({filled(40, 1)}), std::nullopt},
        {"MPEG without a leading tag", kAudio + id3Tag(3, uslt(3, 0, raw({0}), "No")), std::nullopt},
    });
}

// Zero-length FLAC blocks and empty MP4 boxes advance 4 or 8 bytes per read: the walks end
// after a bounded number of reads however many there are.
TEST(EmbeddedLyricsContainers, WalksEndAfterABoundedNumberOfReads) {
    // Enough that visiting each block or box would take far more reads than the limit below.
    const int n = 200'000;
    QByteArray flac = QByteArray("fLaC") + flacBlock(0, streamInfo(44100, 44100));
    for (int i = 0; i < n; ++i) flac += flacBlock(1, {});
    // Valid lyrics lie behind the empty blocks, so getting none shows that the walk gave up before
    // it reached them.
    flac += flacBlock(4, vorbisComments({"LYRICS=far"}), true);
    QByteArray m4a = ftyp();
    for (int i = 0; i < n; ++i) m4a += box("free", {});
    m4a += box("moov", udtaWithItems(ilstItem("\xA9lyr", "far")));
    for (const QByteArray& bytes : {flac, m4a}) {
        MemoryByteSource mem(bytes);
        // Passes reads on to the memory source and counts them.
        CountingSource counted(mem);
        EXPECT_EQ(readEmbeddedLyrics(counted), std::nullopt);
        EXPECT_LE(counted.reads, 5000u);
    }
}

TEST(EmbeddedLyricsFiles, PathsAndWorker) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("song.mp3");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(id3Tag(3, uslt(3, 0, raw({0}), "From a file")) + kAudio);
    // Flushes the buffered bytes; without it the reader could open a file that is still short.
    f.close();
    EXPECT_EQ(readEmbeddedLyricsSync(path), QStringLiteral("From a file"));
    EXPECT_EQ(readEmbeddedLyricsSync(dir.filePath("missing.mp3")), std::nullopt);
    // A directory gives no lyrics, just like a missing file, and no exception.
    EXPECT_EQ(readEmbeddedLyricsSync(dir.path()), std::nullopt);
    // Given a path, the overload returns something to wait for, and must agree with the
    // synchronous call.
    EXPECT_EQ(test::waitFor(readEmbeddedLyrics(path)), QStringLiteral("From a file"));
}

TEST(EmbeddedLyricsFiles, CorpusIsReadSafely) {
    const auto corpus = loadCorpus();
    // A missing corpus skips the test and does not fail it, so the suite also runs without the
    // sample files.
    if (corpus.empty()) GTEST_SKIP() << "corpus not present";
    for (const auto& e : corpus) {
        FileByteSource file(e.path());
        CountingSource counted(file);
        const auto lyrics = readEmbeddedLyrics(counted);
        // Allows each byte to be read about once, with 1 KiB to spare for headers looked at twice.
        EXPECT_LE(counted.bytes, file.length() + 1024) << e.file.toStdString();
        // Four bytes is the smallest step of a walk, an empty FLAC block, so a 4000-byte file may
        // take at most 1000 + 64 reads.
        EXPECT_LE(counted.reads, file.length() / 4 + 64) << e.file.toStdString();
        // Having no lyrics must be told by an absent value, never by an empty text.
        EXPECT_FALSE(lyrics.has_value() && lyrics->isEmpty()) << e.file.toStdString();
    }
}

}  // namespace
}  // namespace orlun
