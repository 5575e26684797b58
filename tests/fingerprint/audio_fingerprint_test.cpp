/*
 * Checks the two hashes of a track file, one over its audio bytes alone and one over the whole
 * file, against values worked out separately. Test bytes are built in memory, written to a
 * temporary folder through Files and hashed from disk by hashTrackFileSync. The expected values
 * are either spelled out in the test or computed by reference(), which needs the ranges
 * detectAudioLayout finds in the same bytes. Other tests cover tag edits, files that cannot be
 * opened, memory use on a huge box, and the fixture and corpus files.
 */
#include "fingerprint/audio_fingerprint.h"

#include "core/byte_source.h"
#include "fingerprint/audio_layout.h"
#include "tags/corpus_manifest.h"
#include "tags/test_audio_bytes.h"
#include "support/peak_memory.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace orlun {
namespace {

using namespace testbytes;
using test::peakRssKiB;
using test::resetPeakRss;
using fingerprint::AudioLayout;

QByteArray sha256(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256); }

// The hashes computed the plain way, everything in memory: the audio ranges into one digest,
// then the layout text, that digest and every other byte into the file digest.
TrackHashes reference(const QByteArray& bytes, const AudioLayout& layout) {
    // The ranges must be ascending and apart: each pass gives side the gap since the previous
    // range, and the tail follows after the loop. For the single range 1024-49872 of a 50,000-byte
    // file, side gets bytes 0 to 1023, then the last 128.
    QByteArray audio, side;
    QByteArray text = "f1|" + QByteArray::number(bytes.size()) + "|";
    qsizetype at = 0;
    for (size_t i = 0; i < layout.ranges.size(); ++i) {
        const auto& r = layout.ranges[i];
        side += bytes.mid(at, qsizetype(r.start) - at);
        audio += bytes.mid(qsizetype(r.start), qsizetype(r.end - r.start));
        at = qsizetype(r.end);
        if (i > 0) text += ",";
        text += QByteArray::number(qulonglong(r.start)) + "-" + QByteArray::number(qulonglong(r.end));
    }
    side += bytes.mid(at);
    text += "|";
    // The file digest takes in the 32 raw bytes of this digest, not its hex text; side comes after
    // it even where its bytes precede the audio in the file.
    const QByteArray d = sha256(audio);
    TrackHashes h;
    h.audioHash = "a1:" + QString::fromLatin1(d.toHex());
    h.fileHash = "f1:" + QString::fromLatin1(sha256(text + d + side).toHex());
    h.size = bytes.size();
    h.format = layout.format;
    return h;
}

// Owns a temporary folder that is removed with the object, so a test's files last as long as its
// local Files.
class Files {
public:
    Files() { EXPECT_TRUE(_dir.isValid()); }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = _dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The QFile is local, so returning closes it and flushes its buffer before a caller hashes
        // the path.
        f.write(bytes);
        return path;
    }
    QString path(const QString& name) const { return _dir.filePath(name); }

private:
    QTemporaryDir _dir;
};

// Reuses one file name; Truncate in write() keeps a longer earlier content from leaving its tail
// behind a shorter one.
TrackHashes hashBytes(Files& files, const QByteArray& bytes) {
    return hashTrackFileSync(files.write("f.bin", bytes));
}

TEST(AudioFingerprint, ExactTextForms) {
    Files files;
    const QByteArray emptyDigest = sha256({});
    // No bytes means no ranges: the layout text has nothing between its last two bars, and the
    // audio hash is SHA-256 of no input.
    const TrackHashes empty = hashBytes(files, {});
    EXPECT_EQ(empty.format, "other");
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.audioHash, "a1:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(empty.fileHash, "f1:" + QString::fromLatin1(sha256("f1|0||" + emptyDigest).toHex()));
    EXPECT_EQ(empty.toString(), "TrackHashes(other 0 " + empty.audioHash + ")");

    const QByteArray other = filled(1000, 0x20);
    const TrackHashes h = hashBytes(files, other);
    // An unrecognised format is audio from 0 to its end, so no side bytes follow the digest in the
    // file hash.
    EXPECT_EQ(h.audioHash, "a1:" + QString::fromLatin1(sha256(other).toHex()));
    EXPECT_EQ(h.fileHash, "f1:" + QString::fromLatin1(sha256("f1|1000|0-1000|" + sha256(other)).toHex()));

    // An MP3 of 50,000 bytes whose audio runs from 1024 to 49,872.
    const QByteArray tag = id3Tag(3, id3Text(3, "TIT2", 0, "x"), 0, 1024 - 10 - 12);
    ASSERT_EQ(tag.size(), 1024);
    QByteArray audio = mpegFrames(100);
    // 100 frames of 417 bytes make 41,700, and 7,148 filler bytes bring the audio to 48,848. It
    // then ends at 1024 + 48,848 = 49,872, and the 128-byte ID3v1 completes the 50,000. The filler
    // is no tag, so it counts as audio.
    audio += filled(48848 - audio.size(), 0x55);
    const QByteArray mp3 = tag + audio + id3v1();
    ASSERT_EQ(mp3.size(), 50000);
    const TrackHashes m = hashBytes(files, mp3);
    EXPECT_EQ(m.format, "mp3");
    EXPECT_EQ(m.audioHash, "a1:" + QString::fromLatin1(sha256(audio).toHex()));
    EXPECT_EQ(m.fileHash, "f1:" + QString::fromLatin1(sha256("f1|50000|1024-49872|" + sha256(audio) + tag + id3v1()).toHex()));
}

// Files larger than the 1 MiB read buffer, with ranges and side bytes across its edges,
// hash exactly as the in-memory computation does.
TEST(AudioFingerprint, MatchesTheInMemoryComputation) {
    Files files;
    QByteArray noise(3 * 1024 * 1024 + 123, Qt::Uninitialized);
    // The fixed seed repeats the same bytes on each run. Setting the low bit makes them odd, so
    // "ID3" cannot occur: its D is 0x44.
    QRandomGenerator rng(7);
    for (char& c : noise) c = char(rng.bounded(256) | 0x01);  // no stray ID3 or sync bytes at 0
    noise[0] = 0x20;
    // This box, the first mdat and the padding of bigTag are each longer than 1,048,576 bytes, so
    // wherever they start they cross a buffer edge.
    const QByteArray bigFree = box("free", noise.left(1536 * 1024));
    const QByteArray mdat1 = box("mdat", noise.mid(100, 1024 * 1024 + 7));
    const QByteArray mdat2 = box("mdat", noise.mid(5000, 300000));
    const QByteArray bigTag = id3Tag(3, id3Text(3, "TIT2", 0, "x"), 0, 1200000);
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"m4a with side bytes spanning chunks", ftyp() + mdat1 + bigFree + mdat2 + box("moov", mvhd(1, 1))},
        {"mp3 with a tag larger than a chunk", bigTag + mpegFrames(3000) + apeTag(100, true) + id3v1()},
        {"other, bigger than a chunk", noise},
        {"flac", QByteArray("fLaC") + flacBlock(6, noise.left(200000), true) + noise.mid(1, 1100000)},
    };
    for (const auto& [name, bytes] : cases) {
        MemoryByteSource src(bytes);
        // The ranges come from the detector, so this compares reading and hashing; the ranges
        // themselves are checked in audio_layout_test.cpp.
        const AudioLayout layout = fingerprint::detectAudioLayout(src);
        EXPECT_EQ(hashBytes(files, bytes), reference(bytes, layout)) << name;
    }
}

TEST(AudioFingerprint, TagEditsChangeOnlyTheFileHash) {
    Files files;
    const QByteArray frames = mpegFrames(20);
    const QByteArray flacAudio = raw({0xFF, 0xF8}) + filled(900, 0x21);
    const QByteArray mdat = box("mdat", filled(700, 0x44));
    struct Pair {
        const char* name;
        QByteArray before, after;
    };
    // Within a pair the audio bytes are the same and only the metadata around them differs; the
    // Xing frame added to the mp3 counts as metadata. The \xA9 literal is split before ART because
    // A is a hex digit and would be read as part of the escape.
    const std::vector<Pair> pairs = {
        {"mp3: ID3v2 rewritten to another length, ID3v1 added",
         id3Tag(3, id3Text(3, "TIT2", 0, "Old")) + frames,
         id3Tag(4, id3Text(4, "TIT2", 0, "A much longer new title"), 0, 512) + xingFrame(20) + frames + id3v1()},
        {"flac: comments and padding changed", QByteArray("fLaC") + flacBlock(4, vorbisComments({"TITLE=a"}), true) + flacAudio,
         QByteArray("fLaC") + flacBlock(4, vorbisComments({"TITLE=b", "ARTIST=c"})) + flacBlock(1, filled(4096, 0), true) + flacAudio},
        {"m4a: moov grown, moved after mdat", ftyp() + box("moov", udtaWithItems(ilstItem("\xA9nam", "a"))) + mdat,
         ftyp() + mdat + box("moov", udtaWithItems(ilstItem("\xA9nam", "longer title") + ilstItem("\xA9" "ART", "b")))},
    };
    for (const auto& p : pairs) {
        const TrackHashes a = hashBytes(files, p.before);
        const TrackHashes b = hashBytes(files, p.after);
        EXPECT_EQ(a.format, b.format) << p.name;
        EXPECT_NE(a.format, "other") << p.name;
        // The audio starts at another offset after each edit, so equal hashes show that positions
        // enter only the file hash.
        EXPECT_EQ(a.audioHash, b.audioHash) << p.name;
        EXPECT_NE(a.fileHash, b.fileHash) << p.name;
    }
    // One changed byte of audio changes both.
    QByteArray changed = id3Tag(3, id3Text(3, "TIT2", 0, "Old")) + frames;
    const TrackHashes a = hashBytes(files, changed);
    // No tag follows the frames, so this byte lies inside the last one, well past its header, and
    // the layout stays the same.
    changed[changed.size() - 5] = 0x56;
    const TrackHashes b = hashBytes(files, changed);
    EXPECT_NE(a.audioHash, b.audioHash);
    EXPECT_NE(a.fileHash, b.fileHash);
}

// An empty file has valid hashes, so a file that cannot be opened must be told apart by an
// exception.
TEST(AudioFingerprint, UnreadableFilesThrow) {
    Files files;
    EXPECT_THROW(hashTrackFileSync(files.path("missing.mp3")), std::filesystem::filesystem_error);
    EXPECT_THROW(hashTrackFileSync(files.path("")), std::filesystem::filesystem_error);
}

// A file whose metadata box is huge (sparse, 256 MiB): its bytes are not held in memory.
TEST(AudioFingerprint, HugeNonAudioBoxKeepsMemoryBounded) {
    Files files;
    const QString path = files.path("huge.m4a");
    const uint64_t freeSize = 256ull * 1024 * 1024;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ftyp() + box("mdat", filled(4096, 0x44)) + be32(uint32_t(freeSize)) + "free");
        // The box size counts its own 8-byte header, which is already written, so only freeSize -
        // 8 bytes are added. Extending by resize writes no data.
        ASSERT_TRUE(f.resize(f.size() + qint64(freeSize) - 8));
    }
    if (!resetPeakRss()) GTEST_SKIP() << "cannot reset the peak resident size";
    // Taken after the file is built and the peak reset, so only hashing adds to the growth.
    // Holding the box whole would add 262,144 KiB, eight times the limit below.
    const long before = peakRssKiB();
    const TrackHashes h = hashTrackFileSync(path);
    const long grown = peakRssKiB() - before;
    EXPECT_EQ(h.format, "m4a");
    EXPECT_LT(grown, 32 * 1024) << "peak resident size grew by " << grown << " KiB";
}

TEST(AudioFingerprint, Fixtures) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"vbr-xing.mp3", "mp3"}, {"id3v23-ja.mp3", "mp3"}, {"cbr-noheader.mp3", "mp3"},
        {"tone.flac", "flac"},   {"tone.m4a", "m4a"},       {"tone.wav", "other"},
        {"tone.ogg", "other"},   {"tone.opus", "other"},
    };
    for (const auto& [file, format] : cases) {
        const QString path = QStringLiteral(ORLUN_FIXTURES_DIR "/audio/") + QLatin1String(file);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        const QByteArray bytes = f.readAll();
        const TrackHashes h = hashTrackFileSync(path);
        EXPECT_EQ(h.format, QLatin1String(format)) << file;
        MemoryByteSource src(bytes);
        // Equality covers format, size and both hashes, as reference() fills them all.
        EXPECT_EQ(h, reference(bytes, fingerprint::detectAudioLayout(src))) << file;
    }
}

// Every corpus file hashes, and exactly as the in-memory computation does.
TEST(AudioFingerprint, Corpus) {
    const auto corpus = loadCorpus();
    if (corpus.empty()) GTEST_SKIP() << "corpus not present";
    for (const auto& e : corpus) {
        QFile f(e.path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << e.file.toStdString();
        const QByteArray bytes = f.readAll();
        MemoryByteSource src(bytes);
        const AudioLayout layout = fingerprint::detectAudioLayout(src);
        const TrackHashes h = hashTrackFileSync(e.path());
        EXPECT_EQ(h, reference(bytes, layout)) << e.file.toStdString();
        // The manifest's size does not come from the bytes read here, so it also checks that the
        // file is the one listed.
        EXPECT_EQ(h.size, e["size"].toLongLong()) << e.file.toStdString();
    }
}

}  // namespace
}  // namespace orlun
