// Putting a new version of a file in place: the tag writer's replace and the file
// library's own replace keep permission bits and extended attributes; work files are
// created beside the target and never left behind after a failure.

#include "core/file_attributes.h"
#include "tags/file_replace.h"
#include "tags/owned_file_replace.h"
#include "tags/tag_work_copy.h"
#include "tags/tag_write_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace orlun {
namespace {

using test::readAll;
using test::Scratch;
using test::writeAll;

uint32_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.toUtf8().constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

bool setXattr(const QString& path, const char* name, const QByteArray& value) {
    return ::setxattr(path.toUtf8().constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

QByteArray xattrOf(const QString& path, const char* name) {
    char buf[256];
    const ssize_t n = ::getxattr(path.toUtf8().constData(), name, buf, sizeof buf);
    return n < 0 ? QByteArray() : QByteArray(buf, qsizetype(n));
}

bool sameDevice(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(a.toUtf8().constData(), &sa) == 0 && ::stat(b.toUtf8().constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev;
}

TEST(FileReplace, TagReplaceKeepsModeAndAttributesAndTakesTheNewTime) {
    Scratch s;
    const QString target = s.path("song.mp3");
    const QString work = s.path(".orlun-edit-1-2-3.mp3");
    ASSERT_TRUE(writeAll(target, "old"));
    ASSERT_TRUE(writeAll(work, "new bytes"));
    ASSERT_EQ(::chmod(target.toUtf8().constData(), 0640), 0);
    ASSERT_EQ(::chmod(work.toUtf8().constData(), 0600), 0);
    const bool xattrs = setXattr(target, "user.orlun.test", "kept");
    ASSERT_TRUE(FileAttributes::writeTimes(target, {{1000, 5}, {2000, 7}}));
    const auto workTimes = FileAttributes::readTimes(work);

    replaceKeepingAttributes(work, target);

    EXPECT_EQ(readAll(target), QByteArray("new bytes"));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_EQ(modeOf(target), 0640u);
    if (xattrs) {
        EXPECT_EQ(xattrOf(target, "user.orlun.test"), QByteArray("kept"));
    }
    ASSERT_TRUE(workTimes.has_value());
    EXPECT_EQ(FileAttributes::readTimes(target)->modification, workTimes->modification);
}

TEST(FileReplace, TagReplaceFailureLeavesBothFiles) {
    Scratch s;
    // The target is a folder that is not empty: the rename cannot happen.
    const QString target = s.path("folder.mp3");
    ASSERT_TRUE(QDir().mkpath(target + "/inside"));
    const QString work = s.path(".orlun-edit-1-2-3.mp3");
    ASSERT_TRUE(writeAll(work, "new"));
    try {
        replaceKeepingAttributes(work, target);
        ADD_FAILURE();
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_NE(e.code().value(), 0);
    }
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(readAll(work), QByteArray("new"));
}

TEST(FileReplace, OwnedReplaceCarriesModeAndAttributesOntoTheNewFile) {
    Scratch s;
    const QString target = s.path("own.flac");
    const QString incoming = s.path("incoming.part");
    ASSERT_TRUE(writeAll(target, "old"));
    ASSERT_TRUE(writeAll(incoming, "newer version"));
    ASSERT_EQ(::chmod(target.toUtf8().constData(), 0640), 0);
    ASSERT_EQ(::chmod(incoming.toUtf8().constData(), 0604), 0);
    const bool xattrs = setXattr(target, "user.orlun.tag", "v1");

    replaceOwnedKeepingAttributes(target, incoming);

    EXPECT_EQ(readAll(target), QByteArray("newer version"));
    EXPECT_FALSE(QFileInfo::exists(incoming));
    EXPECT_EQ(modeOf(target), 0640u);
    if (xattrs) {
        EXPECT_EQ(xattrOf(target, "user.orlun.tag"), QByteArray("v1"));
    }
    EXPECT_TRUE(s.workFiles().isEmpty());
}

TEST(FileReplace, OwnedReplaceCopiesThroughAWorkFileAcrossFileSystems) {
    Scratch s;
    QTemporaryDir other(QStringLiteral("/dev/shm/orlun-test-XXXXXX"));
    if (!other.isValid() || sameDevice(other.path(), s.root()))
        GTEST_SKIP() << "needs a second file system";
    const QString target = s.path("own.mp3");
    const QString incoming = other.filePath("incoming.mp3");
    ASSERT_TRUE(writeAll(target, "old"));
    ASSERT_TRUE(writeAll(incoming, QByteArray(300000, 'n')));
    ASSERT_EQ(::chmod(target.toUtf8().constData(), 0640), 0);
    const bool xattrs = setXattr(target, "user.orlun.tag", "v2");
    ASSERT_TRUE(FileAttributes::writeTimes(incoming, {{3000, 1}, {4000, 2}}));

    replaceOwnedKeepingAttributes(target, incoming);

    EXPECT_EQ(readAll(target), QByteArray(300000, 'n'));
    EXPECT_FALSE(QFileInfo::exists(incoming));
    EXPECT_EQ(modeOf(target), 0640u);
    if (xattrs) {
        EXPECT_EQ(xattrOf(target, "user.orlun.tag"), QByteArray("v2"));
    }
    EXPECT_EQ(FileAttributes::readTimes(target)->modification, (FileTime{4000, 2}));
    EXPECT_TRUE(s.workFiles().isEmpty()) << s.workFiles().join(' ').toStdString();
}

TEST(FileReplace, OwnedReplaceFailureDeletesItsWorkFileAndKeepsTheNewFile) {
    Scratch s;
    QTemporaryDir other(QStringLiteral("/dev/shm/orlun-test-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const QString target = s.path("busy");
    ASSERT_TRUE(QDir().mkpath(target + "/inside"));
    const QString incoming = other.filePath("incoming");
    ASSERT_TRUE(writeAll(incoming, "new"));
    EXPECT_THROW(defaultReplaceOwnedFile(target, incoming), std::filesystem::filesystem_error);
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(readAll(incoming), QByteArray("new"));
    EXPECT_TRUE(s.workFiles().isEmpty()) << s.workFiles().join(' ').toStdString();
}

TEST(FileReplace, WorkFileNames) {
    Scratch s;
    ASSERT_TRUE(QDir().mkpath(s.path("a.b")));
    struct Case {
        QString target;
        QString pattern;
    };
    const QString root = QRegularExpression::escape(s.root());
    const Case cases[] = {
        {s.path("Song.MP3"), root + R"(/Song\.orlun-new-[0-9a-f]{1,8}\.MP3)"},
        {s.path("noext"), root + R"(/noext\.orlun-new-[0-9a-f]{1,8})"},
        {s.path(".hidden"), root + R"(/\.hidden\.orlun-new-[0-9a-f]{1,8})"},
        {s.path("a.b/track"), root + R"(/a\.b/track\.orlun-new-[0-9a-f]{1,8})"},
        {s.path("x.tar.gz"), root + R"(/x\.tar\.orlun-new-[0-9a-f]{1,8}\.gz)"},
    };
    for (const Case& c : cases) {
        const QString work = createWorkFile(c.target);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + c.pattern + QStringLiteral("$")).match(work).hasMatch())
            << work.toStdString();
        EXPECT_EQ(QFileInfo(work).size(), 0);
        QFile::remove(work);
    }
    try {
        createWorkFile(s.path("missing/dir/file.mp3"));
        ADD_FAILURE();
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
}

TEST(FileReplace, TagWorkCopyIsAPrivateExactCopy) {
    Scratch s;
    const QString song = s.copy(QStringLiteral("tone.flac"), QStringLiteral("Song.FLAC"));
    const QString work = createTagWorkCopy(song);
    EXPECT_EQ(QFileInfo(work).absolutePath(), QFileInfo(song).absolutePath());
    EXPECT_TRUE(QFileInfo(work).fileName().startsWith(QLatin1String(".orlun-edit-")));
    EXPECT_TRUE(work.endsWith(QLatin1String(".flac")));
    EXPECT_EQ(readAll(work), readAll(song));
    EXPECT_EQ(modeOf(work), 0600u);
    QFile::remove(work);

    EXPECT_THROW(createTagWorkCopy(s.path("missing.flac")), std::filesystem::filesystem_error);
    EXPECT_TRUE(s.workFiles().isEmpty());
}

}  // namespace
}  // namespace orlun
