// The file library's work files: recognised by name, and removed once they are a day old.

#include "core/clock.h"
#include "core/file_attributes.h"
#include "support/wait_for.h"
#include "tags/orlun_work_file.h"
#include "tags/tag_write_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace orlun {
namespace {

using test::Scratch;
using test::writeAll;

// Checks name and folder matching with tables of paths, then runs the clean-up on real scratch
// files whose times are set relative to a fixed present. The fixture turns an age into a file
// time, so a test states ages in hours and hands the same present to the clean-up, either directly
// or through a manual clock. The clean-up's result is compared with the number of files it should
// have removed.
TEST(StaleWorkFiles, Names) {
    struct Case {
        const char* path;
        bool work;
    };
    const Case cases[] = {
        {"/m/song.orlun-new-1a2b.mp3", true},
        {"/m/song.orlun-new-ff", true},
        {"C:\\m\\song.orlun-new-3.flac", true},
        {"/m/.orlun-new-/song.mp3", false},
        {"/m/song.mp3", false},
        {"/m/.orlun-edit-1-2-3.mp3", false},
        {"song.orlun-new-", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isOrlunWorkFile(QString::fromUtf8(c.path)), c.work) << c.path;
}

// The last path component decides, whatever its case and however many slashes of either kind
// follow it. A parent folder of that name, or a longer name that begins with it, does not match.
TEST(StaleWorkFiles, OnlyTheDefaultReceiveFolderIsCleanedAtStart) {
    struct Case {
        const char* folder;
        bool clean;
    };
    const Case cases[] = {
        {"/home/u/Music/Orlun", true},   {"/home/u/Music/orlun/", true},
        {"/home/u/Music/ORLUN//", true}, {"C:\\Music\\OrLun\\", true},
        {"orlun", true},                 {"/home/u/Music/Orlun Songs", false},
        {"/home/u/Music/Received", false}, {"/home/u/orlun/Music", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDefaultReceiveFolder(QString::fromUtf8(c.folder)), c.clean) << c.folder;
}

class StaleWorkFilesClean : public ::testing::Test {
protected:
    static constexpr qint64 kNowMs = 1'700'000'000'000;
    static constexpr qint64 kHourMs = 3'600'000;

    QString fileAged(const QString& relative, qint64 ageMs) {
        const QString path = scratch.path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(writeAll(path, "x"));
        const qint64 at = kNowMs - ageMs;
        // Splits milliseconds into seconds and nanoseconds: an age of 23 hours gives
        // 1,699,917,200,000 ms, so 1,699,917,200 s and 0 ns.
        const FileTime t{at / 1000, (at % 1000) * 1'000'000};
        // The times are set after the content, because writing would move the modification time to
        // the real present.
        EXPECT_TRUE(FileAttributes::writeTimes(path, {t, t}));
        return path;
    }

    Scratch scratch;
};

TEST_F(StaleWorkFilesClean, DeletesDayOldWorkFilesOnly) {
    const QString fresh = fileAged("a.orlun-new-1.mp3", 23 * kHourMs);
    const QString old = fileAged("b.orlun-new-2.mp3", 25 * kHourMs);
    // The limit is inclusive: a file of exactly 24 hours is removed.
    const QString exact = fileAged("c.orlun-new-3.mp3", 24 * kHourMs);
    const QString nested = fileAged("sub/deeper/d.orlun-new-4.flac", 48 * kHourMs);
    const QString song = fileAged("song.mp3", 100 * kHourMs);
    const QString editCopy = fileAged(".orlun-edit-1-2-3.mp3", 100 * kHourMs);
    ASSERT_TRUE(QDir().mkpath(scratch.path("folder.orlun-new-5")));
    const QString folderTime = scratch.path("folder.orlun-new-5");
    // The folder has a matching name and a very old time, yet it must stay, because only files are
    // removed.
    FileAttributes::writeTimes(folderTime, {{0, 0}, {0, 0}});

    EXPECT_EQ(cleanStaleWorkFilesSync(scratch.root(), kNowMs), 3);
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_FALSE(QFileInfo::exists(exact));
    EXPECT_FALSE(QFileInfo::exists(nested));
    EXPECT_TRUE(QFileInfo::exists(song));
    EXPECT_TRUE(QFileInfo::exists(editCopy));
    EXPECT_TRUE(QFileInfo(folderTime).isDir());

    EXPECT_EQ(cleanStaleWorkFilesSync(scratch.path("missing"), kNowMs), 0);
}

TEST_F(StaleWorkFilesClean, LinksAreNotFollowed) {
    Scratch outside;
    const QString target = outside.path("e.orlun-new-9.mp3");
    ASSERT_TRUE(writeAll(target, "x"));
    ASSERT_TRUE(FileAttributes::writeTimes(target, {{0, 0}, {0, 0}}));
    // One link leads to a folder holding an old work file, the other is itself named like one.
    // Neither may lead to a removal.
    ASSERT_TRUE(QFile::link(outside.root(), scratch.path("linked")));
    ASSERT_TRUE(QFile::link(target, scratch.path("f.orlun-new-8.mp3")));
    EXPECT_EQ(cleanStaleWorkFilesSync(scratch.root(), kNowMs), 0);
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(StaleWorkFilesClean, RunsInAWorkerWithTheClocksTime) {
    fileAged("g.orlun-new-1.mp3", 30 * kHourMs);
    fileAged("h.orlun-new-2.mp3", 2 * kHourMs);
    ManualClock clock(kNowMs);
    EXPECT_EQ(test::waitFor(cleanStaleWorkFiles(scratch.root(), clock)), 1);
    // The second file is now 25 hours old and the first is already gone, so the count is 1 again.
    clock.setNowMs(kNowMs + 23 * kHourMs);
    EXPECT_EQ(test::waitFor(cleanStaleWorkFiles(scratch.root(), clock)), 1);
}

}  // namespace
}  // namespace orlun
