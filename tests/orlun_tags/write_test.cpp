// Writing by format: round trips of the text fields, number pairs merged with what the file
// holds, ID3v2 versions, lyrics and year frames, covers, raw RIFF INFO bytes, and refusals.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/xiphcomment.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ot_test_support.h"
#include "taglib_edit.h"

using namespace ottest;
using namespace TagLib;

namespace {
// The complete answer of a successful write, so comparing with it also rules out extra members.
const std::string ok = R"({"ok":true})";

// One value for each of the twelve fields. The quotes and the line break need JSON escapes, and
// the Japanese and symbol characters do not fit Latin-1.
const std::vector<Edit> allFields = {
    {"title", "Title \"q\""}, {"artist", "アーティスト"}, {"album", "Album ☃"},
    {"albumartist", "AA"},    {"genre", "Genre"},        {"composer", "Comp"},
    {"year", "2001"},         {"lyrics", "line 1\nline 2"}, {"track", "5"},
    {"tracktotal", "12"},     {"disc", "1"},             {"disctotal", "2"},
};
// The same values as a read lists them, in key order and without raw forms.
const std::string allFieldsRead =
    R"({"album":{"v":"Album ☃"},"albumartist":{"v":"AA"},"artist":{"v":"アーティスト"},)"
    R"("composer":{"v":"Comp"},"disc":{"v":"1"},"disctotal":{"v":"2"},"genre":{"v":"Genre"},)"
    R"("lyrics":{"v":"line 1\nline 2"},"title":{"v":"Title \"q\""},"track":{"v":"5"},)"
    R"("tracktotal":{"v":"12"},"year":{"v":"2001"}})";

// Passing true to xiphComment makes it return a comment even when the file has none, so the
// pointer can be used directly. Nothing is saved, so the file does not change.
std::vector<std::string> xiphField(const QString& path, const char* name) {
    FLAC::File f(path.toUtf8().constData(), false);
    std::vector<std::string> out;
    const auto& map = f.xiphComment(true)->fieldListMap();
    const auto it = map.find(name);
    if (it != map.end()) {
        for (const String& v : it->second) out.push_back(v.to8Bit(true));
    }
    return out;
}

// nullopt means that the atom is missing, which the tests must tell apart from a stored pair of
// zeros.
std::optional<std::pair<int, int>> mp4Pair(const QString& path, const char* atom) {
    MP4::File f(path.toUtf8().constData(), false);
    if (!f.tag()->contains(atom)) return std::nullopt;
    const auto p = f.tag()->item(atom).toIntPair();
    return std::make_pair(p.first, p.second);
}

std::vector<std::string> texts(const std::vector<Id3Frame>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(f.text);
    return out;
}
}  // namespace

// Writes all twelve fields, reads them back, removes them all and reads again, for each format in
// turn.
TEST(OtWrite, TextFieldsRoundTripAndRemovalPerFormat) {
    // TagLib rebuilds the year (TYER) and genre (TCON) frames of an ID3v2.3 tag as Latin-1
    // frames whenever their text fits, so a read-back reports their raw bytes.
    std::string v23Read = allFieldsRead;
    // The search text includes the closing brace, so the 8 characters replaced are "Genre" with
    // its quotes plus that brace, and the raw form goes in before it. The year works the same way
    // with 7 characters.
    v23Read.replace(v23Read.find(R"("Genre"})"), 8, R"("Genre","l1":"47656e7265"})");
    v23Read.replace(v23Read.find(R"("2001"})"), 7, R"("2001","l1":"32303031"})");
    struct Case {
        const char* file;
        std::string read;         // fields after writing every field
        std::string removedRead;  // fields left after removing every field
    };
    const Case cases[] = {
        {"cbr-noheader.mp3", allFieldsRead, "{}"},
        {"id3v23-ja.mp3", v23Read, "{}"},
        {"vbr-xing.mp3", allFieldsRead, "{}"},
        {"tone.flac", allFieldsRead, "{}"},
        {"tone.ogg", allFieldsRead, "{}"},
        {"tone.opus", allFieldsRead, "{}"},
        {"tone.m4a", allFieldsRead, "{}"},
        // Text edits never touch the INFO list.
        {"tone.wav", allFieldsRead, R"({"title":{"v":"Wav Title","l1":"576176205469746c65"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir dir;
        const QString path = copyFixture(dir, c.file);
        ASSERT_EQ(write(path, allFields), ok);
        EXPECT_EQ(fieldsOf(readAnswer(path)), c.read);

        std::vector<Edit> removals;
        // Null and an empty string both mean removal, and the list alternates between them: title
        // gets null, artist an empty string, album null and so on.
        for (size_t i = 0; i < allFields.size(); ++i) {
            removals.push_back({allFields[i].first, i % 2 ? std::optional<std::string>("")
                                                          : std::nullopt});
        }
        ASSERT_EQ(write(path, removals), ok);
        // The WAV fixture's INFO title was hidden by the ID3v2 title after the first write and
        // shows again once that is removed.
        EXPECT_EQ(fieldsOf(readAnswer(path)), c.removedRead);
    }
}

// Keys are matched with their case, so "TITLE" is as unknown as "comment". Unknown keys do not
// make the write fail.
TEST(OtWrite, LastValueOfARepeatedKeyWinsAndUnknownKeysAreIgnored) {
    QTemporaryDir dir;
    for (const char* file : {"vbr-xing.mp3", "tone.flac", "tone.m4a"}) {
        SCOPED_TRACE(file);
        const QString path = copyFixture(dir, file);
        const std::string before = fieldsOf(readAnswer(path));
        ASSERT_EQ(write(path, {{"comment", "x"}, {"TITLE", "y"}, {"cover", std::nullopt}}), ok);
        EXPECT_EQ(fieldsOf(readAnswer(path)), before);
        // The removal in the middle has no effect either: only the third entry counts.
        ASSERT_EQ(write(path, {{"title", "First"}, {"title", std::nullopt}, {"title", "Last"}}), ok);
        EXPECT_NE(fieldsOf(readAnswer(path)).find(R"("title":{"v":"Last"})"), std::string::npos);
    }
}

// A write that names one half of the pair takes the other half from the stored TRCK frame, so 3/12
// with track 5 becomes 5/12.
TEST(OtWrite, Id3NumberPairsMergeWithTheStoredFrame) {
    struct Case {
        const char* stored;  // TRCK before the write, null for none
        std::vector<Edit> edits;
        std::vector<std::string> frames;  // TRCK afterwards
    };
    // A missing number before a total is written as 0, as in 0/12 and 0/20, while a missing total
    // drops the slash. The frame disappears when both halves go. Stored halves lose their blanks,
    // but a new value is written as given: " 7 " gives " 7 /12".
    const std::vector<Case> cases = {
        {"3/12", {{"track", "5"}}, {"5/12"}},
        {"3/12", {{"tracktotal", std::nullopt}}, {"3"}},
        {"3/12", {{"track", std::nullopt}}, {"0/12"}},
        {"3/12", {{"track", ""}, {"tracktotal", std::nullopt}}, {}},
        {" 3 / 12 ", {{"tracktotal", "13"}}, {"3/13"}},
        {"3/12", {{"track", " 7 "}}, {" 7 /12"}},
        {nullptr, {{"tracktotal", "20"}}, {"0/20"}},
        {"3/12", {{"title", "unrelated"}}, {"3/12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        QTemporaryDir dir;
        const QString path = copyFixture(dir, "cbr-noheader.mp3");
        editMp3Id3(path, 4, [&](ID3v2::Tag& t) {
            // Gives the tag a frame of its own for the case without a stored TRCK, so that case
            // also starts from an existing tag.
            t.addFrame(textFrame("TPE1", {"keeps the tag"}, String::UTF8));
            if (c.stored) t.addFrame(latin1Frame("TRCK", c.stored));
        });
        ASSERT_EQ(write(path, c.edits), ok);
        EXPECT_EQ(texts(mp3Frames(path, "TRCK")), c.frames);
    }
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "cbr-noheader.mp3");
    // With both halves given and no TPOS frame prepared, the frame is made from the edits alone.
    ASSERT_EQ(write(path, {{"disc", "2"}, {"disctotal", "3"}}), ok);
    EXPECT_EQ(texts(mp3Frames(path, "TPOS")), std::vector<std::string>{"2/3"});
}

// A stored "3/12" is taken apart by the write: each half goes to its own field, and the half that
// was not edited survives.
TEST(OtWrite, XiphNumberPairsEndUpAsTwoFields) {
    struct Case {
        std::vector<std::string> stored;  // comment entries before the write
        std::vector<Edit> edits;
        std::vector<std::string> number, total;
    };
    // When the file holds both "3/12" and TRACKTOTAL=15, the separate 15 is kept and the 12 is
    // lost. An absent number stays absent here, with no 0 put in its place as in ID3.
    const std::vector<Case> cases = {
        {{"TRACKNUMBER=3/12"}, {{"track", "5"}}, {"5"}, {"12"}},
        {{"TRACKNUMBER=3/12"}, {{"tracktotal", std::nullopt}}, {"3"}, {}},
        {{"TRACKNUMBER=3", "TRACKTOTAL=15"}, {{"track", "4"}}, {"4"}, {"15"}},
        {{"TRACKNUMBER=3/12", "TRACKTOTAL=15"}, {{"track", "4"}}, {"4"}, {"15"}},
        {{"TRACKNUMBER=3/12"}, {{"track", std::nullopt}, {"tracktotal", ""}}, {}, {}},
        {{}, {{"tracktotal", "9"}}, {}, {"9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.empty() ? "none" : c.stored.front());
        QTemporaryDir dir;
        const QString path = copyFixture(dir, "tone.flac");
        // Replaces the whole comment block, so the fixture's own track number cannot take part in
        // the merge.
        replaceFlacComments(path, c.stored);
        ASSERT_EQ(write(path, c.edits), ok);
        EXPECT_EQ(xiphField(path, "TRACKNUMBER"), c.number);
        EXPECT_EQ(xiphField(path, "TRACKTOTAL"), c.total);
    }
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "tone.flac");
    replaceFlacComments(path, {"DISCNUMBER=1/2"});
    // The disc pair follows the same rule: the 2 moves out of "1/2" into DISCTOTAL when only the
    // disc changes.
    ASSERT_EQ(write(path, {{"disc", "3"}}), ok);
    EXPECT_EQ(xiphField(path, "DISCNUMBER"), std::vector<std::string>{"3"});
    EXPECT_EQ(xiphField(path, "DISCTOTAL"), std::vector<std::string>{"2"});
}

// MP4 stores the pair as two numbers, so text is reduced to its leading integer and a missing half
// is 0.
TEST(OtWrite, Mp4NumberPairsAreIntegers) {
    using Pair = std::optional<std::pair<int, int>>;
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        Pair trkn;
    };
    // Every case starts from (1, 12). Blanks and a plus sign are accepted before the digits and
    // the rest is ignored, so "  +7x" gives 7, while "abc" gives 0. Removing one half leaves (0,
    // 12), but removing both deletes the atom.
    const std::vector<Case> cases = {
        {"number removed", {{"track", std::nullopt}}, std::make_pair(0, 12)},
        {"both removed", {{"track", ""}, {"tracktotal", std::nullopt}}, std::nullopt},
        {"leading number of a text", {{"track", "3/12"}}, std::make_pair(3, 12)},
        {"no digits gives 0", {{"tracktotal", "abc"}}, std::make_pair(1, 0)},
        {"white space and sign", {{"track", "  +7x"}}, std::make_pair(7, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = copyFixture(dir, "tone.m4a");
        {
            MP4::File f(path.toUtf8().constData());
            f.tag()->setItem("trkn", MP4::Item(1, 12));
            ASSERT_TRUE(f.save());
        }
        ASSERT_EQ(write(path, c.edits), ok);
        EXPECT_EQ(mp4Pair(path, "trkn"), c.trkn);
    }
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "tone.m4a");
    ASSERT_EQ(write(path, {{"disctotal", "4"}}), ok);
    EXPECT_EQ(mp4Pair(path, "disk"), Pair(std::make_pair(0, 4)));
}

// The version decides the encoding of new frames: UTF-16 in an ID3v2.3 tag and UTF-8 in ID3v2.4.
// The text needs more than Latin-1, so it cannot fall back to that.
TEST(OtWrite, Id3VersionIsKeptForV23AndOtherwiseV24) {
    struct Case {
        const char* file;
        int version;
        String::Type encoding;
    };
    const Case cases[] = {
        {"id3v23-ja.mp3", 3, String::UTF16},
        {"vbr-xing.mp3", 4, String::UTF8},
        {"cbr-noheader.mp3", 4, String::UTF8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir dir;
        const QString path = copyFixture(dir, c.file);
        // The third argument is a Cover with mode 1, 50 bytes and a MIME type, so that one write
        // creates a text, a lyrics and a picture frame.
        ASSERT_EQ(write(path, {{"title", "日本"}, {"lyrics", "詞"}}, {1, fakePng(50), "image/png"}), ok);
        EXPECT_EQ(mp3Id3Version(path), c.version);
        for (const char* id : {"TIT2", "USLT", "APIC"}) {
            const auto frames = mp3Frames(path, id);
            // This has to be an ASSERT, because the next line reads frames[0].
            ASSERT_EQ(frames.size(), 1u) << id;
            EXPECT_EQ(frames[0].encoding, c.encoding) << id;
        }
        EXPECT_NE(readAnswer(path).find("\"id3\":" + std::to_string(c.version)), std::string::npos);
    }
}

TEST(OtWrite, Id3v1TagStaysUnchanged) {
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "cbr-noheader.mp3");
    {
        MPEG::File f(path.toUtf8().constData());
        f.ID3v1Tag(true)->setTitle("v1 title");
        ASSERT_TRUE(f.save(MPEG::File::ID3v1, File::StripNone));
    }
    // An ID3v1 tag is the last 128 bytes of the file and starts with "TAG". Comparing these bytes
    // shows that writing an ID3v2 title neither changes nor removes it.
    const QByteArray v1 = fileBytes(path).right(128);
    ASSERT_TRUE(v1.startsWith("TAG"));
    ASSERT_EQ(write(path, {{"title", "v2 title"}}), ok);
    EXPECT_EQ(fileBytes(path).right(128), v1);
    EXPECT_EQ(fieldsOf(readAnswer(path)), R"({"title":{"v":"v2 title"}})");
}

// The second round uses an empty optional, which removes the year. Both rounds start with both
// year frames in the tag.
TEST(OtWrite, YearReplacesTyerAndTdrc) {
    for (const std::optional<std::string>& year : {std::optional<std::string>("2001"),
                                                   std::optional<std::string>()}) {
        SCOPED_TRACE(year.value_or("removed"));
        QTemporaryDir dir;
        const QString path = copyFixture(dir, "cbr-noheader.mp3");
        editMp3Id3(path, 4, [](ID3v2::Tag& t) {
            t.addFrame(textFrame("TYER", {"1998"}, String::UTF8));
            t.addFrame(textFrame("TDRC", {"1999"}, String::UTF8));
            t.addFrame(textFrame("TPE1", {"keeps the tag"}, String::UTF8));
        });
        ASSERT_EQ(write(path, {{"year", year}}), ok);
        // TYER has to go as well: a read falls back to it when TDRC is absent, so a leftover 1998
        // would reappear after a removal.
        EXPECT_TRUE(mp3Frames(path, "TYER").empty());
        EXPECT_EQ(texts(mp3Frames(path, "TDRC")),
                  year ? std::vector<std::string>{*year} : std::vector<std::string>{});
    }
}

// New lyrics take over the language and description of the first stored USLT frame. Without one,
// the language is XXX and the description is empty.
TEST(OtWrite, LyricsKeepLanguageAndDescriptionOfTheFirstFrame) {
    struct Case {
        const char* language;  // of the stored frame, null for none
        std::string description;
        std::string wantLanguage, wantDescription;
    };
    const Case cases[] = {
        {"jpn", "x", "jpn", "x"},
        {nullptr, "", "XXX", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wantLanguage);
        QTemporaryDir dir;
        const QString path = copyFixture(dir, "cbr-noheader.mp3");
        editMp3Id3(path, 4, [&](ID3v2::Tag& t) {
            t.addFrame(textFrame("TPE1", {"keeps the tag"}, String::UTF8));
            if (c.language) {
                t.addFrame(uslt("old", c.language, c.description, String::UTF8));
                // This second frame must vanish, as the test expects exactly one USLT frame after
                // the write, and its "eng" must not be the language that is kept.
                t.addFrame(uslt("older", "eng", "", String::UTF8));
            }
        });
        ASSERT_EQ(write(path, {{"lyrics", "new words"}}), ok);
        // The file object stays open for the rest of the case because its tag owns the frames
        // examined below.
        MPEG::File f(path.toUtf8().constData(), false);
        const auto frames = f.ID3v2Tag()->frameList("USLT");
        ASSERT_EQ(frames.size(), 1u);
        const auto* l = dynamic_cast<ID3v2::UnsynchronizedLyricsFrame*>(frames.front());
        ASSERT_NE(l, nullptr);
        // The language is a ByteVector without a terminating NUL, so its size is passed along.
        EXPECT_EQ(std::string(l->language().data(), l->language().size()), c.wantLanguage);
        EXPECT_EQ(l->description().to8Bit(true), c.wantDescription);
        EXPECT_EQ(l->text().to8Bit(true), "new words");
    }
}

// Takes each format through setting, replacing and removing a cover, then through the other inputs
// that count as removal.
TEST(OtWrite, CoverIsSetReplacedAndRemovedPerFormat) {
    struct Case {
        const char* file;
        const char* mime;      // given with the new cover
        const char* readMime;  // listed by a read afterwards
    };
    // The new bytes come from fakePng in every case, so a null MIME type read back as image/jpeg
    // shows that the type is not guessed from the data. MP4 can only record a format: image/webp
    // turns into JPEG, and "x-png-ish" counts as PNG.
    const Case cases[] = {
        {"cbr-noheader.mp3", "image/png", "image/png"},
        {"cbr-noheader.mp3", nullptr, "image/jpeg"},
        {"cbr-noheader.mp3", "image/webp", "image/webp"},
        {"silence.wav", "image/png", "image/png"},
        {"tone.flac", "image/png", "image/png"},
        {"tone.flac", nullptr, "image/jpeg"},
        {"tone.ogg", "image/png", "image/png"},
        {"tone.opus", "image/jpeg", "image/jpeg"},
        {"tone.m4a", "image/png", "image/png"},
        {"tone.m4a", "image/webp", "image/jpeg"},
        {"tone.m4a", "x-png-ish", "image/png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.mime ? c.mime : "null"));
        QTemporaryDir dir;
        const QString path = copyFixture(dir, c.file);
        const QByteArray first = fakeJpeg(120, 'a');
        const QByteArray second = fakePng(345, 'b');
        ASSERT_EQ(write(path, {}, {1, first, "image/jpeg"}), ok);
        ASSERT_EQ(write(path, {{"title", "T"}}, {1, second, c.mime}), ok);
        const std::string answer = readAnswer(path);
        // A single entry of 345 bytes proves that the second cover replaced the 120-byte one
        // instead of joining it.
        EXPECT_EQ(answer.substr(answer.find("\"pics\"")),
                  std::string(R"("pics":[{"mime":")") + c.readMime + R"(","size":345}]})");
        EXPECT_EQ(picture(path), second);
        EXPECT_NE(fieldsOf(answer).find(R"("title":{"v":"T"})"), std::string::npos);

        ASSERT_EQ(write(path, {}, {2, {}, nullptr}), ok);
        // Both searches must give the same offset, so the list is now empty and the text in front
        // of it has kept its length.
        EXPECT_EQ(readAnswer(path).find("\"pics\":[]"), answer.find("\"pics\"")) << readAnswer(path);
        EXPECT_FALSE(picture(path));

        // The cover is set again before each removal below; otherwise the check could pass on a
        // file that had no picture left.
        ASSERT_EQ(write(path, {}, {1, first, "image/jpeg"}), ok);
        Cover empty{1, {}, "image/jpeg"};
        ASSERT_EQ(write(path, {}, empty), ok);  // mode 1 without bytes removes
        EXPECT_FALSE(picture(path));
        ASSERT_EQ(write(path, {}, {1, first, "image/jpeg"}), ok);
        // The last member sends a null pointer in place of the 10 bytes, which must act like empty
        // data.
        Cover nullBytes{1, fakePng(10), "image/png", true};
        ASSERT_EQ(write(path, {}, nullBytes), ok);
        EXPECT_FALSE(picture(path));
        ASSERT_EQ(write(path, {}, {1, first, "image/jpeg"}), ok);
        ASSERT_EQ(write(path, {}, {7, {}, nullptr}), ok);  // any other mode removes too
        EXPECT_FALSE(picture(path));
        ASSERT_EQ(write(path, {}, {1, first, "image/jpeg"}), ok);
        // The default Cover has mode 0, so a text edit alone must leave the picture as it is.
        ASSERT_EQ(write(path, {{"artist", "A"}}), ok);  // mode 0 keeps
        EXPECT_EQ(picture(path), first);
    }
}

// Raw edits go to the RIFF INFO list byte for byte, separate from the text edits that go to ID3v2.
TEST(OtWrite, RawInfoBytesAreStoredAndCarriedUnchanged) {
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "silence.wav");
    const std::string sjis = "\x93\xfa\x96\x7b";  // Shift_JIS for two kanji
    // The track is stored under two ids, IPRT and ITRK, which the checks below expect to be equal.
    // Lyrics have no raw form and leave no trace in the answer.
    ASSERT_EQ(write(path, {}, {}, {{"title", sjis}, {"track", "3/12"}, {"lyrics", "ignored"}}), ok);
    EXPECT_EQ(infoChunk(path, "INAM"), QByteArray::fromStdString(sjis));
    EXPECT_EQ(infoChunk(path, "IPRT"), QByteArray("3/12"));
    EXPECT_EQ(infoChunk(path, "ITRK"), QByteArray("3/12"));
    EXPECT_EQ(readAnswer(path),
              R"({"ok":true,"format":"wav","info":true,"fields":{"title":{"v":")"
              "\xC2\x93\xC3\xBA\xC2\x96{"
              R"(","l1":"93fa967b"},"track":{"v":"3/12","l1":"332f3132"}},"pics":[]})");

    // A text edit goes to the ID3v2 chunk; the INFO bytes stay as they were.
    ASSERT_EQ(write(path, {{"title", "Text Title"}}), ok);
    EXPECT_EQ(infoChunk(path, "INAM"), QByteArray::fromStdString(sjis));
    // The title now comes from ID3v2 and has no raw form, while the track is still read from INFO.
    EXPECT_EQ(fieldsOf(readAnswer(path)),
              R"({"title":{"v":"Text Title"},"track":{"v":"3/12","l1":"332f3132"}})");

    // Null and an empty string remove raw values too, and removing the track must clear both of
    // its ids.
    ASSERT_EQ(write(path, {}, {}, {{"track", std::nullopt}, {"title", ""}}), ok);
    EXPECT_FALSE(infoChunk(path, "IPRT"));
    EXPECT_FALSE(infoChunk(path, "ITRK"));
    EXPECT_FALSE(infoChunk(path, "INAM"));
}

// Rewriting the INFO list must carry over what the raw edits do not name: IART, although the
// artist is edited as text, and ICMT, which is not a field. The bytes 82 a0 and ff also show that
// nothing is converted on the way.
TEST(OtWrite, ForeignInfoChunksSurviveAWrite) {
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "silence.wav");
    appendRiffChunk(path, "LIST", infoList({{"IART", "\x82\xa0"}, {"ICMT", "comment \xff"}}));
    ASSERT_EQ(write(path, {{"artist", "Id3 Artist"}}, {}, {{"genre", "G"}}), ok);
    EXPECT_EQ(infoChunk(path, "IART"), QByteArray("\x82\xa0"));
    EXPECT_EQ(infoChunk(path, "ICMT"), QByteArray("comment \xff"));
    EXPECT_EQ(infoChunk(path, "IGNR"), QByteArray("G"));
}

TEST(OtWrite, RawEditsAreIgnoredOutsideWav) {
    QTemporaryDir dir;
    for (const char* file : {"vbr-xing.mp3", "tone.flac", "tone.m4a"}) {
        SCOPED_TRACE(file);
        const QString path = copyFixture(dir, file);
        // Compares the whole answer, so neither the title nor the artist removal may change
        // anything here.
        const std::string before = readAnswer(path);
        ASSERT_EQ(write(path, {}, {}, {{"title", "raw"}, {"artist", std::nullopt}}), ok);
        EXPECT_EQ(readAnswer(path), before);
    }
}

// A file can be readable and still be refused for writing: the read succeeds as wav, but the write
// answers with the "open" error.
TEST(OtWrite, FilesWithoutAudioAreRefusedUntouched) {
    QTemporaryDir dir;
    // A RIFF/WAVE file whose format chunk says 0 Hz and whose data chunk is empty.
    QByteArray wav("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0", 20);
    // The fields are PCM, 2 channels, 0 Hz, 0 bytes per second, 4 bytes per sample frame and 16
    // bits. The RIFF size 0x24 is 36: 4 for "WAVE", 24 for this chunk with its header and 8 for
    // the empty data chunk.
    wav += QByteArray("\x01\0\x02\0\0\0\0\0\0\0\0\0\x04\0\x10\0", 16);
    wav += QByteArray("data\0\0\0\0", 8);
    const QString path = dir.filePath("zero.wav");
    writeBytes(path, wav);
    // rfind with position 0 can only match at the start, so this is a prefix test.
    ASSERT_EQ(readAnswer(path).rfind(R"({"ok":true,"format":"wav")", 0), 0u);
    // Text, cover and raw edits are sent together, so no kind of edit may get past the refusal.
    EXPECT_EQ(write(path, {{"title", "x"}}, {1, fakePng(20), "image/png"}, {{"title", "y"}}),
              R"({"ok":false,"err":"open","msg":""})");
    EXPECT_EQ(fileBytes(path), wav);
}

// The file loses its write permission for everyone, and the write must report "readonly" and leave
// the bytes alone.
TEST(OtWrite, ReadOnlyFilesAreRefusedUntouched) {
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "tone.flac");
    const QByteArray before = fileBytes(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    std::string answer;
    if (geteuid() != 0) {
        answer = write(path, {{"title", "x"}});
    } else {
        // Root writes anything: try as the unprivileged user "nobody" in a child process.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther);
        // The child sends its answer back through this pipe, since memory it changes after the
        // fork is not seen by the parent.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            // The group is changed first, because a process that has given up root may no longer
            // change it.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            if (access(path.toUtf8().constData(), R_OK) != 0) _exit(3);  // folder not reachable
            const std::string a = write(path, {{"title", "x"}});
            // The leading :: picks the system call and not the test helper of the same name.
            const ssize_t n = ::write(fds[1], a.data(), a.size());
            // _exit ends the child without running destructors, so its copy of the QTemporaryDir
            // cannot delete the folder the parent still uses. Code 4 reports an incomplete write
            // to the pipe.
            _exit(n == static_cast<ssize_t>(a.size()) ? 0 : 4);
        }
        // The parent has to close its own write end, or the read loop would never see the end of
        // the data.
        close(fds[1]);
        char buf[256];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // Code 3 means that the child could not change user or reach the file, so nothing was
        // tested and the test is skipped, not failed. Any other abnormal end fails the check that
        // follows.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
            GTEST_SKIP() << "cannot reach the file as an unprivileged user to test read-only";
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(answer, R"({"ok":false,"err":"readonly","msg":""})");
    EXPECT_EQ(fileBytes(path), before);
}
