// The playlist store: names, visible rows, bookkeeping for the mirror, "playlists.json"
// and imports.

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QTemporaryDir>
#include <atomic>

#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/json.h"
#include "library/file_import.h"
#include "playlist_test_support.h"
#include "playlists/playlist_file_importer.h"
#include "playlists/playlist_store.h"
#include "settings/l10n.h"

using namespace orlun;
using namespace orlun::test;

namespace {

// Keeps every thread of the global pool busy until opened: work started meanwhile waits in
// the pool's queue.
class PoolHold {
public:
    // Blocks as many jobs as the pool has threads. The count is kept so that the same number is
    // acquired and released later.
    PoolHold() : _threads(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < _threads; ++i) {
            QThreadPool::globalInstance()->start([this] {
                _started.release();
                _gate.acquire();
            });
        }
        // Each job releases _started once, so this returns only when all of them are running.
        // Without the wait, a thread not yet blocked could pick up work started after the
        // constructor.
        _started.acquire(_threads);
    }
    // Opens the gate even when a failed assertion leaves the test early; otherwise the pool would
    // stay blocked for the tests that follow.
    ~PoolHold() { open(); }
    void open() {
        // Lets the destructor run after an explicit open() without releasing the gate a second
        // time.
        if (_open) return;
        _open = true;
        _gate.release(_threads);
    }

private:
    int _threads;
    bool _open = false;
    QSemaphore _started;
    QSemaphore _gate;
};

// Gives each test its own folder, clock and library. The library starts empty, and a test can
// change its songs while a store is using it, which is how files go missing here.
class PlaylistStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A store that has loaded from the temporary folder.
    StorePtr loaded() {
        // Each call builds a new store on the same folder, so a second call within a test acts
        // like a restart of the program.
        StorePtr s(new PlaylistStore(library.view(), clock));
        QCoro::waitFor(s->load(dir.path()));
        return s;
    }
    QString file() const { return dir.filePath(QStringLiteral("playlists.json")); }
    // Waits until no save is under way before reading, since changes return before their bytes are
    // on disk. A file that does not parse gives a null Json, so the caller's checks fail rather
    // than this helper.
    Json written(PlaylistStore& s) {
        EXPECT_TRUE(waitUntil([&] { return !s.saving(); }));
        return jsonParse(readAll(file())).value_or(Json());
    }
    static QStringList rowPaths(const Playlist& p) {
        QStringList out;
        for (const PlaylistRow& r : p.rows) out.append(r.path);
        return out;
    }
    static QStringList trackPaths(const QList<Track>& tracks) {
        QStringList out;
        for (const Track& t : tracks) out.append(t.path);
        return out;
    }

    QTemporaryDir dir;
    // The odd 123 ms make it visible whether milliseconds survive in "createdAt".
    ManualClock clock{1'700'000'000'123};
    FakeLibrary library;
};

}  // namespace

TEST_F(PlaylistStoreTest, NamesAreTrimmedAndMadeUnique) {
    auto s = loaded();
    const QString def = dtKey(QStringLiteral("新しいプレイリスト"));
    auto first = s->create(QStringLiteral("Mix"));
    // The ideographic space U+3000 is trimmed like ordinary blanks. What remains is "Mix", which
    // is taken, so the number is added in full-width brackets.
    auto second = s->create(QStringLiteral("  Mix \u3000"));
    EXPECT_EQ(second->name, QStringLiteral("Mix（2）"));
    // "Mix" belongs to the first playlist, so this one is numbered again. Its own present name
    // does not count as taken, or it would become "Mix（3）".
    s->rename(second->id, QStringLiteral("Mix"));
    EXPECT_EQ(second->name, QStringLiteral("Mix（2）"));
    // Trimmed, this is the playlist's own name, which it may keep without a number.
    s->rename(first->id, QStringLiteral(" Mix "));
    EXPECT_EQ(first->name, QStringLiteral("Mix"));
    s->rename(first->id, QStringLiteral("   "));  // blank: ignored
    EXPECT_EQ(first->name, QStringLiteral("Mix"));

    // Unlike rename(), create() cannot ignore an empty or blank name, so it falls back to the
    // default, which is numbered like any other name.
    EXPECT_EQ(s->create(QString())->name, def);
    EXPECT_EQ(s->create(QStringLiteral(" "))->name, def + QStringLiteral("（2）"));
    // New playlists go to the front.
    EXPECT_EQ(s->playlists().first()->name, def + QStringLiteral("（2）"));
}

TEST_F(PlaylistStoreTest, IdsAreRandom32HexDigits) {
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = PlaylistStore::newId();
        EXPECT_TRUE(hex.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set drops repeats, so a size of 50 means no id came up twice.
    EXPECT_EQ(seen.size(), 50);
}

TEST_F(PlaylistStoreTest, MovesAndRemovesAmongVisibleRowsOnly) {
    const Track a = song(QStringLiteral("/m/A.mp3"), 1);
    const Track b = song(QStringLiteral("/m/B.mp3"), 2);
    const Track c = song(QStringLiteral("/m/C.mp3"), 3);
    library.songs = {a, b, c};
    auto s = loaded();
    // Rows are A, B, C, but only A and C are visible afterwards, as indexes 0 and 1. It changes
    // library.songs, so the caller must put B back before using it again.
    auto fresh = [&] {
        auto p = s->create(QStringLiteral("L"), {a, b, c});
        library.songs = {a, c};  // B's file is missing
        return p;
    };

    auto p = fresh();
    EXPECT_EQ(s->missingCount(*p), 1);
    EXPECT_EQ(trackPaths(s->tracksOf(*p)), (QStringList{"/m/A.mp3", "/m/C.mp3"}));
    // Indexes count visible songs only: C moves before A. Hidden B keeps its slot, and the visible
    // songs are dealt out over slots 0 and 2, giving C, B, A.
    s->move(p->id, 1, 0);
    EXPECT_EQ(rowPaths(*p), (QStringList{"/m/C.mp3", "/m/B.mp3", "/m/A.mp3"}));

    library.songs = {a, b, c};
    p = fresh();
    // Visible index 1 is C. Taken as a row index it would have removed the hidden B.
    s->removeAt(p->id, 1);
    EXPECT_EQ(rowPaths(*p), (QStringList{"/m/A.mp3", "/m/B.mp3"}));

    // Out of range, same place or unknown id: nothing happens and nothing is saved.
    int notes = 0;
    QObject::connect(s.get(), &Observable::changed, [&] { ++notes; });
    s->move(p->id, 0, 0);
    s->move(p->id, 0, 1);  // only one visible row is left
    s->move(p->id, -1, 0);
    // Row 1 exists, but it is the hidden B; with one visible song, index 1 is out of range.
    s->removeAt(p->id, 1);
    s->removeAt(QStringLiteral("nope"), 0);
    s->move(QStringLiteral("nope"), 0, 1);
    EXPECT_EQ(notes, 0);
    EXPECT_EQ(rowPaths(*p), (QStringList{"/m/A.mp3", "/m/B.mp3"}));
}

TEST_F(PlaylistStoreTest, AddTracksAddsEachNewPathOnce) {
    const Track a = song(QStringLiteral("/m/A.mp3"), 1);
    const Track b = song(QStringLiteral("/m/B.mp3"), 2);
    auto s = loaded();
    auto p = s->create(QStringLiteral("L"), {a, a});  // create keeps repeats
    EXPECT_EQ(p->rows.size(), 2);
    int notes = 0;
    QObject::connect(s.get(), &Observable::changed, [&] { ++notes; });
    // The result is the number of rows added: the second b repeats a path that the first one has
    // just brought in. However many are added, listeners are notified once per call.
    EXPECT_EQ(s->addTracks(p->id, {b, b}), 1);
    EXPECT_EQ(notes, 1);
    // Both paths are present already, so nothing is added and no notification is sent.
    EXPECT_EQ(s->addTracks(p->id, {a, b}), 0);
    EXPECT_EQ(s->addTracks(QStringLiteral("nope"), {a}), 0);
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(rowPaths(*p), (QStringList{"/m/A.mp3", "/m/A.mp3", "/m/B.mp3"}));
    // Row ids tell two rows with the same path apart.
    EXPECT_NE(p->rows.at(0).id, p->rows.at(1).id);
}

TEST_F(PlaylistStoreTest, KeepsTheMirrorsBookkeeping) {
    auto s = loaded();
    auto p = s->create(QStringLiteral("P"));
    auto q = s->create(QStringLiteral("Q"));
    // Marking does two things: it ties the playlist to its sync id and puts that sync id on the
    // ignored list. For an unknown playlist it does neither.
    s->markLocalOnly(p->id, QStringLiteral("sync-p"));
    s->markLocalOnly(QStringLiteral("nope"), QStringLiteral("sync-x"));  // no such playlist
    EXPECT_TRUE(s->isLocalOnly(p->id));
    EXPECT_EQ(s->localOnlySyncId(p->id), QStringLiteral("sync-p"));
    EXPECT_EQ(s->ignoredSyncIds(), QStringList{"sync-p"});

    s->deletePlaylist(p->id);  // user deletion: remembered, local-only entry dropped
    EXPECT_EQ(s->byId(p->id), nullptr);
    EXPECT_EQ(s->deletedIds(), QStringList{p->id});
    EXPECT_FALSE(s->isLocalOnly(p->id));
    // The sync id stays ignored although its playlist is gone, unlike after clearLocalOnly()
    // below, which takes "sync-r" off the list again.
    EXPECT_EQ(s->ignoredSyncIds(), QStringList{"sync-p"});

    s->removeBySync(q->id);  // gone through sync: not remembered as deleted
    EXPECT_TRUE(s->playlists().isEmpty());
    EXPECT_EQ(s->deletedIds(), QStringList{p->id});

    auto r = s->create(QStringLiteral("R"));
    s->markLocalOnly(r->id, QStringLiteral("sync-r"));
    s->clearLocalOnly(r->id);
    EXPECT_FALSE(s->isLocalOnly(r->id));
    EXPECT_EQ(s->ignoredSyncIds(), QStringList{"sync-p"});

    int notes = 0;
    QObject::connect(s.get(), &Observable::changed, [&] { ++notes; });
    s->forgetDeleted({QStringLiteral("unknown")});
    EXPECT_EQ(notes, 0);
    // Compare forgetDeleted() above, which stays silent for an unknown id. This call and
    // removeBySync() each notify although they find nothing, hence 2.
    s->clearLocalOnly(QStringLiteral("unknown"));  // saves in every case
    s->removeBySync(QStringLiteral("unknown"));
    EXPECT_EQ(notes, 2);
    // One known id among unknown ones is enough for a change, and the call sends a single
    // notification.
    s->forgetDeleted({p->id, QStringLiteral("unknown")});
    EXPECT_EQ(notes, 3);
    EXPECT_TRUE(s->deletedIds().isEmpty());
}

TEST_F(PlaylistStoreTest, WritesTheFileInItsExactForm) {
    library.songs = {song(QStringLiteral("/m/a.mp3"), 1)};
    auto s = loaded();
    auto p = s->create(QStringLiteral("Mix"), library.songs);
    // Local time with milliseconds and no zone suffix, which is the form the file uses.
    const QString created =
        QDateTime::fromMSecsSinceEpoch(clock.nowMs()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The text is compared whole, so key order and the lack of spaces count too. A missing import
    // source is written as null, while the deletion and sync lists are left out as long as they
    // are empty.
    const QString expected = QStringLiteral(
        R"({"version":1,"playlists":[{"id":"%1","name":"Mix","rows":[{"id":"%2","path":"/m/a.mp3"}],"createdAt":"%3","importedFrom":null}]})")
        .arg(p->id, p->rows.first().id, created);
    ASSERT_TRUE(waitUntil([&] { return !s->saving(); }));
    EXPECT_EQ(QString::fromUtf8(readAll(file())), expected);
    EXPECT_TRUE(created.endsWith(QStringLiteral(".123")));

    // Deleting a playlist fills "deletedByUser", and marking one fills both "localOnly" and
    // "ignoredSync", so the three optional keys now appear.
    auto gone = s->create(QStringLiteral("Gone"));
    s->deletePlaylist(gone->id);
    s->markLocalOnly(p->id, QStringLiteral("s1"));
    const Json j = written(*s);
    // Keys are collected into a vector because their order is part of the form being checked.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "playlists", "deletedByUser", "localOnly",
                                              "ignoredSync"}));
    EXPECT_EQ(j["localOnly"][toStd(p->id)], "s1");
}

TEST_F(PlaylistStoreTest, ReloadGivesBackEverything) {
    library.songs = {song(QStringLiteral("/m/a.mp3"), 1), song(QStringLiteral("/m/b.mp3"), 2)};
    {
        auto s = loaded();
        auto a = s->create(QStringLiteral("A"), library.songs);
        auto b = s->create(QStringLiteral("B"));
        auto gone = s->create(QStringLiteral("Gone"));
        s->deletePlaylist(gone->id);
        s->markLocalOnly(b->id, QStringLiteral("sync-b"));
        // The block ends the first store's life, so its save must be on disk before the second
        // store reads the file.
        ASSERT_TRUE(waitUntil([&] { return !s->saving(); }));
    }
    const QByteArray before = readAll(file());
    auto s = loaded();
    ASSERT_EQ(s->playlists().size(), 2);
    // B was created after A and went to the front; the order in the file preserves that.
    EXPECT_EQ(s->playlists().at(0)->name, QStringLiteral("B"));
    EXPECT_EQ(rowPaths(*s->playlists().at(1)), (QStringList{"/m/a.mp3", "/m/b.mp3"}));
    EXPECT_EQ(s->deletedIds().size(), 1);
    EXPECT_EQ(s->localOnlySyncId(s->playlists().at(0)->id), QStringLiteral("sync-b"));
    EXPECT_EQ(s->ignoredSyncIds(), QStringList{"sync-b"});
    // commit() causes a save without changing anything. Identical bytes then show that ids, dates,
    // order and bookkeeping all survived the reload.
    s->commit(s->playlists().at(0)->id);
    ASSERT_TRUE(waitUntil([&] { return !s->saving(); }));
    EXPECT_EQ(readAll(file()), before);  // written back byte for byte
}

TEST_F(PlaylistStoreTest, ReadsTolerantFieldsAndSkipsStrayElements) {
    // The first playlist has no name and no rows and the second has an unreadable date, yet both
    // have an id, which is enough to load them. The lists below them mix in values of the wrong
    // type.
    ASSERT_TRUE(writeBytes(file(), R"({"playlists":[{"id":"p1","createdAt":"2024-01-02T03:04:05.678123"},)"
                                   R"({"id":"p2","name":"N","createdAt":"not a date","importedFrom":"x.m3u"}],)"
                                   R"("deletedByUser":["d1",2,null,"d2"],"localOnly":{"a":"s","b":3},)"
                                   R"("ignoredSync":["s",false]})"));
    auto s = loaded();
    ASSERT_EQ(s->playlists().size(), 2);
    const Playlist& p1 = *s->playlists().at(0);
    EXPECT_EQ(p1.name, QString());
    EXPECT_TRUE(p1.rows.isEmpty());
    // Digits beyond milliseconds are dropped: .678123 is read as 678 ms.
    EXPECT_EQ(p1.createdAt, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678)));
    // A date that cannot be read becomes the current time of the store's clock.
    EXPECT_EQ(s->playlists().at(1)->createdAt, QDateTime::fromMSecsSinceEpoch(clock.nowMs()));
    EXPECT_EQ(s->playlists().at(1)->importedFrom, QStringLiteral("x.m3u"));
    // Numbers and nulls among the ids are skipped without losing the ids around them, and
    // "localOnly" likewise loses only the entry whose value is 3.
    EXPECT_EQ(s->deletedIds(), (QStringList{"d1", "d2"}));
    EXPECT_EQ(s->localOnlyIds(), QStringList{"a"});
    EXPECT_EQ(s->ignoredSyncIds(), QStringList{"s"});
    // Nothing here counts as damage, so no copy is made.
    EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral(".broken")));
}

TEST_F(PlaylistStoreTest, DamagedFilesAreKeptInCopiesThatNeverReplaceEachOther) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // One bad element condemns the whole file: in the third case the first playlist is sound, but
    // it is not loaded either. A missing name is accepted, while a name of the wrong type is not.
    const QList<Case> cases = {
        {"not JSON", "{\"playlists\":["},
        {"top level array", "[]"},
        {"second playlist without id", R"({"playlists":[{"id":"a"},{"name":"b"}]})"},
        {"row path not text", R"({"playlists":[{"id":"a","rows":[{"id":"r","path":1}]}]})"},
        {"playlists not a list", R"({"playlists":{}})"},
        {"name not text", R"({"playlists":[{"id":"a","name":5}]})"},
        {"invalid UTF-8", "{\"playlists\":[{\"id\":\"\xff\"}]}"},
    };
    QStringList copies;
    for (const Case& c : cases) {
        ASSERT_TRUE(writeBytes(file(), c.bytes));
        auto s = loaded();
        EXPECT_TRUE(s->playlists().isEmpty()) << c.name;
        // The first copy has no number and the second starts at 2: with one copy present the name
        // is "playlists.json.2.broken", and the seventh case ends at 7.
        const QString copy = copies.isEmpty()
                                 ? file() + QStringLiteral(".broken")
                                 : file() + u'.' + QString::number(copies.size() + 1) +
                                       QStringLiteral(".broken");
        copies.append(copy);
        EXPECT_EQ(readAll(copy), c.bytes) << c.name;
    }
    // Every earlier copy is still there, as it was.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(readAll(copies.at(i)), cases.at(i).bytes) << cases.at(i).name;
    }

    // The next save replaces the damaged file; its copy stays.
    ASSERT_TRUE(writeBytes(file(), "garbage"));
    auto s = loaded();
    s->create(QStringLiteral("New"));
    // Only the new playlist is in the file, since nothing was taken over from the damaged one.
    EXPECT_EQ(written(*s)["playlists"].size(), 1u);
}

TEST_F(PlaylistStoreTest, DamagedFileStaysUntilTheUserChangesAPlaylist) {
    const QByteArray damaged = R"({"playlists":[{"id":"a","name":"Old"},{"name":"no id"}]})";
    ASSERT_TRUE(writeBytes(file(), damaged));
    StorePtr s(new PlaylistStore(library.view(), clock));
    // This change is waiting to be saved when the load ends. With a sound file it would be written
    // then; a damaged file holds it back.
    const PlaylistPtr early = s->create(QStringLiteral("Early"));  // before the load ends
    QCoro::waitFor(s->load(dir.path()));
    waitForWrites(*s);
    // "Old" is readable in the damaged file but is not loaded; only the playlist made in memory is
    // there.
    ASSERT_EQ(s->playlists().size(), 1);
    EXPECT_EQ(s->playlists().first()->name, QStringLiteral("Early"));
    EXPECT_EQ(readAll(file()), damaged);
    EXPECT_EQ(readAll(file() + QStringLiteral(".broken")), damaged);

    // Saves that change nothing are no change of the user's: sync removing a playlist that
    // is not here, an unknown local-only mark taken away.
    s->removeBySync(QStringLiteral("not-here"));
    s->clearLocalOnly(QStringLiteral("not-here"));
    waitForWrites(*s);
    EXPECT_EQ(readAll(file()), damaged);

    // The first real change ends the holding back and writes the full list in memory, so the
    // playlist made before the load reaches the file as well.
    s->rename(early->id, QStringLiteral("Changed"));
    const Json j = written(*s);
    ASSERT_EQ(j["playlists"].size(), 1u);
    EXPECT_EQ(j["playlists"][0]["name"], "Changed");
}

TEST_F(PlaylistStoreTest, DamagedFileThatCannotBeCopiedIsNeverWritten) {
    const QByteArray damaged = "{\"playlists\":[";
    ASSERT_TRUE(writeBytes(file(), damaged));
    // Takes all the names a copy could get, from ".broken" through ".10000.broken", so the store
    // finds none free.
    ASSERT_TRUE(writeBytes(file() + QStringLiteral(".broken"), ""));
    for (int k = 2; k <= 10000; ++k) {
        ASSERT_TRUE(writeBytes(file() + u'.' + QString::number(k) + QStringLiteral(".broken"), ""));
    }
    auto s = loaded();
    EXPECT_TRUE(s->keepsDamagedFile());
    // Without a copy the damaged file is the only one, so even a real change stays in memory and
    // the file is left as it is.
    s->create(QStringLiteral("In memory"));
    waitForWrites(*s);
    EXPECT_EQ(s->playlists().size(), 1);
    EXPECT_EQ(readAll(file()), damaged);
}

TEST_F(PlaylistStoreTest, LeftoverTemporariesOfKilledSavesGoAtLoad) {
    ASSERT_TRUE(writeBytes(file(), R"({"playlists":[{"id":"a","name":"A"}]})"));
    // Half-written bytes under the file's name plus six characters, as a killed save leaves them.
    // "broken" has six letters too, so the cleanup must tell a kept copy from a leftover.
    ASSERT_TRUE(writeBytes(file() + QStringLiteral(".Xy12Z9"), "{\"playl"));
    ASSERT_TRUE(writeBytes(file() + QStringLiteral(".broken"), "kept"));
    auto s = loaded();
    EXPECT_EQ(s->playlists().size(), 1);
    // Hidden files are listed as well, so a leftover whose name starts with a dot would not go
    // unnoticed.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{"playlists.json", "playlists.json.broken"}));
}

TEST_F(PlaylistStoreTest, ChangesBeforeLoadAreSavedWhenItEnds) {
    PlaylistStore s(library.view(), clock);
    s.create(QStringLiteral("Early"));
    EXPECT_FALSE(s.saving());  // no file yet
    int notes = 0;
    QObject::connect(&s, &Observable::changed, [&] { ++notes; });
    QCoro::waitFor(s.load(dir.path()));
    // Loading an empty folder notifies once and does not throw away the playlist made beforehand.
    EXPECT_EQ(notes, 1);
    const Json j = written(s);
    ASSERT_EQ(j["playlists"].size(), 1u);
    EXPECT_EQ(j["playlists"][0]["name"], "Early");
}

TEST_F(PlaylistStoreTest, QuickChangesDuringAWriteEndInOneMoreWrite) {
    auto s = loaded();
    // Atomic because the writer may run on another thread than the test.
    std::atomic<int> writes{0};
    s->setFileWriter([&writes](const QString& path, const QByteArray& bytes) {
        ++writes;
        return writeFileAtomic(path, bytes);
    });
    auto p = s->create(QStringLiteral("P"));  // starts a write
    // The first write already has its bytes, with the name "P". The ten renames arrive while it is
    // under way and are folded into one following write with the last state, so two writes end
    // with "Name 9".
    for (int i = 0; i < 10; ++i) s->rename(p->id, QStringLiteral("Name %1").arg(i));
    const Json j = written(*s);
    EXPECT_EQ(writes.load(), 2);
    EXPECT_EQ(j["playlists"][0]["name"], "Name 9");
}

TEST_F(PlaylistStoreTest, AFailedWriteKeepsTheOldFileAndTheNextChangeRetries) {
    auto s = loaded();
    s->create(QStringLiteral("Saved"));
    // Called only to wait: the good file has to be complete before its bytes are remembered and
    // the writer is replaced.
    written(*s);
    const QByteArray before = readAll(file());

    bool fail = true;
    s->setFileWriter([&fail](const QString& path, const QByteArray& bytes) {
        return !fail && writeFileAtomic(path, bytes);
    });
    int notes = 0;
    QObject::connect(s.get(), &Observable::changed, [&] { ++notes; });
    auto p = s->create(QStringLiteral("Lost?"));
    ASSERT_TRUE(waitUntil([&] { return !s->saving(); }));
    EXPECT_EQ(notes, 2);  // the change, then the failure
    EXPECT_EQ(readAll(file()), before);
    // A failed save undoes nothing in memory; the new playlist remains and can still be saved
    // later.
    EXPECT_EQ(s->playlists().size(), 2);

    // Changed only while no save is running, because the writer reads this variable. The rename
    // then triggers the next attempt, which writes both playlists.
    fail = false;
    s->rename(p->id, QStringLiteral("Kept"));
    EXPECT_EQ(written(*s)["playlists"].size(), 2u);
}

TEST_F(PlaylistStoreTest, ImportMatchesSongsAndNamesThePlaylistAfterTheFile) {
    const Track a = song(QStringLiteral("/home/u/Music/Artist/a.mp3"), 101);
    const Track b = song(QStringLiteral("/home/u/Music/Artist/b.mp3"), 102);
    library.songs = {a, b};
    auto s = loaded();
    // From the folder "Lists", "../Artist/b.mp3" leads to b's full path. The Windows path exists
    // nowhere here, but its tail "Artist\a.mp3" fits song a. The web address is counted as
    // skipped, "missing.mp3" finds nothing, and the repeated b is kept.
    const QByteArray m3u =
        "#EXTM3U\r\n../Artist/b.mp3\r\nhttp://radio/x\r\nC:\\Old\\Music\\Artist\\a.mp3\r\n"
        "missing.mp3\r\n../Artist/b.mp3\r\n";

    const M3uImportResult r = s->importM3u(m3u, QStringLiteral("/home/u/Music/Lists"),
                                           QStringLiteral("Road Trip.m3u"));
    ASSERT_TRUE(r.playlist);
    // The name loses the extension, while importedFrom keeps the full file name.
    EXPECT_EQ(r.playlist->name, QStringLiteral("Road Trip"));
    EXPECT_EQ(r.playlist->importedFrom, QStringLiteral("Road Trip.m3u"));
    EXPECT_EQ(rowPaths(*r.playlist), (QStringList{b.path, a.path, b.path}));
    // Counts matched entries and not different songs: b, a and b again make 3.
    EXPECT_EQ(r.matchedCount, 3);
    EXPECT_EQ(r.unmatched, QStringList{"missing.mp3"});
    EXPECT_EQ(r.skippedUrls, 1);
    EXPECT_EQ(written(*s)["playlists"][0]["importedFrom"], "Road Trip.m3u");

    const M3uImportResult again = s->importM3u(m3u, QStringLiteral("/home/u/Music/Lists"),
                                               QStringLiteral("Road Trip.m3u"));
    // Importing the same file again makes a second playlist instead of updating the first, and its
    // name is numbered as in create().
    EXPECT_EQ(again.playlist->name, QStringLiteral("Road Trip（2）"));

    // Only a dot and an extension: the whole file name.
    EXPECT_EQ(s->importM3u(m3u, QStringLiteral("/home/u/Music/Lists"), QStringLiteral(".m3u"))
                  .playlist->name,
              QStringLiteral(".m3u"));
    // No folder: entries are matched by their tails alone.
    EXPECT_TRUE(s->importM3u("x/Artist/a.mp3\n", std::nullopt, QStringLiteral("t.m3u8")).playlist);
}

TEST_F(PlaylistStoreTest, ImportWithoutMatchesCreatesNothing) {
    library.songs = {song(QStringLiteral("/home/u/Music/a.mp3"), 1)};
    auto s = loaded();
    int notes = 0;
    QObject::connect(s.get(), &Observable::changed, [&] { ++notes; });
    const M3uImportResult r = s->importM3u("/elsewhere/x.mp3\r\nrel/y.mp3\r\nhttp://h/z\r\n",
                                           QStringLiteral("/lists"), QStringLiteral("Road Trip.m3u"));
    EXPECT_FALSE(r.playlist);
    EXPECT_EQ(r.matchedCount, 0);
    // Entries are reported just as they stand in the file, not resolved against the folder. The
    // web address is left out here, as it has a count of its own.
    EXPECT_EQ(r.unmatched, (QStringList{"/elsewhere/x.mp3", "rel/y.mp3"}));
    EXPECT_EQ(r.skippedUrls, 1);
    // No playlist means no change: listeners hear nothing.
    EXPECT_EQ(notes, 0);
    EXPECT_TRUE(s->playlists().isEmpty());
}

TEST_F(PlaylistStoreTest, PlaylistFilesAreReadAndMatchedOnAWorker) {
    const Track a = song(dir.filePath(QStringLiteral("Artist/a.mp3")), 101);
    library.songs = {a};
    auto s = loaded();
    const QString list = dir.filePath(QStringLiteral("Lists/Trip.m3u8"));
    QDir().mkpath(dir.filePath(QStringLiteral("Lists")));
    ASSERT_TRUE(writeBytes(list, "#EXTM3U\n../Artist/a.mp3\nnone.mp3\n"));

    // The call returns before the file is read: nothing is created until the worker is done.
    // Every worker thread is held meanwhile, so the read cannot end before the check.
    PoolHold hold;
    auto importing = s->importM3uFile(list);
    EXPECT_TRUE(s->playlists().isEmpty());
    // Has to come before the wait below: with all threads held, the import could not start and the
    // wait would never succeed.
    hold.open();
    const M3uImportResult r = waitOrThrow(std::move(importing));
    ASSERT_TRUE(r.playlist);
    EXPECT_EQ(r.playlist->name, QStringLiteral("Trip"));
    EXPECT_EQ(rowPaths(*r.playlist), QStringList{a.path});
    EXPECT_EQ(r.unmatched, QStringList{"none.mp3"});

    // The library's drop import reaches the store through its hook.
    ImportResult dropped;
    // The second file does not exist. It is counted as failed and does not stop the first from
    // being imported.
    dropped.playlistFiles = {list, dir.filePath(QStringLiteral("Lists/missing.m3u"))};
    const ImportResult done = waitOrThrow(importPlaylists(playlistFileImporter(*s), dropped));
    // The import above already took "Trip", so the same file now gets a number.
    EXPECT_EQ(done.playlistNames, QStringList{QStringLiteral("Trip（2）")});
    EXPECT_EQ(done.unmatched, 1);
    EXPECT_EQ(done.failed, 1);
}

TEST_F(PlaylistStoreTest, PlaylistFilesOver16MiBAreRefused) {
    library.songs = {song(QStringLiteral("/m/a.mp3"), 1)};
    auto s = loaded();
    const QString big = dir.filePath(QStringLiteral("big.m3u"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("/m/a.mp3\n");
        // One byte over the limit, 16,777,217 in all. The valid entry at the start would match a
        // song, so only the size can be the reason for refusing it.
        ASSERT_TRUE(f.resize(16 * 1024 * 1024 + 1));  // sparse: nothing to read
    }
    EXPECT_THROW(waitOrThrow(s->importM3uFile(big)), FormatException);
    // A path that is no regular file is reported with the same exception as one that is too large.
    EXPECT_THROW(waitOrThrow(s->importM3uFile(dir.path())), FormatException);  // a folder
    QByteArray bytes = "/m/a.mp3\n";
    // Fills up with line breaks to one byte over the limit. Blank lines are not entries, so the
    // content stays a single song.
    bytes.append(QByteArray(16 * 1024 * 1024 + 1 - bytes.size(), '\n'));
    EXPECT_THROW(s->importM3u(bytes, QStringLiteral("/m"), QStringLiteral("big.m3u")), FormatException);
    bytes.chop(1);  // exactly 16 MiB is accepted
    EXPECT_TRUE(s->importM3u(bytes, QStringLiteral("/m"), QStringLiteral("ok.m3u")).playlist);
    // Only the accepted import left a playlist; the three refused calls created nothing.
    EXPECT_EQ(s->playlists().size(), 1);
}
