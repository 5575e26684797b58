/*
 * Changes real folder trees in temporary directories and checks the events that a FolderWatcher
 * reports for them. A helper struct prepares a tree, starts the watcher and collects its events as
 * short texts relative to the root, so expectations are plain strings. Results arrive through the
 * event loop: a test runs it until the initial walk has ended, then changes files, then runs it
 * again to receive the events. The waits have deadlines, so a missing event fails the test instead
 * of blocking it.
 */
#include "core/folder_watcher.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <vector>

namespace orlun {
namespace {

using Kind = FolderEvent::Kind;

// The switch has no default, so a compiler can warn when a kind is added; "?" is left for values
// outside the enum.
const char* kindName(Kind k) {
    switch (k) {
    case Kind::created: return "created";
    case Kind::modified: return "modified";
    case Kind::deleted: return "deleted";
    case Kind::moved: return "moved";
    case Kind::overflow: return "overflow";
    }
    return "?";
}

// Events relative to the root, as "kind path[/]" or "moved from -> to".
QString describe(const FolderEvent& e, const QString& root) {
    // The root itself becomes ".", so its deletion reads "deleted ./". Below it, the extra 1 skips
    // the separator: with root "/t/root", "/t/root/d/a.mp3" gives "d/a.mp3".
    const auto rel = [&](const QString& p) {
        return p == root ? QStringLiteral(".") : p.mid(root.size() + 1);
    };
    const QString slash = e.isDirectory ? QStringLiteral("/") : QString();
    QString out = QLatin1String(kindName(e.kind)) + QLatin1Char(' ') + rel(e.path) + slash;
    if (e.kind == Kind::moved) out += QStringLiteral(" -> ") + rel(e.destination) + slash;
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes = "x") {
    // Creates missing parent folders first, so a write below a new folder inside the root also
    // causes a creation event for that folder.
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Records a watcher's events over a temporary tree.
struct Watched {
    // Both directories are declared before the watcher, so they are removed after it is gone and
    // their cleanup isn't watched.
    QTemporaryDir tmp;
    QTemporaryDir outside;
    // A folder inside the temporary directory, not the directory itself, so that a test can delete
    // it.
    QString root;
    std::unique_ptr<FolderWatcher> watcher;
    QStringList seen;

    explicit Watched(const std::function<void(const QString&)>& prepare = {}) {
        root = tmp.path() + "/root";
        QDir().mkpath(root);
        // Runs before the watcher exists, so what it creates is part of the starting tree and
        // causes no events.
        if (prepare) prepare(root);
        // The trailing slash is deliberate: reported paths must still start with the root as
        // stored here, or describe() would cut them in the wrong place.
        watcher = std::make_unique<FolderWatcher>(root + "/");
        // The filter is set before start(), because the walk that start() begins already asks it.
        watcher->setFolderFilter([](const QString& name) { return !name.startsWith('.'); });
        QObject::connect(watcher.get(), &FolderWatcher::event,
                         [this](const FolderEvent& e) { seen.append(describe(e, root)); });
        EXPECT_TRUE(watcher->start());
        EXPECT_TRUE(waitReady());
    }

    // Runs the loop until the tree's walk has ended and its watches are in place.
    bool waitReady() {
        QDeadlineTimer deadline(5000);
        while (watcher->isWalking()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // Runs the loop until `want` was seen (kernel events are queued by the time the file
    // operation returns; the deadline only stops a broken watcher from hanging).
    bool waitFor(const QString& want) {
        QDeadlineTimer deadline(5000);
        // `seen` is not cleared between waits, so a text recorded earlier satisfies the wait at
        // once.
        while (!seen.contains(want)) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // One more round picks up events queued behind the wanted one, so that checks for absent
        // events see them too.
        QCoreApplication::processEvents();
        return true;
    }
};

TEST(FolderWatcher, ReportsChangesAnywhereInTheTree) {
    struct Case {
        const char* name;
        std::function<void(const QString& root)> prepare;  // before watching
        std::function<void(const QString& root, const QString& outside)> act;
        QStringList expected;  // in order, among what was seen
        // Checked once the last expected event has come, so an unwanted event must be caused
        // before that one to be caught.
        QStringList absent;
    };
    const std::vector<Case> cases = {
        {"new file", {}, [](const QString& r, const QString&) { writeFile(r + "/a.mp3"); },
         {"created a.mp3", "modified a.mp3"}, {}},
        {"file in a folder that existed before",
         [](const QString& r) { QDir().mkpath(r + "/x/y"); },
         [](const QString& r, const QString&) { writeFile(r + "/x/y/a.lrc"); },
         {"created x/y/a.lrc"}, {}},
        {"deleted file", [](const QString& r) { writeFile(r + "/a.mp3"); },
         [](const QString& r, const QString&) { QFile::remove(r + "/a.mp3"); },
         {"deleted a.mp3"}, {}},
        {"rename inside the tree is one move",
         [](const QString& r) { writeFile(r + "/a.mp3"); QDir().mkpath(r + "/d"); },
         [](const QString& r, const QString&) { QFile::rename(r + "/a.mp3", r + "/d/b.mp3"); },
         {"moved a.mp3 -> d/b.mp3"}, {"deleted a.mp3", "created d/b.mp3"}},
        {"move out of the tree is a deletion", [](const QString& r) { writeFile(r + "/a.mp3"); },
         [](const QString& r, const QString& o) { QFile::rename(r + "/a.mp3", o + "/a.mp3"); },
         {"deleted a.mp3"}, {}},
        {"move into the tree is a creation", {},
         [](const QString& r, const QString& o) {
             // Written where nothing is watched, so the rename is the only change the watcher can
             // notice.
             writeFile(o + "/a.mp3");
             QFile::rename(o + "/a.mp3", r + "/a.mp3");
         },
         {"created a.mp3"}, {}},
        {"new folder: files already in it are reported", {},
         [](const QString& r, const QString&) {
             // Both steps finish before the test runs the loop again, so a watch on the new folder
             // may come too late for its contents. They have to be found by looking into the
             // folder.
             QDir().mkpath(r + "/album/cd1");
             writeFile(r + "/album/cd1/t.mp3");
         },
         {"created album/", "created album/cd1/", "created album/cd1/t.mp3"}, {}},
        {"folder moved in with its songs", {},
         [](const QString& r, const QString& o) {
             writeFile(o + "/album/t.flac");
             // The kernel reports the arrival of the folder alone; the song inside has to be found
             // by listing it.
             QDir().rename(o + "/album", r + "/album");
         },
         {"created album/", "created album/t.flac"}, {}},
        {"renamed folder keeps being watched under its new name",
         [](const QString& r) { QDir().mkpath(r + "/old/sub"); },
         [](const QString& r, const QString&) {
             // An inotify watch follows the folder, not its path, so the watch on sub stays alive
             // but knows nothing of the new name. The stored path has to change with the parent's,
             // or the next file would be reported under old/sub.
             QDir().rename(r + "/old", r + "/new");
             writeFile(r + "/new/sub/a.mp3");
         },
         {"moved old/ -> new/", "created new/sub/a.mp3"}, {"created old/sub/a.mp3"}},
        {"deleted folder", [](const QString& r) { writeFile(r + "/d/a.mp3"); },
         [](const QString& r, const QString&) { QDir(r + "/d").removeRecursively(); },
         {"deleted d/a.mp3", "deleted d/"}, {}},
        {"folders the filter refuses are not entered", [](const QString& r) { QDir().mkpath(r + "/.git"); },
         [](const QString& r, const QString&) {
             writeFile(r + "/.git/index");
             writeFile(r + "/.hidden/x.mp3");
             // Serves as a marker: it is written last, so when it is reported, events from the
             // refused folders would have come before it. The folder .hidden is itself reported,
             // as its parent is watched, but not its contents.
             writeFile(r + "/after.mp3");
         },
         {"created .hidden/", "created after.mp3"}, {"created .git/index", "created .hidden/x.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched w(c.prepare);
        c.act(w.root, w.outside.path());
        // Waits for the last expected event only; the order of the earlier ones is checked below.
        ASSERT_TRUE(w.waitFor(c.expected.last())) << w.seen.join(" | ").toStdString();
        qsizetype at = 0;
        for (const QString& want : c.expected) {
            // Each search starts behind the previous hit, so other events may lie between but the
            // order must hold. After a miss the position stays, and the remaining texts are still
            // checked.
            const qsizetype found = w.seen.indexOf(want, at);
            EXPECT_GE(found, 0) << want.toStdString() << " in " << w.seen.join(" | ").toStdString();
            if (found >= 0) at = found + 1;
        }
        for (const QString& not_ : c.absent) {
            EXPECT_FALSE(w.seen.contains(not_)) << not_.toStdString() << " in "
                                                 << w.seen.join(" | ").toStdString();
        }
    }
}

TEST(FolderWatcher, RootDeletedEndsTheWatch) {
    Watched w([](const QString& r) { writeFile(r + "/a.mp3"); });
    QDir(w.root).removeRecursively();
    ASSERT_TRUE(w.waitFor("deleted ./"));
    EXPECT_FALSE(w.watcher->isActive());
    EXPECT_EQ(w.watcher->watchCount(), 0);
}

TEST(FolderWatcher, AMissingRootCannotBeWatched) {
    QTemporaryDir tmp;
    FolderWatcher missing(tmp.path() + "/none");
    EXPECT_FALSE(missing.start());
    EXPECT_FALSE(missing.isActive());
    writeFile(tmp.path() + "/file");
    FolderWatcher notAFolder(tmp.path() + "/file");
    EXPECT_FALSE(notAFolder.start());
}

TEST(FolderWatcher, StoppedWatcherReportsNothing) {
    Watched w;
    w.watcher->stop();
    writeFile(w.root + "/a.mp3");
    // Gives an event that was wrongly left pending its chance to arrive before the list is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.seen.isEmpty());
    EXPECT_TRUE(w.watcher->start());
    EXPECT_TRUE(w.waitReady());
    writeFile(w.root + "/b.mp3");
    EXPECT_TRUE(w.waitFor("created b.mp3"));
}

TEST(FolderWatcher, QueueOverflowIsReportedForTheRootAndNewFoldersAreStillWatched) {
    QFile limitFile("/proc/sys/fs/inotify/max_queued_events");
    if (!limitFile.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no inotify limit to exceed";
    const long limit = limitFile.readAll().trimmed().toLong();
    // Text that isn't a number reads as 0 and is skipped too. The upper bound keeps the number of
    // file operations below reasonable.
    if (limit <= 0 || limit > 200'000) GTEST_SKIP() << "queue limit too large: " << limit;

    Watched w([](const QString& r) {
        writeFile(r + "/a");
        writeFile(r + "/b");
    });
    // Alternate between two files so that the kernel cannot merge the events; while the
    // queue overflows, a new folder appears whose creation event is lost.
    const QByteArray a = QFile::encodeName(w.root + "/a");
    const QByteArray b = QFile::encodeName(w.root + "/b");
    // The loop doesn't run meanwhile, so the test's thread takes nothing from the queue. With a
    // limit of 16384, 16394 touches are made.
    for (long i = 0; i < limit + 10; ++i) ::utimensat(AT_FDCWD, (i % 2 ? a : b).constData(), nullptr, 0);
    QDir().mkpath(w.root + "/late");
    ASSERT_TRUE(w.waitFor("overflow ./"));
    // The lost folder is found by walking the tree again, so its watch exists only once that walk
    // has ended.
    ASSERT_TRUE(w.waitReady());
    writeFile(w.root + "/late/x.mp3");
    EXPECT_TRUE(w.waitFor("created late/x.mp3"));
}

TEST(FolderWatcher, TheTreeIsWalkedInAWorkerAndWatchedWhenReady) {
    // 300 folders, 3 levels deep; the filter sees each name once, on the walk's thread.
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root";
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 7; ++b)
            for (int c = 0; c < 6; ++c)
                QDir().mkpath(QString("%1/a%2/b%3/c%4").arg(root).arg(a).arg(b).arg(c));
    // Atomic because the filter runs on a worker while the test's thread reads the counters. They
    // are declared before the watcher, so the filter's references stay valid as long as it does.
    std::atomic<int> onMain{0};
    std::atomic<int> calls{0};
    const auto mainThread = QThread::currentThread();
    FolderWatcher watcher(root);
    watcher.setFolderFilter([&](const QString&) {
        ++calls;
        if (QThread::currentThread() == mainThread) ++onMain;
        return true;
    });
    int ready = 0;
    QObject::connect(&watcher, &FolderWatcher::ready, [&] { ++ready; });
    QStringList seen;
    QObject::connect(&watcher, &FolderWatcher::event,
                     [&](const FolderEvent& e) { seen.append(describe(e, root)); });
    ASSERT_TRUE(watcher.start());
    EXPECT_TRUE(watcher.isWalking());
    EXPECT_EQ(watcher.watchCount(), 1);  // only the root until the walk's result is in
    QDeadlineTimer deadline(5000);
    while (ready == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(ready, 1);
    EXPECT_FALSE(watcher.isWalking());
    // The root, 6 folders, 6 * 7 = 42 below them and 42 * 6 = 252 at the bottom: 301 watches. The
    // filter is asked 300 times, as the root isn't put to it.
    EXPECT_EQ(watcher.watchCount(), 1 + 6 + 42 + 252);
    EXPECT_EQ(calls.load(), 6 + 42 + 252);
    EXPECT_EQ(onMain.load(), 0);

    writeFile(root + "/a5/b6/c5/deep.mp3");
    while (!seen.contains("created a5/b6/c5/deep.mp3") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(seen.contains("created a5/b6/c5/deep.mp3")) << seen.join(" | ").toStdString();

    // Stopped while a walk runs: the walk's result is dropped, nothing is reported.
    watcher.stop();
    ASSERT_TRUE(watcher.start());
    watcher.stop();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Waits for a walk that may still be running; the round after it delivers a result queued only
    // now. Neither a watch nor a second ready signal may come of it.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(watcher.watchCount(), 0);
    EXPECT_EQ(ready, 1);
}

}  // namespace
}  // namespace orlun
