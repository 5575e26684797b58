// The tag writer and readers on files that are not plain songs, and on a full disk.

#include "core/byte_source.h"
#include "tags/file_replace.h"
#include "tags/tag_reader.h"
#include "tags/tag_work_copy.h"
#include "tags/tag_write_sync.h"
#include "tags/tag_write_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlun {
namespace {

using test::readAll;
using test::Scratch;

// Points the tag writer and readers at paths that are no regular files, at tmpfs volumes too small
// for the work copy or the cover, and at a folder holding leftover work copies. The fixture loads
// the built tag library and gives each test its own scratch folder. failureOf turns a thrown
// TagWriteError into a value so that its kind and message can be checked, and SmallDisk ties a
// mount to a scope, so the volume is gone before the scratch folder around it is destroyed.
class TagWriteDisk : public ::testing::Test {
protected:
    void SetUp() override { test::useBuiltTagLibrary(); }
    Scratch scratch;
};

// Runs fn and answers the TagWriteError it throws.
template <typename Fn>
std::optional<TagWriteError> failureOf(Fn fn) {
    // Only TagWriteError is caught. Another exception leaves the function and fails the test, and
    // an empty answer means that fn returned normally, which the callers reject with ASSERT_TRUE.
    try {
        fn();
    } catch (const TagWriteError& e) {
        return e;
    }
    return std::nullopt;
}

TEST_F(TagWriteDisk, OnlyRegularFilesAreReadOrWritten) {
    // A FIFO would block every open; /dev/zero would be copied until the disk is full.
    const QString fifo = scratch.path("fifo.mp3");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString zero = scratch.path("zero.mp3");
    // The link has an ordinary name and extension, so a check of the name alone would let it
    // through; the type of its target has to be looked at.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    const QString folder = scratch.path("folder.flac");
    ASSERT_TRUE(QDir().mkpath(folder));
    const TagValues title{{TagField::title, QStringLiteral("x")}};
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : {fifo, zero, folder}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(FileByteSource source(path), std::filesystem::filesystem_error);
        // Unlike the calls around it, readTags reports nothing: a path it cannot read gives a
        // TagInfo without a title.
        const TagInfo info = readTags(path, true);
        EXPECT_TRUE(info.title.isEmpty());
        const auto read = failureOf([&] { readTagValuesSync(path); });
        ASSERT_TRUE(read);
        EXPECT_EQ(read->failure(), TagWriteFailure::unsupported);
        const auto write = failureOf([&] { writeTagValuesSync(path, title, replaceKeepingAttributes); });
        ASSERT_TRUE(write);
        EXPECT_EQ(write->failure(), TagWriteFailure::unsupported);
    }
    // Bounds the time for all three paths together, which catches a slow refusal; an open that
    // blocks on the FIFO would never get here.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(scratch.workFiles().isEmpty());
    // A regular file still reads.
    const QString song = scratch.copy(QStringLiteral("tone.flac"), QStringLiteral("t.flac"));
    // The counterpart to the loop: the same class must still accept a regular file and know its
    // length.
    FileByteSource source(song);
    EXPECT_EQ(source.length(), quint64(QFileInfo(song).size()));
}

// A tmpfs of a chosen size, mounted for one test (as root); unmounted at the end.
class SmallDisk {
public:
    explicit SmallDisk(const QString& where, int kib) : _where(where) {
        // The mount point has to exist before mount() is called.
        QDir().mkpath(where);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
        _mounted = ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs",
                           MS_NOSUID | MS_NODEV, options.constData()) == 0;
        // Saved at once, before another call can overwrite errno. It has a meaning only when
        // mounted() is false.
        _error = errno;
    }
    ~SmallDisk() {
        // MNT_DETACH takes the volume out of the tree even while a file on it is still open, so a
        // failed test does not leave the mount behind.
        if (_mounted) ::umount2(QFile::encodeName(_where).constData(), MNT_DETACH);
    }
    bool mounted() const { return _mounted; }
    int error() const { return _error; }

private:
    QString _where;
    bool _mounted = false;
    int _error = 0;
};

TEST_F(TagWriteDisk, AFullDiskIsReportedAsSuch) {
    const QByteArray song = readAll(test::fixturePath(QStringLiteral("tone.flac")));  // 30 KB
    QByteArray cover("\xFF\xD8\xFF\xE0", 4);
    // With the four leading bytes the cover has 200,004 bytes, about 195 KiB, more than the whole
    // 96 KiB disk of the second case.
    for (int i = 0; i < 200'000; ++i) cover.append(char((i * 7919) >> 3));
    struct Case {
        const char* name;
        int diskKiB;
        TagValues values;
    };
    // The song takes about 30 KB. On 44 KiB it fits once but not twice, so making the work copy
    // fails; on 96 KiB both fit and the space runs out when the cover is added.
    const Case cases[] = {
        {"no room for the work copy", 44, TagValues{{TagField::title, QStringLiteral("x")}}},
        {"no room for the new cover", 96, TagValues{{TagField::art, cover}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString where = scratch.path(QStringLiteral("disk%1").arg(n++));
        SmallDisk disk(where, c.diskKiB);
        // Mounting needs privileges, and GTEST_SKIP leaves the whole test, not just this case.
        if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(disk.error());
        const QString path = where + "/song.flac";
        ASSERT_TRUE(test::writeAll(path, song));
        const auto failure = failureOf([&] { writeTagValuesSync(path, c.values, replaceKeepingAttributes); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->failure(), TagWriteFailure::other);
        EXPECT_EQ(failure->message(), QStringLiteral("disk full"));
        EXPECT_EQ(readAll(path), song);
        // Work copies begin with a dot, so QDir::Hidden is needed to see them. The one entry left
        // is the song.
        EXPECT_EQ(QDir(where).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST_F(TagWriteDisk, StaleWorkCopiesGoWhenTheNextWriteMeetsThem) {
    const QString song = scratch.copy(QStringLiteral("tone.flac"), QStringLiteral("t.flac"));
    const QString me = QString::number(::getpid());
    // A write killed in another process; one of this process that may still run.
    ASSERT_TRUE(test::writeAll(scratch.path(".orlun-edit-2147480000-5-1.flac"), "x"));
    // The number after the prefix is the process id. The other file's 2147480000 is above the ids
    // Linux hands out, so its writer counts as dead, while this one belongs to the running test
    // and must stay.
    ASSERT_TRUE(test::writeAll(scratch.path(".orlun-edit-" + me + "-5-2.flac"), "x"));
    writeTagValuesSync(song, TagValues{{TagField::title, QStringLiteral("New")}}, replaceKeepingAttributes);
    EXPECT_EQ(scratch.workFiles(), QStringList{".orlun-edit-" + me + "-5-2.flac"});
    // The write above has already removed the dead process's copy, and the one that remains is not
    // stale, so there is nothing left to remove.
    EXPECT_EQ(removeStaleTagWorkCopies(scratch.root()), 0);
}

}  // namespace
}  // namespace orlun
