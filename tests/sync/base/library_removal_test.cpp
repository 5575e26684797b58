/*
 * Checks how songs leave the library, first through the plain rules for placeholders, missing ids
 * and extra trash paths, then through a running LibraryDesk. The desk tests share a pattern: start
 * the desk, wait in settled() until indexing is quiet, change files or records, then compare the
 * indexer, the store and the file records. A song's id ties these together, since several paths
 * can lead to one id while its record names a single path. Waiting comes first because the
 * assertions read state that an indexing pass fills in.
 */
#include "library_fixture.h"
#include "sync/base/library_indexer.h"
#include "sync/base/library_removal.h"
#include "sync/base/missing_tracks.h"
#include "sync/base/peer_trash.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/local_file_record.h"

#include <QFileInfo>

namespace orlun {
namespace {

using test::LibraryDesk;

// Waits until a pass newer than the given generation has finished with no rerun queued and the
// media library ready. The flags alone could still describe the previous pass, so callers that
// trigger a new one must read the generation beforehand. Returns what spinUntil reports, hence the
// ASSERT_TRUE around each call.
bool settled(LibraryDesk& desk, int generation) {
    const LibraryIndexer& indexer = desk.base->library().indexer();
    return test::spinUntil([&] {
        return indexer.indexGeneration() > generation && indexer.indexed() && !indexer.indexing() &&
               !indexer.indexAgain() && desk.media.status() == LibraryStatus::ready;
    });
}

TEST(MissingTracks, PlaceholdersAndTheirIds) {
    // Every name-like argument is absent or only blanks, so the title has to fall back to the sync
    // id, and the artist must still get visible text.
    const Track t = missingTrack(std::nullopt, QStringLiteral("  "), std::nullopt, QStringLiteral("mp3"),
                                 QStringLiteral("sync-1"), QStringLiteral(" "));
    EXPECT_TRUE(isMissingTrack(t));
    EXPECT_EQ(missingSyncId(t), QStringLiteral("sync-1"));
    EXPECT_EQ(t.path, QStringLiteral("orlun-missing:sync-1"));
    EXPECT_EQ(t.title, QStringLiteral("sync-1"));
    EXPECT_FALSE(t.artist.trimmed().isEmpty());
    EXPECT_EQ(t.mime, QStringLiteral("mp3"));
    EXPECT_EQ(t.duration.count(), 0);
    Track file;
    file.path = QStringLiteral("/m/a.mp3");
    // A track with an ordinary file path yields no sync id, which is how callers tell real files
    // from placeholders.
    EXPECT_FALSE(missingSyncId(file));

    // Ids are negative and, over a large library of missing songs, all distinct.
    QSet<qint64> ids;
    for (int i = 0; i < 60'000; ++i) {
        // The index alone makes each key unique, for example "t2-15838" for i = 2. The largest
        // product, 59999 * 7919 = 475132081, still fits in a 32-bit int.
        const qint64 id = missingTrackId(QStringLiteral("t%1-%2").arg(i).arg(i * 7919));
        ASSERT_LT(id, 0);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 60'000);
    // The first argument holds the ids that are present and the second the ids to check; "b" is in
    // both, so "a" and "c" remain.
    EXPECT_EQ(missingIdsOf({"b"}, {"a", "b", "c"}), (std::vector<QString>{"a", "c"}));
}

TEST(LibraryRemovalRules, ExtraTrashPaths) {
    // Two library paths share t1, so its other files may go only when both paths are selected.
    const QHash<QString, QString> index = {{"/m/a.mp3", "t1"}, {"/m/a2.mp3", "t1"}, {"/m/b.mp3", "t2"}};
    const QHash<QString, QString> received = {{"/r/c.mp3", "t3"}};
    const std::map<QString, QStringList> files = {
        {"t1", {"/m/a.mp3", "/r/a.mp3"}}, {"t2", {"/m/b.mp3", "/r/b.mp3", "/r/.lyrics/b.lrc"}}, {"t3", {"/r/c.mp3"}}};
    // at() throws for an id outside the map, so the rule may only ask for songs it found through
    // the index or the received paths.
    const auto filesOf = [&](const QString& id) { return files.at(id); };
    // A song an unselected library file still uses gives nothing; selected paths never come back.
    EXPECT_EQ(LibraryRemoval::extraTrashPaths({"/m/a.mp3"}, filesOf, index, received), QStringList{});
    // With both users of t1 selected nothing holds the song any more, and its one unselected file,
    // /r/a.mp3, is returned.
    EXPECT_EQ(LibraryRemoval::extraTrashPaths({"/m/a.mp3", "/m/a2.mp3"}, filesOf, index, received),
              QStringList{"/r/a.mp3"});
    // t2 has three files, two of them selected, which leaves the lyrics. /r/c.mp3 is found through
    // the received paths, but it is t3's only file and already selected, so it adds nothing.
    EXPECT_EQ(LibraryRemoval::extraTrashPaths({"/m/b.mp3", "/r/c.mp3", "/r/b.mp3"}, filesOf, index, received),
              QStringList{"/r/.lyrics/b.lrc"});
}

TEST(LibraryRemovalTest, RemovingOneOfTwoFilesKeepsTheSongAndMovesItsRecord) {
    ManualClock clock;
    LibraryDesk desk(clock);
    // Both files get identical bytes so that they index as one song with two paths.
    const QByteArray bytes = test::randomBytes(3000, 11);
    const QString first = desk.song(QStringLiteral("a/Same.mp3"), bytes);
    const QString second = desk.song(QStringLiteral("b/Same.mp3"), bytes);
    desk.start();
    ASSERT_TRUE(settled(desk, 0));
    LibraryIndexer& indexer = desk.base->library().indexer();
    SyncStore& store = desk.base->stack().store();
    FileLibrary& files = desk.base->stack().files();
    const QString id = indexer.pathIndex.value(first);
    ASSERT_EQ(indexer.pathIndex.value(second), id);
    // Either path may have ended up in the record, so the test reads it and removes that one;
    // removing the other would not force the record to move.
    const QString recorded = files.record(id)->path;
    const Track* removed = nullptr;
    for (const Track& t : desk.media.allTracks()) {
        if (t.path == recorded) removed = &t;
    }
    ASSERT_TRUE(removed);
    const QString remaining = recorded == first ? second : first;

    desk.base->library().removal().forgetTracks({*removed}, false);
    EXPECT_TRUE(store.songs().isTrackLive(id));
    ASSERT_TRUE(files.record(id));
    EXPECT_EQ(files.record(id)->path, remaining);
    // Forgetting a path also remembers it as forgotten and drops its "scan." entry from the local
    // store.
    EXPECT_TRUE(indexer.forgottenPaths.contains(recorded));
    EXPECT_FALSE(store.localGet(QStringLiteral("scan.") + recorded));

    // The last file goes: the song leaves sync, its placeholder is not listed as missing
    // here once deleted, and a later pass does not index the forgotten path again.
    for (const Track& t : desk.media.allTracks()) {
        if (t.path == remaining) desk.base->library().removal().forgetTracks({t}, false);
    }
    EXPECT_FALSE(store.songs().isTrackLive(id));
    EXPECT_FALSE(files.record(id));
    // The deleted set is keyed by canonical id, which can still be resolved after the song is no
    // longer live.
    EXPECT_TRUE(desk.base->library().peerTrash().seenDeleted().contains(store.songs().canonicalTrackId(id)));
    // Read before the reload: otherwise settled() could return on the old pass, and the empty
    // index below would prove nothing about the new one.
    const int generation = indexer.indexGeneration();
    orlun::test::waitFor(desk.media.reload());
    ASSERT_TRUE(settled(desk, generation));
    EXPECT_TRUE(indexer.pathIndex.isEmpty());
}

TEST(LibraryRemovalTest, MissingSongsAreListedAndForgotten) {
    ManualClock clock;
    LibraryDesk desk(clock);
    desk.start();
    ASSERT_TRUE(settled(desk, 0));
    SyncStore& store = desk.base->stack().store();
    sync::TrackInfo info;
    info.audioHash = QStringLiteral("a1:") + QString(64, u'1');
    info.fileHash = QStringLiteral("f1:") + QString(64, u'1');
    info.size = 1234;
    info.format = QStringLiteral("mp3");
    // Without a title the placeholder is named after this path: folders split at backslashes and
    // the extension are cut, giving "From path".
    info.relPath = QStringLiteral("x\\y\\From path.mp3");
    const QString noTitle = store.songs().addTrack(info);
    // Only the audio hash and title change; file hash, size and path stay shared, yet the two must
    // remain separate songs.
    info.audioHash = QStringLiteral("a1:") + QString(64, u'2');
    info.title = QStringLiteral("Titled");
    const QString titled = store.songs().addTrack(info);

    // The titled song has a file here (an own one), the other one only a copy that was
    // received; neither is missing then. Without its record the untitled one is.
    const QString ownPath = QStringLiteral("/elsewhere/Titled.mp3");
    // The test creates neither file on disk, so whether a song counts as missing is settled by its
    // record here.
    const QString copyPath = QStringLiteral("/elsewhere/Received/From path.mp3");
    desk.base->stack().files().registerOwned(titled, ownPath, info.fileHash, 1234);
    // Written straight into the local store because registerOwned is for own files, and this one
    // must count as received.
    store.localSet(QStringLiteral("file.") + noTitle,
                   LocalFileRecord{copyPath, info.fileHash, 1234, false}.encode());
    desk.base->selections().selectionChanged();
    LibraryRemoval& removal = desk.base->library().removal();
    EXPECT_TRUE(removal.missingTracks().isEmpty());
    Track own;
    own.path = ownPath;
    Track copy;
    copy.path = copyPath;
    EXPECT_FALSE(removal.isReceivedCopy(own));
    EXPECT_TRUE(removal.isReceivedCopy(copy));
    // A track with an empty path must not match any record.
    EXPECT_FALSE(removal.isReceivedCopy(Track{}));

    desk.base->stack().files().unregisterAll(noTitle);
    desk.base->selections().selectionChanged();
    // The path is unchanged but its record is gone, so the answer follows the record and not the
    // folder name.
    EXPECT_FALSE(removal.isReceivedCopy(copy));
    const auto missing = removal.missingTracks();
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing[0].title, QStringLiteral("From path"));
    EXPECT_EQ(missingSyncId(missing[0]), noTitle);
    // The one missing song contributes the size stored with it, 1234 bytes, although no file is
    // here to measure.
    EXPECT_EQ(removal.reclaimBytes(missing), 1234);

    // The list is a copy taken earlier, so its placeholders can still be passed on after the songs
    // are deleted.
    removal.forgetMissing(missing);
    EXPECT_FALSE(store.songs().isTrackLive(noTitle));
    EXPECT_TRUE(store.songs().isTrackLive(titled));
    // Reclaiming a deleted song is refused and starts no round.
    EXPECT_EQ(removal.reclaimTracks(missing), 0);
}

}  // namespace
}  // namespace orlun
