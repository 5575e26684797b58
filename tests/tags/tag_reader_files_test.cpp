// The reader over committed fixtures and over the shared corpus of real-world files.

#include "core/byte_source.h"
#include "tags/corpus_manifest.h"
#include "tags/counting_source.h"
#include "tags/tag_info_cases.h"
#include "tags/tag_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <set>

namespace orlun {
namespace {

using namespace testbytes;

QString fixture(const char* name) { return QStringLiteral(ORLUN_FIXTURES_DIR "/audio/") + QLatin1String(name); }

struct FixtureCase {
    const char* file;
    const char* mime;
    QString title, artist, album;
    int64_t track, year, sampleRate;
    int64_t minMs, maxMs;
};

TEST(TagReaderFiles, Fixtures) {
    const std::vector<FixtureCase> cases = {
        {"vbr-xing.mp3", "audio/mpeg", "Sine Title", "Test Artist", "Test Album", 3, 2021, 44100, 450, 600},
        {"id3v23-ja.mp3", "audio/mpeg", QStringLiteral(u"日本語のタイトル"), QStringLiteral(u"歌手"), {}, 0, 0, 44100, 450, 650},
        {"cbr-noheader.mp3", "audio/mpeg", {}, {}, {}, 0, 0, 44100, 450, 600},
        {"tone.flac", "audio/flac", "Flac Title", "Flac Artist", "Flac Album", 5, 0, 44100, 500, 500},
        {"tone.ogg", "audio/ogg", "Vorbis Title", "Vorbis Artist", {}, 0, 0, 44100, 450, 550},
        {"tone.opus", "audio/opus", "Opus Title", {}, {}, 0, 0, 48000, 450, 550},
        {"tone.m4a", "audio/mp4", "M4A Title", "M4A Artist", "M4A Album", 0, 0, 44100, 450, 600},
        {"tone.wav", "audio/wav", "Wav Title", {}, {}, 0, 0, 44100, 500, 500},
        {"silence.wav", "audio/wav", {}, {}, {}, 0, 0, 44100, 200, 200},
    };
    for (const auto& c : cases) {
        const TagInfo t = readTags(fixture(c.file));
        EXPECT_EQ(t.mime, QLatin1String(c.mime)) << c.file;
        EXPECT_EQ(t.title, c.title) << c.file;
        EXPECT_EQ(t.artist, c.artist) << c.file;
        EXPECT_EQ(t.album, c.album) << c.file;
        EXPECT_EQ(t.track, c.track) << c.file;
        EXPECT_EQ(t.year, c.year) << c.file;
        EXPECT_EQ(t.sampleRate, c.sampleRate) << c.file;
        EXPECT_GE(t.durationMs, c.minMs) << c.file;
        EXPECT_LE(t.durationMs, c.maxMs) << c.file;
        EXPECT_FALSE(t.art.has_value()) << c.file;
    }
}

TEST(TagReaderFiles, UnreadableOrShortFilesGiveDefaults) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile shortFile(dir.filePath("short.mp3"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write("ID3\x03\x00\x00\x00\x00\x00", 9);
    shortFile.close();
    for (const QString& path : {dir.filePath("missing.mp3"), dir.path(), shortFile.fileName()}) {
        const TagInfo t = readTags(path, true);
        EXPECT_EQ(t, TagInfo()) << qPrintable(path);
    }
}

QString mimeOfTaglibType(const QString& type) {
    if (type == u"MPEG") return QStringLiteral("audio/mpeg");
    if (type == u"FLAC") return QStringLiteral("audio/flac");
    if (type == u"MP4") return QStringLiteral("audio/mp4");
    if (type == u"WAV") return QStringLiteral("audio/wav");
    if (type == u"OggVorbis") return QStringLiteral("audio/ogg");
    if (type == u"OggOpus") return QStringLiteral("audio/opus");
    return {};
}

// Every corpus file: no crash, no loop, no read of much more than the file; and on the files
// both read cleanly the same titles, artists, albums, track numbers, pictures and lengths as
// TagLib, apart from the differences listed with their reasons.
TEST(TagReaderFiles, CorpusAgreesWithTagLib) {
    const auto corpus = loadCorpus();
    if (corpus.empty()) GTEST_SKIP() << "corpus not present";
    const std::set<QString> differsOnTags = {
        "taglib/duplicate_tags.wav",    // two ID3v2 chunks: the later frame replaces, TagLib keeps the first
        "mutagen/silence-44-s.mp3",     // two TPE1 frames: the later one replaces
        "taglib/ape.mp3",               // APE tags are not read
        "taglib/non-full-meta.m4a",     // "meta" without version bytes is not read
    };
    const std::set<QString> differsOnPictures = {
        "taglib/compressed_id3_frame.mp3",  // compressed frames are skipped
        "taglib/compressed_id3_frame_invalid.mp3",
        "taglib/non-full-meta.m4a",
    };
    const std::set<QString> differsOnMime = {
        "taglib/rf64.wav",      // RF64 is not RIFF
        "taglib/empty_flac.oga",  // Ogg FLAC is not read
    };
    const std::set<QString> differsOnLength = {
        "mutagen/silence-44-s.mp3",  // its TLEN frame says 3,000 ms
        "taglib/empty_flac.oga",
    };
    int compared = 0;
    for (const auto& e : corpus) {
        FileByteSource file(e.path());
        CountingSource counted(file);
        const TagInfo t = readTags(counted, true);
        EXPECT_LE(counted.bytes, 2 * file.length() + 512 * 1024) << qPrintable(e.file);
        EXPECT_LE(counted.reads, file.length() / 4 + 64) << qPrintable(e.file);
        EXPECT_EQ(readTags(e.path(), false).art, std::nullopt) << qPrintable(e.file);

        if (e["taglib_status"] != u"ok") continue;
        ++compared;
        const std::string name = e.file.toStdString();
        if (!differsOnMime.count(e.file)) {
            EXPECT_EQ(t.mime, mimeOfTaglibType(e["taglib_type"])) << name;
        }
        if (!differsOnTags.count(e.file)) {
            EXPECT_EQ(t.title, e["taglib_title"]) << name;
            EXPECT_EQ(t.artist, e["taglib_artist"]) << name;
            EXPECT_EQ(t.album, e["taglib_album"]) << name;
            EXPECT_EQ(t.track, e["taglib_track"].toLongLong()) << name;
        }
        if (!differsOnPictures.count(e.file)) {
            EXPECT_EQ(t.art.has_value(), e["taglib_pictures"].toInt() > 0) << name;
        }
        if (!differsOnLength.count(e.file)) {
            const int64_t theirs = e["taglib_length_ms"].toLongLong();
            EXPECT_LE(std::llabs(t.durationMs - theirs), std::max<int64_t>(150, theirs / 50)) << name;
        }
    }
    EXPECT_GT(compared, 40);
}

}  // namespace
}  // namespace orlun
