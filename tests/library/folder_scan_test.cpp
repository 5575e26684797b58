/*
 * Runs scanFolders and its helpers over temporary folders whose songs are small text files
 * understood by a fake reader. A scan lists the roots, compares each song's size and modification
 * time with the cache file, reads tags where they do not match, and returns one map per song in
 * scan order. It also returns a summary, which a test hands to the next scan as previous; that
 * scan may then answer "unchanged" with no maps. The count of reads and the stamp of the cache
 * file show which of these ways was taken. The last test uses the application's own tag reader on
 * real audio files.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <map>

#include "core/errors.h"
#include "core/json.h"
#include "library/folder_scan.h"
#include "library/scan_cache.h"
#include "library/track.h"
#include "library/track_ids.h"
#include "tags/tag_reader.h"
#include "library_test_util.h"

using namespace orlun;
using namespace orlun::test;

namespace {

// Keeps the order of the scan, so tests that do not care about the order of listing sort the
// result first.
QStringList pathsOf(const TrackMaps& maps) {
    QStringList out;
    for (const auto& m : maps) out.append(jsonString(*m, "path"));
    return out;
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

class FolderScanTest : public ::testing::Test {
protected:
    QString path(const QString& rel) const { return dir.path() + QLatin1Char('/') + rel; }
    QString song(const QString& rel, const QByteArray& tags = "title=x\n", qint64 mtimeMs = -1) {
        return writeFile(path(rel), tags, mtimeMs);
    }
    // Without a cache the songs are read afresh. With a cache but no previous summary the call
    // acts like a newly started process; with both it acts like a rescan in a running one.
    ScanOutput scan(const QStringList& roots, std::optional<QString> cache = std::nullopt,
                    std::shared_ptr<const ScanSummary> previous = nullptr) {
        ScanInput in;
        in.dirs = roots;
        in.cachePath = std::move(cache);
        in.previous = std::move(previous);
        in.readTags = readerOf(reader);
        // The reports pile up over the scans of a test, so back() belongs to the latest scan.
        in.onProgress = [this](qint64 d, qint64 t, bool atOnce) {
            reports.push_back({d, t, atOnce});
        };
        return scanFolders(in);
    }
    Json readCacheFile(const QString& p) {
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return jsonParse(f.readAll()).value_or(Json());
    }

    // total covers the roots listed so far, so it grows during a scan with several roots.
    struct Report {
        qint64 done, total;
        bool atOnce;
    };
    QTemporaryDir dir;
    std::shared_ptr<FakeReader> reader = std::make_shared<FakeReader>();
    std::vector<Report> reports;
};

TEST(FolderScanNames, SkippedFolderNames) {
    struct Case {
        const char* name;
        bool skipped;
    };
    // Folders with a leading dot are skipped except .partial and .lyrics, whose names are compared
    // without regard to case. A dot further inside a name does not hide it, and neither does an
    // empty name.
    const Case cases[] = {
        {".partial", false}, {".LYRICS", false},  {".git", true},
        {".Trash", true},    {".trash-1000", true}, {".Trashes", true},
        {"$RECYCLE.BIN", true}, {"System Volume Information", true}, {"Music", false},
        {"a.b", false},      {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSkippedFolderName(QString::fromUtf8(c.name)), c.skipped) << c.name;
    }
}

TEST(FolderScanNames, AudioExtensionsAndWorkFiles) {
    for (const char* e : {"mp3", "M4A", "aac", "mp4", "Flac", "wav", "ogg", "OPUS"})
        EXPECT_TRUE(isAudioExtension(QString::fromUtf8(e))) << e;
    // Extensions are compared whole apart from their case: "mp3 " with its trailing blank is not
    // trimmed into a match.
    for (const char* e : {"txt", "lrc", "wma", "", "mp3 "})
        EXPECT_FALSE(isAudioExtension(QString::fromUtf8(e))) << e;
    // The two marks are looked for in different places: .orlun-edit- counts at the start of a
    // name, while .orlun-new- also counts after the song's own name. A leading dot alone does not
    // make a work file.
    EXPECT_TRUE(isWorkFileName(QStringLiteral(".orlun-edit-12-34-1.mp3")));
    EXPECT_TRUE(isWorkFileName(QStringLiteral("song.orlun-new-1.mp3")));
    EXPECT_FALSE(isWorkFileName(QStringLiteral("x.orlun-edit-1.mp3")));
    EXPECT_FALSE(isWorkFileName(QStringLiteral("._song.mp3")));
}

TEST_F(FolderScanTest, ListingSkipsHiddenAndTrashFoldersAndIgnoresLinks) {
    song("m/a.mp3");
    song("m/._song.mp3");
    song("m/.lyrics/l.mp3");
    song("m/.partial/p.mp3");
    song("m/.git/g.mp3");
    song("m/.Trash/t.mp3");
    song("m/$RECYCLE.BIN/r.mp3");
    song("m/sub/deeper/d.mp3");
    song("outside/o.mp3");
    // Both links lead to outside/o.mp3, so a listing that followed them would bring that song in
    // under two more paths.
    ASSERT_EQ(::symlink(path("outside/o.mp3").toUtf8().constData(), path("m/link.mp3").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(path("outside").toUtf8().constData(), path("m/linkdir").toUtf8().constData()), 0);

    // Hidden files stay in the list, as ._song.mp3 shows; the rule about leading dots applies to
    // folders.
    const QStringList expected{path("m/a.mp3"), path("m/._song.mp3"), path("m/.lyrics/l.mp3"),
                               path("m/.partial/p.mp3"), path("m/sub/deeper/d.mp3")};
    EXPECT_EQ(sorted(listFilesSkipping(path("m"))), sorted(expected));
    // A root that is itself a hidden folder or a link is listed.
    EXPECT_EQ(listFilesSkipping(path("m/.git")), QStringList{path("m/.git/g.mp3")});
    EXPECT_EQ(listFilesSkipping(path("m/linkdir")), QStringList{path("m/linkdir/o.mp3")});
    EXPECT_TRUE(listFilesSkipping(path("missing")).isEmpty());
}

TEST_F(FolderScanTest, NestedRootsCountTwiceButYieldEachFileOnce) {
    song("m/a.mp3");
    song("m/inner/b.mp3");
    song("m/inner/c.flac");
    song("m/notes.txt");
    // The second root lies inside the first and the third does not exist, so the counted files are
    // 3 + 2 = 5 while the distinct songs are 3.
    const ScanOutput out = scan({path("m"), path("m/inner"), path("missing")});
    EXPECT_EQ(sorted(pathsOf(out.maps)),
              sorted({path("m/a.mp3"), path("m/inner/b.mp3"), path("m/inner/c.flac")}));
    EXPECT_EQ(reader->reads.load(), 3);

    // One report at once after each listed root; then one per counted file.
    std::vector<Report> atOnce;
    std::copy_if(reports.begin(), reports.end(), std::back_inserter(atOnce),
                 [](const Report& r) { return r.atOnce; });
    // A root is worked through before the next one is listed. After m comes 0 of 3; its three
    // songs are then counted; listing m/inner adds its two again, giving 3 of 5. The missing root
    // makes no report at once.
    ASSERT_EQ(atOnce.size(), 2u);
    EXPECT_EQ(atOnce[0].done, 0);
    EXPECT_EQ(atOnce[0].total, 3);
    EXPECT_EQ(atOnce[1].done, 3);
    EXPECT_EQ(atOnce[1].total, 5);
    EXPECT_EQ(reports.back().done, 5);
    EXPECT_EQ(reports.back().total, 5);
}

TEST_F(FolderScanTest, FilesDifferingOnlyInCaseOrBackslashAreTwoSongs) {
    const std::pair<const char*, const char*> pairs[] = {
        {"Song.mp3", "song.mp3"},
        {"a\\b.mp3", "a/b.mp3"},  // "\\" is a file-name character, not a separator
    };
    for (const auto& [one, two] : pairs) {
        // A new root for each pair keeps the counts apart. The first pair needs a file system that
        // tells upper from lower case, or the second file would overwrite the first.
        QTemporaryDir root;
        writeFile(root.path() + "/m/" + one, "title=1\n");
        writeFile(root.path() + "/m/" + two, "title=2\n");
        const ScanOutput out = scan({root.path() + "/m"});
        ASSERT_EQ(out.maps.size(), 2u) << one;
        EXPECT_EQ(sorted(pathsOf(out.maps)),
                  sorted({root.path() + "/m/" + one, root.path() + "/m/" + two}));
        // Ids must differ too: if paths were folded or normalised before the id is made, two songs
        // would share one.
        EXPECT_NE(jsonInt(*out.maps[0], "id"), jsonInt(*out.maps[1], "id")) << one;
    }
}

// Names that are not valid UTF-8 cannot be reached through a text path: such files never
// become songs that point nowhere, and the scan names them for a notice.
TEST_F(FolderScanTest, NamesThatAreNotUtf8AreLeftOutAndReported) {
    song("m/ok.mp3");
    const QByteArray m = QFile::encodeName(path("m"));
    // Goes through the system calls because a QString path cannot carry these bytes. A failed
    // ASSERT leaves just the lambda, not the test, and requires it to return void.
    auto rawFile = [](const QByteArray& p) {
        const int fd = ::open(p.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << p.constData();
        ASSERT_EQ(::write(fd, "title=x\n", 8), 8);
        ::close(fd);
    };
    rawFile(m + "/caf\xe9.mp3");         // Latin-1
    rawFile(m + "/\xff\xfe notes.txt");  // not a song: not reported
    // The folder's name is unusable, so nothing below it can be reached either. The notice names
    // the folder once and not the song inside.
    ASSERT_EQ(::mkdir((m + "/\xff\xfe").constData(), 0755), 0);
    rawFile(m + "/\xff\xfe/in.mp3");
    const ScanOutput out = scan({path("m")});
    EXPECT_EQ(pathsOf(out.maps), QStringList{path("m/ok.mp3")});
    for (const auto& map : out.maps) EXPECT_TRUE(QFileInfo::exists(jsonString(*map, "path")));
    // Each undecodable byte shows as one U+FFFD: the single \xe9 gives one, the pair \xff\xfe
    // gives two.
    EXPECT_EQ(sorted(out.unusableNames),
              sorted({path("m/caf\uFFFD.mp3"), path("m/\uFFFD\uFFFD")}));
    EXPECT_EQ(reader->reads.load(), 1);
}

TEST_F(FolderScanTest, WorkFilesNeverBecomeSongsNorCount) {
    song("m/song.orlun-new-1.mp3");
    song("m/.orlun-edit-12-34-1.mp3");
    song("m/real.mp3");
    song("m/noextension");
    const ScanOutput out = scan({path("m")});
    EXPECT_EQ(pathsOf(out.maps), QStringList{path("m/real.mp3")});
    // Work files and files without an extension are sorted out before counting, so the progress
    // can reach its total.
    EXPECT_EQ(reports.back().total, 1);
    EXPECT_EQ(reports.back().done, 1);
}

TEST_F(FolderScanTest, StaleTagEditCopiesAreRemovedWhenTheScanMeetsThem) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString me = QString::number(::getpid());
    struct Case {
        QString name;
        qint64 ageHours;
        bool kept;
    };
    // The number after the prefix is the id of the writing process. A copy goes when that process
    // has ended or when the copy is more than a day old, whoever wrote it. Process 1 is there as
    // long as the system runs, so its fresh copy has to stay.
    const Case cases[] = {
        {".orlun-edit-2147480000-1-1.mp3", 0, false},   // its process has ended
        {".orlun-edit-" + me + "-1-2.flac", 0, true},   // a write of this process may run
        {".orlun-edit-" + me + "-1-3.mp3", 25, false},  // no write runs a day
        {".orlun-edit-1-1-4.mp3", 0, true},             // a live process
        {".orlun-edit-1-1-5.mp3", 25, false},
        {".orlun-edit-x.mp3", 0, true},                 // no process id: by age only
        {".orlun-edit-x2.mp3", 25, false},
    };
    // Age is taken from the modification time, so the old copies are dated back by 25 * 3'600'000
    // = 90'000'000 ms.
    for (const Case& c : cases) song("m/sub/" + c.name, "x", now - c.ageHours * 3'600'000);
    QDir().mkpath(path("m/.orlun-edit-9-9-9.mp3"));  // a folder is never removed
    song("m/real.mp3");
    const ScanOutput out = scan({path("m")});
    // The copies that were kept are still no songs: whether a work file is removed and whether it
    // is listed are separate decisions.
    EXPECT_EQ(pathsOf(out.maps), QStringList{path("m/real.mp3")});
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(path("m/sub/" + c.name)), c.kept) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo(path("m/.orlun-edit-9-9-9.mp3")).isDir());
}

TEST_F(FolderScanTest, RootThatIsALinkIsScannedAndUnusableRootsArePassedOver) {
    song("real/a.mp3");
    song("afile.mp3");
    ASSERT_EQ(::symlink(path("real").toUtf8().constData(), path("linked").toUtf8().constData()), 0);
    // Three kinds of unusable root are passed over without an error: a missing one, a path that
    // leads through a plain file, and a plain file itself. The song found through the link keeps
    // the link's name in its path instead of the resolved folder.
    const ScanOutput out = scan({path("linked"), path("missing"), path("afile.mp3/x"), path("afile.mp3")});
    EXPECT_EQ(pathsOf(out.maps), QStringList{path("linked/a.mp3")});
}

TEST_F(FolderScanTest, RootWhoseExistenceCannotBeTestedFailsTheScan) {
    // Looking up a link to itself fails with an error that says neither "there" nor "not there".
    // Treating it like a missing root would make its songs disappear without a word, so the scan
    // throws instead.
    ASSERT_EQ(::symlink(path("loop").toUtf8().constData(), path("loop").toUtf8().constData()), 0);
    try {
        scan({path("loop")});
        ADD_FAILURE() << "no error";
    } catch (const OrlunError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Exists failed, path = '") + path("loop")))
            << e.message().toStdString();
    }
}

TEST_F(FolderScanTest, TrackMapKeysFallbacksAndAdded) {
    // "<unknown>" and a blank album artist stand for absent values, and there is no title, so this
    // file exercises the fallbacks while b.mp3 has full tags.
    song("m/Folder/My Song.v2.mp3", "artist=<unknown>\nalbumArtist= \n", 1'650'000'123'456);
    song("m/Folder/b.mp3", tagText(QStringLiteral(" T "), QStringLiteral("Ar"), QStringLiteral("Alb"),
                                   QStringLiteral("AA")),
         500);  // before 1970 + 1 s: no date
    const ScanOutput out = scan({path("m")});
    ASSERT_EQ(out.maps.size(), 2u);
    // The order of listing within a folder is not assumed, so the two maps are told apart by their
    // paths.
    const Json& a = *out.maps[jsonString(*out.maps[0], "path").endsWith("b.mp3") ? 1 : 0];
    const Json& b = *out.maps[jsonString(*out.maps[0], "path").endsWith("b.mp3") ? 0 : 1];

    std::vector<std::string> keys;
    for (auto it = a.begin(); it != a.end(); ++it) keys.push_back(it.key());
    // The comparison covers the order of the keys as well as their presence, so a key moved
    // elsewhere in the map fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "path", "title", "artist", "album", "albumId",
                                              "durationMs", "mime", "track", "year", "albumArtist",
                                              "added", "sampleRate", "tagTitle", "tagArtist",
                                              "tagAlbum"}));
    const QString pa = path("m/Folder/My Song.v2.mp3");
    EXPECT_EQ(a["id"], trackIdOf(pa));
    // The title falls back to the file name without its last extension, so ".v2" stays; the album
    // falls back to the name of the folder.
    EXPECT_EQ(a["title"], "My Song.v2");
    EXPECT_EQ(a["album"], "Folder");
    // The album id is made from the raw tags and the path. The folder name shown as the album does
    // not take part as if it were a tag.
    EXPECT_EQ(a["albumId"], albumIdOf(QString(), QStringLiteral(" "), pa));
    // The modification time in whole seconds: 1'650'000'123'456 ms becomes 1'650'000'123. For
    // b.mp3, 500 ms gives 0, which means no date.
    EXPECT_EQ(a["added"], 1'650'000'123);
    EXPECT_EQ(a["sampleRate"], 44100);
    // The tag fields say what the file itself holds, so they stay null where the shown title and
    // album are fallbacks.
    EXPECT_TRUE(a["tagTitle"].is_null());
    EXPECT_TRUE(a["tagArtist"].is_null());
    EXPECT_TRUE(a["tagAlbum"].is_null());

    // The shown title keeps its blanks as tagged, while tagTitle is trimmed.
    EXPECT_EQ(b["title"], " T ");
    EXPECT_EQ(b["tagTitle"], "T");
    EXPECT_EQ(b["albumArtist"], "AA");
    // With an album tag the path does not affect the id: a quite different path gives the same
    // one, so an album spread over folders stays together.
    EXPECT_EQ(b["albumId"], albumIdOf(QStringLiteral("Alb"), QStringLiteral("AA"), path("m/x/y.mp3")));
    EXPECT_EQ(b["added"], 0);
}

TEST_F(FolderScanTest, WarmRescanReadsNoTagsAndLeavesTheCacheFileAlone) {
    song("m/a.mp3", "title=a\n", 1'600'000'000'000);
    song("m/b/c.mp3", "title=c\n", 1'600'000'000'000);
    const QString cache = path("support/win_tags.json");
    const ScanOutput first = scan({path("m")}, cache);
    EXPECT_EQ(reader->reads.load(), 2);
    const Json file = readCacheFile(cache);
    EXPECT_EQ(file.begin().key(), "_v");
    EXPECT_EQ(file["_v"], 3);
    // The version member and one entry for each of the two songs.
    EXPECT_EQ(file.size(), 3u);
    const auto stamp = FileStamp::of(cache);

    // The scan keeps nothing of the parsed cache: the maps handed over are the only owners.
    for (const TrackMapPtr& m : first.maps) EXPECT_EQ(m.use_count(), 1);
    ASSERT_TRUE(first.summary);
    EXPECT_EQ(first.summary->size(), 2u);

    // From the file (a new process): the same maps again.
    const ScanOutput fromFile = scan({path("m")}, cache);
    // No tags are read here either, but without a previous summary there is nothing to be
    // unchanged against, so the maps are handed over.
    EXPECT_FALSE(fromFile.unchanged);
    ASSERT_EQ(fromFile.maps.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(*fromFile.maps[i], *first.maps[i]);
    // From the summary of the scan before: nothing handed over again.
    const ScanOutput again = scan({path("m")}, cache, fromFile.summary);
    EXPECT_TRUE(again.unchanged);
    EXPECT_TRUE(again.maps.empty());
    // The very same summary object comes back, not an equal copy, since the shared pointers are
    // compared.
    EXPECT_EQ(again.summary, fromFile.summary);
    // Still the two reads of the first scan, after three scans altogether.
    EXPECT_EQ(reader->reads.load(), 2);
    EXPECT_EQ(FileStamp::of(cache), stamp);
}

TEST_F(FolderScanTest, RescanFromASummaryHandsOverWhatAFreshScanWould) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool unchanged;
        int reads;
    };
    const QString cache = path("win_tags.json");
    // The rows run in order on the same folder. Either the time or the size is enough to make a
    // song stale: "title=a2\n" has 9 bytes instead of 8 at the same time. Entries are found by
    // path, so a renamed file is read again. The final 3 reads are a.mp3, c2.mp3 and new.mp3.
    const Case cases[] = {
        {"nothing changed", [] {}, true, 0},
        {"a file touched", [this] { song("m/b/c.mp3", "title=c\n", 1'600'000'001'000); }, false, 1},
        {"a file grew, same time", [this] { song("m/a.mp3", "title=a2\n", 1'600'000'000'000); }, false, 1},
        {"a file added", [this] { song("m/z/new.mp3", "title=n\n", 1'600'000'000'000); }, false, 1},
        {"a file deleted", [this] { QFile::remove(path("m/b/d.mp3")); }, false, 0},
        {"a file renamed",
         [this] { QFile::rename(path("m/b/c.mp3"), path("m/b/c2.mp3")); }, false, 1},
        {"nothing changed again", [] {}, true, 0},
        {"the cache file replaced by another writer",
         [this, cache] {
             // The new file has the same bytes, so just its stamp tells it from the one the
             // summary belongs to. The scan then goes back to the file: the maps are handed over
             // again, but the entries still match and no tags are read.
             QFile f(cache);
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             const QByteArray text = f.readAll();
             f.close();
             QFile::remove(cache);
             writeFile(cache, text);
         },
         false, 0},
        {"the cache file removed", [cache] { QFile::remove(cache); }, false, 3},
    };
    song("m/a.mp3", "title=a\n", 1'600'000'000'000);
    song("m/b/c.mp3", "title=c\n", 1'600'000'000'000);
    song("m/b/d.mp3", "title=d\n", 1'600'000'000'000);
    // The first scan writes the cache; the one on the next line finds it complete and supplies the
    // maps that a caller would be holding.
    std::shared_ptr<const ScanSummary> previous = scan({path("m")}, cache).summary;
    TrackMaps held = scan({path("m")}, cache).maps;
    for (const auto& c : cases) {
        c.change();
        const int reads = reader->reads.load();
        const ScanOutput out = scan({path("m")}, cache, previous);
        EXPECT_EQ(out.unchanged, c.unchanged) << c.name;
        EXPECT_EQ(reader->reads.load() - reads, c.reads) << c.name;
        ASSERT_TRUE(out.summary) << c.name;
        previous = out.summary;
        // After "unchanged" the maps are empty, so the caller must go on with the ones it has;
        // replacing them here would lose the songs.
        if (!out.unchanged) held = out.maps;
        // A fresh start now reads what the caller holds.
        const ScanOutput fresh = scan({path("m")}, cache);
        // The count has not moved since the rescan, so the rescan had already stored what it read.
        EXPECT_EQ(reader->reads.load() - reads, c.reads) << c.name;
        ASSERT_EQ(fresh.maps.size(), held.size()) << c.name;
        for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(*fresh.maps[i], *held[i]) << c.name;
        EXPECT_EQ(out.summary->size(), held.size()) << c.name;
    }
}

TEST_F(FolderScanTest, RescanRewritesTheCacheOnlyWhenItsEntriesChange) {
    struct Case {
        const char* name;
        std::function<void()> change;
        QStringList roots;
        bool rewritten;
        int reads;
        qsizetype entries;
        bool unchanged = false;
    };
    const QString cache = path("win_tags.json");
    // Entries stand in the cache in scan order, so merely swapping the roots rewrites it without a
    // read. Dropping root m leaves the two songs of m/b. With nested roots a rescan hands the maps
    // over again even if nothing changed, while the last row, with a single root, reports
    // unchanged.
    const Case cases[] = {
        {"nothing changed, nested roots", [] {}, {path("m"), path("m/b")}, false, 0, 3},
        {"a file deleted", [this] { QFile::remove(path("m/b/c.mp3")); }, {path("m"), path("m/b")},
         true, 0, 2},
        {"roots in another order", [] {}, {path("m/b"), path("m")}, true, 0, 2},
        {"a file added", [this] { song("m/b/new.mp3", "title=n\n", 1'600'000'000'000); },
         {path("m/b"), path("m")}, true, 1, 3},
        {"a root dropped", [] {}, {path("m/b")}, true, 0, 2},
        {"nothing changed since", [] {}, {path("m/b")}, false, 0, 2, true},
    };
    song("m/a.mp3", "title=a\n", 1'600'000'000'000);
    song("m/b/c.mp3", "title=c\n", 1'600'000'000'000);
    song("m/b/d.mp3", "title=d\n", 1'600'000'000'000);
    std::shared_ptr<const ScanSummary> previous = scan({path("m"), path("m/b")}, cache).summary;
    for (const auto& c : cases) {
        c.change();
        // Taken after the change to the folder and before the scan, so a difference can come just
        // from the scan's own writing.
        const auto before = FileStamp::of(cache);
        const int reads = reader->reads.load();
        const ScanOutput out = scan(c.roots, cache, previous);
        previous = out.summary;
        EXPECT_EQ(FileStamp::of(cache) != before, c.rewritten) << c.name;
        EXPECT_EQ(reader->reads.load() - reads, c.reads) << c.name;
        EXPECT_EQ(out.unchanged, c.unchanged) << c.name;
        EXPECT_EQ(qsizetype(out.maps.size()), c.unchanged ? 0 : c.entries) << c.name;
        const Json file = readCacheFile(cache);
        // One more than the songs, for the version member.
        EXPECT_EQ(qsizetype(file.size()), c.entries + 1) << c.name;
        // Starts on "_v", so the increment before each comparison moves to the first song entry.
        // The keys must follow the order of the maps; in an unchanged row there are no maps and
        // the loop is empty.
        auto it = file.begin();
        for (const auto& m : out.maps) EXPECT_EQ((++it).key(), jsonString(*m, "path").toStdString()) << c.name;
    }
}

TEST_F(FolderScanTest, ChangedFileIsReadAgainAndKeepsItsAddedDate) {
    const QString a = song("m/a.mp3", "title=old\n", 1'600'000'000'000);
    song("m/gone.mp3", "title=gone\n", 1'600'000'000'000);
    const QString cache = path("win_tags.json");
    const ScanOutput first = scan({path("m")}, cache);
    ASSERT_EQ(reader->reads.load(), 2);

    // The later time makes the entry stale, and the new content also has another size, 16 bytes.
    writeFile(a, "title=new title\n", 1'700'000'000'000);
    QFile::remove(path("m/gone.mp3"));
    const auto before = FileStamp::of(cache);
    const ScanOutput second = scan({path("m")}, cache, first.summary);
    // The cache was replaced by a renamed new file, never rewritten in place.
    EXPECT_NE(FileStamp::of(cache)->inode, before->inode);
    EXPECT_EQ(reader->reads.load(), 3);
    ASSERT_EQ(second.maps.size(), 1u);
    EXPECT_EQ((*second.maps[0])["title"], "new title");
    // Taken over from the old entry. Derived afresh from the new time it would be 1'700'000'000,
    // and a mere edit of the tags would move the song to a later added date.
    EXPECT_EQ((*second.maps[0])["added"], 1'600'000'000);

    const Json file = readCacheFile(cache);
    EXPECT_EQ(file.size(), 2u);  // "_v" and a.mp3: the deleted file left the cache
    const Json& entry = file[toStd(a)];
    EXPECT_EQ(entry["mtime"], 1'700'000'000'000);
    EXPECT_EQ(entry["size"], QByteArray("title=new title\n").size());
    EXPECT_EQ(entry["m"]["title"], "new title");
}

TEST_F(FolderScanTest, UnusableCacheFilesAreReadAsEmptyAndRewritten) {
    const QString a = song("m/a.mp3", "title=a\n", 1'600'000'000'000);
    const QString cache = path("win_tags.json");
    // Entries that would match, under a cache of another version, or broken text.
    Json entry = {{"size", 8}, {"mtime", 1'600'000'000'000},
                  {"m", {{"id", 1}, {"path", toStd(a)}, {"title", "cached"}, {"added", 5}}}};
    // The dumped text ends in three closing braces, for the map, the entry and the whole. Cutting
    // 3 characters leaves it broken; the nested variant inserts its member there and closes the
    // braces again, so its depth is the one thing wrong with it. "[1,2]" is valid text but not an
    // object.
    const QByteArray variants[] = {
        jsonDump(Json{{"_v", 2}, {toStd(a), entry}}),
        jsonDump(Json{{toStd(a), entry}}),
        jsonDump(Json{{"_v", 3}, {toStd(a), entry}}).chopped(3),
        // A member nested far deeper than any cache holds (it would bring the scan down).
        jsonDump(Json{{"_v", 3}, {toStd(a), entry}}).chopped(3) + ",\"x\":" +
            QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}}}",
        QByteArray("[1,2]"),
        QByteArray(),
    };
    for (const QByteArray& text : variants) {
        writeFile(cache, text);
        const int before = reader->reads.load();
        const ScanOutput out = scan({path("m")}, cache);
        // One read although the entry matches the song, so nothing of the old cache was used.
        EXPECT_EQ(reader->reads.load(), before + 1) << text.toStdString();
        ASSERT_EQ(out.maps.size(), 1u);
        EXPECT_EQ((*out.maps[0])["title"], "a");
        EXPECT_EQ(readCacheFile(cache)["_v"], 3) << text.toStdString();
    }
    // The same entry under version 3 is used as it stands, "added" included.
    writeFile(cache, jsonDump(Json{{"_v", 3}, {toStd(a), entry}}));
    const int before = reader->reads.load();
    const ScanOutput out = scan({path("m")}, cache);
    // The control for the variants above: the entry is good in itself, and the version alone
    // decides whether it may be used.
    EXPECT_EQ(reader->reads.load(), before);
    EXPECT_EQ((*out.maps[0])["title"], "cached");
}

TEST_F(FolderScanTest, MalformedCacheEntryIsAMissAndIsRewritten) {
    const QString a = song("m/a.mp3", "title=a\n", 1'600'000'000'000);
    const QString b = song("m/b.mp3", "title=b\n", 1'600'000'000'000);
    const QString cache = path("win_tags.json");
    // Adds the right path and a matching size and time, so that an entry is turned down for the
    // fields under test and for nothing else.
    auto entry = [](const QString& p, Json m) {
        m["path"] = toStd(p);
        return Json{{"size", 8}, {"mtime", 1'600'000'000'000}, {"m", std::move(m)}};
    };
    const Json good = {{"id", 2}, {"title", "cached b"}};
    // One unreadable field in each: a number as title, text as id, no id at all, and text as year.
    const Json broken[] = {
        {{"id", 1}, {"title", 12345}},
        {{"id", "1"}},
        {{"title", "no id"}},
        {{"id", 1}, {"year", "2001"}},
    };
    for (const Json& bad : broken) {
        writeFile(cache, jsonDump(Json{{"_v", 3}, {toStd(a), entry(a, bad)}, {toStd(b), entry(b, good)}}));
        const int before = reader->reads.load();
        const ScanOutput out = scan({path("m")}, cache);
        // A bad entry costs its own song one read; the good one beside it is still used, unlike a
        // cache of the wrong version, which is dropped as a whole.
        EXPECT_EQ(reader->reads.load(), before + 1) << bad.dump();  // a.mp3 only
        ASSERT_EQ(out.maps.size(), 2u);
        EXPECT_EQ((*out.maps[0])["title"], "a");
        EXPECT_EQ((*out.maps[1])["title"], "cached b");
        for (const auto& m : out.maps) EXPECT_TRUE(Track::isReadableMap(*m));
        // The fresh tags replace the bad entry in the file, so the next scan would find a match.
        EXPECT_EQ(readCacheFile(cache)[toStd(a)]["m"]["title"], "a") << bad.dump();
    }
}

TEST_F(FolderScanTest, FileReplacedByAnotherWriterIsParsedAgain) {
    const QString a = song("m/a.mp3", "title=a\n", 1'600'000'000'000);
    const QString cache = path("win_tags.json");
    const ScanOutput first = scan({path("m")}, cache);
    // Another writer replaces the file: its content counts, not what this process wrote.
    Json entry = {{"size", 8}, {"mtime", 1'600'000'000'000},
                  {"m", {{"id", 1}, {"path", toStd(a)}, {"title", "from file"}}}};
    writeFile(cache, jsonDump(Json{{"_v", 3}, {toStd(a), entry}}));
    // The summary describes the cache file as the first scan left it and must not be answered from
    // now.
    const ScanOutput out = scan({path("m")}, cache, first.summary);
    EXPECT_FALSE(out.unchanged);
    ASSERT_EQ(out.maps.size(), 1u);
    EXPECT_EQ((*out.maps[0])["title"], "from file");
}

TEST_F(FolderScanTest, CacheThatCannotBeWrittenLeavesTheScanIntact) {
    song("m/a.mp3");
    // A plain file in the place of the folder makes writing fail whatever rights the test runs
    // with, which taking away permissions would not do for a privileged user.
    writeFile(path("blocker"), "not a folder");
    const ScanOutput out = scan({path("m")}, path("blocker/win_tags.json"));
    EXPECT_EQ(out.maps.size(), 1u);
    const ScanOutput none = scan({path("m")}, std::nullopt);
    EXPECT_EQ(none.maps.size(), 1u);
    // One read for each scan: neither had a cache to find the song in.
    EXPECT_EQ(reader->reads.load(), 2);
}

TEST_F(FolderScanTest, CacheRoundTripKeepsOrderAndValues) {
    ScanCache c;
    c.append(ScanCache::makeEntry("/m/b.mp3", 10, 20, Json{{"id", 1}, {"path", "/m/b.mp3"}}));
    // Covers the awkward values: sizes and times of -1, a key outside ASCII and a null member,
    // which must come back as null and not be left out.
    c.append(ScanCache::makeEntry("/m/\xC3\xA9.mp3", -1, -1, Json{{"id", 2}, {"title", nullptr}}));
    const QByteArray bytes = c.toBytes();
    // Fixes the layout to the byte, with the version first and size and time before the map.
    EXPECT_TRUE(bytes.startsWith("{\"_v\":3,\"/m/b.mp3\":{\"size\":10,\"mtime\":20,\"m\":{"));
    const auto back = ScanCache::fromBytes(bytes);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ(back->entries()[0].key, "/m/b.mp3");
    EXPECT_EQ(back->entries()[1].size, -1);
    EXPECT_EQ(*back->find("/m/\xC3\xA9.mp3")->map, (Json{{"id", 2}, {"title", nullptr}}));
    // Writing what was read gives the same bytes, so passing a cache through memory does not alter
    // the file.
    EXPECT_EQ(back->toBytes(), bytes);
    // Members that are not objects, or without "m", never match a file.
    const auto odd = ScanCache::fromBytes(R"({"_v":3,"/x":5,"/y":{"size":1,"mtime":2},"/z":[{"a":[1]}]})");
    ASSERT_TRUE(odd.has_value());
    // The odd members are kept as entries with a null map instead of making the whole cache
    // unusable; the version member is not counted.
    EXPECT_EQ(odd->size(), 3u);
    for (const auto& e : odd->entries()) EXPECT_EQ(e.map, nullptr);
}

}  // namespace

namespace {

// The application's own tag reader over copies of the committed audio fixtures.
TEST(FolderScanFixtures, EveryFixtureBecomesASongWithItsFormat) {
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Music");
    QDir().mkpath(root + QStringLiteral("/Album"));
    const QDir fixtures(QStringLiteral(ORLUN_FIXTURES_DIR "/audio"));
    const QStringList names = fixtures.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& n : names) {
        // The copies go into a folder named Album, which the fallback for a song without an album
        // tag relies on further down.
        ASSERT_TRUE(QFile::copy(fixtures.filePath(n), root + QStringLiteral("/Album/") + n));
    }
    ScanInput in;
    in.dirs = {root};
    in.readTags = [](const QString& p, bool withArt) { return readTags(p, withArt); };
    const ScanOutput out = scanFolders(in);
    // Expects a song for each fixture, so a file of another kind in that folder would fail here.
    ASSERT_EQ(out.maps.size(), size_t(names.size()));

    // Looked up with at(), which throws for an extension that is not listed: a fixture in a new
    // format needs a row here.
    const std::map<QString, std::string> mimeByExt = {
        {"mp3", "audio/mpeg"}, {"flac", "audio/flac"}, {"m4a", "audio/mp4"},
        {"ogg", "audio/ogg"},  {"opus", "audio/opus"}, {"wav", "audio/wav"}};
    for (const auto& m : out.maps) {
        const QString p = jsonString(*m, "path");
        const QString ext = p.mid(p.lastIndexOf(QLatin1Char('.')) + 1);
        EXPECT_EQ((*m)["mime"], mimeByExt.at(ext)) << p.toStdString();
        EXPECT_GT((*m)["durationMs"].get<qint64>(), 0) << p.toStdString();
        EXPECT_GT((*m)["sampleRate"].get<qint64>(), 0) << p.toStdString();
        // The map must also be readable as a Track, which is the form the rest of the library
        // works with.
        const Track t = Track::fromMap(*m);
        EXPECT_TRUE(t.isPlayable()) << p.toStdString();
        if (p.endsWith(QLatin1String("tone.flac"))) {
            EXPECT_EQ(t.title, QStringLiteral("Flac Title"));
            EXPECT_EQ(t.album, QStringLiteral("Flac Album"));
            EXPECT_EQ(t.track, 5);
        }
        // Untagged, so the title comes from the file name and the album from the folder, while the
        // tag fields stay null.
        if (p.endsWith(QLatin1String("silence.wav"))) {
            EXPECT_EQ((*m)["title"], "silence");
            EXPECT_EQ((*m)["album"], "Album");
            EXPECT_TRUE((*m)["tagTitle"].is_null());
        }
        // Checks that text outside the Latin alphabet comes through the tag reader and the map
        // undamaged.
        if (p.endsWith(QLatin1String("id3v23-ja.mp3"))) {
            EXPECT_EQ(t.title, QStringLiteral("日本語のタイトル"));
            EXPECT_EQ(t.artist, QStringLiteral("歌手"));
        }
    }
}

}  // namespace
