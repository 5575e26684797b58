// The pure parts of tag writing: which files are edited, work-copy names, picture types,
// code page 932 encoding and the classification of errors.

#include "core/errors.h"
#include "tags/cp932_encode.h"
#include "tags/tag_paths.h"
#include "tags/tag_work_copy.h"
#include "tags/tag_write_error.h"
#include "tags/tag_write_sync.h"
#include "text/text_codec.h"

#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orlun {
namespace {

// One table drives three independent answers for the same path. A work copy still reports a normal
// extension and stays editable, so a caller that must skip work copies has to ask isTagEditTemp as
// well.
TEST(TagWritePaths, ExtensionsEditableAndWorkCopies) {
    struct Case {
        const char* path;
        const char* ext;
        bool editable;
        bool temp;
    };
    // The extension is taken from the last path component and lower-cased: the dot in
    // "/m/a.b/track" belongs to the folder, and a leading or trailing dot gives an empty
    // extension. The work-copy mark counts just at the start of the file name, after either kind
    // of slash, so a folder called ".orlun-edit" or a mark in the middle of a name does not match.
    const Case cases[] = {
        {"/m/Song.MP3", "mp3", true, false},
        {"/m/a.FLAC", "flac", true, false},
        {"a.oga", "oga", true, false},
        {"/m/x.Opus", "opus", true, false},
        {"/m/x.m4b", "m4b", true, false},
        {"/m/x.mp4", "mp4", true, false},
        {"/m/x.wav", "wav", true, false},
        {"/m/x.aac", "aac", false, false},
        {"/m/x.aiff", "aiff", false, false},
        {"/m/noext", "", false, false},
        {"/m/.hidden", "", false, false},
        {"/m/a.b/track", "", false, false},
        {"/m/dot.", "", false, false},
        {"/m/.orlun-edit-1-2-3.mp3", "mp3", true, true},
        {"C:\\m\\.orlun-edit-1-2-3.flac", "flac", true, true},
        {".orlun-edit-x", "", false, true},
        {"/m/.orlun-edit/song.mp3", "mp3", true, false},
        {"/m/x.orlun-edit-.mp3", "mp3", true, false},
    };
    for (const Case& c : cases) {
        const QString p = QString::fromUtf8(c.path);
        EXPECT_EQ(tagExtension(p), QLatin1String(c.ext)) << c.path;
        EXPECT_EQ(isTagEditable(p), c.editable) << c.path;
        EXPECT_EQ(isTagEditTemp(p), c.temp) << c.path;
    }
}

TEST(TagWritePaths, WorkCopyNamesAreUniqueAcrossThreads) {
    // The copy stays in the song's own folder and keeps its extension in lower case. The name
    // carries three numbers, and the check below pins the first to the process id.
    const QRegularExpression form(QStringLiteral(R"(^/music/a b/\.orlun-edit-(\d+)-(\d+)-(\d+)\.mp3$)"));
    const auto m = form.match(tagWorkCopyPath(QStringLiteral("/music/a b/Song.MP3")));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1).toLongLong(), qint64(::getpid()));
    // A path without a folder gets an explicit "./" in front.
    EXPECT_TRUE(tagWorkCopyPath(QStringLiteral("Song.flac")).startsWith(QStringLiteral("./.orlun-edit-")));

    // Names made at the same moment on many workers never repeat.
    constexpr int kThreads = 8, kEach = 500;
    // The outer vector has its full size before the threads start, so each worker appends to its
    // own list and no lock is needed. Growing it while they run would move the lists under them.
    std::vector<QStringList> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&names, t] {
            for (int i = 0; i < kEach; ++i) names[size_t(t)] << tagWorkCopyPath(QStringLiteral("/m/s.mp3"));
        });
    // The lists may be read once all the workers have been joined.
    for (auto& th : threads) th.join();
    QSet<QString> all;
    for (const QStringList& list : names)
        for (const QString& n : list) all.insert(n);
    // A repeated name would collapse in the set and leave fewer than 8 * 500 = 4000 entries.
    EXPECT_EQ(all.size(), kThreads * kEach);
}

TEST(TagWriteValues, PictureMime) {
    struct Case {
        QByteArray bytes;
        const char* mime;
    };
    // PNG needs its full 8-byte signature: seven bytes of it fall back to JPEG, as do GIF and
    // empty data. The lengths are passed explicitly because the JPEG sample contains zero bytes,
    // where a plain C string would end.
    const Case cases[] = {
        {QByteArray("\x89PNG\r\n\x1a\n", 8), "image/png"},
        {QByteArray("\x89PNG\r\n\x1a\nrest", 12), "image/png"},
        {QByteArray("\x89PNG\r\n\x1a", 7), "image/jpeg"},
        {QByteArray("\xff\xd8\xff\xe0\0\0\0\0", 8), "image/jpeg"},
        {QByteArray("GIF89a..", 8), "image/jpeg"},
        {QByteArray(), "image/jpeg"},
    };
    for (const Case& c : cases) EXPECT_EQ(pictureMime(c.bytes), QLatin1String(c.mime)) << c.bytes.toHex().constData();
}

TEST(TagWriteValues, Cp932Encoding) {
    struct Case {
        QString text;
        std::optional<QByteArray> bytes;
    };
    // Empty text encodes to empty bytes, which is different from nullopt, the answer when a
    // character has no encoding. One such character rejects the whole text: "Song 🎵" gives
    // nothing, not "Song ". A lone surrogate is rejected too.
    const Case cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("Abc 1~\\"), QByteArray("Abc 1~\\")},
        {QStringLiteral(u"ｱ"), QByteArray("\xb1")},
        {QStringLiteral(u"｡ﾟ"), QByteArray("\xa1\xdf")},
        {QStringLiteral(u"あ漢"), QByteArray("\x82\xa0\x8a\xbf")},
        {QStringLiteral(u"①"), QByteArray("\x87\x40")},
        // ￢ decodes from both 0x81CA and 0xEEF9: the lowest pair wins.
        {QStringLiteral(u"￢"), QByteArray("\x81\xca")},
        {QStringLiteral(u"Song 🎵"), std::nullopt},
        {QStringLiteral(u"é"), std::nullopt},
        {QString(QChar(0xD800)), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeCp932(c.text), c.bytes) << c.text.toStdString();
        // What was encoded must decode back to the same text. Cases that expect nullopt have no
        // bytes to decode.
        if (c.bytes) {
            EXPECT_EQ(decodeCp932(*c.bytes), c.text) << c.text.toStdString();
        }
    }
}

// Packs an errno value as the exception a failed filesystem call would throw. An exception_ptr
// lets the table below mix unrelated exception types, even a thrown int.
std::exception_ptr fsError(int err) {
    return std::make_exception_ptr(std::filesystem::filesystem_error(
        "op", std::filesystem::path("/x"), std::error_code(err, std::generic_category())));
}

TEST(TagWriteErrors, ClassificationAndTexts) {
    struct Case {
        const char* label;
        std::exception_ptr error;
        TagWriteFailure failure;
    };
    // Errno values are grouped by what the user can be told: EPERM, EACCES and EROFS all become
    // readOnly, EBUSY and ETXTBSY become inUse, and the rest tried here become other. The system
    // category must classify like the generic one.
    const Case cases[] = {
        {"ENOENT", fsError(ENOENT), TagWriteFailure::notFound},
        {"EPERM", fsError(EPERM), TagWriteFailure::readOnly},
        {"EACCES", fsError(EACCES), TagWriteFailure::readOnly},
        {"EROFS", fsError(EROFS), TagWriteFailure::readOnly},
        {"EBUSY", fsError(EBUSY), TagWriteFailure::inUse},
        {"ETXTBSY", fsError(ETXTBSY), TagWriteFailure::inUse},
        {"EIO", fsError(EIO), TagWriteFailure::other},
        {"ENOSPC", fsError(ENOSPC), TagWriteFailure::other},
        {"system category", std::make_exception_ptr(std::system_error(EBUSY, std::system_category())),
         TagWriteFailure::inUse},
        {"tag write error", std::make_exception_ptr(TagWriteError(TagWriteFailure::audioChanged)),
         TagWriteFailure::audioChanged},
        {"format error", std::make_exception_ptr(FormatException(QStringLiteral("bad"))),
         TagWriteFailure::other},
        {"not an exception", std::make_exception_ptr(42), TagWriteFailure::other},
    };
    for (const Case& c : cases) EXPECT_EQ(asTagWriteError(c.error).failure(), c.failure) << c.label;

    // An error that is already a TagWriteError keeps its message as well as its failure kind,
    // while a filesystem error's message must still mention the path.
    const TagWriteError kept = asTagWriteError(
        std::make_exception_ptr(TagWriteError(TagWriteFailure::unsupported, QStringLiteral("aac"))));
    EXPECT_EQ(kept.message(), QStringLiteral("aac"));
    EXPECT_TRUE(asTagWriteError(fsError(EBUSY)).message().contains(QLatin1String("/x")));

    EXPECT_EQ(TagWriteError(TagWriteFailure::inUse).toString(), QStringLiteral("TagWriteError(inUse)"));
    EXPECT_EQ(TagWriteError(TagWriteFailure::other, QStringLiteral("verify art")).toString(),
              QStringLiteral("TagWriteError(other: verify art)"));
    // The names stand in the order of the enum, because the loop casts 0 to 5 to TagWriteFailure.
    // Reordering or extending the enum means changing this list and its bound.
    const char* const names[] = {"readOnly", "inUse", "notFound", "unsupported", "audioChanged", "other"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(nameOf(TagWriteFailure(i)), QLatin1String(names[i]));
}

}  // namespace
}  // namespace orlun
