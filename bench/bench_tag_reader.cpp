// The own tag reader over a generated library of distinct songs (5,000 unless argument 1
// says otherwise) against TagLib reading the same facts (tags, length, sample rate) of the
// same files, twice: with the page cache warm for both, and with it dropped for both
// (posix_fadvise DONTNEED on every file before each pass). Argument 2: the folder to build
// the library in (it must be on a disk, where the page cache can be dropped); by default the
// user's cache folder. The library is made once and kept there: a later run with the same
// count reads the same files again (a marker names the count and the generator's version).
//
// The library: ID3v2.3 and ID3v2.4 MP3s (CBR and VBR), FLACs with picture blocks, MP4s,
// Ogg Vorbis and Opus files, each with its own texts and a cover of its own size (20 KB to
// 600 KB), written by TagLib into copies of the audio fixtures. Each file then gets a
// realistic length (3 MB to 40 MB depending on its format) from a hole in its audio data,
// so the tags and the stream ends lie where they lie in real songs while the library
// takes little disk space.

#include "bench_harness.h"
#include "tags/tag_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/audioproperties.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>
#include <vector>

namespace {

struct Rng {
    uint64_t x;
    uint32_t next() {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(x >> 33);
    }
    int in(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
};

TagLib::String text(const QString& s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); }

QByteArray coverOf(Rng& rng) {
    QByteArray out("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    const int size = rng.in(20, 600) * 1000;
    out.reserve(size);
    while (out.size() < size) out.append(char(rng.next()));
    return out;
}

struct Texts {
    QString title, artist, album, genre, comment;
    int track = 0, year = 0;
};

Texts textsOf(int i, Rng& rng) {
    static const char* kGenres[] = {"Rock", "Jazz", "J-Pop", "Classical", "Electronic", "Folk"};
    Texts t;
    t.title = i % 5 == 0 ? QStringLiteral("夜の歌 %1").arg(i) : QStringLiteral("Song number %1").arg(i);
    t.artist = i % 7 == 0 ? QStringLiteral("アーティスト %1").arg(i % 300)
                          : QStringLiteral("Artist %1").arg(i % 300);
    t.album = QStringLiteral("Album %1 (Deluxe Edition)").arg(i / 12);
    t.genre = QString::fromLatin1(kGenres[i % 6]);
    t.comment = QStringLiteral("Ripped %1").arg(rng.next());
    t.track = i % 12 + 1;
    t.year = 1970 + i % 55;
    return t;
}

void setCommon(TagLib::Tag* tag, const Texts& t) {
    tag->setTitle(text(t.title));
    tag->setArtist(text(t.artist));
    tag->setAlbum(text(t.album));
    tag->setGenre(text(t.genre));
    tag->setComment(text(t.comment));
    tag->setTrack(unsigned(t.track));
    tag->setYear(unsigned(t.year));
}

TagLib::FLAC::Picture* flacPicture(const QByteArray& cover) {
    auto* p = new TagLib::FLAC::Picture;
    p->setType(TagLib::FLAC::Picture::FrontCover);
    p->setMimeType("image/jpeg");
    p->setData(TagLib::ByteVector(cover.constData(), unsigned(cover.size())));
    return p;
}

// Writes the texts and the cover with TagLib, in the tag layout of the file's kind.
bool tag(const QString& path, int kind, const Texts& t, const QByteArray& cover) {
    const QByteArray native = QFile::encodeName(path);
    const TagLib::ByteVector coverBytes(cover.constData(), unsigned(cover.size()));
    switch (kind) {
    case 0:
    case 1: {  // MP3, ID3v2.3 or ID3v2.4, with an attached picture and an album artist
        TagLib::MPEG::File f(native.constData());
        if (!f.isValid()) return false;
        TagLib::ID3v2::Tag* id3 = f.ID3v2Tag(true);
        setCommon(id3, t);
        auto* pic = new TagLib::ID3v2::AttachedPictureFrame;
        pic->setMimeType("image/jpeg");
        pic->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        pic->setPicture(coverBytes);
        id3->addFrame(pic);
        auto* albumArtist = new TagLib::ID3v2::TextIdentificationFrame("TPE2", TagLib::String::UTF16);
        albumArtist->setText(text(t.artist));
        id3->addFrame(albumArtist);
        return f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers,
                      kind == 0 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4);
    }
    case 2: {  // FLAC with a picture block
        TagLib::FLAC::File f(native.constData());
        if (!f.isValid()) return false;
        setCommon(f.xiphComment(true), t);
        f.addPicture(flacPicture(cover));
        return f.save();
    }
    case 3: {  // MP4 with a cover item
        TagLib::MP4::File f(native.constData());
        if (!f.isValid()) return false;
        setCommon(f.tag(), t);
        f.tag()->setItem("covr", TagLib::MP4::CoverArtList().append(
                                     TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, coverBytes)));
        return f.save();
    }
    case 4: {  // Ogg Vorbis with a picture comment
        TagLib::Ogg::Vorbis::File f(native.constData());
        if (!f.isValid()) return false;
        setCommon(f.tag(), t);
        f.tag()->addPicture(flacPicture(cover));
        return f.save();
    }
    default: {  // Opus
        TagLib::Ogg::Opus::File f(native.constData());
        if (!f.isValid()) return false;
        setCommon(f.tag(), t);
        f.tag()->addPicture(flacPicture(cover));
        return f.save();
    }
    }
}

uint32_t be32(const QByteArray& b, qsizetype at) {
    return (uint32_t(uchar(b[at])) << 24) | (uint32_t(uchar(b[at + 1])) << 16) |
           (uint32_t(uchar(b[at + 2])) << 8) | uint32_t(uchar(b[at + 3]));
}

// Makes the file `hole` bytes longer with zeros that take no disk space, inside its audio
// data: for MP4 at the end of the "mdat" payload (whose size grows to match), for the
// others before the last quarter of the file (ID3v1, the last Ogg pages stay at the end).
bool lengthen(const QString& path, int kind, qint64 hole) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = f.readAll();
    f.close();
    qsizetype cut = bytes.size() - bytes.size() / 4;
    if (kind == 3) {
        qsizetype at = 0;
        cut = -1;
        while (at + 8 <= bytes.size()) {
            const uint32_t size = be32(bytes, at);
            if (size < 8) return false;
            if (bytes.mid(at + 4, 4) == "mdat") {
                const uint32_t grown = size + uint32_t(hole);
                for (int k = 0; k < 4; ++k) bytes[at + k] = char(grown >> (24 - 8 * k));
                cut = at + size;
                break;
            }
            at += size;
        }
        if (cut < 0) return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    if (fd < 0) return false;
    bool ok = ::pwrite(fd, bytes.constData(), size_t(cut), 0) == cut;
    const qsizetype rest = bytes.size() - cut;
    ok = ok && ::pwrite(fd, bytes.constData() + cut, size_t(rest), off_t(cut + hole)) == rest;
    ::close(fd);
    return ok;
}

void dropFromPageCache(const std::vector<QString>& files) {
    for (const QString& f : files) {
        const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Kinds: 0 MP3 ID3v2.3, 1 MP3 ID3v2.4, 2 FLAC, 3 MP4, 4 Ogg Vorbis, 5 Opus.
    const char* kTemplates[][2] = {{"vbr-xing.mp3", "cbr-noheader.mp3"},
                                   {"cbr-noheader.mp3", "id3v23-ja.mp3"},
                                   {"tone.flac", "tone.flac"},
                                   {"tone.m4a", "tone.m4a"},
                                   {"tone.ogg", "tone.ogg"},
                                   {"tone.opus", "tone.opus"}};
    const char* kExt[] = {"mp3", "mp3", "flac", "m4a", "ogg", "opus"};
    // Megabytes of audio per kind: low and high.
    const int kMegabytes[][2] = {{3, 9}, {3, 9}, {15, 40}, {3, 8}, {3, 7}, {2, 5}};
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;

    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                                        QStringLiteral("/orlun-bench");
    const QDir dir(base + QStringLiteral("/tag-reader-%1").arg(count));
    // Bump when the generated files change.
    const QByteArray marker = QByteArrayLiteral("orlun tag-reader library v1 ") + QByteArray::number(count);
    const QString markerPath = dir.filePath(QStringLiteral("complete"));
    bool ready = false;
    {
        QFile f(markerPath);
        ready = f.open(QIODevice::ReadOnly) && f.readAll() == marker;
    }
    if (!ready) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
    std::vector<QString> files;
    Rng rng{42};
    qint64 logical = 0;
    for (int i = 0; i < count; ++i) {
        const int kind = i % 6;
        const QString source =
            QStringLiteral(ORLUN_FIXTURES_DIR "/audio/") + kTemplates[kind][(i / 6) % 2];
        const QString target = dir.filePath(QStringLiteral("%1/%2/%3.%4")
                                                .arg(i % 40)
                                                .arg(i / 40)
                                                .arg(i)
                                                .arg(kExt[kind]));
        if (ready) {
            logical += QFileInfo(target).size();
            files.push_back(target);
            continue;
        }
        QDir().mkpath(target.left(target.lastIndexOf('/')));
        if (!QFile::copy(source, target)) return 1;
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray cover = coverOf(rng);
        if (!tag(target, kind, textsOf(i, rng), cover)) {
            std::fprintf(stderr, "cannot tag %s\n", qPrintable(target));
            return 1;
        }
        const qint64 hole = qint64(rng.in(kMegabytes[kind][0] * 1000, kMegabytes[kind][1] * 1000)) * 1000;
        if (!lengthen(target, kind, hole)) {
            std::fprintf(stderr, "cannot lengthen %s\n", qPrintable(target));
            return 1;
        }
        logical += QFileInfo(target).size();
        files.push_back(target);
    }
    ::sync();  // DONTNEED drops clean pages only
    if (!ready) {
        QFile f(markerPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(marker) != marker.size()) return 1;
    }
    std::printf("library: %d files, %.1f GB as listed, in %s (%s)\n", count, double(logical) / 1e9,
                qPrintable(dir.path()), ready ? "kept from an earlier run" : "made now");

    long long sink = 0;
    const auto own = [&] {
        for (const QString& f : files) {
            const orlun::TagInfo t = orlun::readTags(f);
            sink += t.title.size() + t.artist.size() + t.album.size() + t.durationMs + t.sampleRate;
        }
    };
    const auto taglib = [&] {
        for (const QString& f : files) {
            TagLib::FileRef ref(QFile::encodeName(f).constData(), true, TagLib::AudioProperties::Average);
            if (ref.isNull()) continue;
            if (const TagLib::Tag* tag = ref.tag())
                sink += tag->title().size() + tag->artist().size() + tag->album().size() + tag->track() + tag->year();
            if (const TagLib::AudioProperties* p = ref.audioProperties())
                sink += p->lengthInMilliseconds() + p->sampleRate();
        }
    };

    const auto warm = orlun::bench::compare(own, taglib, 5);
    const std::string warmName = "tag reading of " + std::to_string(count) + " files vs TagLib, page cache warm";
    orlun::bench::report(warmName.c_str(), warm, 0.5);

    // Dropped: each pass starts with none of the files' pages in memory, for both sides.
    std::vector<double> a, b;
    for (int run = 0; run < 3; ++run) {
        dropFromPageCache(files);
        a.push_back(orlun::bench::secondsOf(own));
        dropFromPageCache(files);
        b.push_back(orlun::bench::secondsOf(taglib));
    }
    const orlun::bench::Comparison cold{orlun::bench::median(a), orlun::bench::median(b)};
    const std::string coldName = "tag reading of " + std::to_string(count) + " files vs TagLib, page cache dropped";
    orlun::bench::report(coldName.c_str(), cold, 1.0);
    std::printf("(checksum %lld)\n", sink);
    return 0;
}
