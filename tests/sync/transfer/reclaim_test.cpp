/*
 * Exercises the marks that the library keeps in the store's local entries and how they steer
 * placements and records. A reclaim mark turns the next received copy into an owned file, a
 * replaced mark retires an old song in favour of a new one, and a trashed mark remembers which
 * deletion request was answered. Marks are filed under the canonical id, so several tests use two
 * ids that share one audio hash and act through the alias. Reading the reclaim or replaced marks
 * also removes outdated ones, so the order of reads and checks matters.
 */
#include "sync/transfer/transfer_keys.h"
#include "transfer_fixture.h"

namespace orlun {
namespace {

using testing::TransferFixture;

struct Reclaim : TransferFixture {
    QByteArray v1 = testing::mp3("one");
    TrackHashes h1;
    void SetUp() override {
        TransferFixture::SetUp();
        h1 = hashTrackFileSync(file(QStringLiteral("h/1.mp3"), v1));
    }
    // "a" and "b" carry the same audio hash and merge into "a", the smaller id; "b" stays usable
    // as an alias.
    void twoIds() {
        const Json f{{"artist", "Artist"}, {"title", "Song"}, {"format", "mp3"}, {"fileHash", toStd(h1.fileHash)}};
        song(QStringLiteral("a"), f, "a1:same");
        song(QStringLiteral("b"), f, "a1:same");
    }
};

TEST_F(Reclaim, OnlyBasesReclaimLiveSongs) {
    twoIds();
    try {
        lib->reclaim(QStringLiteral("b"));
        // Reached only when no exception came; without it, a reclaim that wrongly succeeds would
        // pass unnoticed.
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("取り戻すのはパソコンだけ"));
    }
    beBase();
    song(QStringLiteral("d"));
    send(QStringLiteral("b2"), QStringLiteral("track"), QStringLiteral("d"), Json{{"deleted", true}});
    try {
        lib->reclaim(QStringLiteral("d"));
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("消された曲は取り戻せない（先に「同期に戻す」）: d"));
    }
    EXPECT_TRUE(store->localList(QStringLiteral("reclaim.")).empty());
    lib->reclaim(QStringLiteral("b"));
    // Asked for through the alias but filed under the canonical id, so that either id finds the
    // one mark.
    EXPECT_EQ(store->localGet(QStringLiteral("reclaim.a")), QStringLiteral("{}"));
    EXPECT_TRUE(lib->_isReclaimPending(QStringLiteral("b")));
}

TEST_F(Reclaim, PendingListTidiesMergedPresentAndDeletedSongs) {
    beBase();
    twoIds();
    song(QStringLiteral("p"));
    song(QStringLiteral("d"));
    song(QStringLiteral("keep"));
    // Written straight into the store, past the checks in reclaim, so that marks exist which it
    // would refuse or file elsewhere.
    for (const char* id : {"a", "b", "p", "d", "keep"}) store->localSet("reclaim." + QString::fromLatin1(id), QStringLiteral("{}"));
    save(QStringLiteral("p"), LocalFileRecord{file(QStringLiteral("p.mp3"), "pp"), QStringLiteral("f1:p"), 2, true});
    send(QStringLiteral("b2"), QStringLiteral("track"), QStringLiteral("d"), Json{{"deleted", true}});
    // Only "a" and "keep" are still waiting: "b" is covered by "a", "p" has its file and "d" is
    // deleted. The read itself removes the other three marks, which the next check relies on.
    EXPECT_EQ(lib->reclaimPending(), (std::set<QString>{"a", "keep"}));
    EXPECT_EQ(store->localList(QStringLiteral("reclaim.")).size(), 2u);
}

TEST_F(Reclaim, AReclaimedSongIsPlacedAsOneOwnedRecordUnderTheCanonicalId) {
    beBase();
    twoIds();
    // Both ids have a record of a missing received copy. The placement must fold them into one
    // record and make it owned because of the mark; without a mark it would be recorded as a
    // received copy.
    save(QStringLiteral("b"), LocalFileRecord{path(QStringLiteral("gone1.mp3")), h1.fileHash, h1.size, false});
    save(QStringLiteral("a"), LocalFileRecord{path(QStringLiteral("gone2.mp3")), h1.fileHash, h1.size, false});
    lib->reclaim(QStringLiteral("b"));
    QStringList reclaimed;
    lib->onReclaimed = [&](const QString& id, const QString& p) { reclaimed << id << p; };
    const QString src = file(QStringLiteral("Orlun/.partial/x.part"), v1);
    const QString target = receive + "/Artist/Song.mp3";
    EXPECT_EQ(lib->placeReceived(*store->songs().track(QStringLiteral("a")), src, h1.fileHash, h1, std::nullopt, h1.size), target);
    EXPECT_FALSE(lib->lastPlacementDiscarded);
    EXPECT_EQ(testing::readAll(target), v1);
    EXPECT_EQ(store->localList(QStringLiteral("file.")).size(), 1u);
    EXPECT_EQ(*lib->record(QStringLiteral("a")), (LocalFileRecord{target, h1.fileHash, h1.size, true}));
    EXPECT_EQ(reclaimed, (QStringList{"a", target}));
    EXPECT_TRUE(lib->reclaimPending().empty());

    // Reclaimed again while the file is back: the received file is dropped.
    lib->reclaim(QStringLiteral("a"));
    const QString again = file(QStringLiteral("Orlun/.partial/y.part"), v1);
    EXPECT_EQ(lib->placeReceived(*store->songs().track(QStringLiteral("a")), again, h1.fileHash, h1, std::nullopt, h1.size), target);
    // The file is already present, so nothing is installed, yet the mark is used up all the same.
    EXPECT_TRUE(lib->lastPlacementDiscarded);
    EXPECT_FALSE(QFile::exists(again));
    EXPECT_FALSE(store->localGet(QStringLiteral("reclaim.a")));
}

TEST_F(Reclaim, AnIdenticalFileAtTheTargetBecomesTheOwnedRecord) {
    beBase();
    twoIds();
    const QString target = file(QStringLiteral("Orlun/Artist/Song.mp3"), v1);
    lib->reclaim(QStringLiteral("a"));
    const QString src = file(QStringLiteral("Orlun/.partial/x.part"), v1);
    EXPECT_EQ(lib->placeReceived(*store->songs().track(QStringLiteral("a")), src, h1.fileHash, h1, std::nullopt, h1.size), target);
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_TRUE(lib->record(QStringLiteral("a"))->owned);
    // One file, so the received copy was not installed beside it under a numbered name.
    EXPECT_EQ(QDir(receive + "/Artist").entryList(QDir::Files).size(), 1);
}

TEST_F(Reclaim, MarkReplacedRefusalsAndTheLifeOfAMark) {
    twoIds();
    song(QStringLiteral("n"));
    song(QStringLiteral("r"));
    song(QStringLiteral("gone"));
    send(QStringLiteral("b2"), QStringLiteral("track"), QStringLiteral("gone"), Json{{"deleted", true}});
    save(QStringLiteral("r"), LocalFileRecord{path(QStringLiteral("r.mp3")), QStringLiteral("f1:r"), 1, false});
    // Answers the refusal's text, or an empty string when the mark was accepted.
    const auto message = [&](const char* o, const char* n) -> QString {
        try {
            lib->markReplaced(QString::fromLatin1(o), QString::fromLatin1(n));
        } catch (const OrlunError& e) {
            return e.message();
        }
        return QString();
    };
    // Ids are resolved before they are compared: "b" and "a" are one song.
    EXPECT_EQ(message("b", "a"), QStringLiteral("前の曲と新しい曲が同じ曲です: b"));
    EXPECT_EQ(message("a", "gone"), QStringLiteral("新しい曲が記録に無い（先に addTrack する）: gone"));
    EXPECT_EQ(message("gone", "a"), QStringLiteral("前の曲が記録に無い（もう消された）: gone"));
    EXPECT_EQ(message("r", "a"), QStringLiteral("前の曲は受け取ったコピー（自分の曲だけ置き換えられる）: r"));
    EXPECT_THROW(lib->markReplaced(QStringLiteral("a"), QStringLiteral("a")), ArgumentError);
    EXPECT_TRUE(store->localList(QStringLiteral("replaced.")).empty());

    const QString own = file(QStringLiteral("Music/a.mp3"), "aa");
    save(QStringLiteral("b"), LocalFileRecord{own, QStringLiteral("f1:a"), 2, true});
    EXPECT_EQ(message("b", "n"), QString());
    EXPECT_FALSE(lib->record(QStringLiteral("a"))) << "the old song loses its records";
    // The old song was named as "b", but the mark sits under "a" and holds the id of its
    // successor.
    EXPECT_EQ(store->localGet(QStringLiteral("replaced.a")), QStringLiteral(R"({"new":"n"})"));
    EXPECT_EQ(message("gone", "n"), QStringLiteral("前の曲が記録に無い（もう消された）: gone"));
    song(QStringLiteral("o2"));
    EXPECT_EQ(message("o2", "n"), QString()) << "two old songs may name one new song";
    song(QStringLiteral("x"));
    // "a" has itself been replaced by "n", so it cannot serve as the new song of another.
    EXPECT_EQ(message("x", "a"), QStringLiteral("新しい曲は、すでに置き換えた前の曲: a"));

    const auto ids = lib->replacedIds();
    EXPECT_EQ(*ids, (std::set<QString>{"a", "o2"}));
    // Compares addresses. ids keeps the first set alive, so a rebuilt set could not land on the
    // same address by chance.
    EXPECT_EQ(lib->replacedIds().get(), ids.get()) << "cached while nothing moved";
    EXPECT_TRUE(lib->isReplaced(QStringLiteral("b")));
    // The old song's file is back here: the mark goes at the next read.
    save(QStringLiteral("a"), LocalFileRecord{own, QStringLiteral("f1:a"), 2, true});
    EXPECT_FALSE(lib->isReplaced(QStringLiteral("a")));
    EXPECT_FALSE(store->localGet(QStringLiteral("replaced.a")));
    lib->clearReplaced(QStringLiteral("o2"));
    EXPECT_TRUE(lib->replacedIds()->empty());
    // Text that is not valid JSON counts as no mark, and it is deleted on reading rather than
    // reported as an error.
    store->localSet(QStringLiteral("replaced.n"), QStringLiteral("{bad"));
    EXPECT_TRUE(lib->_replacedMap().empty());
    EXPECT_FALSE(store->localGet(QStringLiteral("replaced.n")));
}

TEST_F(Reclaim, RevivedSongsTakeOverRecordsOfTheirDeletedPredecessors) {
    song(QStringLiteral("old1"));
    song(QStringLiteral("old2"));
    const QString copy1 = file(QStringLiteral("Orlun/x/one.mp3"), "one");
    const QString copy2 = file(QStringLiteral("Orlun/x/two.mp3"), "two");
    save(QStringLiteral("old1"), LocalFileRecord{copy1, QStringLiteral("f1:1"), 3, false});
    save(QStringLiteral("old2"), LocalFileRecord{copy2, QStringLiteral("f1:2"), 3, false});
    send(QStringLiteral("b2"), QStringLiteral("track"), QStringLiteral("old1"), Json{{"deleted", true}});
    send(QStringLiteral("b2"), QStringLiteral("track"), QStringLiteral("old2"), Json{{"deleted", true}});
    song(QStringLiteral("new1"), Json{{"reimportOf", "old1"}});
    song(QStringLiteral("new2"), Json{{"reimportOf", "old2"}});
    // The takeover rests on this: reimportOf makes the deleted id resolve to its successor.
    ASSERT_EQ(store->songs().resolveTrackId(QStringLiteral("old1")), QStringLiteral("new1"));
    const QString own = file(QStringLiteral("Music/two.mp3"), "own");
    save(QStringLiteral("new2"), LocalFileRecord{own, QStringLiteral("f1:o"), 3, true});

    // Both old records count: the first moves to "new1" with its path unchanged, the second is
    // dropped together with its file because "new2" already has an owned one. A second call finds
    // nothing left and answers 0.
    EXPECT_EQ(lib->remapRevived(), 2);
    EXPECT_EQ(lib->record(QStringLiteral("new1"))->path, copy1);
    EXPECT_TRUE(QFile::exists(copy1));
    EXPECT_EQ(lib->record(QStringLiteral("new2"))->path, own) << "the owned record stays";
    EXPECT_FALSE(QFile::exists(copy2)) << "the received copy is deleted";
    EXPECT_TRUE(store->localList(QStringLiteral("file.old")).empty());
    EXPECT_EQ(lib->remapRevived(), 0);
}

TEST_F(Reclaim, TrashListsOfPeerDeletions) {
    beBase();
    song(QStringLiteral("t"));
    song(QStringLiteral("mine"));
    song(QStringLiteral("plain"));
    const QString p = file(QStringLiteral("Music/t.mp3"), "ttt");
    const QString m = file(QStringLiteral("Music/m.mp3"), "mmm");
    const QString q = file(QStringLiteral("Music/q.mp3"), "qqq");
    lib->registerOwned(QStringLiteral("t"), p, QStringLiteral("f1:t"), 3);
    lib->registerOwned(QStringLiteral("mine"), m, QStringLiteral("f1:m"), 3);
    lib->registerOwned(QStringLiteral("plain"), q, QStringLiteral("f1:q"), 3);
    send(QStringLiteral("b2"), QStringLiteral("track"), QStringLiteral("t"), Json{{"deleted", true}, {"trashFiles", true}});
    send(QStringLiteral("b2"), QStringLiteral("track"), QStringLiteral("plain"), Json{{"deleted", true}});
    // Deleted on this device and not by a peer, so it is not listed; neither is "plain", whose
    // deletion carried no trashFiles.
    store->songs().deleteTrack(QStringLiteral("mine"), true);
    auto list = lib->filesToTrash();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.at(QStringLiteral("t")).path, p);

    lib->confirmTrashed(QStringLiteral("t"));
    EXPECT_FALSE(lib->record(QStringLiteral("t")));
    // The stored mark identifies the request that was answered. While it equals the song's current
    // trash mark, registering the file again does not bring the song back into the list; a newer
    // request changes the mark and does.
    EXPECT_EQ(store->localGet(QStringLiteral("trashed.t")), store->songs().trashMark(QStringLiteral("t")));
    lib->registerOwned(QStringLiteral("t"), p, QStringLiteral("f1:t"), 3);  // the user kept it
    EXPECT_TRUE(lib->filesToTrash().empty());
    // A newer trash request lists it again.
    send(QStringLiteral("b2"), QStringLiteral("track"), QStringLiteral("t"), Json{{"trashFiles", true}});
    EXPECT_EQ(lib->filesToTrash().size(), 1u);
    // Revived by a re-import: not listed.
    song(QStringLiteral("t2"), Json{{"reimportOf", "t"}});
    EXPECT_TRUE(lib->filesToTrash().empty());
    beMobile();
    EXPECT_TRUE(lib->filesToTrash().empty());
}

}  // namespace
}  // namespace orlun
