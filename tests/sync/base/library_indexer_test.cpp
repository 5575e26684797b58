/*
 * Runs library passes over real files in temporary folders and checks what ends up in the store,
 * the path index and the trash. The desk tests share one path: write songs, start, wait until the
 * indexer has settled, change files or store entries, reindex and compare. Waiting goes by the
 * pass generation, which has to be read before the step that starts a new pass. Two larger tests
 * turn what a desk holds into text and compare it with a desk that took the long way round. The
 * remaining tests need no desk and call the index rules directly.
 */
#include "library_fixture.h"
#include "core/path_key.h"
#include "sync/base/library_indexer.h"
#include "sync/base/library_lyrics.h"
#include "sync/base/peer_trash.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

namespace orlun {
namespace {

using test::LibraryDesk;

// The helpers are static and take the desk as an argument, because several tests run two or three
// desks side by side.
class LibraryIndexerTest : public ::testing::Test {
protected:
    // Waits until a pass that started after `generation` has ended with nothing queued.
    static bool settled(LibraryDesk& desk, int generation) {
        // Looked up on each call, since the indexer belongs to the base and renewBase replaces
        // both.
        const LibraryIndexer& indexer = desk.base->library().indexer();
        // A higher generation shows only that a newer pass has begun; the other conditions rule
        // out one that is still running, resting or queued again, and a library that is still
        // loading. With generation 3 read beforehand, pass 4 has to start and end. After a start,
        // 0 accepts the first pass.
        return test::spinUntil([&] {
            return indexer.indexGeneration() > generation && indexer.indexed() && !indexer.indexing() &&
                   !indexer.passRunning() && !indexer.indexAgain() && desk.media.status() == LibraryStatus::ready;
        });
    }
    // The generation is read before the reload. Read afterwards, it could already count the new
    // pass, and the wait would then be for one more pass that nobody starts.
    static bool reindex(LibraryDesk& desk) {
        const int generation = desk.base->library().indexer().indexGeneration();
        test::waitFor(desk.media.reload());
        return settled(desk, generation);
    }
    // Pairs the two as trusted computers where neither keeps the other's files.
    static void pairWithoutKeepingFiles(LibraryDesk& a, LibraryDesk& b) {
        // Writes straight into both stores instead of going through an invite. Each side looks at
        // its own book, trust and choice, so every entry is made twice with the ids crossed over.
        const QString idA = a.base->stack().identity().deviceId();
        const QString idB = b.base->stack().identity().deviceId();
        a.base->stack().node().book().save(test::peerFor(*b.base));
        b.base->stack().node().book().save(test::peerFor(*a.base));
        a.base->stack().store().log().setTrustedBase(idB, true);
        b.base->stack().store().log().setTrustedBase(idA, true);
        a.base->stack().store().localSet(QStringLiteral("win.basechosen.") + idB, QStringLiteral("0"));
        b.base->stack().store().localSet(QStringLiteral("win.basechosen.") + idA, QStringLiteral("0"));
    }
    // Snapshot of the scan cache as key and text. Two equal snapshots mean that no entry was
    // added, dropped or written with other values.
    static std::map<QString, QString> scanKeys(LibraryDesk& desk) {
        return desk.base->stack().store().localList(QStringLiteral("scan."));
    }

    // What the store and the library hold of each file, by its path below the music folder:
    // record, cache entry, track fields, lyrics and play count (no ids: each store has its own).
    static std::map<std::string, std::string> holdings(LibraryDesk& desk) {
        // Everything is turned into text under relative paths, so that two desks with different
        // temporary folders can be compared with a plain map comparison. A missing piece becomes
        // words such as "no record" and shows up as a difference instead of ending the test.
        LibraryIndexer& indexer = desk.base->library().indexer();
        SyncStore& store = desk.base->stack().store();
        FileLibrary& files = desk.base->stack().files();
        std::map<std::string, std::string> out;
        const QString root = desk.music() + u'/';
        for (auto it = indexer.pathIndex.cbegin(); it != indexer.pathIndex.cend(); ++it) {
            // The root ends in a slash, so a song at Music/d0/Song 0.mp3 is listed as "d0/Song
            // 0.mp3".
            const QString rel = it.key().mid(root.size());
            const QString id = it.value();
            QStringList facts;
            const auto record = files.record(id);
            facts << (record ? QStringLiteral("%1 %2 %3 %4")
                                   .arg(record->path.mid(root.size()), record->fileHash)
                                   .arg(record->size)
                                   .arg(record->owned)
                             : QStringLiteral("no record"));
            // Size, time and track id are checked against this desk's own file and index, and just
            // the hash goes into the text. The same song has another file time and another id on
            // the other desk, so the raw entry could not be compared.
            const auto entry = store.localGet(QStringLiteral("scan.") + it.key());
            const auto read = entry ? index_rules::readScanEntry(*entry) : std::nullopt;
            const auto status = index_rules::fileStatus(it.key());
            facts << (read && status && read->size == status->size && read->mtimeMs == status->mtimeMs &&
                              read->trackId == id
                          ? *read->fileHash
                          : QStringLiteral("stale entry"));
            // Goes through the canonical id, because the id in the path index may belong to a
            // track that was merged into another.
            const auto track = store.songs().track(store.songs().canonicalTrackId(id));
            for (const char* field : {"title", "relPath", "durationMs", "fileHash", "audioHash", "size", "format"}) {
                // An absent field is written as null, so a field that is missing and one that was
                // set to null count as the same.
                const Json none;
                const Json& value = track && track->fields.contains(field) ? track->fields.at(field) : none;
                facts << QString::fromStdString(value.dump());
            }
            const auto lyrics = files.lyricsSourcePath(id);
            facts << (lyrics ? lyrics->mid(root.size()) : QStringLiteral("no lyrics"));
            // Play counts are kept by canonical id; a song without an entry counts as 0.
            const auto plays = indexer.playCounts.find(store.songs().canonicalTrackId(id));
            facts << QString::number(plays == indexer.playCounts.end() ? 0 : plays->second);
            out[rel.toStdString()] = facts.join(u'|').toStdString();
        }
        // Every record of an own file belongs to an indexed path.
        for (const auto& [key, text] : store.localList(QStringLiteral("file."))) {
            // The loop above starts from the path index and would miss a record whose path is no
            // longer there. Such a leftover gets its own line, which changes the size of the map
            // and carries the store's own key.
            const LocalFileRecord record = LocalFileRecord::decode(text);
            if (record.owned && !indexer.pathIndex.contains(pathKey(record.path))) out["stray " + key.toStdString()] = text.toStdString();
        }
        return out;
    }

    // Desks keep a reference to this clock. As a member of the fixture it outlives the desks,
    // which are locals of the test bodies.
    ManualClock clock;
};

// Uses hashedCount as the measure: 10 after the first pass, still 10 after an unchanged one, 11
// after one file got new content, and still 11 once a lost record was restored and a deleted file
// dropped.
TEST_F(LibraryIndexerTest, GeneratedLibraryIsIndexedAndUnchangedFilesAreNotHashedAgain) {
    LibraryDesk desk(clock);
    QStringList paths;
    for (int i = 0; i < 10; ++i) {
        // Size and seed both depend on i, so no two songs share their bytes and ten separate
        // tracks can be expected. The remainder spreads them over three folders.
        paths << desk.song(QStringLiteral("Artist %1/Song %2.mp3").arg(i % 3).arg(i), test::randomBytes(3000 + i, 100 + i));
    }
    // A work file of the tag writer is never indexed.
    desk.song(QStringLiteral("Artist 0/Song 0.orlun-new-1.mp3"), test::randomBytes(900, 7));
    desk.start();
    ASSERT_TRUE(settled(desk, 0));
    LibraryIndexer& indexer = desk.base->library().indexer();
    SyncStore& store = desk.base->stack().store();
    FileLibrary& files = desk.base->stack().files();

    // Eleven files were written; the total of 10 shows that the work file is left out before
    // counting and is not merely skipped while hashing.
    EXPECT_EQ(indexer.indexTotal(), 10);
    EXPECT_EQ(indexer.indexDone(), 10);
    EXPECT_EQ(indexer.pathIndex.size(), 10);
    EXPECT_EQ(store.songs().tracks().size(), 10u);
    const qint64 hashed = indexer.hashedCount();
    EXPECT_EQ(hashed, 10);
    for (const QString& path : paths) {
        ASSERT_TRUE(indexer.pathIndex.contains(path)) << path.toStdString();
        const QString id = indexer.pathIndex.value(path);
        const auto record = files.record(id);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->owned);
        EXPECT_EQ(record->path, path);
        // The cache entry: size, mtime, trackId, fileHash in this order.
        const auto entry = store.localGet(QStringLiteral("scan.") + path);
        ASSERT_TRUE(entry);
        const auto status = index_rules::fileStatus(path);
        EXPECT_EQ(*entry, QStringLiteral("{\"size\":%1,\"mtime\":%2,\"trackId\":\"%3\",\"fileHash\":\"%4\"}")
                              .arg(status->size).arg(status->mtimeMs).arg(id, record->fileHash));
        const auto track = store.songs().track(id);
        ASSERT_TRUE(track);
        // The extra 1 skips the slash after the music folder, which leaves for example "Artist
        // 1/Song 1.mp3".
        EXPECT_EQ(jsonString(track->fields, "relPath"), path.mid(desk.music().size() + 1));
        EXPECT_EQ(track->title(), QFileInfo(path).completeBaseName());
    }

    // A second pass hashes nothing and changes no record.
    const auto recordsBefore = store.localList(QStringLiteral("file."));
    ASSERT_TRUE(reindex(desk));
    EXPECT_EQ(indexer.hashedCount(), hashed);
    EXPECT_EQ(store.localList(QStringLiteral("file.")), recordsBefore);
    EXPECT_EQ(indexer.pathIndex.size(), 10);

    // A lost file record of an unchanged file is restored without hashing.
    const QString id0 = indexer.pathIndex.value(paths[0]);
    // Drops just the file record. The scan cache entry with its size, time, track id and hash
    // stays, and it is what lets the pass make the record again without reading the file.
    files.unregister(id0);
    // A changed file is hashed again.
    test::writeBytes(paths[1], test::randomBytes(5000, 1));
    ASSERT_TRUE(reindex(desk));
    // One more hash for paths[1]; the restored record of paths[0] in the same pass adds none.
    EXPECT_EQ(indexer.hashedCount(), hashed + 1);
    ASSERT_TRUE(files.record(id0));
    EXPECT_EQ(files.record(id0)->path, paths[0]);

    // A deleted file: its record and index entry go in the full pass.
    const QString id2 = indexer.pathIndex.value(paths[2]);
    QFile::remove(paths[2]);
    ASSERT_TRUE(reindex(desk));
    EXPECT_FALSE(indexer.pathIndex.contains(paths[2]));
    EXPECT_FALSE(files.record(id2));
    EXPECT_EQ(indexer.hashedCount(), hashed + 1);
}

// A warm pass settles unchanged files from bulk reads, and every file that needs store work
// exactly as a pass one file at a time does: what it hashes, the records and the repairs.
TEST_F(LibraryIndexerTest, WarmPassWritesOnlyWhatChanged) {
    LibraryDesk desk(clock);
    // What happens to a file between the passes. The first group acts on the disk, while
    // durationLost and recordLost leave the file as it is and damage just the store.
    enum class Change { none, content, removed, renamed, durationLost, recordLost };
    struct File {
        QString rel;
        Change change;
        QString path;
        QString id;
    };
    // Changed files are mixed in among unchanged ones in both folders, so a single pass has to
    // handle both kinds next to each other.
    std::vector<File> files = {
        {"a/Unchanged 1.mp3", Change::none, {}, {}},     {"a/Content.mp3", Change::content, {}, {}},
        {"a/Unchanged 2.mp3", Change::none, {}, {}},     {"a/Removed.mp3", Change::removed, {}, {}},
        {"b/Renamed.mp3", Change::renamed, {}, {}},      {"b/Duration lost.mp3", Change::durationLost, {}, {}},
        {"b/Unchanged 3.mp3", Change::none, {}, {}},     {"b/Record lost.mp3", Change::recordLost, {}, {}},
        {"b/Unchanged 4.mp3", Change::none, {}, {}},
    };
    for (size_t i = 0; i < files.size(); ++i) {
        files[i].path = desk.song(files[i].rel, test::randomBytes(3000 + int(i), 500 + quint32(i)));
    }
    desk.start();
    ASSERT_TRUE(settled(desk, 0));
    LibraryIndexer& indexer = desk.base->library().indexer();
    SyncStore& store = desk.base->stack().store();
    FileLibrary& records = desk.base->stack().files();
    // Remembers the ids from before the changes. Removed and renamed files lose their old path in
    // the index, so their songs can be found later only through these.
    for (File& f : files) f.id = indexer.pathIndex.value(f.path);
    const qint64 hashed = indexer.hashedCount();

    // Nothing changed: the pass writes no change, no record and no cache entry.
    const qint64 ownBefore = store.log().knownVector()[store.deviceId()];
    const auto recordsBefore = store.localList(QStringLiteral("file."));
    const auto entriesBefore = scanKeys(desk);
    ASSERT_TRUE(reindex(desk));
    EXPECT_EQ(indexer.hashedCount(), hashed);
    EXPECT_EQ(store.log().knownVector()[store.deviceId()], ownBefore);
    EXPECT_EQ(store.localList(QStringLiteral("file.")), recordsBefore);
    EXPECT_EQ(scanKeys(desk), entriesBefore);
    EXPECT_EQ(indexer.pathIndex.size(), qsizetype(files.size()));

    QString renamedTo;
    for (File& f : files) {
        switch (f.change) {
        case Change::none:
            break;
        case Change::content:
            // The size goes from 3001 to 3500 bytes, so the change shows even if the file time did
            // not move.
            test::writeBytes(f.path, test::randomBytes(3500, 9));
            break;
        case Change::removed:
            QFile::remove(f.path);
            break;
        case Change::renamed:
            renamedTo = desk.music() + QStringLiteral("/c/Renamed later.mp3");
            // QFile::rename does not create folders, so the target folder has to exist first.
            QDir().mkpath(desk.music() + QStringLiteral("/c"));
            ASSERT_TRUE(QFile::rename(f.path, renamedTo));
            break;
        case Change::durationLost: {
            Json clear = Json::object();
            // Null clears the field. The file and its cache entry still match, so the loss can be
            // found only by looking at the track itself.
            clear["durationMs"] = nullptr;
            store.songs().updateTrack(f.id, clear);
            break;
        }
        case Change::recordLost:
            records.unregister(f.id);
            break;
        }
    }
    ASSERT_TRUE(reindex(desk));
    // Hashed: the changed content and the renamed file.
    EXPECT_EQ(indexer.hashedCount(), hashed + 2);
    for (const File& f : files) {
        SCOPED_TRACE(f.rel.toStdString());
        // Empty for the removed and the renamed file, because value() returns a default string for
        // a path that is not in the index.
        const QString id = indexer.pathIndex.value(f.path);
        switch (f.change) {
        case Change::removed:
            EXPECT_FALSE(indexer.pathIndex.contains(f.path));
            EXPECT_FALSE(records.record(f.id));
            break;
        case Change::renamed:
            EXPECT_FALSE(indexer.pathIndex.contains(f.path));
            // Compares canonical ids: the new path may carry an id of its own, as long as it leads
            // to the song the old path had.
            EXPECT_EQ(store.songs().canonicalTrackId(indexer.pathIndex.value(renamedTo)), store.songs().canonicalTrackId(f.id));
            break;
        // Takes the untouched files as well as changed content, lost duration and lost record: all
        // of these keep their path and must end with a complete record and track.
        default:
            ASSERT_FALSE(id.isEmpty());
            const auto record = records.record(id);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->path, f.path);
            EXPECT_EQ(store.songs().track(id)->title(), QFileInfo(f.path).completeBaseName());
            // 1000 is the duration the desk gives every song, so this shows that the cleared field
            // was filled in again from the library.
            EXPECT_EQ(store.songs().track(id)->durationMs(), 1000);
            // New content may make the file a different song, so its id is left open. The others
            // must keep the id they had.
            if (f.change != Change::content) {
                EXPECT_EQ(id, f.id);
            }
        }
    }
}

// A library indexed long ago and brought up to date by warm passes holds, file by file, what
// a new store indexing the same files at once holds: records, cache entries, tracks, lyrics.
TEST_F(LibraryIndexerTest, WarmPassesEndWhereAColdPassOverTheSameFilesEnds) {
    // The same number gives the same bytes on whichever desk it is used. Numbers 20 and 30 below
    // lie outside 0 to 7 and therefore stand for content no earlier song had.
    const auto bytes = [](int i) { return test::randomBytes(3000 + i, 900 + quint32(i)); };
    const QString lyrics = QStringLiteral("[00:01.00]la\n");

    LibraryDesk warm(clock);
    // The folder number is the remainder by 3, so Song 4 lies in d1 and Song 5 in d2. The paths
    // below rely on this.
    for (int i = 0; i < 8; ++i) warm.song(QStringLiteral("d%1/Song %2.mp3").arg(i % 3).arg(i), bytes(i));
    test::writeBytes(warm.music() + QStringLiteral("/d1/Song 4.lrc"), lyrics.toUtf8());
    warm.start();
    ASSERT_TRUE(settled(warm, 0));
    ASSERT_TRUE(reindex(warm));
    // Changes of every kind but a move (a moved file keeps the song it had, so its track is
    // not the one a new store makes), then warm passes.
    test::writeBytes(warm.music() + QStringLiteral("/d0/Song 0.mp3"), bytes(20));
    QFile::remove(warm.music() + QStringLiteral("/d1/Song 1.mp3"));
    QFile::remove(warm.music() + QStringLiteral("/d1/Song 4.lrc"));
    test::writeBytes(warm.music() + QStringLiteral("/d2/Song 5.lrc"), lyrics.toUtf8());
    warm.song(QStringLiteral("d3/New.mp3"), bytes(30));
    // Takes the record away from a file that is otherwise untouched, so the warm passes also have
    // a repair to make.
    warm.base->stack().files().unregister(warm.base->library().indexer().pathIndex.value(warm.music() + QStringLiteral("/d0/Song 3.mp3")));
    ASSERT_TRUE(reindex(warm));
    // The first pass takes up the changes; this one finds nothing new and must leave the result as
    // it stands.
    ASSERT_TRUE(reindex(warm));

    // The same files, indexed once by a new store.
    LibraryDesk cold(clock);
    // Copies whatever is in the folder now, lyrics included. The copies get new file times, which
    // is why holdings checks times against each desk's own files.
    QDirIterator it(warm.music(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        test::writeBytes(cold.music() + path.mid(warm.music().size()), file.readAll());
    }
    cold.start();
    ASSERT_TRUE(settled(cold, 0));

    const auto warmHolds = holdings(warm);
    // Eight songs less the removed Song 1 plus the new one. A leftover record would add a line and
    // break the count.
    EXPECT_EQ(warmHolds.size(), 8u);
    EXPECT_EQ(warmHolds, holdings(cold));
}

// Songs verified in an earlier pass are settled without reading the store's songs only while
// nothing they rest on changed: after each kind of change, a pass of the same process and a
// pass after a new start end, file by file, where a pass checking every song ends (a store
// from before the verified songs were kept).
TEST_F(LibraryIndexerTest, VerifiedSongsSettleUncheckedOnlyWhereAFullCheckEndsAlike) {
    const auto bytes = [](int i) { return test::randomBytes(3000 + i, 900 + quint32(i)); };
    // Asks the given desk, since each store gives the same file an id of its own.
    const auto idOf = [](LibraryDesk& desk, const QString& rel) {
        return desk.base->library().indexer().pathIndex.value(desk.music() + u'/' + rel);
    };
    // Cannot be mistaken for a real count. It stands for some but not all songs, because the exact
    // number depends on where the song that needs work lies in its chunk.
    constexpr int kSome = -1;
    struct Case {
        const char* name;
        // Songs the next pass settles unchecked: none after a change that may touch any song,
        // kSome when one song needs store work (the songs after it in its chunk are then
        // settled one by one, in order); lyrics and plays are taken up after the songs.
        int unchecked;
        // Runs once for each of the three desks, so it must do the same to each and must look up
        // ids in the desk it is given.
        std::function<void(LibraryDesk&)> change;
    };
    // All desks begin with the same eight songs. A count of 8 therefore means that the change left
    // every known song settled; an added file comes on top and does not lower it.
    const std::vector<Case> cases = {
        {"nothing", 8, [](LibraryDesk&) {}},
        {"content changed, same size and time", 8,
         [&](LibraryDesk& desk) {
             const QString path = desk.music() + QStringLiteral("/d0/Song 0.mp3");
             // The time is read before the write and set back after it, because writing moves it.
             // The new bytes have the 3000 bytes Song 0 had, so size and time still match the
             // cache entry and the pass takes the file as unchanged. The full check goes by the
             // same two values and ends alike, with the old hash.
             const QDateTime time = QFileInfo(path).lastModified();
             test::writeBytes(path, test::randomBytes(3000, 77));
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
         }},
        {"file touched", kSome,
         [&](LibraryDesk& desk) {
             QFile file(desk.music() + QStringLiteral("/d0/Song 3.mp3"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Moves just the time. The bytes stay the same, but the cache entry no longer
             // matches, so this song leaves the quick way.
             ASSERT_TRUE(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(5),
                                          QFileDevice::FileModificationTime));
         }},
        {"file removed", kSome,
         [&](LibraryDesk& desk) { QFile::remove(desk.music() + QStringLiteral("/d1/Song 1.mp3")); }},
        {"file added", 8, [&](LibraryDesk& desk) { desk.song(QStringLiteral("d3/New.mp3"), bytes(30)); }},
        {"lyrics added", 8,
         [&](LibraryDesk& desk) { test::writeBytes(desk.music() + QStringLiteral("/d2/Song 5.lrc"), "[00:01.00]la\n"); }},
        {"lyrics removed", 8,
         [&](LibraryDesk& desk) { QFile::remove(desk.music() + QStringLiteral("/d1/Song 4.lrc")); }},
        {"file record lost", kSome,
         [&](LibraryDesk& desk) { desk.base->stack().files().unregister(idOf(desk, QStringLiteral("d0/Song 6.mp3"))); }},
        {"track field cleared by a peer", kSome,
         [&](LibraryDesk& desk) {
             // Edits the track in the desk's own store and leaves the file alone: the disk gives
             // no sign, and the pass has to notice from the store that the song was touched.
             Json clear = Json::object();
             clear["durationMs"] = nullptr;
             clear["title"] = "Other";
             desk.base->stack().store().songs().updateTrack(idOf(desk, QStringLiteral("d2/Song 2.mp3")), clear);
         }},
        {"plays recorded", 8,
         [&](LibraryDesk& desk) {
             SyncStore& store = desk.base->stack().store();
             store.songs().recordPlay(store.songs().canonicalTrackId(idOf(desk, QStringLiteral("d1/Song 7.mp3"))), 2);
         }},
        {"path revived", kSome,
         [&](LibraryDesk& desk) {
             // This path was never forgotten. Reviving it still takes its song out of those
             // settled unchecked, so fewer than eight are counted.
             desk.base->library().indexer().revive({desk.music() + QStringLiteral("/d2/Song 5.mp3")});
         }},
        {"trust changed", 0,
         [&](LibraryDesk& desk) { desk.base->stack().store().log().setTrustedBase(QStringLiteral("peer-1"), true); }},
        // Withdrawing trust logs no change: the songs verified while the base was trusted
        // count as touched all the same.
        {"trust withdrawn", 0,
         [&](LibraryDesk& desk) {
             // Trust is given and a pass run first, so that the songs are verified while the base
             // is trusted. Without that pass, the withdrawal would just undo a change no pass had
             // seen.
             desk.base->stack().store().log().setTrustedBase(QStringLiteral("peer-1"), true);
             ASSERT_TRUE(reindex(desk));
             desk.base->stack().store().log().setTrustedBase(QStringLiteral("peer-1"), false);
         }},
        {"two tracks merged by a peer", 0,
         [&](LibraryDesk& desk) {
             SyncStore& store = desk.base->stack().store();
             const QString a = idOf(desk, QStringLiteral("d0/Song 0.mp3"));
             const QString b = idOf(desk, QStringLiteral("d1/Song 1.mp3"));
             // The references point to a and b above, so both have to live until the edit is made.
             // The smaller id stays and the larger one is merged into it.
             const QString& from = std::max(a, b);
             const QString& into = std::min(a, b);
             Json merge = Json::object();
             merge["mergedInto"] = toStd(into);
             // Gives the merged track the audio hash of the one that stays, so both stand for the
             // same sound.
             merge["audioHash"] = store.songs().track(into)->fields.at("audioHash");
             // Writes to the log itself instead of calling a song method, so the merge stands in
             // the store as a bare field edit.
             store.log()._edit(QStringLiteral("track"), from, merge);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same files in three stores: one passes again in the same process, one after a
        // new start, one after a new start that finds no verified songs kept.
        LibraryDesk again(clock), restarted(clock), full(clock);
        // Each desk goes through a first and a warm pass before the change, so the counts taken
        // later show the effect of the change and not of the first indexing.
        for (LibraryDesk* desk : {&again, &restarted, &full}) {
            for (int i = 0; i < 8; ++i) desk->song(QStringLiteral("d%1/Song %2.mp3").arg(i % 3).arg(i), bytes(i));
            test::writeBytes(desk->music() + QStringLiteral("/d1/Song 4.lrc"), "[00:01.00]la\n");
            desk->start();
            ASSERT_TRUE(settled(*desk, 0));
            ASSERT_TRUE(reindex(*desk));
            c.change(*desk);
        }
        LibraryIndexer& indexer = again.base->library().indexer();
        // The counter runs on for the life of the indexer, so the share of one pass is the
        // difference between two readings.
        const qint64 againBefore = indexer.settledUnchecked();
        const qint64 playsVersion = indexer.playsVersion;
        ASSERT_TRUE(reindex(again));
        const qint64 againUnchecked = indexer.settledUnchecked() - againBefore;
        // The play counts are built again only when something they rest on changed.
        if (std::string_view(c.name) == "nothing") {
            // The version must stand still after an unchanged pass and rise after a recorded play.
            // The other cases leave it open.
            EXPECT_EQ(indexer.playsVersion, playsVersion);
        } else if (std::string_view(c.name) == "plays recorded") {
            EXPECT_GT(indexer.playsVersion, playsVersion);
        }

        // Builds a new base over the same store, reloads the library and only then starts. The new
        // indexer counts generations from the beginning, so 0 is right for settled, whatever the
        // old one had reached.
        const auto start = [&](LibraryDesk& desk) {
            desk.renewBase();
            test::waitFor(desk.media.reload());
            test::waitFor(desk.base->start());
            return settled(desk, 0);
        };
        ASSERT_TRUE(start(restarted));
        // No difference is needed here: the indexer is new, so its counter holds just the passes
        // since the restart.
        const qint64 restartedUnchecked = restarted.base->library().indexer().settledUnchecked();
        // Removes the kept list of verified songs before the restart, so this desk has to check
        // every song. The zero expected below proves that the yardstick took no short cut.
        full.base->stack().store().localSet(QStringLiteral("indexed.verified"), std::nullopt);
        ASSERT_TRUE(start(full));
        EXPECT_EQ(full.base->library().indexer().settledUnchecked(), 0);

        // From 1 to 7 of the eight songs: at least one went the quick way and at least one was
        // checked.
        if (c.unchecked == kSome) {
            for (const qint64 unchecked : {againUnchecked, restartedUnchecked}) {
                EXPECT_GT(unchecked, 0);
                EXPECT_LT(unchecked, 8);
            }
        } else {
            EXPECT_EQ(againUnchecked, c.unchecked);
            EXPECT_EQ(restartedUnchecked, c.unchecked);
        }
        const auto expected = holdings(full);
        // Seven songs remain in the case that removes one; the others have eight or more. This
        // keeps the comparison from passing with empty maps.
        EXPECT_GE(expected.size(), 7u);
        // Which of two merged tracks stays depends on their random ids; the full check of
        // every song is the same code either way.
        if (std::string_view(c.name).find("merged") != std::string_view::npos) continue;
        // The counts above show how much work was saved; these two lines show that saving it
        // changed nothing in the result.
        EXPECT_EQ(holdings(again), expected);
        EXPECT_EQ(holdings(restarted), expected);
    }
}

TEST_F(LibraryIndexerTest, StopWhileHashingStoresNothingMoreAndTheNextStartIndexesTheRest) {
    LibraryDesk desk(clock);
    // Three times as many songs as are hashed ahead, so that there is still work left when the
    // stop comes.
    constexpr int kSongs = 3 * int(LibraryIndexer::kHashAhead);
    for (int i = 0; i < kSongs; ++i) {
        desk.song(QStringLiteral("A/Song %1.mp3").arg(i), test::randomBytes(2000 + i, 300 + i));
    }
    desk.start();
    LibraryIndexer& indexer = desk.base->library().indexer();
    // Waits until some songs are done, so the stop falls into running work and not before it.
    ASSERT_TRUE(test::spinUntil([&] { return indexer.indexDone() >= LibraryIndexer::kHashWorkers; }));
    orlun::test::waitFor(desk.base->stop());
    // The base is stopped but not destroyed, so the indexer may still be asked. The reference is
    // good until renewBase.
    ASSERT_TRUE(test::spinUntil([&] { return !indexer.indexing(); }));
    // Songs hashed ahead of the stop are dropped, never stored later.
    const qint64 stored = indexer.hashedCount();
    // The bound includes kSongs, because on a fast machine every song may have been stored before
    // the stop took hold.
    EXPECT_LE(stored, kSongs);
    // Runs the event loop for 100 ms, which gives results still on their way from the workers the
    // chance to arrive. If one were stored late, the count below would have risen.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(indexer.hashedCount(), stored);

    // The next run over the same store hashes only what was not stored, each song once.
    desk.renewBase();
    orlun::test::waitFor(desk.base->start());
    ASSERT_TRUE(settled(desk, 0));
    // Fetched anew, because renewBase destroyed the indexer the earlier reference pointed to.
    LibraryIndexer& again = desk.base->library().indexer();
    // Counts every song the pass got through, including those settled from the cache without
    // hashing.
    EXPECT_EQ(again.indexDone(), kSongs);
    EXPECT_EQ(again.pathIndex.size(), kSongs);
    // If 5 songs were stored before the stop, this run hashes kSongs - 5. A higher number would
    // mean that stored work was done twice.
    EXPECT_EQ(again.hashedCount(), kSongs - stored);
    EXPECT_EQ(desk.base->stack().store().songs().tracks().size(), size_t(kSongs));
    EXPECT_EQ(scanKeys(desk).size(), size_t(kSongs));
}

TEST_F(LibraryIndexerTest, RenamedFileKeepsItsSong) {
    LibraryDesk desk(clock);
    const QString before = desk.song(QStringLiteral("a/Old name.mp3"), test::randomBytes(4000, 42));
    desk.song(QStringLiteral("a/Other.mp3"), test::randomBytes(4100, 43));
    desk.start();
    ASSERT_TRUE(settled(desk, 0));
    LibraryIndexer& indexer = desk.base->library().indexer();
    SyncStore& store = desk.base->stack().store();
    // The song's id before the move; the old path is gone from the index afterwards.
    const QString id = indexer.pathIndex.value(before);
    ASSERT_FALSE(id.isEmpty());

    const QString after = desk.music() + QStringLiteral("/b/New name.mp3");
    // The target folder is made first, since a rename into a missing folder fails.
    QDir().mkpath(desk.music() + QStringLiteral("/b"));
    ASSERT_TRUE(QFile::rename(before, after));
    ASSERT_TRUE(reindex(desk));

    // Both sides go through canonicalTrackId, so the test holds whether the new path got the old
    // id or one that was merged with it.
    EXPECT_EQ(store.songs().canonicalTrackId(indexer.pathIndex.value(after)), store.songs().canonicalTrackId(id));
    EXPECT_FALSE(indexer.pathIndex.contains(before));
    // A third track would mean that the new path was taken for a new song beside the old one.
    EXPECT_EQ(store.songs().tracks().size(), 2u);
    const auto record = desk.base->stack().files().record(indexer.pathIndex.value(after));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, after);
}

TEST_F(LibraryIndexerTest, ForgottenRevivedPlaysAndEditNotes) {
    LibraryDesk desk(clock);
    const QString a = desk.song(QStringLiteral("a.mp3"), test::randomBytes(3000, 1));
    const QString b = desk.song(QStringLiteral("b.mp3"), test::randomBytes(3000, 2));
    // The base and its indexer exist before start, so the two sets below can be filled before the
    // first pass reads them.
    LibraryIndexer& indexer = desk.base->library().indexer();
    // Forgotten before start: not indexed; plays counted before indexing wait.
    indexer.forgottenPaths.insert(a);
    indexer.pendingPlays[b] = 3;
    desk.start();
    ASSERT_TRUE(settled(desk, 0));
    SyncStore& store = desk.base->stack().store();
    EXPECT_FALSE(indexer.pathIndex.contains(a));
    // A forgotten path must not leave a cache entry either, or a later pass would find a finished
    // result for a file that was never taken in.
    EXPECT_FALSE(store.localGet(QStringLiteral("scan.") + a));
    ASSERT_TRUE(indexer.pathIndex.contains(b));
    // Waiting plays are handed over once the path has a track. If they stayed in the list, the
    // next pass would count them a second time.
    EXPECT_TRUE(indexer.pendingPlays.empty());
    const QString idB = store.songs().canonicalTrackId(indexer.pathIndex.value(b));
    // The three plays must arrive in the store and in the indexer's own table, both under the
    // canonical id.
    EXPECT_EQ(store.songs().playCount(idB), 3);
    EXPECT_EQ(indexer.playCounts.at(idB), 3);

    // A note whose size does not match stays; a matching one is taken and its edit sets reach
    // the store.
    test::writeBytes(b, test::randomBytes(3100, 9));
    // Read after the write, because the notes below have to describe the file as it is now.
    const auto status = index_rules::fileStatus(b);
    TagEditNote wrong;
    // One byte off with the right time: a note needs both values to match, or it belongs to
    // another state of the file.
    wrong.size = status->size + 1;
    wrong.mtime = status->mtimeMs;
    desk.base->bookkeeping().tagEditNotes[b] = wrong;
    // Takes the path off the forgotten ones, so the same pass that leaves the wrong note alone
    // also indexes a.
    indexer.revive({a});
    ASSERT_TRUE(reindex(desk));
    EXPECT_TRUE(indexer.pathIndex.contains(a));
    EXPECT_TRUE(desk.base->bookkeeping().tagEditNotes.contains(b));
    TagEditNote right;
    right.size = status->size;
    right.mtime = status->mtimeMs;
    right.cleared = {QStringLiteral("genre")};
    right.edited = {QStringLiteral("title")};
    desk.base->bookkeeping().tagEditNotes[b] = right;
    // The file has not changed since the last pass, so its cache entry would settle it without a
    // look at the note. Without the entry, the file is read again and the note is taken.
    store.localSet(QStringLiteral("scan.") + b, std::nullopt);
    ASSERT_TRUE(reindex(desk));
    EXPECT_FALSE(desk.base->bookkeeping().tagEditNotes.contains(b));
}

TEST_F(LibraryIndexerTest, MissingMusicFolderUnregistersNothing) {
    LibraryDesk desk(clock);
    const QString a = desk.song(QStringLiteral("a.mp3"), test::randomBytes(3000, 1));
    desk.start();
    ASSERT_TRUE(settled(desk, 0));
    const QString id = desk.base->library().indexer().pathIndex.value(a);
    const QString moved = desk.dir.filePath(QStringLiteral("Elsewhere"));
    // Moves the whole folder away, as when a drive is not connected. The reload then lists no
    // songs at all, which looks the same as every song having been deleted.
    ASSERT_TRUE(QDir().rename(desk.music(), moved));
    ASSERT_TRUE(reindex(desk));
    // Record and index entry must outlast the pass. Dropping them would turn a folder that is away
    // for a while into a lost library.
    EXPECT_TRUE(desk.base->stack().files().record(id));
    EXPECT_TRUE(desk.base->library().indexer().pathIndex.contains(a));
}

TEST_F(LibraryIndexerTest, LyricsSiblingsAreRegisteredAndDroppedWhenGone) {
    LibraryDesk desk(clock);
    const QString song = desk.song(QStringLiteral("x/Song.mp3"), test::randomBytes(3000, 5));
    // Both spellings lie beside the song and the lower-case one must win. Where the file system
    // ignores case, the second write lands in the same file and the expected path stays the same.
    const QString lower = test::writeBytes(desk.music() + QStringLiteral("/x/Song.lrc"), "[00:01.00]la\n");
    test::writeBytes(desk.music() + QStringLiteral("/x/Song.LRC"), "[00:01.00]LA\n");
    desk.start();
    ASSERT_TRUE(settled(desk, 0));
    FileLibrary& files = desk.base->stack().files();
    const QString id = desk.base->library().indexer().pathIndex.value(song);
    ASSERT_TRUE(files.lyricsSourcePath(id));
    EXPECT_EQ(*files.lyricsSourcePath(id), lower);
    // Beyond the path of the lyrics file, the store must hold lyrics for the track.
    EXPECT_TRUE(desk.base->stack().store().songs().trackLyrics(id));

    QFile::remove(lower);
    // Both have to go: with the upper-case file left, the song would still have a sibling.
    QFile::remove(desk.music() + QStringLiteral("/x/Song.LRC"));
    ASSERT_TRUE(reindex(desk));
    EXPECT_FALSE(files.lyricsSourcePath(id));
}

TEST(LibraryIndexRules, LyricsSiblings) {
    struct Case {
        QString song;
        QStringList present;
        std::optional<QString> expected;
    };
    // The fourth song has no extension, so the suffix is simply added. In the last one the only
    // dot is in the folder name: cutting at it would give /m/dir.lrc, which is listed as present
    // to catch just that.
    const std::vector<Case> cases = {
        {"/m/a.mp3", {"/m/a.lrc", "/m/a.LRC"}, QStringLiteral("/m/a.lrc")},
        {"/m/a.mp3", {"/m/a.LRC"}, QStringLiteral("/m/a.LRC")},
        {"/m/a.mp3", {}, std::nullopt},
        {"/m/noext", {"/m/noext.lrc"}, QStringLiteral("/m/noext.lrc")},
        {"/m/dir.v2/noext", {"/m/dir.v2/noext.lrc", "/m/dir.lrc"}, QStringLiteral("/m/dir.v2/noext.lrc")},
    };
    for (const auto& c : cases) {
        // The lookup asks the callback whether a path exists, so these cases need no files and do
        // not depend on how the disk treats case.
        const auto got = LibraryLyrics::siblingOf(c.song, [&](const QString& p) { return c.present.contains(p); });
        EXPECT_EQ(got, c.expected) << c.song.toStdString();
    }

    // A folder is passed over only when its listing shows no name a sibling could have, in
    // any case; one that cannot be listed is looked into song by song.
    QTemporaryDir root;
    // In the first folder, "lrc" has no dot and "a.lrc.bak" ends in something else, so neither
    // counts. A name that does count need not belong to a song there: b.lrc is enough, and so is a
    // bare ".lrc".
    const std::vector<std::pair<QStringList, bool>> folders = {
        {{"a.mp3", "a.txt", "lrc", "a.lrc.bak"}, false},
        {{"a.mp3", "b.lrc"}, true},
        {{"a.mp3", "B.LrC"}, true},
        {{".lrc"}, true},
    };
    for (size_t i = 0; i < folders.size(); ++i) {
        const QString dir = root.filePath(QString::number(i));
        for (const QString& name : folders[i].first) test::writeBytes(dir + u'/' + name, "x");
        EXPECT_EQ(LibraryLyrics::lyricsNamesIn(dir), folders[i].second) << folders[i].first.join(u' ').toStdString();
    }
    // A folder that cannot be listed answers true, which costs a look at each song but does not
    // lose lyrics.
    EXPECT_TRUE(LibraryLyrics::lyricsNamesIn(root.filePath(QStringLiteral("missing"))));
}

// Cache entries read as the JSON parser reads them, whether or not in the written shape.
TEST(LibraryIndexRules, ScanEntriesReadAsTheParserReadsThem) {
    // The yardstick: reads the entry through the JSON parser alone, so it does not depend on the
    // written shape.
    const auto parsed = [](const QString& text) -> std::optional<index_rules::ScanEntry> {
        const auto json = jsonParse(text.toUtf8());
        if (!json || !json->is_object()) return std::nullopt;
        // A value that is no string counts as absent, so a trackId of 7 still gives an entry, just
        // without an id.
        const auto textOf = [&](const char* key) -> std::optional<QString> {
            const auto it = json->find(key);
            if (it == json->end() || !it->is_string()) return std::nullopt;
            return toQ(it->get<std::string>());
        };
        return index_rules::ScanEntry{jsonInt(*json, "size"), jsonInt(*json, "mtime"), textOf("trackId"),
                                      textOf("fileHash")};
    };
    // Equal means that both refused the text or that both read the same four values.
    const auto same = [](const std::optional<index_rules::ScanEntry>& a, const std::optional<index_rules::ScanEntry>& b) {
        if (!a || !b) return !a && !b;
        return a->size == b->size && a->mtimeMs == b->mtimeMs && a->trackId == b->trackId && a->fileHash == b->fileHash;
    };
    // The first two have the written shape. The rest leave it in one way each or push at its
    // edges: long and negative numbers, a leading zero, fractions, spaces, another order, escapes,
    // a missing or repeated key, text after the end. A reader that takes a short cut for the
    // written shape has to notice each of them.
    const QStringList texts = {
        index_rules::scanEntry({3000, 1700000000123}, QStringLiteral("t-1"), QStringLiteral("f1:AbC+/=")),
        index_rules::scanEntry({0, 0}, QString(), QString()),
        R"({"size":999999999999999999,"mtime":1,"trackId":"a","fileHash":"b"})",
        R"({"size":1234567890123456789,"mtime":1,"trackId":"a","fileHash":"b"})",
        R"({"size":12,"mtime":-5,"trackId":"a","fileHash":"b"})",
        R"({"size":012,"mtime":5,"trackId":"a","fileHash":"b"})",
        R"({"size":12.0,"mtime":5,"trackId":"a","fileHash":"b"})",
        R"({"size":1e3,"mtime":5,"trackId":"a","fileHash":"b"})",
        R"({"size":"12","mtime":5,"trackId":"a","fileHash":"b"})",
        R"( {"size":12, "mtime":5,"trackId":"a","fileHash":"b"} )",
        R"({"mtime":5,"size":12,"fileHash":"b","trackId":"a"})",
        R"({"size":12,"mtime":5,"trackId":"a\"b","fileHash":"c\u0041"})",
        QStringLiteral("{\"size\":12,\"mtime\":5,\"trackId\":\"曲\",\"fileHash\":\"b\"}"),
        R"({"size":12,"mtime":5,"trackId":7,"fileHash":"b"})",
        R"({"size":12,"mtime":5,"fileHash":"b"})",
        R"({"size":12,"mtime":5,"trackId":"a","fileHash":"b"}x)",
        R"({"size":12,"mtime":5,"trackId":"a","fileHash":"b")",
        R"({"size":12,"mtime":5,"trackId":"a","fileHash":"b","size":13})",
        R"([12,5,"a","b"])",
        "",
    };
    for (const QString& text : texts) {
        EXPECT_TRUE(same(index_rules::readScanEntry(text), parsed(text))) << text.toStdString();
    }
    // Checked against fixed values too, because the comparison above would also pass if both
    // readers refused everything.
    const auto written = index_rules::readScanEntry(texts[0]);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size, 3000);
    EXPECT_EQ(written->mtimeMs, 1700000000123);
    EXPECT_EQ(written->trackId, QStringLiteral("t-1"));
    EXPECT_EQ(written->fileHash, QStringLiteral("f1:AbC+/="));
}

// Files read one after the other from folders kept open answer as a status read of each
// whole path answers, whatever the file, the folder or the order.
TEST(LibraryIndexRules, FolderStatusReadsAnswerAsWholePathReads) {
    QTemporaryDir root;
    const QString base = root.path();
    test::writeBytes(base + QStringLiteral("/a/one.mp3"), test::randomBytes(1200, 1));
    test::writeBytes(base + QStringLiteral("/a/two.mp3"), test::randomBytes(3400, 2));
    test::writeBytes(base + QStringLiteral("/b/曲.mp3"), test::randomBytes(10, 3));
    test::writeBytes(base + QStringLiteral("/top.mp3"), QByteArray());
    // A folder with a song's name. It must get no status, although its name alone would pass for a
    // file.
    QDir().mkpath(base + QStringLiteral("/a/sub.mp3"));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/a/two.mp3"), base + QStringLiteral("/b/link.mp3")));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/a"), base + QStringLiteral("/linked")));
    // The target of this link is never written, so a read that follows the link finds nothing.
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/a/none.mp3"), base + QStringLiteral("/b/dangling.mp3")));
    QFile two(base + QStringLiteral("/a/two.mp3"));
    ASSERT_TRUE(two.open(QIODevice::ReadWrite));
    // The time has 987 ms on top of the full second, so a reader that drops fractions of a second
    // would be caught.
    ASSERT_TRUE(two.setFileTime(QDateTime::fromMSecsSinceEpoch(1700000000987), QFileDevice::FileModificationTime));
    two.close();
    // Jumps back and forth between folders and reads some files twice, so a folder kept open is
    // used again after others came in between. It also has a file used as a folder and a path that
    // ends in a slash.
    QStringList rels = {
        "/a/one.mp3", "/a/two.mp3", "/a/missing.mp3", "/a/sub.mp3", "/b/曲.mp3", "/b/link.mp3", "/b/dangling.mp3",
        "/a/one.mp3", "/linked/one.mp3", "/top.mp3", "/missing/x.mp3", "/missing/y.mp3", "/top.mp3/x.mp3",
        "/a/", "/a/two.mp3",
    };
    // More folders than the reader keeps open, each read twice in turn.
    for (int round = 0; round < 2; ++round) {
        // Two folders more than are kept open, so the first ones have been closed by the time the
        // second round asks again.
        for (size_t i = 0; i < index_rules::FolderStatReader::kOpenFolders + 2; ++i) {
            // Both markers have the same number, so one arg() fills them both: /c0/f0.mp3,
            // /c1/f1.mp3 and so on.
            const QString rel = QStringLiteral("/c%1/f%1.mp3").arg(i);
            if (round == 0) test::writeBytes(base + rel, test::randomBytes(int(100 + i), quint32(i)));
            rels << rel;
        }
    }
    // A single reader serves all paths. A new one for each path would have nothing open, and the
    // order would test nothing.
    index_rules::FolderStatReader reader;
    int found = 0;
    for (const QString& rel : rels) {
        SCOPED_TRACE(rel.toStdString());
        const auto whole = index_rules::fileStatus(base + rel);
        const auto read = reader.status(base + rel);
        // An assertion, because the values are read below only when both sides agree that the file
        // exists.
        ASSERT_EQ(read.has_value(), whole.has_value());
        if (!read) continue;
        ++found;
        EXPECT_EQ(read->size, whole->size);
        EXPECT_EQ(read->mtimeMs, whole->mtimeMs);
    }
    // Of the fifteen fixed paths, eight have a status: one.mp3 and two.mp3 twice each, 曲.mp3,
    // link.mp3, the song reached through the linked folder, and the empty top.mp3. The other seven
    // are missing, dangling or no files. The numbered folders add two reads each.
    EXPECT_EQ(found, 8 + 2 * int(index_rules::FolderStatReader::kOpenFolders + 2));
    EXPECT_EQ(reader.status(base + QStringLiteral("/a/two.mp3"))->mtimeMs, 1700000000987);
    // 3400 is the size of the file the link points to, not of the link.
    EXPECT_EQ(reader.status(base + QStringLiteral("/b/link.mp3"))->size, 3400);
}

TEST(LibraryIndexRules, TidyPlanRelPathAndDisplayValues) {
    const std::vector<std::pair<QString, QString>> cache = {
        {"/m/Music/a.mp3", "t1"}, {"/m/Music2/b.mp3", "t2"}, {"/m/Old/c.mp3", "t3"}, {"/r/d.mp3", "t4"}};
    // Stands in for the lookup of canonical ids; here no track is merged, so every id is its own.
    const auto same = [](const QString& id) { return id; };
    // Without any folder nothing is dropped. Taking an empty list literally would put every entry
    // outside and clear the whole cache.
    EXPECT_TRUE(PeerTrash::planTidy(same, {}, cache).drop.empty());
    // The folders end in a slash, so /m/Music2 does not pass as part of /m/Music. The entries t1
    // and t4 lie inside a folder and stay.
    EXPECT_EQ(PeerTrash::planTidy(same, {"/m/Music/", "/r/"}, cache).drop,
              (std::vector<QString>{"/m/Music2/b.mp3", "/m/Old/c.mp3"}));

    EXPECT_EQ(index_rules::relPath({"/m/Music", "/r"}, "/m/Music/A/b.mp3"), QStringLiteral("A/b.mp3"));
    // /m/Musical merely begins like the root and is not inside it, so what remains is the bare
    // file name.
    EXPECT_EQ(index_rules::relPath({"/m/Music"}, "/m/Musical/b.mp3"), QStringLiteral("b.mp3"));

    // Spaces around the value do not matter, and the Japanese wording counts as well as the
    // English one.
    EXPECT_TRUE(index_rules::isDisplayTagValue("artist", " Unknown artist "));
    EXPECT_FALSE(index_rules::isDisplayTagValue("artist", "Folder", QStringLiteral("Folder")));
    EXPECT_TRUE(index_rules::isDisplayTagValue("album", "不明なアルバム"));
    // An album named like its folder counts as a display value, while an artist with the folder's
    // name does not. Without a folder name the comparison falls away, and a blank value is not a
    // display value either.
    EXPECT_TRUE(index_rules::isDisplayTagValue("album", "Folder", QStringLiteral("Folder")));
    EXPECT_FALSE(index_rules::isDisplayTagValue("album", "Folder", QString()));
    EXPECT_FALSE(index_rules::isDisplayTagValue("album", "  "));

    // Covers a value to trim, a blank one, a zero year and a number where text is expected. Just
    // the trimmed text and the track number come through; the rest stay unset.
    Json tags = {{"albumArtist", "  AA "}, {"composer", " "}, {"year", 0}, {"trackNo", 4}, {"genre", 5}};
    // The first set holds the cleared tags and the second the edited ones. They are passed on by
    // name even where the tag itself gave no value, as with genre and year here.
    const auto info = index_rules::withFileTags(sync::TrackInfo{}, tags, index_rules::EditSets{{"genre"}, {"year"}});
    EXPECT_EQ(info.albumArtist, QStringLiteral("AA"));
    EXPECT_FALSE(info.composer);
    EXPECT_FALSE(info.genre);
    EXPECT_FALSE(info.year);
    EXPECT_EQ(info.trackNumber, 4);
    EXPECT_EQ(info.clearedTags, std::set<QString>{"genre"});
    EXPECT_EQ(info.editedTags, std::set<QString>{"year"});
    EXPECT_FALSE(index_rules::withFileTags(sync::TrackInfo{}, std::nullopt).editedTags);
}

TEST_F(LibraryIndexerTest, PeerTrashRequestWaitsAndIsTrashedOnConfirmationOnly) {
    LibraryDesk a(clock);
    // This desk has no library and serves only as the other store, so its base is started without
    // a media library.
    LibraryDesk b(clock, false);
    const QString song = a.song(QStringLiteral("s/Gone.mp3"), test::randomBytes(3000, 77));
    const QString kept = a.song(QStringLiteral("s/Kept.mp3"), test::randomBytes(3000, 78));
    a.start();
    test::waitFor(b.base->start());
    ASSERT_TRUE(settled(a, 0));
    pairWithoutKeepingFiles(a, b);
    QStringList removed;
    a.filesRemoved = [&](const QStringList& paths) { removed += paths; };

    // The first round brings the songs to b, which has to know a track before it can delete it.
    test::waitFor(a.base->rounds().syncBasesNow());
    const QString id = a.base->stack().store().songs().canonicalTrackId(a.base->library().indexer().pathIndex.value(song));
    ASSERT_TRUE(b.base->stack().store().songs().isTrackLive(id));
    b.base->stack().store().songs().deleteTrack(id, true);
    // The second round carries the deletion back. From here on the track is gone in the store of a
    // while its file still lies on the disk.
    test::waitFor(a.base->rounds().syncBasesNow());
    ASSERT_FALSE(a.base->stack().store().songs().isTrackLive(id));

    // The request waits for the user.
    test::waitFor(a.base->library().processPeerTrash());
    // The reference stays good for the whole test, since the base is not renewed.
    PeerTrash& trash = a.base->library().peerTrash();
    ASSERT_EQ(trash.waiting().size(), 1u);
    // The list maps each entry to the path of its file, so second is what a user would be shown.
    EXPECT_EQ(trash.waiting().begin()->second, song);
    EXPECT_TRUE(QFileInfo::exists(song));
    EXPECT_TRUE(removed.isEmpty());

    // Confirmed: moved to the trash, the record dropped, the player told, the library read
    // again.
    const int generation = a.base->library().indexer().indexGeneration();
    test::waitFor(a.base->library().processPeerTrash(true));
    ASSERT_TRUE(settled(a, generation));
    EXPECT_FALSE(QFileInfo::exists(song));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(trash.waiting().empty());
    EXPECT_TRUE(trash.failed().isEmpty());
    // The callback appends, so an equal list also shows that the path was told just once.
    EXPECT_EQ(removed, QStringList{song});
    EXPECT_FALSE(a.base->stack().files().record(id));
    // A further run must not bring the finished request back, although the track is still deleted
    // in the store.
    test::waitFor(a.base->library().processPeerTrash());
    EXPECT_TRUE(trash.waiting().empty());
}

TEST_F(LibraryIndexerTest, TheTrashButtonTrashesOnlyTheFilesTheUserWasShown) {
    LibraryDesk a(clock);
    LibraryDesk b(clock, false);
    const QString shown = a.song(QStringLiteral("s/Shown.mp3"), test::randomBytes(3000, 81));
    const QString late = a.song(QStringLiteral("s/Late.mp3"), test::randomBytes(3000, 82));
    a.start();
    test::waitFor(b.base->start());
    ASSERT_TRUE(settled(a, 0));
    pairWithoutKeepingFiles(a, b);
    QStringList removed;
    a.filesRemoved = [&](const QStringList& paths) { removed += paths; };
    test::waitFor(a.base->rounds().syncBasesNow());
    const QString shownId = a.base->stack().store().songs().canonicalTrackId(a.base->library().indexer().pathIndex.value(shown));
    const QString lateId = a.base->stack().store().songs().canonicalTrackId(a.base->library().indexer().pathIndex.value(late));

    b.base->stack().store().songs().deleteTrack(shownId, true);
    test::waitFor(a.base->rounds().syncBasesNow());
    // Without confirmation this only fills the waiting list, which is the state the user sees
    // before pressing the button.
    test::waitFor(a.base->library().processPeerTrash());
    PeerTrash& trash = a.base->library().peerTrash();
    ASSERT_EQ(trash.waiting().size(), 1u);

    // A second request arrives after the list was shown (no refresh in between).
    b.base->stack().store().songs().deleteTrack(lateId, true);
    // Hands over the changes directly instead of through a sync round, so the store knows of the
    // deletion while the waiting list does not. An empty vector asks for all changes of b,
    // including those a already has.
    a.base->stack().store().log().applyRemote(b.base->stack().store().log().changesSince(VersionVector{}));
    ASSERT_FALSE(a.base->stack().store().songs().isTrackLive(lateId));

    const int generation = a.base->library().indexer().indexGeneration();
    // Confirming covers what was on the list before the call. The late request is found during the
    // same run and goes onto the list instead of into the trash.
    test::waitFor(a.base->library().processPeerTrash(true));
    ASSERT_TRUE(settled(a, generation));
    EXPECT_FALSE(QFileInfo::exists(shown));
    EXPECT_TRUE(QFileInfo::exists(late));
    EXPECT_EQ(removed, QStringList{shown});
    // The late request now waits where the user can see it.
    ASSERT_EQ(trash.waiting().size(), 1u);
    EXPECT_EQ(trash.waiting().begin()->second, late);
}

}  // namespace
}  // namespace orlun
