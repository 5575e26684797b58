// The binding to the native tag library: decoding of answers, failure texts, release of
// every native buffer, the arguments a write passes, and a missing library.

#include "core/errors.h"
#include "tags/tag_binding.h"
#include "tags/tag_write_support.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace orlun::native {
namespace {

using test::FakeTagLibrary;

// Feeds JSON answers straight to the decoders, then drives the read, write and picture calls
// through a fake library. The fake's functions share their state through one global pointer, which
// the fixture aims at its own record for the length of a test. Answers and pictures are allocated
// with malloc and handed back through the fake's free, so its counter shows whether the binding
// released each buffer. The closing tests cover a library that cannot be loaded, a table without
// functions and the built library reading a real file.
TEST(TagBinding, ReadAnswerFieldsAndRawBytes) {
    struct Case {
        const char* label;
        const char* answer;
        std::map<TagField, TagText> fields;
    };
    // The length is passed explicitly because raw bytes may include 0, as in the 00ABff case,
    // where a plain C string would end at once.
    const auto raw = [](const char* bytes, int n) { return std::optional<QByteArray>(QByteArray(bytes, n)); };
    // Two hex digits of l1 make one byte: 4142 gives AB, while 414 gives only A because the last
    // digit has no partner. A field without l1 has no raw value at all, which differs from the
    // present but empty value that an empty l1 gives.
    const Case cases[] = {
        {"no fields", R"({"ok":true,"format":"mp3","info":false,"fields":{},"pics":[]})", {}},
        {"text and hex", R"({"ok":true,"format":"wav","info":true,"fields":{"title":{"v":"AB","l1":"4142"}},"pics":[]})",
         {{TagField::title, {QStringLiteral("AB"), raw("AB", 2)}}}},
        {"odd hex digit dropped", R"({"ok":true,"format":"wav","info":true,"fields":{"artist":{"v":"A","l1":"414"}},"pics":[]})",
         {{TagField::artist, {QStringLiteral("A"), raw("A", 1)}}}},
        {"empty hex is present", R"({"ok":true,"format":"wav","info":true,"fields":{"album":{"v":"","l1":""}},"pics":[]})",
         {{TagField::album, {QString(), raw("", 0)}}}},
        {"upper-case hex, high bytes", R"({"ok":true,"format":"wav","info":true,"fields":{"genre":{"v":"x","l1":"00ABff"}},"pics":[]})",
         {{TagField::genre, {QStringLiteral("x"), raw("\x00\xab\xff", 3)}}}},
        {"every key, unknown keys and null ignored",
         R"({"ok":true,"format":"m4a","id3":4,"info":false,"fields":{"album":{"v":"al"},"albumartist":{"v":"aa"},"artist":{"v":"ar"},"composer":{"v":"co"},"disc":{"v":"1"},"disctotal":{"v":"2"},"genre":{"v":"ge"},"lyrics":{"v":"ly\nrics"},"title":{"v":"日本"},"track":{"v":"3"},"tracktotal":{"v":"9"},"year":{"v":"2001"},"comment":{"v":"c"},"bpm":null},"pics":[{"mime":"image/png","size":10}]})",
         {{TagField::title, {QStringLiteral(u"日本"), {}}}, {TagField::artist, {QStringLiteral("ar"), {}}},
          {TagField::album, {QStringLiteral("al"), {}}}, {TagField::albumArtist, {QStringLiteral("aa"), {}}},
          {TagField::track, {QStringLiteral("3"), {}}}, {TagField::trackTotal, {QStringLiteral("9"), {}}},
          {TagField::disc, {QStringLiteral("1"), {}}}, {TagField::discTotal, {QStringLiteral("2"), {}}},
          {TagField::year, {QStringLiteral("2001"), {}}}, {TagField::genre, {QStringLiteral("ge"), {}}},
          {TagField::composer, {QStringLiteral("co"), {}}}, {TagField::lyrics, {QStringLiteral("ly\nrics"), {}}}}},
    };
    for (const Case& c : cases) {
        const TagRead read = decodeReadAnswer(QByteArray(c.answer));
        // Whole maps are compared, so an unknown key that slipped through, such as comment, would
        // fail the test as well.
        EXPECT_EQ(read.fields, c.fields) << c.label;
    }
}

TEST(TagBinding, FailureAnswersAndTheirTexts) {
    struct Case {
        const char* answer;
        const char* code;
        const char* message;
        const char* text;
    };
    // Only the JSON value true counts as success, so a missing ok and the string "true" are
    // failures too. A missing err becomes the code null and the number 3 becomes the text 3. When
    // msg is absent or empty, the text leaves out the colon as well.
    const Case cases[] = {
        {R"({"ok":false,"err":"open"})", "open", "", "TagIoException(open)"},
        {R"({"ok":false,"err":"open","msg":""})", "open", "", "TagIoException(open)"},
        {R"({"ok":false,"err":"exception","msg":"std::bad_alloc"})", "exception", "std::bad_alloc",
         "TagIoException(exception: std::bad_alloc)"},
        {R"({"ok":false})", "null", "", "TagIoException(null)"},
        {R"({"ok":"true","err":3})", "3", "", "TagIoException(3)"},
        {R"({"err":"save","msg":"m"})", "save", "m", "TagIoException(save: m)"},
    };
    for (const Case& c : cases) {
        // Reads and writes report failure in the same form, so each answer goes through both
        // decoders.
        for (bool read : {true, false}) {
            try {
                if (read)
                    decodeReadAnswer(QByteArray(c.answer));
                else
                    checkWriteAnswer(QByteArray(c.answer));
                // Reached only when a decoder returned normally and so took a failure for a
                // success.
                ADD_FAILURE() << c.answer;
            } catch (const TagIoException& e) {
                EXPECT_EQ(e.code(), QLatin1String(c.code)) << c.answer;
                EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.answer;
                EXPECT_EQ(e.toString(), QLatin1String(c.text)) << c.answer;
                EXPECT_STREQ(e.what(), c.text);
            }
        }
    }
    // A success answer may carry keys the binding does not know.
    EXPECT_NO_THROW(checkWriteAnswer(QByteArray(R"({"ok":true,"extra":[1,2]})")));
}

TEST(TagBinding, MalformedAnswersAreDecodingErrors) {
    // The shape is checked strictly: format, fields and pics must be present and of the right
    // kind, v must be a string and a picture needs its mime. id3 may be left out, but if present
    // it must be a whole number, so 3.5 fails. An unpaired hex digit is tolerated, whereas a
    // character that is not hex, as in 4g, is an error.
    const char* const cases[] = {
        "",
        "not json",
        "[1,2]",
        "\"ok\"",
        "{\"ok\":true,\"format\":\"mp3\",\"fields\":{\"title\":{\"v\":\"\xff\xfe\"}},\"pics\":[]}",
        R"({"ok":true,"format":"mp3","pics":[]})",
        R"({"ok":true,"format":"mp3","fields":[],"pics":[]})",
        R"({"ok":true,"format":"mp3","fields":{"title":"x"},"pics":[]})",
        R"({"ok":true,"format":"mp3","fields":{"title":{"l1":"41"}},"pics":[]})",
        R"({"ok":true,"format":"mp3","fields":{"title":{"v":5}},"pics":[]})",
        R"({"ok":true,"format":"mp3","fields":{"title":{"v":"x","l1":"4g"}},"pics":[]})",
        R"({"ok":true,"format":"mp3","fields":{"title":{"v":"x","l1":7}},"pics":[]})",
        R"({"ok":true,"fields":{},"pics":[]})",
        R"({"ok":true,"format":3,"fields":{},"pics":[]})",
        R"({"ok":true,"format":"mp3","id3":"3","fields":{},"pics":[]})",
        R"({"ok":true,"format":"mp3","id3":3.5,"fields":{},"pics":[]})",
        R"({"ok":true,"format":"mp3","fields":{}})",
        R"({"ok":true,"format":"mp3","fields":{},"pics":{}})",
        R"({"ok":true,"format":"mp3","fields":{},"pics":[{"size":3}]})",
        R"({"ok":true,"format":"mp3","fields":{},"pics":[{"mime":"image/png","size":"3"}]})",
        R"({"ok":true,"format":"mp3","fields":{},"pics":[7]})",
    };
    for (const char* answer : cases)
        EXPECT_THROW(decodeReadAnswer(QByteArray(answer)), FormatException) << answer;
    EXPECT_THROW(checkWriteAnswer(QByteArray("\xff")), FormatException);
}

// A fake library that records what a write receives and counts releases.
struct Recorded {
    std::string path;
    std::vector<std::pair<std::string, std::optional<std::string>>> fields;
    // These start at -1 so that a call which passed 0 can be told from no call at all.
    int32_t fieldCount = -1, coverMode = -1, coverLength = -1, rawCount = -1;
    std::string coverBytes;
    std::optional<std::string> coverMime;
    std::vector<std::pair<std::string, std::optional<std::string>>> raw;
    bool keysNonNull = false;
    // The write and read answers are set separately, because one test may use the same library for
    // both calls.
    const char* answer = R"({"ok":true})";
    const char* readAnswer = "";
    int32_t pictureCount = 0;
    bool pictureBuffer = false;
    int frees = 0;
};
// The fake's functions use this without a null check, so they may run only between the fixture's
// SetUp and TearDown.
Recorded* gRec = nullptr;

// Copies the text with its closing 0 into malloc memory, because the fake's free passes the
// pointer on to std::free.
char* dup(const char* s) {
    const size_t n = std::strlen(s) + 1;
    auto* p = static_cast<char*>(std::malloc(n));
    std::memcpy(p, s, n);
    return p;
}

TagLibraryFunctions recordingFunctions() {
    TagLibraryFunctions f;
    f.read = [](const char*) { return dup(gRec->readAnswer); };
    f.write = [](const char* path, int32_t n, const char* const* keys, const char* const* values,
                 int32_t mode, const unsigned char* bytes, int32_t len, const char* mime,
                 int32_t rawN, const char* const* rawKeys, const char* const* rawValues) {
        Recorded& r = *gRec;
        r.path = path;
        r.fieldCount = n;
        r.keysNonNull = keys && values && rawKeys && rawValues;
        // A null value is recorded as nullopt and an empty string as an empty string, so the tests
        // can tell the two apart.
        for (int i = 0; i < n; ++i)
            r.fields.emplace_back(keys[i], values[i] ? std::optional<std::string>(values[i]) : std::nullopt);
        r.coverMode = mode;
        r.coverLength = len;
        // Copies by length, because picture data may contain 0 bytes.
        if (bytes) r.coverBytes.assign(reinterpret_cast<const char*>(bytes), size_t(len));
        if (mime) r.coverMime = mime;
        r.rawCount = rawN;
        for (int i = 0; i < rawN; ++i)
            r.raw.emplace_back(rawKeys[i], rawValues[i] ? std::optional<std::string>(rawValues[i]) : std::nullopt);
        return dup(r.answer);
    };
    // The buffer and the count are controlled separately, so a test can report a positive count
    // while handing out no buffer.
    f.picture = [](const char*, unsigned char** out) {
        *out = gRec->pictureBuffer ? reinterpret_cast<unsigned char*>(dup("PICT")) : nullptr;
        return gRec->pictureCount;
    };
    f.free = [](void* p) {
        ++gRec->frees;
        std::free(p);
    };
    return f;
}

class TagBindingCalls : public ::testing::Test {
protected:
    void SetUp() override { gRec = &rec; }
    void TearDown() override { gRec = nullptr; }
    Recorded rec;
    // Built from a function table instead of a path, so the calls land in the recording functions.
    NativeTagLibrary lib{recordingFunctions()};
};

TEST_F(TagBindingCalls, WritePassesFieldsCoverAndRawValues) {
    // For text fields the difference between no value and an empty one has to survive: track
    // arrives as a null pointer, title as an empty C string.
    const TextFields text = {
        {TagField::albumArtist, QStringLiteral(u"アーティスト")},
        {TagField::track, std::nullopt},
        {TagField::title, QString()},
    };
    const RawFields raw = {
        {TagField::title, QByteArray("\x82\xa0")},
        {TagField::artist, QByteArray()},
        {TagField::year, std::nullopt},
        {TagField::album, QByteArray("ab\0cd", 5)},
    };
    // The picture is six bytes with a 0 in fifth place, so it arrives whole only if its length is
    // passed along.
    writeInPlace(QStringLiteral(u"/m/曲.wav"), text, SetCover{QByteArray("\x89PNG\0\1", 6), QStringLiteral("image/png")},
                 raw, lib);
    EXPECT_EQ(rec.path, "/m/曲.wav");
    EXPECT_EQ(rec.fieldCount, 3);
    using F = std::pair<std::string, std::optional<std::string>>;
    // Vectors are compared, so the order counts too: fields must arrive in the order in which they
    // were given.
    EXPECT_EQ(rec.fields, (std::vector<F>{{"albumartist", "アーティスト"}, {"track", std::nullopt}, {"title", ""}}));
    // Mode 1 sets a new picture; the next test expects 0 for keeping the old one and 2 for
    // removing it.
    EXPECT_EQ(rec.coverMode, 1);
    EXPECT_EQ(rec.coverLength, 6);
    EXPECT_EQ(rec.coverBytes, std::string("\x89PNG\0\1", 6));
    EXPECT_EQ(rec.coverMime, "image/png");
    EXPECT_EQ(rec.rawCount, 4);
    // Empty and absent raw values are both null; a raw value ends at its first 0 byte.
    EXPECT_EQ(rec.raw, (std::vector<F>{{"title", "\x82\xa0"}, {"artist", std::nullopt},
                                       {"year", std::nullopt}, {"album", "ab"}}));
    // The one release is for the answer text; nothing that was passed as an argument may go to the
    // library's free.
    EXPECT_EQ(rec.frees, 1);
}

TEST_F(TagBindingCalls, EmptyWriteStillCallsWithOneSlotArrays) {
    for (const CoverEdit& cover : {CoverEdit(KeepCover{}), CoverEdit(RemoveCover{})}) {
        // Starts a fresh record for each pass, since the field lists and the release counter would
        // otherwise add up. The assignment keeps the object's address, so gRec stays valid.
        rec = Recorded{};
        writeInPlace(QStringLiteral("/a.mp3"), {}, cover, {}, lib);
        EXPECT_EQ(rec.fieldCount, 0);
        EXPECT_EQ(rec.rawCount, 0);
        // The library gets real arrays even when both counts are 0, never null pointers.
        EXPECT_TRUE(rec.keysNonNull);
        EXPECT_EQ(rec.coverMode, std::holds_alternative<KeepCover>(cover) ? 0 : 2);
        EXPECT_EQ(rec.coverLength, 0);
        EXPECT_TRUE(rec.coverBytes.empty());
        EXPECT_FALSE(rec.coverMime.has_value());
        EXPECT_EQ(rec.frees, 1);
    }
}

TEST_F(TagBindingCalls, EveryAnswerIsReleasedAlsoWhenItIsBad) {
    // The read accepts only the first answer and throws on the other three. The write also accepts
    // the last one, because it needs no fields.
    const char* const answers[] = {
        R"({"ok":true,"format":"mp3","info":false,"fields":{},"pics":[]})",
        R"({"ok":false,"err":"open","msg":""})",
        "\xff\xfe not text",
        "{\"ok\":true}",  // no fields
    };
    for (const char* answer : answers) {
        rec.frees = 0;
        rec.readAnswer = answer;
        rec.answer = answer;
        // Exceptions are dropped here on purpose: the outcome is tested elsewhere, and this test
        // looks only at the releases.
        try {
            readTagsNative(QStringLiteral("/x.mp3"), lib);
        } catch (...) {
        }
        try {
            writeInPlace(QStringLiteral("/x.mp3"), {}, KeepCover{}, {}, lib);
        } catch (...) {
        }
        // One release belongs to the read and one to the write, whether or not either of them
        // threw.
        EXPECT_EQ(rec.frees, 2) << answer;
    }
}

TEST_F(TagBindingCalls, CoverIsCopiedAndReleasedOnlyWhenThereIsOne) {
    struct Case {
        int32_t count;
        bool buffer;
        bool expected;
    };
    // A count of 4 matches the bytes of PICT. The last case reports 3 bytes without a buffer,
    // which must give no cover and no release, just like a count of 0 or -1.
    for (const Case& c : {Case{4, true, true}, Case{0, false, false}, Case{-1, false, false},
                          Case{3, false, false}}) {
        rec.frees = 0;
        rec.pictureCount = c.count;
        rec.pictureBuffer = c.buffer;
        const auto cover = readCoverNative(QStringLiteral("/x.mp3"), lib);
        EXPECT_EQ(cover.has_value(), c.expected) << c.count;
        // The library's buffer has already been released at this point, so the bytes must be the
        // binding's own copy.
        if (cover) {
            EXPECT_EQ(*cover, QByteArray("PICT"));
        }
        EXPECT_EQ(rec.frees, c.expected ? 1 : 0) << c.count;
    }
}

TEST(TagBindingLoad, MissingLibraryOrFunctionIsALookupError) {
    // Creating the object with a bad path must not throw; the error comes from each call that
    // needs a function.
    NativeTagLibrary missing(QStringLiteral("/nonexistent/liborlun_tags.so"));
    EXPECT_THROW(readTagsNative(QStringLiteral("/x.mp3"), missing), TagLibraryLookupError);
    EXPECT_THROW(readCoverNative(QStringLiteral("/x.mp3"), missing), TagLibraryLookupError);
    EXPECT_THROW(writeInPlace(QStringLiteral("/x.mp3"), {}, KeepCover{}, {}, missing),
                 TagLibraryLookupError);
    // No function is set in this table, so the write has to notice the gap itself instead of
    // calling through an empty entry.
    TagLibraryFunctions partial;
    NativeTagLibrary noWrite(partial);
    EXPECT_THROW(writeInPlace(QStringLiteral("/x.mp3"), {}, KeepCover{}, {}, noWrite),
                 TagLibraryLookupError);
}

TEST(TagBindingLoad, BuiltLibraryAnswersARealFile) {
    // The calls below name no library, so the built one has to be made available first.
    test::useBuiltTagLibrary();
    test::Scratch scratch;
    const QString song = scratch.copy(QStringLiteral("vbr-xing.mp3"), QStringLiteral("s.mp3"));
    const TagRead read = readTagsNative(song);
    EXPECT_EQ(read.fields.at(TagField::title).text, QStringLiteral("Sine Title"));
    // The track number and the total come back as two separate text fields, 3 and 12.
    EXPECT_EQ(read.fields.at(TagField::track).text, QStringLiteral("3"));
    EXPECT_EQ(read.fields.at(TagField::trackTotal).text, QStringLiteral("12"));
    EXPECT_FALSE(readCoverNative(song).has_value());
    try {
        readTagsNative(scratch.path("missing.mp3"));
        ADD_FAILURE();
    } catch (const TagIoException& e) {
        // A file that cannot be opened is reported by the library as an error answer, so it
        // arrives as this exception with a code and not as a lookup error.
        EXPECT_EQ(e.code(), QLatin1String("open"));
    }
}

}  // namespace
}  // namespace orlun::native
