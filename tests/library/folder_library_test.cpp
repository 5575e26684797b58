/*
 * Drives a FolderLibrary and the MediaLibrary it feeds over real temporary folders, with a fake
 * tag reader, preferences in memory and a clock moved by hand. The folders come from load() or
 * setDirs(); a reload then scans them in a worker, and the result comes back through the event
 * loop. Most tests just wait for the returned task. Those about order and progress hold the fake
 * reader inside a read, which freezes the scan at a known file while the test looks at the state.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "support/wait_for.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "library/music_dir.h"
#include "library/track_ids.h"
#include "library_test_util.h"

using namespace orlun;
using namespace orlun::test;

namespace {

QStringList paths(const QList<Track>& tracks) {
    QStringList out;
    for (const Track& t : tracks) out.append(t.path);
    out.sort();
    return out;
}

class FolderLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders.setTagReader(readerOf(reader));
        // Keeps the scans of the fixture away from the default cache in the application support
        // folder, which would carry entries from one run into the next.
        folders.setCachePath(path("support/win_tags.json"));
    }
    QString path(const QString& rel) const { return dir.path() + QLatin1Char('/') + rel; }
    QString song(const QString& rel, const QByteArray& tags = "title=x\n") {
        return writeFile(path(rel), tags);
    }
    // Waits until the held reader has started one more read, running the event loop meanwhile
    // (a queued scan starts from it).
    void waitEntered(bool pump = false) {
        // Blocking is right while the worker needs nothing from this thread. A scan whose start is
        // still queued on the event loop would not begin that way and the test would hang, so such
        // callers pass pump and poll in steps of 5 ms.
        if (!pump) return reader->entered.acquire();
        while (!reader->entered.tryAcquire(1, 5)) QCoreApplication::processEvents();
    }
    // Lets queued calls of finished workers run.
    void settle() {
        // Several rounds, because handling one queued call may post another.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    // The order of the fields matters: folders works on media, prefs and clock, so it has to be
    // built after them and destroyed before them.
    QTemporaryDir dir;
    MemoryPrefStore prefs;
    ManualClock clock;
    MediaLibrary media;
    FolderLibrary folders{media, prefs, clock};
    std::shared_ptr<FakeReader> reader = std::make_shared<FakeReader>();
};

TEST_F(FolderLibraryTest, LoadReadsStoredFoldersOrTheDefault) {
    // HOME belongs to the whole process, so the value is kept and put back before the second half
    // of the test.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", path("home").toUtf8());
    folders.load();
    EXPECT_EQ(folders.musicDirs(), QStringList{path("home/Music")});
    // Joining an empty HOME with the folder name would give /Music at the root of the disk; an
    // unset HOME has the same trap.
    qputenv("HOME", "");
    EXPECT_NE(defaultMusicDir(), QStringLiteral("/Music"));
    qunsetenv("HOME");
    EXPECT_TRUE(defaultMusicDir().endsWith(QStringLiteral("/Music")));
    EXPECT_NE(defaultMusicDir(), QStringLiteral("/Music"));  // home from the password database
    qputenv("HOME", savedHome);

    // Stored lists are taken as they stand; an empty list means no music folder.
    for (const QStringList& stored : {QStringList{"/a\\b/", "/c"}, QStringList{}}) {
        // The trailing slash and the backslash of the first list must survive, because load() does
        // not normalise as setDirs() does.
        prefs.setStringList(QStringLiteral("win.musicDirs"), stored);
        folders.load();
        EXPECT_EQ(folders.musicDirs(), stored);
        EXPECT_EQ(folders.scanDirs(), stored);
    }
}

TEST_F(FolderLibraryTest, SetDirsNormalisesStoresAndReloads) {
    song("m/a.mp3");
    int changes = 0;
    folders.setOnDirsChanged([&] { ++changes; });
    // Four entries become three: without their trailing slashes the first two are the same folder,
    // while n\x and N\x differ in case and both stay.
    test::waitFor(folders.setDirs({path("m") + "//", path("m"), path("n\\x/"), path("N\\x")}));
    const QStringList expected{path("m"), path("n\\x"), path("N\\x")};  // "\\" is kept
    EXPECT_EQ(folders.musicDirs(), expected);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("win.musicDirs")), expected);
    EXPECT_EQ(changes, 1);
    // The task of setDirs() covers the scan it starts, so the songs are there without a separate
    // reload.
    EXPECT_EQ(media.status(), LibraryStatus::ready);
    EXPECT_EQ(paths(media.tracks()), QStringList{path("m/a.mp3")});
    EXPECT_FALSE(folders.scanProgress().has_value());
}

TEST_F(FolderLibraryTest, ExtraDirsJoinTheRootsUnlessCoveredByAMusicFolder) {
    prefs.setStringList(QStringLiteral("win.musicDirs"), {path("m")});
    folders.load();
    int changes = 0;
    folders.setOnDirsChanged([&] { ++changes; });
    int reloads = 0;
    QObject::connect(&media, &MediaLibrary::changed, [&] {
        // The signal also reports other changes of the library, so a reload is recognised by the
        // loading state.
        if (media.status() == LibraryStatus::loading) ++reloads;
    });

    struct Case {
        QStringList extra;
        QStringList roots;
        int changes;
    };
    // The rows build on each other and the last number is a running total: the third row raises it
    // to 1, and the fourth, which names the same folder again, leaves it there. Empty names are
    // dropped and duplicates merged. mx/Orlun shows that coverage is decided by whole folder
    // names, since "mx" merely begins with "m".
    const Case cases[] = {
        {{path("m/Orlun"), ""}, {path("m")}, 0},          // inside a music folder
        {{path("m")}, {path("m")}, 0},                    // the music folder itself
        {{path("mx/Orlun/"), path("mx/Orlun")}, {path("m"), path("mx/Orlun")}, 1},
        {{path("mx/Orlun")}, {path("m"), path("mx/Orlun")}, 1},  // unchanged: nothing
        {{path("M/Orlun")}, {path("m"), path("M/Orlun")}, 2},    // case counts
        {{}, {path("m")}, 3},
    };
    for (const auto& c : cases) {
        test::waitFor(folders.setExtraDirs(c.extra));
        EXPECT_EQ(folders.scanDirs(), c.roots) << c.extra.join(',').toStdString();
        EXPECT_EQ(changes, c.changes) << c.extra.join(',').toStdString();
        EXPECT_EQ(reloads, c.changes) << c.extra.join(',').toStdString();
    }
}

TEST_F(FolderLibraryTest, HiddenPathsAndExcludedFoldersAreDropped) {
    song("m/x/a.mp3");
    song("m/x/y/b.mp3");
    song("m/xy/c.mp3");
    song("m/Hidden.mp3");
    song("m/hidden.mp3");
    song("m/a\\b.mp3");  // "\\" is a file-name character: not the song b.mp3 in m/a
    song("m/a/b.mp3");
    prefs.setStringList(QStringLiteral("win.musicDirs"), {path("m")});
    folders.load();
    // Hidden paths are compared exactly: Hidden.mp3 goes while hidden.mp3 stays.
    folders.setHiddenPaths([this] {
        return QSet<QString>{path("m/Hidden.mp3"), path("m/a\\b.mp3")};
    });
    // An excluded folder takes its subfolders with it, so x/y/b.mp3 goes too, but m/xy merely
    // shares the first letters and stays.
    folders.setExcludedDirs([this] { return QSet<QString>{path("m/x")}; });
    test::waitFor(media.reload());
    EXPECT_EQ(paths(media.tracks()),
              (QStringList{path("m/a/b.mp3"), path("m/hidden.mp3"), path("m/xy/c.mp3")}));

    // Artwork is known only for the songs the last scan delivered.
    reader->art = QByteArray("tiny");
    // The song exists on disk but was excluded from the scan. Its id must be turned down before
    // the reader is asked, hence the count of 0 below.
    EXPECT_FALSE(test::waitFor(folders.artwork(trackIdOf(path("m/x/a.mp3")), 100)).has_value());
    EXPECT_EQ(reader->artReads.load(), 0);
}

TEST_F(FolderLibraryTest, ReloadOfUnchangedFoldersKeepsTheSongsAndFollowsTheFilters) {
    const QString a = song("m/a.mp3");
    const QString b = song("m/b.mp3", "title=b\nsampleRate=96000\n");
    const QString c = song("m/x/c.mp3");
    QSet<QString> hidden, excluded;
    // The functions capture the sets by reference, so a step changes a filter without announcing
    // it; the next reload has to ask for the current sets.
    folders.setHiddenPaths([&] { return hidden; });
    folders.setExcludedDirs([&] { return excluded; });
    test::waitFor(folders.setDirs({path("m")}));
    ASSERT_EQ(paths(media.tracks()), (QStringList{a, b, c}));

    struct Step {
        const char* name;
        std::function<void()> change;
        QStringList songs;
        int reads;
        bool rebuilt;
    };
    // The steps run in order on the same folders. Hiding, excluding and lifting cost no reads,
    // because the tags are already known; a new or altered file costs one. A song added under
    // m/d.mp3 stays for the steps after it.
    const Step steps[] = {
        {"nothing changed", [] {}, {a, b, c}, 0, false},
        {"a song hidden", [&] { hidden = {b}; }, {a, c}, 0, true},
        {"a folder excluded", [&] { excluded = {path("m/x")}; }, {a}, 0, true},
        {"nothing changed since", [] {}, {a}, 0, false},
        {"both lifted", [&] { hidden.clear(); excluded.clear(); }, {a, b, c}, 0, true},
        {"a song added", [&] { song("m/d.mp3"); }, {a, b, path("m/d.mp3"), c}, 1, true},
        {"a song's tags changed", [&] { song("m/a.mp3", "title=longer title\n"); },
         {a, b, path("m/d.mp3"), c}, 1, true},
        {"nothing changed at last", [] {}, {a, b, path("m/d.mp3"), c}, 0, false},
    };
    for (const Step& step : steps) {
        step.change();
        // The address of the list's storage stands for its identity: if it is the same after the
        // reload, the library kept its songs instead of building an equal list.
        const Track* before = media.allTracks().constData();
        const int reads = reader->reads.load();
        test::waitFor(media.reload());
        EXPECT_FALSE(media.error().has_value()) << step.name;
        EXPECT_EQ(paths(media.tracks()), step.songs) << step.name;
        EXPECT_EQ(reader->reads.load() - reads, step.reads) << step.name;
        EXPECT_EQ(media.allTracks().constData() != before, step.rebuilt) << step.name;
        // The rate follows the filtered songs: 96000 for b.mp3 vanishes while it is hidden and
        // returns when the filter is lifted, without another read.
        EXPECT_EQ(folders.sampleRateOf(trackIdOf(b)),
                  step.songs.contains(b) ? std::optional<int>(96000) : std::nullopt)
            << step.name;
    }
    EXPECT_EQ(media.byPath(a)->title, "longer title");
}

QByteArray pngOf(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    // QBuffer writes straight into bytes, so the picture is complete there before buf is closed.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

TEST_F(FolderLibraryTest, ArtworkIsReadInAWorkerAndScaledThroughTheLibrary) {
    const QString a = song("m/a.mp3");
    prefs.setStringList(QStringLiteral("win.musicDirs"), {path("m")});
    folders.load();
    test::waitFor(media.reload());
    reader->art = pngOf(1000, 500);
    const auto pic = test::waitFor(media.artwork(trackIdOf(a), 300));
    ASSERT_TRUE(pic.has_value());
    const QImage img = QImage::fromData(*pic, "PNG");
    EXPECT_EQ(img.size(), QSize(300, 150));
    EXPECT_EQ(reader->artReads.load(), 1);
    // The same song at the same size is answered without going back to the file, so the count of
    // artwork reads stays at 1.
    EXPECT_EQ(test::waitFor(media.artwork(trackIdOf(a), 300)), pic);
    EXPECT_EQ(reader->artReads.load(), 1);
    EXPECT_FALSE(test::waitFor(media.artwork(trackIdOf(path("m/none.mp3")), 300)).has_value());
}

TEST_F(FolderLibraryTest, ScansRunOneAtATimeAndTheNewestResultCounts) {
    song("m/a.mp3");
    prefs.setStringList(QStringLiteral("win.musicDirs"), {path("m")});
    folders.load();
    // Has to be set before the reload, or the worker could pass the first file before the test can
    // catch it.
    reader->hold = true;
    auto first = media.reload();
    waitEntered();  // the first scan reads a.mp3
    // The worker has listed the folder by now, but its report is still queued because the event
    // loop has not run. What shows is the value set at the start.
    EXPECT_EQ(folders.scanProgress(), (ScanProgress{0, 0}));

    // Meanwhile the song is deleted and another arrives; a second reload is asked for.
    QFile::remove(path("m/a.mp3"));
    song("m/b.mp3");
    auto second = media.reload();
    settle();
    // The event loop has just had its chance to start the second scan, so a count of 1 means that
    // it is really waiting.
    EXPECT_EQ(reader->reads.load(), 1);  // the second scan waits for the first

    reader->released.release();
    test::waitFor(std::move(first));
    waitEntered(true);  // the second scan reads b.mp3
    // The first result has arrived but a newer reload is pending, so it must not make the library
    // ready: it still contains the deleted a.mp3.
    EXPECT_EQ(media.status(), LibraryStatus::loading);
    EXPECT_TRUE(folders.scanProgress().has_value());  // the second scan still runs
    // Lifted before the release, so that just the read now waiting needs a permit.
    reader->hold = false;
    reader->released.release();
    test::waitFor(std::move(second));
    // The highest number of reads running at the same time: 1 shows that the two scans did not
    // overlap.
    EXPECT_EQ(reader->maxRunning.load(), 1);
    EXPECT_EQ(media.status(), LibraryStatus::ready);
    EXPECT_EQ(paths(media.tracks()), QStringList{path("m/b.mp3")});
    EXPECT_FALSE(folders.scanProgress().has_value());
}

TEST_F(FolderLibraryTest, ProgressIsPublishedEvery120MsOfTheClock) {
    for (int i = 0; i < 4; ++i) song(QStringLiteral("m/%1.mp3").arg(i));
    // Not an audio file, so the totals below are 4 and not 5.
    song("m/skip.txt");
    prefs.setStringList(QStringLiteral("win.musicDirs"), {path("m")});
    folders.load();
    std::vector<std::optional<ScanProgress>> seen;
    QObject::connect(&folders, &FolderLibrary::scanProgressChanged,
                     [&] { seen.push_back(folders.scanProgress()); });
    // With the reader held, each release lets one file through, which makes the counts below exact
    // instead of a matter of timing.
    reader->hold = true;
    auto task = media.reload();
    waitEntered();
    reader->released.release();
    waitEntered();  // the worker now holds in the second file: done = 2
    settle();                   // the report made after listing arrives
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], (ScanProgress{0, 0}));
    // A file is counted before its tags are read, so a worker held in the second file has counted
    // 2 of 4 by the time the report is delivered.
    EXPECT_EQ(seen.back(), (ScanProgress{2, 4}));

    reader->released.release();
    waitEntered();  // third file: done = 3
    settle();
    EXPECT_EQ(folders.scanProgress(), (ScanProgress{2, 4}));  // nothing before the period
    // One millisecond short of the period shows nothing new. The next one publishes the pending 3
    // of 4 although the worker is still held and sends no further report.
    clock.advance(FolderLibrary::kProgressPeriodMs - 1);
    EXPECT_EQ(folders.scanProgress(), (ScanProgress{2, 4}));
    clock.advance(1);
    EXPECT_EQ(folders.scanProgress(), (ScanProgress{3, 4}));

    reader->hold = false;
    reader->released.release(2);
    test::waitFor(std::move(task));
    EXPECT_FALSE(folders.scanProgress().has_value());
    // The end of the scan is announced through the signal too, so a listener can take its progress
    // display down.
    EXPECT_EQ(seen.back(), std::nullopt);
    EXPECT_EQ(media.tracks().size(), 4);
}

TEST_F(FolderLibraryTest, FailedScanResetsProgressAndReachesTheLibrary) {
    // A link to itself: looking it up ends in an error instead of a plain "not there", which is
    // what makes the scan fail.
    ASSERT_EQ(::symlink(path("loop").toUtf8().constData(), path("loop").toUtf8().constData()), 0);
    prefs.setStringList(QStringLiteral("win.musicDirs"), {path("loop")});
    folders.load();
    test::waitFor(media.reload());
    // A failed scan still ends the loading state; the failure is told by error() alone, so code
    // that checks just the status would miss it.
    EXPECT_EQ(media.status(), LibraryStatus::ready);
    ASSERT_TRUE(media.error().has_value());
    EXPECT_TRUE(media.error()->startsWith(QStringLiteral("Exists failed")));
    EXPECT_FALSE(folders.scanProgress().has_value());
}

TEST_F(FolderLibraryTest, DefaultCacheLivesInTheApplicationSupportFolder) {
    MediaLibrary other;
    // A second instance is needed because SetUp has already given the one of the fixture another
    // cache path.
    FolderLibrary fresh(other, prefs, clock);
    ASSERT_TRUE(fresh.cachePath().has_value());
    EXPECT_TRUE(fresh.cachePath()->endsWith(QStringLiteral("/win_tags.json")));
}

TEST_F(FolderLibraryTest, ImportProgressNotifiesOnChangeOnly) {
    int n = 0;
    QObject::connect(&folders, &FolderLibrary::importProgressChanged, [&] { ++n; });
    folders.setImportProgress(ScanProgress{1, 3});
    folders.setImportProgress(ScanProgress{1, 3});
    folders.setImportProgress(std::nullopt);
    // The first value and the reset count; the repeated 1 of 3 in between is equal to the value
    // held and stays silent.
    EXPECT_EQ(n, 2);
}

}  // namespace

TEST_F(FolderLibraryTest, SampleRatesFollowTheLastQuery) {
    const QString plain = song("m/plain.mp3");
    const QString high = song("m/high.mp3", "title=h\nsampleRate=96000\n");
    const QString none = song("m/none.mp3", "title=n\nsampleRate=0\n");
    test::waitFor(folders.setDirs({path("m")}));
    struct Case { QString path; std::optional<int> rate; };
    // The three cases: the rate the fake reader gives when the tags name none, a rate from the
    // tags, and a stored 0, which counts as unknown.
    for (const Case& c : {Case{plain, 44100}, Case{high, 96000}, Case{none, std::nullopt}}) {
        EXPECT_EQ(folders.sampleRateOf(trackIdOf(c.path)), c.rate) << c.path.toStdString();
    }
    EXPECT_EQ(folders.sampleRateOf(trackIdOf(path("m/elsewhere.mp3"))), std::nullopt);
    // A song gone from the folders loses its rate at the next query.
    QFile::remove(high);
    test::waitFor(media.reload());
    EXPECT_EQ(folders.sampleRateOf(trackIdOf(high)), std::nullopt);
}
