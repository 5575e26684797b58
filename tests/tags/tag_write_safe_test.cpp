// Safe tag writing on real files of every format: what is written reads back, the audio
// stays the same, no work copy is left, and every failure leaves the song byte-identical.

#include "core/errors.h"
#include "fingerprint/audio_fingerprint.h"
#include "tags/file_replace.h"
#include "tags/tag_binding.h"
#include "tags/tag_paths.h"
#include "tags/tag_write_sync.h"
#include "tags/tag_write_support.h"
#include "text/text_codec.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlun {
namespace {

using test::FakeTagLibrary;
using test::readAll;
using test::Scratch;

// Writes tags to scratch copies of real audio files and checks the result from outside: values
// read back, audio hashes, raw bytes, inode and leftover work copies. A write edits a work copy
// beside the song, verifies it and then hands both paths to a replace function, so a test can step
// in at two points: a FakeTagLibrary alters what the native write does or answers, and a replace
// function of its own records the paths or throws. The native calls are also used directly, to
// store what the writer would tidy up or to see what the reader hides.
QByteArray pngBytes(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(qRgba(10, 200, 30, 128));
    QByteArray out;
    // The buffer writes straight into out, so the encoded picture is there as soon as save
    // returns.
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

std::optional<qint64> intOf(const TagValues& v, TagField f) {
    const TagValue* x = v.find(f);
    // A missing field and a value of another type both give an empty answer, so a comparison with
    // a number fails in either case and one with nullopt passes.
    if (!x || !std::holds_alternative<qint64>(*x)) return std::nullopt;
    return std::get<qint64>(*x);
}

std::optional<QString> textOf(const TagValues& v, TagField f) {
    const TagValue* x = v.find(f);
    // The same rule as intOf, for texts: a number stored under the field does not count as a text.
    if (!x || !std::holds_alternative<QString>(*x)) return std::nullopt;
    return std::get<QString>(*x);
}

[[noreturn]] void failWith(int err) {
    // Wraps an errno value the way a failed file operation would, so the replace functions below
    // can imitate a volume or a permission problem that is hard to set up for real.
    throw std::filesystem::filesystem_error("replace", std::error_code(err, std::generic_category()));
}

class TagWriteSafe : public ::testing::Test {
protected:
    void SetUp() override { test::useBuiltTagLibrary(); }
    Scratch scratch;
};

// ---- a full write per format ----

struct FormatCase {
    const char* fixture;
    // The name the copy gets, which decides the extension the writer sees; one case uses upper
    // case.
    const char* name;
    // False for the formats whose audio hash is not compared after the write. Their tags and
    // leftovers are still checked.
    bool fingerprinted;
};

TEST_F(TagWriteSafe, WriteEveryFieldPerFormatKeepsAudioAndLeavesNoWorkFile) {
    const FormatCase cases[] = {
        {"vbr-xing.mp3", "a.mp3", true},  {"id3v23-ja.mp3", "b.mp3", true},
        {"cbr-noheader.mp3", "c.MP3", true}, {"tone.flac", "d.flac", true},
        {"tone.m4a", "e.m4a", true},      {"tone.ogg", "f.ogg", false},
        {"tone.opus", "g.opus", false},   {"tone.wav", "h.wav", false},
        {"silence.wav", "i.wav", false},
    };
    const QByteArray cover = pngBytes(40, 30);
    // Some values are untidy: blanks around the title, and numbers given as the texts "07 " and
    // "2". The checks below expect the tidied form.
    const TagValues values{
        {TagField::title, QStringLiteral(u"  新しい題名 ")},
        {TagField::trackNo, QStringLiteral("07 ")},
        {TagField::trackTotal, qint64(12)},
        {TagField::discNo, qint64(1)},
        {TagField::discTotal, QStringLiteral("2")},
        {TagField::artist, QStringLiteral("Artist")},
        {TagField::album, QStringLiteral(u"Album ｱﾙﾊﾞﾑ")},
        {TagField::albumArtist, QStringLiteral("Album Artist")},
        {TagField::year, qint64(2001)},
        {TagField::genre, QStringLiteral("Genre")},
        {TagField::composer, QStringLiteral("Composer")},
        {TagField::lyrics, QStringLiteral("line one\nline two")},
        {TagField::art, cover},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString song = scratch.copy(QLatin1String(c.fixture), QLatin1String(c.name));
        // Taken before the write, since the song is replaced in place and the old bytes are gone
        // afterwards.
        const TrackHashes before = hashTrackFileSync(song);

        writeTagValuesSync(song, values, replaceKeepingAttributes);

        const TagValues back = readTagValuesSync(song);
        // The blanks at both ends are gone; the next check expects "07 " to have become the number
        // 7.
        EXPECT_EQ(textOf(back, TagField::title), QStringLiteral(u"新しい題名"));
        EXPECT_EQ(intOf(back, TagField::trackNo), 7);
        EXPECT_EQ(intOf(back, TagField::year), 2001);
        EXPECT_EQ(textOf(back, TagField::artist), QStringLiteral("Artist"));
        EXPECT_EQ(textOf(back, TagField::album), QStringLiteral(u"Album ｱﾙﾊﾞﾑ"));
        const TagValue* art = back.find(TagField::art);
        // Stops the test here, because std::get on a missing or differently typed value would not
        // give a usable result.
        ASSERT_TRUE(art && std::holds_alternative<QByteArray>(*art));
        EXPECT_EQ(std::get<QByteArray>(*art), cover);

        const TrackHashes after = hashTrackFileSync(song);
        // The file hash has to change while the audio hash stays. Without this line a write that
        // did nothing would satisfy the audio check.
        EXPECT_NE(after.fileHash, before.fileHash);
        if (c.fingerprinted) {
            EXPECT_EQ(after.audioHash, before.audioHash);
        }
        EXPECT_TRUE(scratch.workFiles().isEmpty()) << scratch.workFiles().join(' ').toStdString();
    }
}

TEST_F(TagWriteSafe, EmptyEditTouchesNothing) {
    const QString song = scratch.copy(QStringLiteral("vbr-xing.mp3"), QStringLiteral("s.mp3"));
    const QByteArray bytes = readAll(song);
    struct stat before {};
    ASSERT_EQ(::stat(song.toUtf8().constData(), &before), 0);
    bool replaced = false;
    // This replace function only records that it was called, so even a pointless replacement with
    // identical bytes would show.
    writeTagValuesSync(song, TagValues{}, [&](const QString&, const QString&) { replaced = true; });
    struct stat after {};
    ASSERT_EQ(::stat(song.toUtf8().constData(), &after), 0);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(readAll(song), bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Renaming a copy over the song would give it a new inode even with equal bytes and a restored
    // time, so the three comparisons together show that the file was left alone.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Not even the existence of the song is checked.
    EXPECT_NO_THROW(writeTagValuesSync(scratch.path("missing.mp3"), TagValues{}, replaceKeepingAttributes));
    EXPECT_TRUE(scratch.workFiles().isEmpty());
}

TEST_F(TagWriteSafe, NumbersAndBlankTextsAreNormalised) {
    struct Case {
        TagValue trackNo;
        std::optional<qint64> expected;
    };
    // Texts are trimmed and parsed, so "07 " gives 7. Zero, a negative number, letters, an empty
    // text and an empty value all mean that the field is removed, not that a 0 is stored.
    const Case cases[] = {
        {QStringLiteral("07 "), 7},  {QStringLiteral(" 12"), 12}, {qint64(5), 5},
        {qint64(0), std::nullopt},   {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("-3"), std::nullopt}, {QStringLiteral(""), std::nullopt},
        {std::monostate{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // vbr-xing.mp3 holds track 3/12 and a title.
        const QString song = scratch.copy(QStringLiteral("vbr-xing.mp3"), QStringLiteral("n.mp3"));
        // Each value goes into a new copy of the fixture, so one case cannot pass on what an
        // earlier one wrote.
        writeTagValuesSync(song, TagValues{{TagField::trackNo, c.trackNo}}, replaceKeepingAttributes);
        const TagValues back = readTagValuesSync(song, false);
        EXPECT_EQ(intOf(back, TagField::trackNo), c.expected);
        // Number and total share one ID3 frame, "3/12" in this file. Changing or removing the
        // number must therefore write the total back, and the title must survive an edit that does
        // not name it.
        EXPECT_EQ(intOf(back, TagField::trackTotal), 12);
        EXPECT_EQ(textOf(back, TagField::title), QStringLiteral("Sine Title"));
    }

    const QString song = scratch.copy(QStringLiteral("vbr-xing.mp3"), QStringLiteral("t.mp3"));
    writeTagValuesSync(song, TagValues{{TagField::title, QStringLiteral("   ")}}, replaceKeepingAttributes);
    // A title of blanks is trimmed to nothing, which counts as removing it.
    EXPECT_FALSE(readTagValuesSync(song, false).contains(TagField::title));

    // A title made of blanks only, written directly, does not read as a title.
    native::writeInPlace(song, {{native::TagField::title, QStringLiteral("   ")}},
                         native::KeepCover{}, {});
    // The native read proves that the three blanks really are in the file; the line below then
    // shows that the reader leaves them out, not that they failed to be stored.
    EXPECT_EQ(native::readTagsNative(song).fields.at(native::TagField::title).text,
              QStringLiteral("   "));
    EXPECT_FALSE(readTagValuesSync(song, false).contains(TagField::title));
}

TEST_F(TagWriteSafe, CoverIsSetWithItsTypeAndRemovedByEmptyBytes) {
    const QByteArray png = pngBytes(8, 8);
    // A PNG signature has 8 bytes and this stops after 7, so it must not be taken for a PNG.
    const QByteArray notPng = QByteArray("\x89PNG\r\n\x1a", 7);
    struct Case {
        QByteArray bytes;
        const char* mime;
    };
    // The type is chosen from the leading bytes: a full PNG signature gives image/png, and the two
    // other inputs give image/jpeg, one of them merely for not being a PNG.
    for (const Case& c : {Case{png, "image/png"}, Case{notPng, "image/jpeg"},
                          Case{QByteArray("\xff\xd8\xff\xe0 jpeg-ish"), "image/jpeg"}}) {
        const QString song = scratch.copy(QStringLiteral("cbr-noheader.mp3"), QStringLiteral("c.mp3"));
        writeTagValuesSync(song, TagValues{{TagField::art, c.bytes}}, replaceKeepingAttributes);
        char* answer = native::NativeTagLibrary::shared().read(song.toUtf8().constData());
        // The answer belongs to the library, so it is copied into a QByteArray before it goes back
        // through the library's own free.
        const QByteArray json(answer);
        native::NativeTagLibrary::shared().free(answer);
        EXPECT_TRUE(json.contains(QByteArray("\"mime\":\"") + c.mime + "\"")) << json.constData();
        // The cover is stored byte for byte even where it is not a valid picture.
        EXPECT_EQ(native::readCoverNative(song), c.bytes);
    }

    const QString song = scratch.copy(QStringLiteral("tone.flac"), QStringLiteral("r.flac"));
    writeTagValuesSync(song, TagValues{{TagField::art, png}}, replaceKeepingAttributes);
    // Makes sure there is a cover to remove; otherwise the checks after the removal would pass
    // without proving it.
    ASSERT_TRUE(native::readCoverNative(song).has_value());
    // An empty byte array asks for removal, the same as an empty value does, and does not store a
    // picture of length 0.
    writeTagValuesSync(song, TagValues{{TagField::art, QByteArray()}}, replaceKeepingAttributes);
    EXPECT_FALSE(native::readCoverNative(song).has_value());
    EXPECT_FALSE(readTagValuesSync(song).contains(TagField::art));
}

TEST_F(TagWriteSafe, WavInfoTextsAreCodePage932) {
    const QString song = scratch.copy(QStringLiteral("tone.wav"), QStringLiteral("w.wav"));
    const QString title = QStringLiteral(u"ｱ漢字");
    writeTagValuesSync(song, TagValues{{TagField::title, title}}, replaceKeepingAttributes);
    // INAM, its size, then the single-byte form: 0xB1 for ｱ, two bytes per kanji.
    const QByteArray expected = QByteArray("INAM") + QByteArray("\x06\x00\x00\x00", 4) +
                                QByteArray("\xb1\x8a\xbf\x8e\x9a\x00", 6);
    // The stored size 6 is 1 byte for the half-width letter, 2 for each of the two kanji and 1 for
    // the closing zero. In UTF-8 the text would be longer, so the search also pins the code page.
    EXPECT_TRUE(readAll(song).contains(expected));
    EXPECT_EQ(textOf(readTagValuesSync(song, false), TagField::title), title);

    // A character outside the code page removes the INFO title; the ID3v2 chunk keeps it.
    const QString emoji = QStringLiteral(u"Song 🎵");
    writeTagValuesSync(song, TagValues{{TagField::title, emoji}}, replaceKeepingAttributes);
    // The old INFO title must go as well. If it stayed, a program that reads only the INFO chunk
    // would show the previous title.
    EXPECT_FALSE(readAll(song).contains("INAM"));
    EXPECT_EQ(textOf(readTagValuesSync(song, false), TagField::title), emoji);
}

TEST_F(TagWriteSafe, WorkCopyLiesBesideTheSongWithItsLowerCaseExtension) {
    ASSERT_TRUE(QDir(scratch.root()).mkpath(QStringLiteral("a/b")));
    // The upper-case extension and the nested folder let the checks tell a work copy placed next
    // to the song from one placed in the scratch root.
    const QString song = scratch.copy(QStringLiteral("cbr-noheader.mp3"), QStringLiteral("a/b/Song.MP3"));
    QString seen;
    writeTagValuesSync(song, TagValues{{TagField::title, QStringLiteral("T")}},
                       [&](const QString& work, const QString& target) {
                           // The path has to be noted before the real replacement runs, because
                           // the work copy no longer exists under that name afterwards.
                           seen = work;
                           replaceKeepingAttributes(work, target);
                       });
    // Being in the same folder keeps both files on one file system, which a rename over the song
    // needs.
    EXPECT_EQ(QFileInfo(seen).absolutePath(), QFileInfo(song).absolutePath());
    const QString name = QFileInfo(seen).fileName();
    // The process id in the name lets a later cleanup tell a copy left by a dead process from one
    // still in use.
    EXPECT_TRUE(name.startsWith(QStringLiteral(".orlun-edit-%1-").arg(::getpid()))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QLatin1String(".mp3")));
    EXPECT_TRUE(isTagEditTemp(seen));
    EXPECT_FALSE(QFileInfo::exists(seen));
}

// ---- failures: each one classified, the song byte-identical, no work copy left ----

struct FailureCase {
    const char* label;
    // With nullptr no fixture is copied. The one exception is junk.mp3, which the loop fills with
    // bytes that are not audio.
    const char* fixture;  // nullptr: the song does not exist
    const char* name;
    TagValues values;
    TagWriteFailure failure;
    QString message;
    // Changes the library for this case. Where it is empty the fake keeps its default behaviour,
    // which has to write for real, as the replace cases get past the verification.
    std::function<void(FakeTagLibrary&)> fake;  // may be empty
    TagReplaceFunction replace;                 // empty: replaceKeepingAttributes
    // Set where the message goes on with text from the system or a parser, so that only its
    // beginning can be compared.
    bool messageIsPrefix = false;
};

TEST_F(TagWriteSafe, EveryFailureLeavesTheSongUntouched) {
    const TagValues title{{TagField::title, QStringLiteral("New")}};
    // Makes a native write that leaves the work copy as it is and just returns the given JSON. The
    // lambda keeps the bare pointer, which is fine for the string literals passed here.
    const auto answer = [](const char* json) {
        return [json](FakeTagLibrary& f) {
            f.write = [json](const char*) { return FakeTagLibrary::dup(json); };
        };
    };
    // The rows follow the path of a write: first the song and its extension, then the library's
    // answer, the verification of the work copy, the audio comparison and last the replacement. An
    // answer of ok without a real write shows that the writer does not rely on it: it reads the
    // work copy again and reports "verify" with the field.
    const std::vector<FailureCase> cases = {
        {"missing song", nullptr, "gone.mp3", title, TagWriteFailure::notFound, {}, {}, {}},
        {"not editable", "cbr-noheader.mp3", "x.aac", title, TagWriteFailure::unsupported,
         QStringLiteral("aac"), {}, {}},
        {"no extension", "cbr-noheader.mp3", "noext", title, TagWriteFailure::unsupported, {}, {}, {}},
        {"not audio", nullptr, "junk.mp3", title, TagWriteFailure::unsupported,
         QStringLiteral("open"), {}, {}},
        {"native format", "tone.flac", "f.flac", title, TagWriteFailure::unsupported,
         QStringLiteral("format"), answer(R"({"ok":false,"err":"format","msg":""})"), {}},
        {"native readonly", "tone.ogg", "o.ogg", title, TagWriteFailure::readOnly,
         QStringLiteral("readonly"), answer(R"({"ok":false,"err":"readonly","msg":""})"), {}},
        {"native save", "tone.m4a", "m.m4a", title, TagWriteFailure::other,
         QStringLiteral("save"), answer(R"({"ok":false,"err":"save","msg":"disk"})"), {}},
        {"field not written", "vbr-xing.mp3", "v.mp3", title, TagWriteFailure::other,
         QStringLiteral("verify title"), answer(R"({"ok":true})"), {}},
        {"removed field still there", "vbr-xing.mp3", "v.mp3",
         TagValues{{TagField::albumArtist, QStringLiteral("AA")}, {TagField::album, std::monostate{}}},
         TagWriteFailure::other, QStringLiteral("verify albumArtist"), answer(R"({"ok":true})"), {}},
        {"cover not written", "tone.flac", "c.flac", TagValues{{TagField::art, pngBytes(4, 4)}},
         TagWriteFailure::other, QStringLiteral("verify art"), answer(R"({"ok":true})"), {}},
        {"cover not removed", "tone.flac", "c.flac", TagValues{{TagField::art, std::monostate{}}},
         TagWriteFailure::other, QStringLiteral("verify art"),
         [](FakeTagLibrary& f) {
             // Writes a picture although removal was asked for.
             f.write = [](const char* path) {
                 const QByteArray png = pngBytes(4, 4);
                 const char* key = "title";
                 const char* value = "New";
                 // Calls the real library so that the work copy holds a well-formed picture. The
                 // verification then finds art where none should be, which a mere answer of ok
                 // could not bring about. The png array must live until this call returns, as only
                 // its address is passed.
                 return native::NativeTagLibrary::shared().write(
                     path, 1, &key, &value, 1, reinterpret_cast<const unsigned char*>(png.constData()),
                     int32_t(png.size()), "image/png", 0, &key, &value);
             };
         },
         {}},
        {"audio changed", "cbr-noheader.mp3", "a.mp3", title, TagWriteFailure::audioChanged, {},
         [](FakeTagLibrary& f) {
             // Damages the work copy after the write, so the tags verify and only the comparison
             // of the audio hashes can notice.
             f.afterWrite = [](const char* path) {
                 QFile file(QString::fromUtf8(path));
                 if (file.open(QIODevice::ReadWrite)) {
                     file.seek(file.size() / 2);
                     const char c = file.read(1).at(0);
                     // Reading moved the position on by one, so it has to go back to hit the same
                     // byte. The inverted value always differs from the old one, and the middle of
                     // this file is audio, not tag.
                     file.seek(file.size() / 2);
                     file.write(QByteArray(1, char(~c)));
                 }
                 return FakeTagLibrary::dup(R"({"ok":true})");
             };
         },
         {}},
        {"malformed answer", "tone.opus", "p.opus", title, TagWriteFailure::other,
         QStringLiteral("Malformed"), answer("not json"), {}, true},
        {"mixed marker", "tone.opus", "p.opus", TagValues{{TagField::genre, kMixed}},
         TagWriteFailure::other, QStringLiteral("mixed genre"), {}, {}},
        {"replace on read-only volume", "tone.wav", "w.wav", title, TagWriteFailure::readOnly,
         QStringLiteral("filesystem error"), {},
         [](const QString&, const QString&) { failWith(EROFS); }, true},
        {"replace denied", "tone.wav", "w.wav", title, TagWriteFailure::readOnly,
         QStringLiteral("filesystem error"), {},
         [](const QString&, const QString&) { failWith(EACCES); }, true},
        {"replace busy", "tone.flac", "b.flac", title, TagWriteFailure::inUse,
         QStringLiteral("filesystem error"), {},
         [](const QString&, const QString&) { failWith(ETXTBSY); }, true},
        {"replace target gone", "tone.flac", "b.flac", title, TagWriteFailure::notFound,
         QStringLiteral("filesystem error"), {},
         [](const QString&, const QString&) { failWith(ENOENT); }, true},
        {"replace other error", "tone.flac", "b.flac", title, TagWriteFailure::other,
         QStringLiteral("filesystem error"), {},
         [](const QString&, const QString&) { failWith(EIO); }, true},
        {"replace unexpected error", "tone.flac", "b.flac", title, TagWriteFailure::other,
         QStringLiteral("boom"), {},
         [](const QString&, const QString&) { throw std::runtime_error("boom"); }},
    };
    // All cases share one scratch folder, and several use the same file name, so each must clean
    // up before the next begins.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        QString song = scratch.path(QLatin1String(c.name));
        if (c.fixture) {
            song = scratch.copy(QLatin1String(c.fixture), QLatin1String(c.name));
        } else if (QLatin1String(c.name) == QLatin1String("junk.mp3")) {
            // 4,000 equal bytes under an editable extension: the file passes the name check and
            // fails when the library opens it.
            ASSERT_TRUE(test::writeAll(song, QByteArray(4000, 'x')));
        }
        // For the missing song this reads a path with no file, and the comparison at the end does
        // the same.
        const QByteArray before = readAll(song);
        FakeTagLibrary fake;
        if (c.fake) c.fake(fake);
        // Passed to the writer in place of the shared library, so a fake never affects the other
        // tests.
        native::NativeTagLibrary lib(FakeTagLibrary::functions());
        try {
            writeTagValuesSync(song, c.values, c.replace ? c.replace : TagReplaceFunction(replaceKeepingAttributes),
                               lib);
            ADD_FAILURE() << "no failure";
        } catch (...) {
            // Unexpected errors of the binding pass through; the batch classifies them.
            const TagWriteError e = asTagWriteError(std::current_exception());
            EXPECT_EQ(e.failure(), c.failure) << e.toString().toStdString();
            if (c.messageIsPrefix) {
                EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
            } else {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        // Checked after each failure, including those from the replace function, where the
        // finished work copy already exists and has to be thrown away.
        EXPECT_EQ(readAll(song), before);
        EXPECT_TRUE(scratch.workFiles().isEmpty()) << scratch.workFiles().join(' ').toStdString();
        // Keeps a leftover song from standing in for the next case with the same name.
        QFile::remove(song);
    }
}

TEST_F(TagWriteSafe, ReadOnlySongAndFolderAreReadOnlyFailures) {
    // The superuser may write despite mode 0444 or 0555, so neither write would fail.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const QString song = scratch.copy(QStringLiteral("tone.flac"), QStringLiteral("ro.flac"));
    const QByteArray before = readAll(song);
    // The folder is still writable here, so a rename over the song would succeed. The failure
    // shows that the writer respects the song's own permissions.
    ASSERT_EQ(::chmod(song.toUtf8().constData(), 0444), 0);
    try {
        writeTagValuesSync(song, TagValues{{TagField::title, QStringLiteral("x")}}, replaceKeepingAttributes);
        ADD_FAILURE() << "no failure";
    } catch (const TagWriteError& e) {
        EXPECT_EQ(e.failure(), TagWriteFailure::readOnly);
    }
    ::chmod(song.toUtf8().constData(), 0644);
    // A folder that cannot take the work copy.
    ASSERT_EQ(::chmod(scratch.root().toUtf8().constData(), 0555), 0);
    // The song is writable again, so this time the refusal can only come from the folder, where no
    // new file may be created.
    try {
        writeTagValuesSync(song, TagValues{{TagField::title, QStringLiteral("x")}}, replaceKeepingAttributes);
        ADD_FAILURE() << "no failure";
    } catch (const TagWriteError& e) {
        EXPECT_EQ(e.failure(), TagWriteFailure::readOnly);
    }
    ::chmod(scratch.root().toUtf8().constData(), 0755);
    // Compared once, after both attempts, with the permissions back to normal.
    EXPECT_EQ(readAll(song), before);
    EXPECT_TRUE(scratch.workFiles().isEmpty());
}

TEST_F(TagWriteSafe, ReadsClassifyTheirFailures) {
    struct Case {
        QString path;
        TagWriteFailure failure;
        QString message;
    };
    // The extension is judged without regard to the content: this file is refused for its name,
    // and the message is the extension. The .flac with the same bytes gets as far as being opened.
    ASSERT_TRUE(test::writeAll(scratch.path("x.aac"), QByteArray(100, 'a')));
    ASSERT_TRUE(test::writeAll(scratch.path("junk.flac"), QByteArray(100, 'a')));
    const Case cases[] = {
        {scratch.path("missing.flac"), TagWriteFailure::notFound, {}},
        {scratch.path("x.aac"), TagWriteFailure::unsupported, QStringLiteral("aac")},
        {scratch.path("junk.flac"), TagWriteFailure::unsupported, QStringLiteral("open")},
    };
    for (const Case& c : cases) {
        try {
            readTagValuesSync(c.path);
            ADD_FAILURE() << c.path.toStdString();
        } catch (const TagWriteError& e) {
            EXPECT_EQ(e.failure(), c.failure) << c.path.toStdString();
            EXPECT_EQ(e.message(), c.message) << c.path.toStdString();
        }
    }
    // A library that cannot be found is not a tag failure: the error passes unchanged.
    native::NativeTagLibrary missing(QStringLiteral("/nonexistent/liborlun_tags.so"));
    const QString song = scratch.copy(QStringLiteral("tone.flac"), QStringLiteral("t.flac"));
    // The caller can thus tell a broken installation from a broken song, which a TagWriteError
    // would blur.
    EXPECT_THROW(readTagValuesSync(song, true, missing), native::TagLibraryLookupError);
    try {
        writeTagValuesSync(song, TagValues{{TagField::title, QStringLiteral("x")}}, replaceKeepingAttributes,
                           missing);
        ADD_FAILURE();
    } catch (const native::TagLibraryLookupError&) {
        // Cleanup must not depend on the type of the exception: this one is no TagWriteError, and
        // still no work copy may remain.
        EXPECT_TRUE(scratch.workFiles().isEmpty());
    }
}

TEST_F(TagWriteSafe, ReadDecodesSingleByteTextsAndKeepsOnlyUsableValues) {
    // A WAV whose only title is the INFO chunk, in code page 932 bytes.
    const QString song = scratch.copy(QStringLiteral("silence.wav"), QStringLiteral("s.wav"));
    // Writes raw bytes to the INFO chunk only and leaves the other fields empty, since the normal
    // writer would also store the title in an ID3v2 chunk and the reader could take it from there.
    native::writeInPlace(song, {}, native::KeepCover{},
                         {{native::TagField::title, QByteArray("\x93\xfa\x96\x7b\x8c\xea", 6)},
                          {native::TagField::track, QByteArray("No. 4 of 9")}});
    const TagValues back = readTagValuesSync(song, false);
    // Six bytes become three characters, two bytes each in code page 932.
    EXPECT_EQ(textOf(back, TagField::title), QStringLiteral(u"日本語"));
    // The first number in the text is taken, so "No. 4 of 9" gives 4 even though the text begins
    // with letters.
    EXPECT_EQ(intOf(back, TagField::trackNo), 4);
}

}  // namespace
}  // namespace orlun

namespace orlun {
namespace {

// An ID3v2.3 tag is saved with the year and genre frames in Latin-1 whenever the text fits.
// A write of accented Latin text must verify (the bytes are exactly the written text) and
// store it unchanged; how a Latin-1 frame is then shown is the legacy reading's business.
TEST_F(TagWriteSafe, LatinTextInAnId3v23TagVerifies) {
    const QString song = scratch.copy(QStringLiteral("id3v23-ja.mp3"), QStringLiteral("v23.mp3"));
    // The two texts differ in what Latin-1 can hold: the genre fits, while the ř of the composer
    // is outside it and needs a Unicode encoding.
    const TagValues values{
        {TagField::genre, QStringLiteral(u"Música")},
        {TagField::composer, QStringLiteral(u"Dvořák")},
    };
    writeTagValuesSync(song, values, replaceKeepingAttributes);
    const native::TagRead back = native::readTagsNative(song);
    const auto genre = back.fields.find(native::TagField::genre);
    // The iterator is used in the next lines, so a missing genre has to end the test here.
    ASSERT_NE(genre, back.fields.end());
    ASSERT_TRUE(genre->second.raw.has_value());
    // The raw bytes are compared instead of decoded text, because the ú is the single byte FA and
    // a reader that guesses at legacy code pages may show it differently. The write itself has to
    // accept these bytes as a match.
    EXPECT_EQ(*genre->second.raw, QStringLiteral(u"Música").toLatin1());
    // The composer can be checked through the normal reader, since its encoding leaves nothing to
    // guess.
    EXPECT_EQ(textOf(readTagValuesSync(song), TagField::composer), QStringLiteral(u"Dvořák"));
    EXPECT_TRUE(scratch.workFiles().isEmpty());
}

}  // namespace
}  // namespace orlun
