/*
 * Checks how FolderWatch turns file events into track reloads and lyrics rescans. The fixture's
 * watcher factory returns nothing, so its tests pass events straight to handleEvent(), move a
 * manual clock past the settle time and read two counters to see which work ran. One test starts a
 * second watch that gets its events from real file writes but still settles by the manual clock.
 * The last test checks the skipped-folder rule as a plain function, without the fixture.
 */
#include "library/folder_watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "library_test_util.h"
#include "settings/desktop_prefs.h"
#include "support/wait_for.h"

using namespace orlun;

namespace {

using Kind = FolderEvent::Kind;

// The counter is taken by value so the coroutine frame shares ownership of it. QCoro tasks start
// at once, so the count rises at the call itself.
QCoro::Task<TrackMaps> countedScan(std::shared_ptr<int> scans) {
    ++*scans;
    co_return TrackMaps{};
}

// Member order matters: `watch` holds references to members declared above it and is destroyed
// before them, and `tmp` goes last of all. `reloads` dies before `media`, which is why the track
// source keeps its own shared pointer.
class FolderWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path() + "/Music";
        QDir().mkpath(root);
        store.setStringList("win.musicDirs", {root, tmp.path() + "/Missing"});
        folders.load();
        media.setTrackSource([s = reloads] { return countedScan(s); });
        // No watch preference is stored here, so the tests rely on its default being on.
        test::waitFor(prefs.load(store));
        watch.setOnLyricsChanged([this] { ++lyricsScans; });
        // Records each root a watcher is asked for, then supplies none, so no real file event can
        // disturb the counters.
        watch.setWatcherFactory([this](const QString& r) -> std::unique_ptr<FolderWatcher> {
            watcherRoots.append(r);
            return nullptr;
        });
        folders.setOnDirsChanged([this] { watch.refresh(); });
    }

    // Paths are taken relative to the root unless they start with "/", so "a.mp3" becomes root +
    // "/a.mp3" while the root itself passes unchanged. An empty `dest` stays empty instead of
    // turning into the root.
    FolderEvent ev(Kind kind, const QString& rel, bool isDir = false, const QString& dest = {}) {
        const auto abs = [this](const QString& r) { return r.startsWith('/') ? r : root + "/" + r; };
        return FolderEvent{kind, abs(rel), isDir, dest.isEmpty() ? QString() : abs(dest)};
    }

    QTemporaryDir tmp;
    QString root;
    MemoryPrefStore store;
    ManualClock clock;
    MediaLibrary media;
    FolderLibrary folders{media, store, clock};
    DesktopPrefs prefs{nullptr};
    FolderWatch watch{folders, media, prefs, [this] { return prefs.watchFolders(); }, clock};
    std::shared_ptr<int> reloads = std::make_shared<int>(0);
    int lyricsScans = 0;
    QStringList watcherRoots;
};

TEST_F(FolderWatchTest, EachEventLeadsToAReloadALyricsRescanOrNothing) {
    enum Outcome { nothing, reload, lyrics, both };
    struct Case {
        const char* name;
        FolderEvent event;
        Outcome outcome;
    };
    watch.start();
    // The kind matters as much as the name: creating notes.txt does nothing but deleting it
    // reloads, and a lyrics file rescans lyrics when written but reloads tracks when deleted or
    // renamed. For a move out of .partial the new name decides, so a.mp3 arriving as a.txt is
    // ignored.
    const std::vector<Case> cases = {
        {"new song", ev(Kind::created, "a.mp3"), reload},
        {"changed song, extension in capitals", ev(Kind::modified, "x/A.FLAC"), reload},
        {"new lyrics file", ev(Kind::created, "a.lrc"), lyrics},
        {"saved lyrics file", ev(Kind::modified, "x/a.LRC"), lyrics},
        {"deleted lyrics file", ev(Kind::deleted, "a.lrc"), reload},
        {"renamed lyrics file", ev(Kind::moved, "a.lrc", false, "b.lrc"), reload},
        {"new empty folder", ev(Kind::created, "Album", true), reload},
        {"new text file", ev(Kind::created, "notes.txt"), nothing},
        {"deleted text file", ev(Kind::deleted, "notes.txt"), reload},
        {"the root's own change", ev(Kind::modified, root, true), nothing},
        {"inside the sync lyrics folder", ev(Kind::created, ".lyrics/a.lrc"), nothing},
        {"the sync lyrics folder itself", ev(Kind::created, ".lyrics", true), nothing},
        {"inside .git", ev(Kind::created, ".git/a.mp3"), nothing},
        {"inside a trash folder deeper down", ev(Kind::modified, "a/.Trash/b/x.mp3"), nothing},
        {"a song whose name begins with a dot", ev(Kind::created, "._a.mp3"), reload},
        {"a deleted folder counts as a file", ev(Kind::deleted, ".git", true), reload},
        {"tag-edit work file written", ev(Kind::created, ".orlun-edit-1-2-3.mp3"), nothing},
        {"tag-edit work file changed", ev(Kind::modified, ".orlun-edit-1-2-3.mp3"), nothing},
        {"tag-edit work file moved into place",
         ev(Kind::moved, ".orlun-edit-1-2-3.mp3", false, "a.mp3"), reload},
        {"sync work file", ev(Kind::created, "a.orlun-new-1f2e.mp3"), nothing},
        {"transfer still arriving", ev(Kind::modified, ".partial/a.mp3"), nothing},
        {"lyrics arriving below .partial", ev(Kind::created, ".partial/a.lrc"), nothing},
        {"transfer moved out as a song", ev(Kind::moved, ".partial/a.mp3", false, "a.mp3"), reload},
        {"transfer moved within .partial", ev(Kind::moved, ".partial/a", false, ".partial/a.mp3"),
         nothing},
        {"transfer moved out without an audio name",
         ev(Kind::moved, ".partial/a.mp3", false, "a.txt"), nothing},
        {"outside every root", ev(Kind::created, "/elsewhere/.git/a.mp3"), reload},
        {"events were lost", FolderEvent{Kind::overflow, root, true, {}}, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *reloads = 0;
        lyricsScans = 0;
        watch.handleEvent(c.event);
        // Reaching the settle time exactly also fires what this case started, so no timer is
        // carried into the next one.
        clock.advance(FolderWatch::kSettleMs);
        EXPECT_EQ(*reloads, c.outcome == reload || c.outcome == both ? 1 : 0);
        EXPECT_EQ(lyricsScans, c.outcome == lyrics || c.outcome == both ? 1 : 0);
    }
}

TEST_F(FolderWatchTest, TenCopiedSongsGiveOneReloadThreeSecondsAfterTheLastEvent) {
    watch.start();
    for (int i = 0; i < 10; ++i) {
        watch.handleEvent(ev(Kind::created, QString("s%1.mp3").arg(i)));
        watch.handleEvent(ev(Kind::modified, QString("s%1.mp3").arg(i)));
        clock.advance(100);
    }
    // The last events come at 900 ms and the loop ends at 1000 ms, so this stops at 900 +
    // kSettleMs - 1, one millisecond before the reload is due.
    clock.advance(FolderWatch::kSettleMs - 100 - 1);
    EXPECT_EQ(*reloads, 0);
    clock.advance(1);
    EXPECT_EQ(*reloads, 1);
    clock.advance(60'000);
    EXPECT_EQ(*reloads, 1);
    EXPECT_EQ(lyricsScans, 0);
}

TEST_F(FolderWatchTest, SongsAndLyricsSettleApart) {
    watch.start();
    watch.handleEvent(ev(Kind::created, "a.mp3"));
    clock.advance(2000);
    watch.handleEvent(ev(Kind::modified, "a.lrc"));
    clock.advance(1000);
    // The song came at 0 ms and the lyrics at 2000 ms, and the clock now shows 3000 ms. With one
    // shared timer the lyrics event would have pushed this reload back to 5000 ms.
    EXPECT_EQ(*reloads, 1);
    EXPECT_EQ(lyricsScans, 0);
    clock.advance(2000);
    EXPECT_EQ(lyricsScans, 1);
    EXPECT_EQ(*reloads, 1);
}

TEST_F(FolderWatchTest, TurningWatchingOffDropsPendingWork) {
    watch.start();
    watch.handleEvent(ev(Kind::created, "a.mp3"));
    watch.handleEvent(ev(Kind::created, "a.lrc"));
    prefs.setWatchFolders(false);
    EXPECT_TRUE(watch.watchedRoots().isEmpty());
    clock.advance(10'000);
    EXPECT_EQ(*reloads, 0);
    EXPECT_EQ(lyricsScans, 0);
}

TEST_F(FolderWatchTest, FollowsThePreferenceAndTheScanRoots) {
    watch.start();
    const QStringList roots{root, tmp.path() + "/Missing"};
    // The missing root still counts as watched although no watcher was requested for it, so the
    // two lists differ on purpose.
    EXPECT_EQ(watch.watchedRoots(), roots);
    EXPECT_EQ(watcherRoots, QStringList{root});  // a missing root is not watched

    prefs.setCloseToTray(false);  // another preference: nothing restarts
    EXPECT_EQ(watcherRoots.size(), 1);

    prefs.setWatchFolders(false);
    EXPECT_TRUE(watch.watchedRoots().isEmpty());
    prefs.setWatchFolders(true);
    EXPECT_EQ(watcherRoots, (QStringList{root, root}));

    QDir().mkpath(tmp.path() + "/Received");
    test::waitFor(folders.setExtraDirs({tmp.path() + "/Received"}));
    EXPECT_EQ(watch.watchedRoots().size(), 3);
    EXPECT_EQ(watcherRoots.last(), tmp.path() + "/Received");

    watch.stop();
    prefs.setWatchFolders(false);
    prefs.setWatchFolders(true);
    EXPECT_TRUE(watch.watchedRoots().isEmpty());  // no longer following the preference
}

TEST_F(FolderWatchTest, RealFileChangesReachTheLibrary) {
    // No watcher factory is set on this one, so it makes its own watcher. The fixture's `watch` is
    // never started here and adds nothing to the counters.
    FolderWatch real(folders, media, prefs, [this] { return prefs.watchFolders(); }, clock);
    real.setOnLyricsChanged([this] { ++lyricsScans; });
    real.start();
    QDeadlineTimer ready(5000);
    while (!real.isReady() && !ready.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(real.isReady());

    const auto settle = [this] {
        // The kernel has queued the events when the writes return; run the loop until
        // the watch has taken them.
        QDeadlineTimer deadline(5000);
        // A pending timer on the manual clock shows that an event was taken. The previous timer
        // must have fired before new files are written, or this loop would end at once. The
        // deadline runs on real time.
        while (clock.pendingTimers() == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Takes in the rest of the burst, since an event handled after the clock is advanced would
        // begin a new settle time and cause another reload.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    for (int i = 0; i < 10; ++i) test::writeFile(root + QString("/Album/s%1.mp3").arg(i), "x");
    settle();
    clock.advance(FolderWatch::kSettleMs);
    EXPECT_EQ(*reloads, 1);
    EXPECT_EQ(lyricsScans, 0);

    test::writeFile(root + "/Album/s1.lrc", "[00:01]x");
    settle();
    clock.advance(FolderWatch::kSettleMs);
    EXPECT_EQ(lyricsScans, 1);
    EXPECT_EQ(*reloads, 1);
}

TEST(FolderWatchSkip, IsUnderSkippedFolderLooksBelowTheRootOnly) {
    struct Case {
        const char* path;
        QStringList roots;
        bool isDir;
        bool skipped;
    };
    // The last path component counts only when it is a folder, so "/m/.git" is skipped with isDir
    // set and kept without it. Folders named in the root do not count, as "/.m" shows. The
    // .partial and .lyrics folders give false here, so the events ignored below them in the table
    // above depend on another check.
    const std::vector<Case> cases = {
        {"/m/.git/a.mp3", {"/m"}, false, true},
        {"/m/a/.Trash/b/x.mp3", {"/m/"}, false, true},
        {"/m/$RECYCLE.BIN/x.mp3", {"/m"}, false, true},
        {"/m/a\\.git\\x.mp3", {"/m"}, false, false},  // "\\" is no separator here
        {"/m/.partial/x.mp3", {"/m"}, false, false},
        {"/m/.lyrics/x.lrc", {"/m"}, false, false},
        {"/m/.git", {"/m"}, true, true},
        {"/m/.git", {"/m"}, false, false},
        {"/m/._a.mp3", {"/m"}, false, false},
        {"/.m/a.mp3", {"/.m"}, false, false},
        {"/other/.git/x", {"/m"}, false, false},
        {"/m/.git/x", {"/M"}, false, false},  // case counts in paths
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isUnderSkippedFolder(c.path, c.roots, c.isDir), c.skipped) << c.path;
    }
}

}  // namespace
