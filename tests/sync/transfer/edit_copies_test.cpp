/*
 * Follows the editing of a received copy from the mark set by beginEditCopy, through the rewriting
 * of the file, to adoptEditedCopy, which compares the file's new hashes with the old ones. The
 * same audio gives a new version of the song, other audio a new owned song, and an unchanged file
 * just ends the edit. The mark lives in the store's local values under the canonical id, so it
 * outlasts a restart, and either id of the merged pair finds it.
 */
#include "sync/transfer/transfer_keys.h"
#include "transfer_fixture.h"

namespace orlun {
namespace {

using testing::TransferFixture;

// A received copy of song "b" (merged into "a") at Orlun/Artist/Song.mp3, recorded under "b".
struct EditCopies : TransferFixture {
    // The three files differ in one respect each: v2 has the audio of v1 with another, longer
    // title, and so another size, while "other" keeps the title and changes the audio.
    QByteArray v1 = testing::mp3("one");
    QByteArray v2 = testing::mp3("two, longer title");
    QByteArray other = testing::mp3("one", 1);
    TrackHashes h1, h2, ho;
    QString copy;

    void SetUp() override {
        TransferFixture::SetUp();
        // The hashes come from separate files, so the values for each state are ready before a
        // test writes over the copy.
        h1 = hashTrackFileSync(file(QStringLiteral("h/1.mp3"), v1));
        h2 = hashTrackFileSync(file(QStringLiteral("h/2.mp3"), v2));
        ho = hashTrackFileSync(file(QStringLiteral("h/o.mp3"), other));
        const Json fields{{"fileHash", toStd(h1.fileHash)}, {"title", "one"}, {"artist", "Artist"},
                          {"format", "mp3"}, {"relPath", "Artist/Song.mp3"}, {"durationMs", 1000}};
        song(QStringLiteral("a"), fields, toStd(h1.audioHash).c_str());
        // The same audio hash under a second id makes the store merge the two. The check below
        // stops the set-up if "a" is not the canonical one, since the tests rely on it.
        song(QStringLiteral("b"), fields, toStd(h1.audioHash).c_str());
        ASSERT_EQ(store->songs().canonicalTrackId(QStringLiteral("b")), QStringLiteral("a"));
        copy = file(QStringLiteral("Orlun/Artist/Song.mp3"), v1);
        // Saved under "b" on purpose, so that the tests can see the record move to "a". The final
        // false means the copy was received and is not owned by this device.
        save(QStringLiteral("b"), LocalFileRecord{copy, h1.fileHash, h1.size, false});
    }
    // Builds the facts a re-read of the edited file would give: hashes and size from h, the title
    // from the caller, the rest as in SetUp.
    sync::TrackInfo infoOf(const TrackHashes& h, const char* title) {
        sync::TrackInfo info;
        info.audioHash = h.audioHash;
        info.fileHash = h.fileHash;
        info.size = h.size;
        info.format = QStringLiteral("mp3");
        info.title = QString::fromLatin1(title);
        info.artist = QStringLiteral("Artist");
        info.durationMs = 1000;
        return info;
    }
};

TEST_F(EditCopies, ATagOnlyEditKeepsTheSongAndMovesTheRecordToTheCanonicalId) {
    lib->beginEditCopy(QStringLiteral("b"), copy);
    const auto mark = store->localGet(QStringLiteral("editing.a"));
    ASSERT_TRUE(mark);
    // The mark keeps the file hash and the tags from before the edit. The hash later tells whether
    // the file changed at all, and absent tags are written as null.
    EXPECT_EQ(*mark, QStringLiteral(R"({"base":")") + h1.fileHash +
                         QStringLiteral(R"(","at":"2023-11-14T22:13:20.000Z","tags":{"title":"one","artist":"Artist","album":null,"albumArtist":null,"composer":null,"genre":null,"year":null,"trackNumber":null,"trackTotal":null,"discNumber":null,"discTotal":null},"cleared":""})"));
    EXPECT_TRUE(lib->isEditing(QStringLiteral("b")));
    EXPECT_EQ(lib->editingTrackIds(), (std::set<QString>{"a"}));
    // While the edit is open the file may be half written, so it is not offered to others. It is
    // not fetched again either, as the next check shows.
    EXPECT_FALSE(lib->presentToServe(QStringLiteral("a")));
    EXPECT_FALSE(lib->needsFile(QStringLiteral("a"), h1.fileHash));

    testing::writeBytes(copy, v2);
    const qint64 version = lib->recordsVersion;
    EXPECT_EQ(lib->adoptEditedCopy(QStringLiteral("b"), copy, infoOf(h2, "two")), QStringLiteral("a"));
    EXPECT_FALSE(lib->isEditing(QStringLiteral("a")));
    EXPECT_FALSE(store->localGet(QStringLiteral("editing.a")));
    // The record must leave "b" when it appears under "a"; two records for one path would outlive
    // the edit.
    EXPECT_FALSE(store->localGet(QStringLiteral("file.b")));
    EXPECT_EQ(*lib->record(QStringLiteral("a")), (LocalFileRecord{copy, h2.fileHash, h2.size, false}));
    EXPECT_GT(lib->recordsVersion, version);
    const auto t = store->songs().track(QStringLiteral("a"));
    EXPECT_EQ(t->fileHash(), h2.fileHash);
    EXPECT_EQ(t->title(), QStringLiteral("two"));
    EXPECT_EQ(t->artist(), QStringLiteral("Artist"));
}

TEST_F(EditCopies, AnEditThatNeverReachedTheFileOnlyClearsTheMark) {
    lib->beginEditCopy(QStringLiteral("a"), copy);
    // The file still has the base hash h1, so the edit counts as never made. The record even stays
    // under "b", because moving it is part of adopting a change.
    EXPECT_EQ(lib->adoptEditedCopy(QStringLiteral("a"), copy, infoOf(h1, "one")), QStringLiteral("a"));
    EXPECT_FALSE(lib->isEditing(QStringLiteral("a")));
    EXPECT_TRUE(store->localGet(QStringLiteral("file.b"))) << "nothing written";
    lib->beginEditCopy(QStringLiteral("a"), copy);
    // Begun through "a" and cancelled through "b": both lead to the same mark.
    lib->cancelEditCopy(QStringLiteral("b"));
    EXPECT_FALSE(lib->isEditing(QStringLiteral("a")));
}

TEST_F(EditCopies, AnAudioEditMakesANewOwnedSongThatReplacesTheOld) {
    const QString lrc = file(QStringLiteral("Orlun/Artist/Song.lrc"), "[00:01]la");
    // The 9 is the size of the lyrics in bytes: seven for "[00:01]" and two for "la". The false
    // again marks a received file.
    store->localSet(QStringLiteral("lrc.a"), LocalFileRecord{lrc, FileLibrary::lyricsHashOf("[00:01]la"), 9, false}.encode());
    lib->beginEditCopy(QStringLiteral("a"), copy);
    testing::writeBytes(copy, other);
    const QString fresh = lib->adoptEditedCopy(QStringLiteral("a"), copy, infoOf(ho, "one"));
    EXPECT_NE(fresh, QStringLiteral("a"));
    EXPECT_TRUE(store->songs().isTrackLive(fresh));
    EXPECT_FALSE(lib->record(QStringLiteral("a")));
    // The path stays the same but the record is now owned, since no other device has this audio to
    // send.
    EXPECT_EQ(*lib->record(fresh), (LocalFileRecord{copy, ho.fileHash, ho.size, true}));
    // The old song keeps a note of the new id, so its file is not taken for missing; asking
    // through "b" finds the note as well.
    EXPECT_EQ(store->localGet(QStringLiteral("replaced.a")), QStringLiteral(R"({"new":")") + fresh + "\"}");
    EXPECT_TRUE(lib->isReplaced(QStringLiteral("b")));
    EXPECT_FALSE(store->localGet(QStringLiteral("lrc.a")));
    // Local lyrics are keyed by the resolved id, so the fresh id is resolved before the lookup.
    const auto moved = store->localGet("lrc." + store->songs().resolveTrackId(fresh));
    ASSERT_TRUE(moved);
    EXPECT_TRUE(LocalFileRecord::decode(*moved).owned);
    // The lyrics have to be attached to the new song in the store too, not just moved locally.
    EXPECT_EQ(store->songs().trackLyrics(fresh)->hash, FileLibrary::lyricsHashOf("[00:01]la"));
    EXPECT_FALSE(lib->isEditing(QStringLiteral("a")));
}

TEST_F(EditCopies, RefusalsWriteNothingAndKeepTheMark) {
    struct Case {
        QString id;
        QString path;
        QString message;
    };
    const QString own = file(QStringLiteral("Music/own.mp3"), v1);
    song(QStringLiteral("o"));
    lib->registerOwned(QStringLiteral("o"), own, h1.fileHash, h1.size);
    // Four refusals: a file the device owns, an id without a record, another file name, and a path
    // that differs in the case of one letter. The last shows that paths are compared with case.
    for (const Case& c : {Case{"o", own, "受け取ったコピーではない: o"},
                          Case{"none", copy, "受け取ったコピーではない: none"},
                          Case{"b", receive + "/Artist/Other.mp3", "受け取ったコピーの場所と違う: " + receive + "/Artist/Other.mp3"},
                          Case{"b", receive + "/artist/Song.mp3", "受け取ったコピーの場所と違う: " + receive + "/artist/Song.mp3"}}) {
        try {
            lib->beginEditCopy(c.id, c.path);
            ADD_FAILURE() << c.id.toStdString();
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_TRUE(store->localList(QStringLiteral("editing.")).empty());
    // The same copy, named through "." and "..", decomposed Unicode and /private.
    EXPECT_EQ(FileLibrary::_sameFileKey(QStringLiteral("/private/var/x/Cafe\u0301")),
              FileLibrary::_sameFileKey(QStringLiteral("/var/x/./y/../Caf\u00e9")));
    lib->beginEditCopy(QStringLiteral("b"), receive + "/Artist/./Song.mp3");
    testing::writeBytes(copy, v2);
    try {
        // The file now holds v2 while the info describes v1. The sizes differ, so the stale info
        // is refused before it can be recorded, and the mark stays for another try.
        lib->adoptEditedCopy(QStringLiteral("b"), copy, infoOf(h1, "one"));
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), "ファイルの大きさが読み直した値と違う: " + copy);
    }
    EXPECT_TRUE(lib->isEditing(QStringLiteral("a")));
    // Both ids of the merged pair are deleted, so no live record is left to fall back on. The
    // message names "b", the id the caller passed.
    send(QStringLiteral("b2"), QStringLiteral("track"), QStringLiteral("a"), Json{{"deleted", true}});
    send(QStringLiteral("b2"), QStringLiteral("track"), QStringLiteral("b"), Json{{"deleted", true}});
    try {
        lib->adoptEditedCopy(QStringLiteral("b"), copy, infoOf(h2, "t"));
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("曲の記録が無い: b"));
    }
    EXPECT_TRUE(store->localGet(QStringLiteral("editing.a")));
}

TEST_F(EditCopies, UnfinishedEditsAcrossRestarts) {
    lib->beginEditCopy(QStringLiteral("a"), copy);
    // Never written: dropped when the library is made again.
    reopen();
    EXPECT_FALSE(lib->isEditing(QStringLiteral("a")));
    // Written: listed for the start-up to finish.
    lib->beginEditCopy(QStringLiteral("a"), copy);
    testing::writeBytes(copy, v2);
    reopen();
    // The hash listed is that of the file before the edit, not of what lies on disk now, so the
    // start-up can tell that the copy changed.
    EXPECT_EQ(lib->pendingEditCopies(), (std::vector<PendingEditCopy>{{"a", copy, h1.fileHash}}));
    // Vanished copy: kept by construction, not listed, dropped before the next plan.
    QFile::remove(copy);
    reopen();
    EXPECT_TRUE(lib->isEditing(QStringLiteral("a")));
    EXPECT_TRUE(lib->pendingEditCopies().empty());
    EXPECT_TRUE(lib->isEditing(QStringLiteral("a")));
    // A mark whose file is gone is dropped here and not by the listing above, which leaves it in
    // place.
    lib->adoptPending();
    EXPECT_FALSE(lib->isEditing(QStringLiteral("a")));
    // Undecodable marks are dropped.
    store->localSet(QStringLiteral("editing.a"), QStringLiteral("[1]"));
    EXPECT_TRUE(lib->pendingEditCopies().empty());
    EXPECT_FALSE(store->localGet(QStringLiteral("editing.a")));
}

}  // namespace
}  // namespace orlun
