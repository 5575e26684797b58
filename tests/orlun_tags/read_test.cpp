// Reading by format: where each field comes from, number pairs, raw single-byte forms,
// ID3v2 versions, INFO lists and picture lists, on variants of the fixtures.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include "ot_test_support.h"
#include "taglib_edit.h"

using namespace ottest;
using namespace TagLib;
using APIC = ID3v2::AttachedPictureFrame;

namespace {
// Builds the whole expected answer for an MP3. id3 is a raw JSON member with its trailing comma,
// such as "id3":4, and an empty string leaves the member out. info is fixed to false here, and
// fields and pics go in without their outer brackets.
std::string mp3Answer(const char* id3, const std::string& fields, const std::string& pics = "") {
    return std::string(R"({"ok":true,"format":"mp3",)") + id3 + R"("info":false,"fields":{)" +
           fields + R"(},"pics":[)" + pics + "]}";
}

// An ID3v2 tag header of the given major version whose body is only padding.
QByteArray emptyId3v2(char major) {
    // The header is 10 bytes: "ID3", the major version, a zero revision, zero flags and a
    // four-byte size whose last byte is 0x0a, so the body is the 10 zero bytes added at the end.
    // The explicit lengths are needed because the literals contain NULs, where a plain C string
    // would stop.
    QByteArray tag("ID3", 3);
    tag += major;
    tag += QByteArray("\0\0\0\0\0\x0a", 6);
    tag += QByteArray(10, '\0');
    return tag;
}
}  // namespace

// Each case edits a fresh copy of one MP3 fixture and compares the complete answer, so an
// unexpected extra field fails as well as a missing one. An "l1" member, the stored bytes in hex,
// is expected for Latin-1 frames, but not for the parts of a number pair: TRCK "3/12" gives track
// 3 and tracktotal 12 without it.
TEST(OtReadMpeg, Id3v2Variants) {
    struct Case {
        const char* name;
        int version;
        Id3Edit edit;
        std::string answer;
    };
    // Number pairs split at the first slash, so "1/2/3" gives 1 and "2/3". Blanks around a part
    // are removed but a tab stays, and an empty part gives no field, as in "/12" and "3/".
    const std::vector<Case> cases = {
        {"year from TYER when TDRC is absent", 4,
         [](ID3v2::Tag& t) { t.addFrame(textFrame("TYER", {"1999"}, String::UTF8)); },
         mp3Answer(R"("id3":4,)", R"("year":{"v":"1999"})")},
        {"ID3v2.3 Latin-1 year", 3,
         [](ID3v2::Tag& t) { t.addFrame(latin1Frame("TDRC", "1999")); },
         mp3Answer(R"("id3":3,)", R"("year":{"v":"1999","l1":"31393939"})")},
        {"number pair 3/12", 4, [](ID3v2::Tag& t) { t.addFrame(latin1Frame("TRCK", "3/12")); },
         mp3Answer(R"("id3":4,)", R"("track":{"v":"3"},"tracktotal":{"v":"12"})")},
        {"number pair /12", 4, [](ID3v2::Tag& t) { t.addFrame(latin1Frame("TRCK", "/12")); },
         mp3Answer(R"("id3":4,)", R"("tracktotal":{"v":"12"})")},
        {"number pair with blanks", 4,
         [](ID3v2::Tag& t) { t.addFrame(latin1Frame("TRCK", " 3 / 12 ")); },
         mp3Answer(R"("id3":4,)", R"("track":{"v":"3"},"tracktotal":{"v":"12"})")},
        {"number pair 3/", 4, [](ID3v2::Tag& t) { t.addFrame(latin1Frame("TRCK", "3/")); },
         mp3Answer(R"("id3":4,)", R"("track":{"v":"3"})")},
        {"number pair 1/2/3", 4, [](ID3v2::Tag& t) { t.addFrame(latin1Frame("TRCK", "1/2/3")); },
         mp3Answer(R"("id3":4,)", R"("track":{"v":"1"},"tracktotal":{"v":"2/3"})")},
        {"tabs are not trimmed", 4, [](ID3v2::Tag& t) { t.addFrame(latin1Frame("TRCK", "\t3")); },
         mp3Answer(R"("id3":4,)", R"("track":{"v":"\t3"})")},
        {"disc pair", 4, [](ID3v2::Tag& t) { t.addFrame(textFrame("TPOS", {"2/3"}, String::UTF8)); },
         mp3Answer(R"("id3":4,)", R"("disc":{"v":"2"},"disctotal":{"v":"3"})")},
        {"Latin-1 title holding Shift_JIS bytes", 4,
         [](ID3v2::Tag& t) { t.addFrame(latin1Frame("TIT2", "\x93\xfa\x96\x7b")); },
         mp3Answer(R"("id3":4,)", "\"title\":{\"v\":\"\xC2\x93\xC3\xBA\xC2\x96{\",\"l1\":\"93fa967b\"}")},
        {"UTF-16 title has no raw form", 3,
         [](ID3v2::Tag& t) { t.addFrame(textFrame("TIT2", {"日本"}, String::UTF16)); },
         mp3Answer(R"("id3":3,)", R"("title":{"v":"日本"})")},
        {"surrogate pairs become one character", 4,
         [](ID3v2::Tag& t) { t.addFrame(textFrame("TIT2", {"a😀b"}, String::UTF16)); },
         mp3Answer(R"("id3":4,)", R"("title":{"v":"a😀b"})")},
        {"a text TagLib cannot convert counts as absent", 4,
         [](ID3v2::Tag& t) {
             // The frame is built by hand because textFrame() takes UTF-8 text, which has no valid
             // form for a lone surrogate.
             auto* f = new ID3v2::TextIdentificationFrame("TIT2", String::UTF16);
             // 0xD800 opens a surrogate pair, but 'b' follows instead of the second half, so the
             // text is not valid UTF-16.
             f->setText(String(std::wstring{L'a', wchar_t(0xD800), L'b'}));
             t.addFrame(f);
             // A valid artist in the same tag shows that the bad title costs only its own field
             // and not the rest of the answer.
             t.addFrame(textFrame("TPE1", {"Artist"}, String::UTF16));
         },
         mp3Answer(R"("id3":4,)", R"("artist":{"v":"Artist"})")},
        {"only the first of several frames", 4,
         [](ID3v2::Tag& t) {
             // Two frames with the same id and one frame with two values behave differently: the
             // second TPE1 frame is ignored, while the two values inside TCOM are joined with a
             // blank into "A B".
             t.addFrame(textFrame("TPE1", {"First"}, String::UTF8));
             t.addFrame(textFrame("TPE1", {"Second"}, String::UTF8));
             t.addFrame(textFrame("TCOM", {"A", "B"}, String::UTF8));
         },
         mp3Answer(R"("id3":4,)", R"("artist":{"v":"First"},"composer":{"v":"A B"})")},
        {"Latin-1 lyrics with raw form, later frames ignored", 4,
         [](ID3v2::Tag& t) {
             // The byte e9 is one Latin-1 character. It appears as C3 A9 in the UTF-8 value and
             // unchanged in the raw form 6c61e9.
             t.addFrame(uslt("la\xe9", "eng", "", String::Latin1));
             t.addFrame(uslt("other", "jpn", "", String::UTF8));
         },
         mp3Answer(R"("id3":4,)", "\"lyrics\":{\"v\":\"la\xC3\xA9\",\"l1\":\"6c61e9\"}")},
        {"UTF-8 lyrics", 4,
         [](ID3v2::Tag& t) { t.addFrame(uslt("line 1\nline 2", "jpn", "d", String::UTF8)); },
         mp3Answer(R"("id3":4,)", R"("lyrics":{"v":"line 1\nline 2"})")},
        {"every picture in order, whatever its type", 4,
         [](ID3v2::Tag& t) {
             // Reading lists pictures in stored order, so the back cover stays ahead of the front
             // cover. The preference for front covers belongs to ot_picture alone.
             t.addFrame(apic(APIC::BackCover, "image/png", fakePng(300)));
             t.addFrame(apic(APIC::FrontCover, "image/jpeg", fakeJpeg(200)));
             // An empty MIME type is passed on as an empty string and the picture is still listed.
             t.addFrame(apic(APIC::Artist, "", fakeJpeg(10)));
         },
         mp3Answer(R"("id3":4,)", "",
                   R"({"mime":"image/png","size":300},{"mime":"image/jpeg","size":200},)"
                   R"({"mime":"","size":10})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case keeps the frames of one case out of the next.
        QTemporaryDir dir;
        const QString path = copyFixture(dir, "cbr-noheader.mp3");
        editMp3Id3(path, c.version, c.edit);
        EXPECT_EQ(readAnswer(path), c.answer);
    }
}

// Both files must read like an MP3 without any tag: no id3 member and no fields. Compare the WAV
// test for an empty ID3 chunk, where the member is expected.
TEST(OtReadMpeg, Id3v1AndEmptyId3v2AreNotReported) {
    QTemporaryDir dir;
    const QString v1 = copyFixture(dir, "cbr-noheader.mp3", "v1.mp3");
    {
        MPEG::File f(v1.toUtf8().constData());
        f.ID3v1Tag(true)->setTitle("Only in ID3v1");
        f.ID3v1Tag(true)->setArtist("Someone");
        // Saving only the ID3v1 tag makes sure that the title and artist exist nowhere else in the
        // file.
        ASSERT_TRUE(f.save(MPEG::File::ID3v1, File::StripNone));
    }
    EXPECT_EQ(readAnswer(v1), mp3Answer("", ""));

    const QString empty = copyFixture(dir, "cbr-noheader.mp3", "empty.mp3");
    // An ID3v2 tag stands at the start of an MP3, so the header and padding go in front of the
    // fixture's bytes.
    writeBytes(empty, emptyId3v2(4) + fileBytes(empty));
    EXPECT_EQ(readAnswer(empty), mp3Answer("", ""));
}

// Reads the same file twice, first with an INFO list alone and then with an ID3v2 chunk added. The
// second answer shows that the choice is made per field: title and artist change to the ID3v2
// values, while track and year still come from INFO.
TEST(OtReadWav, Id3ChunkWinsOverInfoListWhichGivesRawBytes) {
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "silence.wav");
    // INFO values are reported with their bytes in "l1" and one character per byte in "v", so 82
    // a0 becomes U+0082 U+00A0. IPRT "3/12" is not split into number and total as TRCK would be,
    // the extra NUL after 2001 is dropped, and ICMT gives no field.
    appendRiffChunk(path, "LIST",
                    infoList({{"INAM", "Info Title"},
                              {"IART", "\x82\xa0"},
                              {"IPRT", "3/12"},
                              {"ICRD", QByteArray("2001\0", 5)},
                              {"ICMT", "not a field"}}));
    EXPECT_EQ(readAnswer(path),
              R"({"ok":true,"format":"wav","info":true,"fields":{"artist":{"v":")"
              "\xC2\x82\xC2\xA0"
              R"(","l1":"82a0"},"title":{"v":"Info Title","l1":"496e666f205469746c65"},)"
              R"("track":{"v":"3/12","l1":"332f3132"},"year":{"v":"2001","l1":"32303031"}},)"
              R"("pics":[]})");

    editWavId3(path, 4, [](ID3v2::Tag& t) {
        // A UTF-8 frame has no raw form, so the title loses its "l1", while the Latin-1 artist
        // below gets one from its own bytes.
        t.addFrame(textFrame("TIT2", {"Id3 Title"}, String::UTF8));
        t.addFrame(latin1Frame("TPE1", "Id3 Artist"));
        t.addFrame(apic(APIC::FrontCover, "image/png", fakePng(64)));
    });
    EXPECT_EQ(readAnswer(path),
              R"({"ok":true,"format":"wav","id3":4,"info":true,"fields":{"artist":{"v":"Id3 Artist",)"
              R"("l1":"49643320417274697374"},"title":{"v":"Id3 Title"},)"
              R"("track":{"v":"3/12","l1":"332f3132"},"year":{"v":"2001","l1":"32303031"}},)"
              R"("pics":[{"mime":"image/png","size":64}]})");
}

TEST(OtReadWav, InfoBytesKeepEverythingButTrailingNuls) {
    struct Case {
        QByteArray stored;  // the chunk's data before its terminating NUL
        std::string field;
    };
    // The byte counts are written out because the values contain NULs that would otherwise cut
    // them short.
    const Case cases[] = {
        {QByteArray("\x82\xa0\0", 3), "\"title\":{\"v\":\"\xC2\x82\xC2\xA0\",\"l1\":\"82a0\"}"},
        {QByteArray("ab\0cd", 5), R"("title":{"v":"ab\u0000cd","l1":"6162006364"})"},
        {QByteArray("\0\0", 2), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        QTemporaryDir dir;
        const QString path = copyFixture(dir, "silence.wav");
        appendRiffChunk(path, "LIST", infoList({{"INAM", c.stored}}));
        // info stays true for the value made only of NULs, so the flag reports that the list
        // exists and not that it yielded a field.
        EXPECT_EQ(readAnswer(path), R"({"ok":true,"format":"wav","info":true,"fields":{)" + c.field +
                                        R"(},"pics":[]})");
    }
}

// Checks which version is reported for an ID3 chunk that holds no frames and for one saved as
// ID3v2.3.
TEST(OtReadWav, Id3VersionOfTheChunk) {
    QTemporaryDir dir;
    const QString empty = copyFixture(dir, "silence.wav", "empty.wav");
    // The chunk's header says major version 3, yet the answer expected below is 4. Only the second
    // file, which has a real frame, is reported as version 3.
    appendRiffChunk(empty, "ID3 ", emptyId3v2(3));
    EXPECT_EQ(readAnswer(empty),
              R"({"ok":true,"format":"wav","id3":4,"info":false,"fields":{},"pics":[]})");

    const QString v3 = copyFixture(dir, "silence.wav", "v3.wav");
    editWavId3(v3, 3, [](ID3v2::Tag& t) { t.addFrame(latin1Frame("TIT2", "abc")); });
    EXPECT_EQ(readAnswer(v3), R"({"ok":true,"format":"wav","id3":3,"info":false,"fields":{)"
                              R"("title":{"v":"abc","l1":"616263"}},"pics":[]})");
}

// Runs the same comment fields through FLAC, Ogg Vorbis and Opus and expects equal answers apart
// from the format name.
TEST(OtReadXiph, FieldsNumberPairsAndPictures) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> fields;  // added in order
        std::string answerFields;
    };
    // A separate total beats the one in the pair: "3/12" with TRACKTOTAL 15 gives 3 and 15. The
    // answer lists its keys in alphabetical order whatever the order of adding, and DATE is
    // reported as year with its full text.
    const std::vector<Case> cases = {
        {"separate total wins over the split one",
         {{"TRACKNUMBER", "3/12"}, {"TRACKTOTAL", "15"}},
         R"("track":{"v":"3"},"tracktotal":{"v":"15"})"},
        {"disc pair", {{"DISCNUMBER", " 1 / 2"}}, R"("disc":{"v":"1"},"disctotal":{"v":"2"})"},
        {"first value only", {{"ARTIST", "A"}, {"ARTIST", "B"}}, R"("artist":{"v":"A"})"},
        {"every table field",
         {{"ALBUM", "Al"}, {"ALBUMARTIST", "AA"}, {"COMPOSER", "Co"}, {"DATE", "2020-01-02"},
          {"LYRICS", "ly"}, {"TITLE", "Ti"}},
         R"("album":{"v":"Al"},"albumartist":{"v":"AA"},"composer":{"v":"Co"},)"
         R"("lyrics":{"v":"ly"},"title":{"v":"Ti"},"year":{"v":"2020-01-02"})"},
        // Twelve fields, the number pairs found after the others: still in key order.
        {"every field",
         {{"ALBUM", "Al"}, {"ALBUMARTIST", "AA"}, {"ARTIST", "Ar"}, {"COMPOSER", "Co"},
          {"DATE", "2020"}, {"GENRE", "Ge"}, {"LYRICS", "ly"}, {"TITLE", "Ti"},
          {"TRACKNUMBER", "3/12"}, {"DISCNUMBER", "1/2"}},
         R"("album":{"v":"Al"},"albumartist":{"v":"AA"},"artist":{"v":"Ar"},"composer":{"v":"Co"},)"
         R"("disc":{"v":"1"},"disctotal":{"v":"2"},"genre":{"v":"Ge"},"lyrics":{"v":"ly"},)"
         R"("title":{"v":"Ti"},"track":{"v":"3"},"tracktotal":{"v":"12"},"year":{"v":"2020"})"},
    };
    for (const char* file : {"tone.flac", "tone.ogg", "tone.opus"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(file) + ": " + c.name);
            QTemporaryDir dir;
            const QString path = copyFixture(dir, file);
            auto fill = [&](Ogg::XiphComment& x) {
                // Clears these four names first, so that values already in a fixture cannot mix
                // with those of the case.
                for (const char* f : {"TITLE", "ARTIST", "ALBUM", "TRACKNUMBER"}) x.removeFields(f);
                // The false argument makes addField append instead of replace. Without it the
                // second ARTIST would overwrite the first and the "first value only" case would
                // test nothing.
                for (const auto& [k, v] : c.fields) x.addField(k, utf8(v), false);
            };
            // The std::string operand makes == compare the text; two plain char pointers would be
            // compared by address.
            const std::string format = file == std::string("tone.flac") ? "flac"
                                       : file == std::string("tone.ogg") ? "ogg"
                                                                         : "opus";
            editXiph(path, fill);
            EXPECT_EQ(readAnswer(path), R"({"ok":true,"format":")" + format +
                                            R"(","info":false,"fields":{)" + c.answerFields +
                                            R"(},"pics":[]})");
        }
    }
}

TEST(OtReadXiph, EmptyValuesAreDroppedByTagLib) {
    // TagLib 1.13 drops empty comment values while parsing: an empty TRACKTOTAL cannot
    // clear the total split from TRACKNUMBER, and an empty first value hides nothing.
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "tone.flac");
    // The entries are written into the comment block directly, so the empty ones really are in the
    // file. The expected total is then 12, split from TRACKNUMBER, and the genre is Pop, the first
    // value that is not empty.
    replaceFlacComments(path, {"TRACKNUMBER=3/12", "TRACKTOTAL=", "GENRE=", "GENRE=Pop"});
    EXPECT_EQ(readAnswer(path), R"({"ok":true,"format":"flac","info":false,"fields":{)"
                                R"("genre":{"v":"Pop"},"track":{"v":"3"},"tracktotal":{"v":"12"}},)"
                                R"("pics":[]})");
}

// The back cover is added first and must be listed first in all three formats. The sizes 300 and
// 200 identify the pictures.
TEST(OtReadXiph, PicturesInListOrder) {
    const std::string pics =
        R"("pics":[{"mime":"image/png","size":300},{"mime":"image/jpeg","size":200}]})";
    QTemporaryDir dir;
    const QString flac = copyFixture(dir, "tone.flac");
    {
        FLAC::File f(flac.toUtf8().constData());
        f.addPicture(flacPicture(FLAC::Picture::BackCover, "image/png", fakePng(300)));
        f.addPicture(flacPicture(FLAC::Picture::FrontCover, "image/jpeg", fakeJpeg(200)));
        ASSERT_TRUE(f.save());
    }
    const std::string flacAnswer = readAnswer(flac);
    // pics is the last member, so the text from its name to the end is the whole picture list and
    // the fixture's own fields do not matter.
    EXPECT_EQ(flacAnswer.substr(flacAnswer.find("\"pics\"")), pics);

    for (const char* file : {"tone.ogg", "tone.opus"}) {
        SCOPED_TRACE(file);
        const QString path = copyFixture(dir, file);
        auto add = [](Ogg::XiphComment& x) {
            x.addPicture(flacPicture(FLAC::Picture::BackCover, "image/png", fakePng(300)));
            x.addPicture(flacPicture(FLAC::Picture::FrontCover, "image/jpeg", fakeJpeg(200)));
        };
        editXiph(path, add);
        const std::string answer = readAnswer(path);
        EXPECT_EQ(answer.substr(answer.find("\"pics\"")), pics);
    }
}

// Sets items through TagLib and compares the complete answer. The artist and title in it are not
// set here: they come from the fixture.
TEST(OtReadMp4, ItemsPairsAndCovers) {
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "tone.m4a");
    {
        MP4::File f(path.toUtf8().constData());
        MP4::Tag* t = f.tag();
        t->setItem("aART", StringList(utf8("Album Artist")));
        t->setItem("\xA9wrt", StringList(utf8("Composer")));
        t->setItem(String("\xA9gen", String::Latin1), StringList(utf8("Genre")));
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // 'd' and 'a' of "day" are hex digits. "alb" needs the same, while "gen" and "lyr" start
        // with letters that end the escape.
        t->setItem(String("\xA9" "day", String::Latin1), StringList(utf8("2004")));
        t->setItem(String("\xA9lyr", String::Latin1), StringList(utf8("歌詞")));
        // The empty album must not show up in the answer.
        t->setItem(String("\xA9" "alb", String::Latin1), StringList(utf8("")));
        // A zero half of an integer pair counts as absent: (3, 0) gives a track without a total,
        // and (0, 2) below gives a disc total without a disc.
        t->setItem("trkn", MP4::Item(3, 0));
        t->setItem("disk", MP4::Item(0, 2));
        MP4::CoverArtList covers;
        // The declared format sets the MIME type, and only PNG becomes image/png: GIF and BMP are
        // listed as image/jpeg, like JPEG. The sizes 11, 22, 33 and 44 show that the order is
        // kept.
        covers.append(MP4::CoverArt(MP4::CoverArt::GIF, bytesOf(fakeJpeg(11))));
        covers.append(MP4::CoverArt(MP4::CoverArt::PNG, bytesOf(fakePng(22))));
        covers.append(MP4::CoverArt(MP4::CoverArt::JPEG, bytesOf(fakeJpeg(33))));
        covers.append(MP4::CoverArt(MP4::CoverArt::BMP, bytesOf(fakeJpeg(44))));
        t->setItem("covr", MP4::Item(covers));
        ASSERT_TRUE(f.save());
    }
    EXPECT_EQ(readAnswer(path),
              R"({"ok":true,"format":"m4a","info":false,"fields":{"albumartist":{"v":"Album Artist"},)"
              R"("artist":{"v":"M4A Artist"},"composer":{"v":"Composer"},"disctotal":{"v":"2"},)"
              R"("genre":{"v":"Genre"},"lyrics":{"v":"歌詞"},"title":{"v":"M4A Title"},)"
              R"("track":{"v":"3"},"year":{"v":"2004"}},"pics":[{"mime":"image/jpeg","size":11},)"
              R"({"mime":"image/png","size":22},{"mime":"image/jpeg","size":33},)"
              R"({"mime":"image/jpeg","size":44}]})");
}
