// The shape of the answers: exact documents for the fixtures, the format chosen by extension,
// failure documents, escaping and hexadecimal, and the released memory.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>

#include <thread>

#include "orlun_tags.h"
#include "ot_test_support.h"

using namespace ottest;

namespace {
const std::string formatFailure = R"({"ok":false,"err":"format","msg":""})";
const std::string openFailure = R"({"ok":false,"err":"open","msg":""})";
}  // namespace

// Compares whole answers byte for byte, so a changed member order, an added space or a different
// escape fails here even when the JSON means the same.
TEST(OtAnswer, FixturesAnswerExactDocuments) {
    struct Case {
        const char* file;
        const char* answer;
    };
    // The mp3 row with no fields has no id3 member at all; the other two answer 4 and 3. Only
    // tone.wav carries l1, two hex digits a byte: 18 digits for the nine characters of its title.
    const Case cases[] = {
        {"cbr-noheader.mp3", R"({"ok":true,"format":"mp3","info":false,"fields":{},"pics":[]})"},
        {"vbr-xing.mp3",
         R"({"ok":true,"format":"mp3","id3":4,"info":false,"fields":{"album":{"v":"Test Album"},)"
         R"("artist":{"v":"Test Artist"},"title":{"v":"Sine Title"},"track":{"v":"3"},)"
         R"("tracktotal":{"v":"12"},"year":{"v":"2021"}},"pics":[]})"},
        {"id3v23-ja.mp3",
         R"({"ok":true,"format":"mp3","id3":3,"info":false,"fields":{"artist":{"v":"歌手"},)"
         R"("title":{"v":"日本語のタイトル"}},"pics":[]})"},
        {"tone.flac",
         R"({"ok":true,"format":"flac","info":false,"fields":{"album":{"v":"Flac Album"},)"
         R"("artist":{"v":"Flac Artist"},"title":{"v":"Flac Title"},"track":{"v":"5"}},"pics":[]})"},
        {"tone.ogg",
         R"({"ok":true,"format":"ogg","info":false,"fields":{"artist":{"v":"Vorbis Artist"},)"
         R"("title":{"v":"Vorbis Title"}},"pics":[]})"},
        {"tone.opus",
         R"({"ok":true,"format":"opus","info":false,"fields":{"title":{"v":"Opus Title"}},"pics":[]})"},
        {"tone.m4a",
         R"({"ok":true,"format":"m4a","info":false,"fields":{"album":{"v":"M4A Album"},)"
         R"("artist":{"v":"M4A Artist"},"title":{"v":"M4A Title"}},"pics":[]})"},
        {"tone.wav",
         R"({"ok":true,"format":"wav","info":true,"fields":{"title":{"v":"Wav Title",)"
         R"("l1":"576176205469746c65"}},"pics":[]})"},
        {"silence.wav", R"({"ok":true,"format":"wav","info":false,"fields":{},"pics":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(readAnswer(fixture(c.file)), c.answer);
    }
}

// Copies real fixtures under other names, so that the name alone decides. The refused rows still
// hold valid FLAC, which shows that the content does not rescue a wrong extension.
TEST(OtAnswer, FormatIsChosenByTheLastDotOfThePath) {
    QTemporaryDir dir;
    struct Case {
        const char* source;  // fixture copied to the name, or null for a missing file
        const char* name;
        const char* format;  // null: the "format" failure
    };
    // The format is not just the extension in lower case: OGA answers ogg, m4b and MP4 answer m4a.
    // In a.flac.bak the last dot leaves bak, and a trailing dot leaves nothing, so both are
    // refused.
    const Case cases[] = {
        {"tone.flac", "A.FLAC", "flac"},
        {"tone.ogg", "a.OGA", "ogg"},
        {"tone.ogg", "a.ogg", "ogg"},
        {"tone.opus", "b.Opus", "opus"},
        {"tone.m4a", "a.m4b", "m4a"},
        {"tone.m4a", "a.MP4", "m4a"},
        {"vbr-xing.mp3", "Song.MP3", "mp3"},
        {"tone.wav", "x.WaV", "wav"},
        {"tone.flac", "noextension", nullptr},
        {"tone.flac", "a.aiff", nullptr},
        {"tone.flac", "trailing.", nullptr},
        {"tone.flac", "a.flac.bak", nullptr},
        {"tone.flac", "a.fla", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = copyFixture(dir, c.source, c.name);
        const std::string answer = readAnswer(path);
        if (c.format) {
            // rfind from position 0 can match only at the start, which makes this a prefix test.
            // The closing quote keeps a longer format name from passing.
            EXPECT_EQ(answer.rfind(std::string(R"({"ok":true,"format":")") + c.format + "\"", 0), 0u)
                << answer;
        } else {
            EXPECT_EQ(answer, formatFailure);
            EXPECT_EQ(write(path, {{"title", "x"}}), formatFailure);
            EXPECT_FALSE(picture(path));
        }
    }
    // Only dot in a folder name: the "extension" runs across the slash.
    ASSERT_TRUE(QDir(dir.path()).mkdir("a.b"));
    QFile::copy(fixture("tone.flac"), dir.filePath("a.b/track"));
    EXPECT_EQ(readAnswer(dir.filePath("a.b/track")), formatFailure);
    // The cast selects the C string overload, so ot_read itself receives the null pointer. A null
    // path counts as a format failure, not an open one.
    EXPECT_EQ(readAnswer(static_cast<const char*>(nullptr)), formatFailure);
}

// These extensions are all accepted, so the failure comes from opening. A missing file, foreign
// bytes and an empty file share one code.
TEST(OtAnswer, UnreadableFilesAnswerTheOpenFailure) {
    QTemporaryDir dir;
    writeBytes(dir.filePath("text.flac"), "this is not audio at all");
    writeBytes(dir.filePath("text.m4a"), QByteArray(64, 'x'));
    writeBytes(dir.filePath("empty.ogg"), {});
    for (const char* name : {"missing.mp3", "missing.wav", "text.flac", "text.m4a", "empty.ogg"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        EXPECT_EQ(readAnswer(path), openFailure);
        EXPECT_EQ(write(path, {{"title", "x"}}), openFailure);
        EXPECT_FALSE(picture(path));
    }
}

TEST(OtAnswer, TextsAreEscapedByteByByte) {
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "tone.flac");
    {
        // The inner scope destroys this File before readAnswer opens the same path. addField
        // replaces old values by default, so only the fixture's track 5 survives into the expected
        // answer.
        TagLib::FLAC::File f(path.toUtf8().constData());
        auto* c = f.xiphComment(true);
        // A hex escape runs on while hex digits follow; g, h and i are none, so each control
        // character ends where intended.
        c->addField("TITLE", TagLib::String("a\tb\nc\rd\"e\\f\x01g\x1fh\x7fi", TagLib::String::UTF8));
        c->addField("ARTIST", TagLib::String("日本語 ☃ é", TagLib::String::UTF8));
        c->addField("ALBUM", TagLib::String("</script>'&", TagLib::String::UTF8));
        ASSERT_TRUE(f.save());
    }
    EXPECT_EQ(readAnswer(path),
              R"({"ok":true,"format":"flac","info":false,"fields":{"album":{"v":"</script>'&"},)"
              R"("artist":{"v":"日本語 ☃ é"},"title":{"v":"a\tb\nc\rd\"e\\f\u0001g\u001fh)"
              "\x7f"
              R"(i"},"track":{"v":"5"}},"pics":[]})");
}

TEST(OtAnswer, RawBytesAreLowerCaseHex) {
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "cbr-noheader.mp3");
    {
        TagLib::MPEG::File f(path.toUtf8().constData());
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::Latin1);
        // All four characters lie below 0x100, so each takes one Latin-1 byte: AB, FF, 0A, 7A give
        // abff0a7a, with the leading zero of 0A kept.
        frame->setText(TagLib::String(std::wstring{L'\xAB', L'\xFF', L'\x0A', L'z'}));
        // The tag takes ownership of the frame, so it is not deleted here.
        f.ID3v2Tag(true)->addFrame(frame);
        ASSERT_TRUE(f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4));
    }
    EXPECT_EQ(fieldsOf(readAnswer(path)), R"({"title":{"v":"«ÿ\nz","l1":"abff0a7a"}})");
}

TEST(OtAnswer, FreeAcceptsNull) {
    ot_free(nullptr);
    unsigned char* slot = nullptr;
    // Without a picture the length is 0 and the slot null, so a caller may free the slot
    // unconditionally.
    EXPECT_EQ(ot_picture(fixture("tone.flac").toUtf8().constData(), &slot), 0);
    EXPECT_EQ(slot, nullptr);
    ot_free(slot);
}

TEST(OtAnswer, ConcurrentCallsAnswerAsSerialOnes) {
    // Several workers read and write different files at once, as the application does.
    QTemporaryDir dir;
    const char* names[] = {"vbr-xing.mp3", "id3v23-ja.mp3", "tone.flac", "tone.ogg",
                           "tone.opus",    "tone.m4a",      "tone.wav",  "silence.wav"};
    std::vector<std::string> expected;
    // The serial answers are taken before any thread starts and serve as the reference.
    for (const char* n : names) expected.push_back(readAnswer(fixture(n)));
    constexpr int workers = 6;
    std::vector<std::vector<QString>> copies(workers);
    for (int w = 0; w < workers; ++w) {
        for (const char* n : names) {
            // Each worker writes only to its own copies, while the fixtures are read by all. The
            // prefix, as in w0-tone.flac, leaves the extension that selects the format intact.
            copies[w].push_back(copyFixture(dir, n, QString("w%1-%2").arg(w).arg(n)));
        }
    }
    // One counter per worker: each thread touches only its own element, so no lock is needed, and
    // the values are read after the joins.
    std::vector<int> mismatches(workers, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        // w is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, w] {
            for (int round = 0; round < 3; ++round) {
                for (size_t i = 0; i < copies[w].size(); ++i) {
                    if (readAnswer(fixture(names[i])) != expected[i]) ++mismatches[w];
                    if (write(copies[w][i], {{"genre", "Genre " + std::to_string(w)}}) !=
                        R"({"ok":true})")
                        ++mismatches[w];
                    // Looks for the worker's own number, so a genre that leaked in from another
                    // worker's call counts as a mismatch.
                    if (fieldsOf(readAnswer(copies[w][i])).find("Genre " + std::to_string(w)) ==
                        std::string::npos)
                        ++mismatches[w];
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int w = 0; w < workers; ++w) EXPECT_EQ(mismatches[w], 0) << "worker " << w;
}
