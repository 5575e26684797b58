// Which embedded picture ot_picture answers, per format, and when it answers nothing.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include "orlun_tags.h"
#include "ot_test_support.h"
#include "taglib_edit.h"

using namespace ottest;
using namespace TagLib;
using APIC = ID3v2::AttachedPictureFrame;

namespace {
// Each payload has its own length and fill (101, 202, 303 and 404 bytes), so a test that gets the
// wrong picture fails on the comparison.
const QByteArray back = fakeJpeg(101, 'b');
const QByteArray front = fakePng(202, 'f');
const QByteArray artist = fakeJpeg(303, 'a');
const QByteArray other = fakeJpeg(404, 'o');
}  // namespace

// Runs every case on an MP3 and on a WAV file, since both carry pictures as APIC frames of an
// ID3v2 tag. The type outranks the order only for front covers: with back cover and artist stored,
// the back cover wins because it comes first.
TEST(OtPicture, Id3PicksTheFirstFrontCoverElseTheFirstPicture) {
    struct Case {
        const char* name;
        std::vector<std::pair<APIC::Type, QByteArray>> frames;
        std::optional<QByteArray> answer;
    };
    // The 0-byte front cover expects nullopt, so an empty picture counts the same as having none.
    const std::vector<Case> cases = {
        {"front cover after a back cover", {{APIC::BackCover, back}, {APIC::FrontCover, front}}, front},
        {"no front cover: the first", {{APIC::BackCover, back}, {APIC::Artist, artist}}, back},
        {"first of two front covers",
         {{APIC::Artist, artist}, {APIC::FrontCover, front}, {APIC::FrontCover, other}}, front},
        {"a picture of 0 bytes", {{APIC::FrontCover, QByteArray()}}, std::nullopt},
        {"no pictures", {}, std::nullopt},
    };
    for (const char* file : {"cbr-noheader.mp3", "silence.wav"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(file) + ": " + c.name);
            QTemporaryDir dir;
            const QString path = copyFixture(dir, file);
            auto fill = [&](ID3v2::Tag& t) {
                // The artist frame leaves something to save when the case lists no pictures, so
                // that case tests a tag without APIC frames, not a missing tag.
                t.addFrame(textFrame("TPE1", {"keeps the tag"}, String::UTF8));
                for (const auto& [type, data] : c.frames) t.addFrame(apic(type, "image/x", data));
            };
            // The two editors also cover both tag versions, ID3v2.4 for the MP3 and ID3v2.3 for
            // the WAV.
            if (std::string(file).ends_with(".mp3")) {
                editMp3Id3(path, 4, fill);
            } else {
                editWavId3(path, 3, fill);
            }
            EXPECT_EQ(picture(path), c.answer);
        }
    }
}

TEST(OtPicture, FlacPrefersTheFrontCoverOggAndMp4TakeTheFirst) {
    QTemporaryDir dir;
    // The inner block destroys the TagLib file object, and so closes the file, before picture()
    // opens the same path.
    const QString flac = copyFixture(dir, "tone.flac");
    {
        FLAC::File f(flac.toUtf8().constData());
        f.addPicture(flacPicture(FLAC::Picture::BackCover, "image/jpeg", back));
        f.addPicture(flacPicture(FLAC::Picture::FrontCover, "image/png", front));
        ASSERT_TRUE(f.save());
    }
    EXPECT_EQ(picture(flac), front);

    const QString flacBackOnly = copyFixture(dir, "tone.flac", "back.flac");
    {
        FLAC::File f(flacBackOnly.toUtf8().constData());
        f.addPicture(flacPicture(FLAC::Picture::Artist, "image/jpeg", artist));
        f.addPicture(flacPicture(FLAC::Picture::BackCover, "image/jpeg", back));
        ASSERT_TRUE(f.save());
    }
    // Neither picture is a front cover, so the first in the list is expected.
    EXPECT_EQ(picture(flacBackOnly), artist);

    for (const char* file : {"tone.ogg", "tone.opus"}) {
        SCOPED_TRACE(file);
        const QString path = copyFixture(dir, file);
        auto add = [](Ogg::XiphComment& x) {
            x.addPicture(flacPicture(FLAC::Picture::BackCover, "image/jpeg", back));
            x.addPicture(flacPicture(FLAC::Picture::FrontCover, "image/png", front));
        };
        editXiph(path, add);
        // Unlike FLAC, the front cover in second place does not win here.
        EXPECT_EQ(picture(path), back);
    }

    const QString m4a = copyFixture(dir, "tone.m4a");
    {
        MP4::File f(m4a.toUtf8().constData());
        MP4::CoverArtList covers;
        covers.append(MP4::CoverArt(MP4::CoverArt::JPEG, bytesOf(other)));
        covers.append(MP4::CoverArt(MP4::CoverArt::PNG, bytesOf(front)));
        // The covr item holds the whole list in order, so the JPEG added first is the answer
        // although a PNG follows it.
        f.tag()->setItem("covr", MP4::Item(covers));
        ASSERT_TRUE(f.save());
    }
    EXPECT_EQ(picture(m4a), other);
}

TEST(OtPicture, NothingForWavWithoutId3ChunkUnknownOrUnreadableFiles) {
    QTemporaryDir dir;
    // WAV pictures live only in the ID3v2 chunk.
    const QString wav = copyFixture(dir, "tone.wav");
    EXPECT_FALSE(picture(wav));
    const QString aiff = copyFixture(dir, "cbr-noheader.mp3", "song.aiff");
    EXPECT_FALSE(picture(aiff));
    writeBytes(dir.filePath("broken.mp3"), QByteArray(100, '\xff'));
    EXPECT_FALSE(picture(dir.filePath("broken.mp3")));
    EXPECT_FALSE(picture(dir.filePath("missing.flac")));
    // The slot starts with its own address, a value that is not null, so the check below proves
    // that the call cleared it even for a null path.
    unsigned char* slot = reinterpret_cast<unsigned char*>(&slot);
    EXPECT_EQ(ot_picture(nullptr, &slot), 0);
    EXPECT_EQ(slot, nullptr);
    // A null slot must be tolerated too and gives the same answer, 0.
    EXPECT_EQ(ot_picture(wav.toUtf8().constData(), nullptr), 0);
}
