/*
 * Drives the song records of a sync store through simulated devices and checks what each write
 * leaves behind. Devices come from a SyncHarness, changes pass between them when settle() runs,
 * and a test that depends on another device's write has to call it before reading. Most checks
 * pair the stored fields with the device's own change counter, so a call that should write nothing
 * is caught even when the fields look right. The later tests hold the bulk reads and judgements
 * (trackChangesSince, trackFacts, addTrackLeavesAsIs) against what the one-track calls really do.
 */
#include "sync/store/sync_store.h"
#include "sync_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace orlun {
namespace {

using testing::SyncHarness;
using testing::trackInfo;

struct Tracks : ::testing::Test {
    SyncHarness h;
    // This reference is bound from h while the fixture is constructed, so h has to stay declared
    // above it.
    testing::Peer& me = h.add("me", 0, "base");
    // Reads the entry of "me" in its own log, so changes written by other devices do not move it.
    // Equal values before and after a call mean that this device logged nothing in between.
    qint64 ownChanges() { return me->log().knownVector()["me"]; }
    // Dereferences the lookup unchecked, so the id must have a record. A deleted record still has
    // one; an unknown id must not be passed here.
    Json fields(const QString& id) { return me->songs().track(id)->fields; }
};

TEST_F(Tracks, AddingTheSameFileTwiceWritesOneRecord) {
    auto info = trackInfo("a1:x", "f1:x", "Title", "Music/x.mp3");
    info.year = 0;  // below 1: stored as nothing
    info.trackNumber = 3;
    const QString id = me->songs().addTrack(info);
    // Taken after the first add, so the comparison below measures the second add alone.
    const qint64 n = ownChanges();
    EXPECT_EQ(me->songs().addTrack(info), id);
    EXPECT_EQ(ownChanges(), n);
    const Json f = fields(id);
    EXPECT_EQ(f["title"], "Title");
    EXPECT_EQ(f["year"], nullptr);
    EXPECT_EQ(f["trackNumber"], 3);
    EXPECT_EQ(f["relPath"], "Music/x.mp3");
    EXPECT_EQ(f["deleted"], false);
    // The link to earlier records belongs to songs added again after a deletion; a plain new
    // record must not carry the key at all.
    EXPECT_FALSE(f.contains("reimportOf"));
    // The change lists the info's facts in their fixed order.
    EXPECT_EQ(me->_q("SELECT data FROM changes WHERE seq = ?", {ownChanges()})
                  .front()
                  .text("data")
                  .substr(0, 40),
              R"({"audioHash":"a1:x","fileHash":"f1:x","s)");
}

TEST_F(Tracks, TitlesThatOnlyRepeatTheFileName) {
    // A new record with no title takes the file's stem.
    const QString a = me->songs().addTrack(trackInfo("a1:a", "f1:a", QString(), "dir/Song A.flac"));
    // The title is empty, so the path decides: "dir/Song A.flac" loses its folder and its
    // extension and leaves "Song A".
    EXPECT_EQ(fields(a)["title"], "Song A");
    // A rescan reporting the stem (NFC-equal) as title does not count it as a title, so the
    // real title found later fills it.
    const QString b = me->songs().addTrack(trackInfo("a1:b", "f1:b", "Cafe\u0301", "d/Caf\u00e9.mp3"));
    EXPECT_EQ(fields(b)["title"], "Cafe\u0301") << "created as an edit: kept as given";
    me->songs().addTrack(trackInfo("a1:b", "f1:b", "Real title", "d/Caf\u00e9.mp3"));
    EXPECT_EQ(fields(b)["title"], "Real title") << "a stem title is a gap a rescan fills";
    // The stored title is now "Real title", which no longer equals the stem, so it is not a gap
    // any more and a differing title from a rescan is dropped.
    me->songs().addTrack(trackInfo("a1:b", "f1:b", "Other title", "d/Caf\u00e9.mp3"));
    EXPECT_EQ(fields(b)["title"], "Real title") << "a rescan never overwrites";
    // A tag edit that sets exactly the stem stores it.
    auto edit = trackInfo("a1:b", "f1:b2", "Caf\u00e9", "d/Caf\u00e9.mp3");
    // Names the tags this edit really set. That is what lets a title equal to the stem through,
    // where a rescan's would count as no title.
    edit.editedTags = std::set<QString>{"title"};
    // The last argument is the file hash the edit started from, here the one the record still
    // holds; the info carries the hash after the edit.
    me->songs().reviseEditedTrack(b, edit, QStringLiteral("f1:b"));
    EXPECT_EQ(fields(b)["title"], "Caf\u00e9");
    EXPECT_EQ(fields(b)["fileHash"], "f1:b2");
    // Marks the current version as coming from an edit. A version moved by a rescan or by
    // updateTrack has false here, as later tests check.
    EXPECT_EQ(fields(b)["verEdited"], true);
}

TEST_F(Tracks, DeletedMatchesAreReturnedOrReimported) {
    const QString old1 = me->songs().addTrack(trackInfo("a1:d", "f1:1"));
    me->songs().deleteTrack(old1);
    // A second record of the same audio arrives from a peer and is deleted too.
    auto& peer = h.add("peer", 0, "base");
    // The peer's deletion has to count on "me" as well, so the bases are made to trust each other
    // before it is written.
    h.trustAllBases();
    h.settle();
    // After settle() the peer already knows the deleted old1 with the same audio. The final true
    // asks for a new record in spite of it; without it the call would answer old1, as the add on
    // "me" below does.
    const QString old2 = peer->songs().addTrack(trackInfo("a1:d", "f1:2"), std::nullopt, true);
    peer->songs().deleteTrack(old2);
    h.settle();
    ASSERT_NE(old1, old2);
    // With two deleted matches the answer is the smaller id, not the older record, so it does not
    // depend on which device wrote first.
    const QString smallest = std::min(old1, old2);
    const qint64 n = ownChanges();
    EXPECT_EQ(me->songs().addTrack(trackInfo("a1:d", "f1:3")), smallest);
    EXPECT_EQ(ownChanges(), n) << "nothing written without reviveDeleted";

    // The same info as in the call above; the one difference is the reviveDeleted argument, which
    // turns the answer from an old id into a new live record.
    const QString fresh = me->songs().addTrack(trackInfo("a1:d", "f1:3"), std::nullopt, true);
    EXPECT_NE(fresh, old1);
    EXPECT_NE(fresh, old2);
    // The new record names both deleted ones in ascending order, joined by one space: ids "p" and
    // "q" give "p q" whichever was created first. The expected text is sorted here because the ids
    // are not known beforehand.
    const QStringList sorted = old1 < old2 ? QStringList{old1, old2} : QStringList{old2, old1};
    EXPECT_EQ(fields(fresh)["reimportOf"], sorted.join(' ').toStdString());
    EXPECT_TRUE(me->songs().isTrackLive(fresh));
    // References that still hold a deleted id have to lead to the new record, so the old id
    // resolves forward.
    EXPECT_EQ(me->songs().resolveTrackId(old1), fresh);
}

TEST_F(Tracks, ARescanOfAnotherDevicesVersionOnlyFillsGaps) {
    auto& peer = h.add("peer", 0, "base");
    auto first = trackInfo("a1:s", "f1:peer", "Title");
    first.genre = QStringLiteral("Jazz");
    const QString id = peer->songs().addTrack(first);
    // "me" must hold the peer's record before its own scan, or the same audio would get a second
    // record instead of matching this one.
    h.settle();
    auto mine = trackInfo("a1:s", "f1:mine", "Other title");
    mine.genre = QStringLiteral("Rock");
    mine.composer = QStringLiteral("Someone");
    mine.year = 1999;
    // The match goes by audio hash: "a1:s" is the same on both devices although the file hashes
    // differ, so the peer's id comes back.
    EXPECT_EQ(me->songs().addTrack(mine), id);
    const Json f = fields(id);
    // The version belongs to the peer, so the hash of the local file must not replace it;
    // otherwise two devices with differently tagged files would keep overwriting each other.
    EXPECT_EQ(f["fileHash"], "f1:peer");
    EXPECT_EQ(f["size"], 1000);
    EXPECT_EQ(f["title"], "Title");
    EXPECT_EQ(f["genre"], "Jazz");
    // The composer and the year were missing from the record, so these two are taken from the
    // local scan, while title and genre above keep the peer's values.
    EXPECT_EQ(f["composer"], "Someone");
    EXPECT_EQ(f["year"], 1999);
    // Filling gaps is a write by "me", yet it must not make "me" the writer of the version. That
    // would give it the right to move the file hash on its next scan.
    EXPECT_EQ(me->songs().trackVersionWriter(id), "peer");

    // The device that wrote the version may move it on a rescan.
    auto newer = first;
    newer.fileHash = QStringLiteral("f1:peer2");
    newer.size = 2000;
    peer->songs().addTrack(newer);
    EXPECT_EQ(peer->songs().track(id)->fileHash(), "f1:peer2");
    // The file hash moved because of a scan, so the new version does not count as a tag edit.
    EXPECT_EQ(peer->songs().track(id)->fields["verEdited"], false);
}

TEST_F(Tracks, ClearedTagsStayClearedUntilAnEditSetsThem) {
    auto info = trackInfo("a1:g", "f1:1", "T");
    info.genre = QStringLiteral("Pop");
    const QString id = me->songs().addTrack(info);

    auto clear = trackInfo("a1:g", "f1:2", "T");
    clear.clearedTags = {"genre"};
    // A set that is present but empty states that the edit set no tag. Leaving the member unset,
    // as the later "unknown" info does, means that nobody can tell what was set.
    clear.editedTags = std::set<QString>{};
    me->songs().reviseEditedTrack(id, clear, QStringLiteral("f1:1"));
    // Clearing leaves two traces: the value becomes null and a "cleared." marker is stored beside
    // it. The marker is what tells a removed genre from one that was never known and may still be
    // filled.
    EXPECT_EQ(fields(id)["genre"], nullptr);
    EXPECT_EQ(fields(id)["cleared.genre"], true);
    EXPECT_EQ(StoreSongs::clearedTagsOfFields(fields(id)), std::set<QString>{"genre"});

    // A rescan of an old copy does not bring the genre back.
    auto rescan = trackInfo("a1:g", "f1:2", "T");
    rescan.genre = QStringLiteral("Pop");
    // The file hash equals the stored one, so this call could at most fill gaps. Genre is null and
    // would be one, but the marker keeps "Pop" out.
    me->songs().addTrack(rescan);
    EXPECT_EQ(fields(id)["genre"], nullptr);

    // An edit that does not say what it set leaves both alone.
    auto unknown = trackInfo("a1:g", "f1:3", "T");
    unknown.genre = QStringLiteral("Rock");
    // The base hash follows the chain of edits: "f1:2" came from the clearing edit, and this call
    // leaves "f1:3" as the base for the next one.
    me->songs().reviseEditedTrack(id, unknown, QStringLiteral("f1:2"));
    EXPECT_EQ(fields(id)["genre"], nullptr);
    EXPECT_EQ(fields(id)["cleared.genre"], true);

    // An edit that set the genre writes it and removes the marker.
    auto set = trackInfo("a1:g", "f1:4", "T");
    set.genre = QStringLiteral("Rock");
    set.editedTags = std::set<QString>{"genre"};
    me->songs().reviseEditedTrack(id, set, QStringLiteral("f1:3"));
    EXPECT_EQ(fields(id)["genre"], "Rock");
    // The subscript works on a temporary copy and yields null for an absent key too, so this holds
    // whether the marker was removed or stored as null.
    EXPECT_EQ(fields(id)["cleared.genre"], nullptr);
    EXPECT_TRUE(StoreSongs::clearedTagsOfFields(fields(id)).empty());
}

TEST_F(Tracks, RevisionsOfMissingOrOtherSongsAreRefused) {
    const QString id = me->songs().addTrack(trackInfo("a1:r", "f1:r"));
    // A try block instead of EXPECT_THROW, because the message is checked too. FAIL() leaves the
    // test at once if nothing is thrown.
    try {
        me->songs().reviseEditedTrack("nope", trackInfo("a1:r", "f1:x"), QStringLiteral("f1:r"));
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("曲の記録が無い: nope"));
    }
    try {
        // A tag edit must leave the audio hash alone. A different hash means another song, so the
        // revision is refused even though the id and the base hash are right.
        me->songs().reviseEditedTrack(id, trackInfo("a1:other", "f1:x"), QStringLiteral("f1:r"));
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("音のハッシュが違う（別の曲）: ") + id);
    }
    // A deleted record still exists, but it may not be revised, just like a missing one.
    me->songs().deleteTrack(id);
    EXPECT_THROW(me->songs().reviseEditedTrack(id, trackInfo("a1:r", "f1:x"), QStringLiteral("f1:r")),
                 StateError);
}

TEST_F(Tracks, DirectUpdates) {
    const QString id = me->songs().addTrack(trackInfo("a1:u", "f1:u"));
    // A direct update writes the given values as they are: null empties the title instead of being
    // skipped. Giving a file hash also resets verEdited to false, although the caller did not
    // mention it.
    me->songs().updateTrack(id, Json{{"fileHash", "f1:v"}, {"size", 9}, {"title", nullptr}});
    const Json f = fields(id);
    EXPECT_EQ(f["fileHash"], "f1:v");
    EXPECT_EQ(f["verEdited"], false);
    EXPECT_EQ(f["title"], nullptr);
    const qint64 n = ownChanges();
    try {
        // One permitted field is mixed with two refused ones. The message names just the refused
        // pair, and the unchanged counter below shows that the title was not written either, so
        // the update is all or nothing.
        me->songs().updateTrack(id, Json{{"deleted", true}, {"title", "x"}, {"mergedInto", "a"}});
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("曲の項目として変えられない: (deleted, mergedInto)"));
    }
    EXPECT_EQ(ownChanges(), n);
}

TEST_F(Tracks, OnlyBasesDeleteAndNotWhatTheyExcluded) {
    auto& phone = h.add("phone", 0, "mobile");
    const QString id = me->songs().addTrack(trackInfo("a1:del", "f1:del"));
    // The phone needs the record first, so that the refusal below comes from its role and not from
    // an unknown id.
    h.settle();
    // Counted on the phone's own log, since a deletion it wrote would appear under its name and
    // not under "me".
    const qint64 n = phone->log().knownVector()["phone"];
    try {
        phone->songs().deleteTrack(id);
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral("曲を消せるのは基地の端末だけ（持ち歩きの端末は excludeTrack を使う）"));
    }
    EXPECT_EQ(phone->log().knownVector()["phone"], n);

    // The exclusion is made on the same device that then tries to delete. While it lasts, the
    // delete is refused, so dropping a song from one computer cannot remove it from every device.
    me->selection().setTrackSelection(id, false);
    try {
        me->songs().deleteTrack(id);
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("このパソコンで同期を外した曲は、すべての端末からは消さない"
                                 "（このパソコンから外すだけにする）"));
    }
    // Selecting the song again lifts the refusal; the delete that follows would throw otherwise.
    me->selection().setTrackSelection(id, true);
    me->songs().deleteTrack(id, true);
    EXPECT_FALSE(me->songs().isTrackLive(id));
    // Lists leave deleted songs out, while a lookup by id still finds the record with its deleted
    // flag. Code that walks tracks() therefore does not see deletions.
    EXPECT_TRUE(me->songs().tracks().empty());
    EXPECT_TRUE(me->songs().track(id)->deleted());
}

TEST_F(Tracks, ReadsFollowEveryWriteRollBackAndPeerChange) {
    const QString id = me->songs().addTrack(trackInfo("a1:rd", "f1:rd", "One"));
    auto& other = h.add("other", 0, "base");
    h.settle();
    EXPECT_EQ(fields(id)["title"], "One");
    // A write inside a transaction is seen there, and the old value again after a roll-back.
    EXPECT_THROW(me->_tx([&] {
        me->songs().updateTrack(id, Json{{"title", "Two"}});
        // Checked before the throw, because the change exists only until the transaction ends. An
        // answer remembered from this read must not outlive the roll-back, which the read after
        // the transaction tests.
        EXPECT_EQ(fields(id)["title"], "Two");
        EXPECT_TRUE(me->songs().isTrackLive(id));
        throw StateError(QStringLiteral("boom"));
    }),
                 StateError);
    EXPECT_EQ(fields(id)["title"], "One");
    // A peer's change reaches the next read; so does a deletion by a trusted base, which a
    // later revision of the same audio must not revise.
    other->songs().updateTrack(id, Json{{"title", "Three"}});
    h.settle();
    EXPECT_EQ(fields(id)["title"], "Three");
    EXPECT_TRUE(me->songs().isTrackLive(id));
    // Trust is stored under the device's name, so the text has to match the name given to h.add.
    // It is set before the peer deletes.
    me->log().setTrustedBase(QStringLiteral("other"), true);
    other->songs().deleteTrack(id);
    h.settle();
    EXPECT_FALSE(me->songs().isTrackLive(id));
    EXPECT_TRUE(me->songs().track(id)->deleted());
    const qint64 n = ownChanges();
    // The only match is deleted and reviveDeleted is not given, so the old id is answered and the
    // title "Four" is dropped without a change.
    EXPECT_EQ(me->songs().addTrack(trackInfo("a1:rd", "f1:rd", "Four")), id);
    EXPECT_EQ(ownChanges(), n);
}

TEST_F(Tracks, TheOwnRoleIsReadAfterItChangesOrRollsBack) {
    const QString id = me->songs().addTrack(trackInfo("a1:role", "f1:role"));
    // The role is switched inside a transaction that fails on purpose. The permission check has to
    // follow the role both ways: mobile inside, base again after the roll-back.
    EXPECT_THROW(me->_tx([&] {
        me->devices().declareRole(QStringLiteral("mobile"));
        EXPECT_EQ(me->devices().roleOf(QStringLiteral("me")), QStringLiteral("mobile"));
        // The inner EXPECT_THROW catches the refusal, so the transaction runs on to the "boom"
        // below and it is that exception which rolls it back.
        EXPECT_THROW(me->songs().deleteTrack(id), StateError);
        throw StateError(QStringLiteral("boom"));
    }),
                 StateError);
    EXPECT_EQ(me->devices().roleOf(QStringLiteral("me")), QStringLiteral("base"));
    me->devices().declareRole(QStringLiteral("mobile"));
    // Outside a transaction the role change stays, so the same delete is refused until the role is
    // declared base again.
    EXPECT_THROW(me->songs().deleteTrack(id), StateError);
    me->devices().declareRole(QStringLiteral("base"));
    me->songs().deleteTrack(id);
    EXPECT_FALSE(me->songs().isTrackLive(id));
}

// What was written to the songs since a mark: plays, playlists and device names leave it
// alone; a track's fields name the track; a new track names its audio too; merges, deletions,
// audio changes of older tracks, roles and marks of another log touch every song; trust is
// answered with it (it leaves no change).
TEST(TrackChanges, NameWhatWasWrittenSinceAMark) {
    SyncHarness h;
    testing::Peer& me = h.add("me", 0, "base");
    auto& other = h.add("other", 0, "base");
    const QString a = me->songs().addTrack(trackInfo("a1:a", "f1:a", "A"));
    const QString b = me->songs().addTrack(trackInfo("a1:b", "f1:b", "B"));
    h.settle();
    struct Case {
        const char* name;
        std::function<void()> write;
        // True means that the answer cannot be narrowed to single songs and the caller has to
        // treat all of them as touched. The two sets below are then not compared.
        bool wide;
        std::set<QString> ids;
        std::set<QString> audio;
    };
    // Filled when the "a new track" case runs. The table is built earlier, so its expected ids
    // stay empty there and the loop puts this id in.
    QString added;
    // The cases run in this order on one store and build on each other. The role change comes last
    // because a mobile device could no longer carry out the deletion before it.
    const std::vector<Case> cases = {
        {"nothing", [] {}, false, {}, {}},
        {"a play", [&] { me->songs().recordPlay(a, 2); }, false, {}, {}},
        {"a playlist", [&] { me->lists().createPlaylist(QStringLiteral("P")); }, false, {}, {}},
        {"a field", [&] { me->songs().updateTrack(a, Json{{"title", "A2"}}); }, false, {a}, {}},
        {"a peer's field", [&] { other->songs().updateTrack(b, Json{{"title", "B2"}}); h.settle(); }, false, {b}, {}},
        {"a new track", [&] { added = me->songs().addTrack(trackInfo("a1:c", "f1:c", "C")); }, false, {}, {"a1:c"}},
        {"an older track's audio", [&] { me->log()._edit(QStringLiteral("track"), b, Json{{"audioHash", "a1:z"}}); }, true, {}, {}},
        {"a merge", [&] { me->log()._edit(QStringLiteral("track"), b, Json{{"mergedInto", a.toStdString()}}); }, true, {}, {}},
        {"a deletion", [&] { me->songs().deleteTrack(a); }, true, {}, {}},
        {"a role", [&] { me->devices().declareRole(QStringLiteral("mobile")); }, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The inner call with -1 serves just to learn the present mark. The outer call then asks
        // from that mark, so it must report nothing touched and gives the trust value to compare
        // with later.
        const auto before = me->songs().trackChangesSince(me->songs().trackChangesSince(-1).mark);
        EXPECT_FALSE(before.wide);
        c.write();
        const auto since = me->songs().trackChangesSince(before.mark);
        EXPECT_EQ(since.wide, c.wide);
        if (c.wide) continue;
        std::set<QString> ids = c.ids;
        if (std::string_view(c.name) == "a new track") ids = {added};
        EXPECT_EQ(since.ids, ids);
        EXPECT_EQ(since.audio, c.audio);
        // Song writes must leave the trust answer alone, or a caller comparing it would take every
        // edit for a change of trust.
        EXPECT_EQ(since.trusted, before.trusted);
    }
    // More changes than the caller weighs one by one count as touching every song.
    const qint64 beforeMany = me->songs().trackChangesSince(-1).mark;
    me->songs().updateTrack(added, Json{{"title", "C2"}});
    me->songs().updateTrack(added, Json{{"title", "C3"}});
    // The second argument is the largest number of changes that is still looked at singly, and it
    // is inclusive: two changes under a limit of 2 stay narrow, under a limit of 1 they count as
    // wide.
    EXPECT_FALSE(me->songs().trackChangesSince(beforeMany, 2).wide);
    EXPECT_TRUE(me->songs().trackChangesSince(beforeMany, 1).wide);
    const auto now = me->songs().trackChangesSince(me->songs().trackChangesSince(-1).mark);
    EXPECT_TRUE(me->songs().trackChangesSince(-1).wide);
    // A mark one past the present end cannot have come from this log as it stands, so nothing can
    // be ruled out and the answer is wide. The same holds for -1 above.
    EXPECT_TRUE(me->songs().trackChangesSince(now.mark + 1).wide);
    me->log().setTrustedBase(QStringLiteral("other"), true);
    // Trust writes no change, so asking from the old mark stays narrow. A caller has to compare
    // the trusted part as well to notice it.
    const auto trusted = me->songs().trackChangesSince(now.mark);
    EXPECT_FALSE(trusted.wide);
    EXPECT_NE(trusted.trusted, now.trusted);
}

TEST(ClearedTags, DecodingEditMarks) {
    // The stored text is a comma list. "genre,,bogus,year" splits into four parts, of which the
    // empty one and the unknown name are dropped. A number or null gives an empty set instead of
    // an error, since a peer may send any shape.
    const std::pair<Json, std::set<QString>> cases[] = {
        {"genre,title", {"genre", "title"}},
        {"genre,,bogus,year", {"genre", "year"}},
        {"", {}},
        {5, {}},
        {nullptr, {}},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(StoreSongs::_clearedTagsOf(value), expected) << value.dump();
    }
    // A marker counts when its value is the boolean true and its name is a known tag: the text
    // "true" fails the first test and "cleared.x" the second, which leaves year.
    EXPECT_EQ(StoreSongs::clearedTagsOfFields(
                  Json{{"cleared.year", true}, {"cleared.genre", "true"}, {"cleared.x", true}}),
              std::set<QString>{"year"});
}

TEST(FileNames, StemsAndBaseNames) {
    // Just the last extension is cut, so dots inside the name survive.
    EXPECT_EQ(sync::stemOf(QStringLiteral("a/b/Song.name.mp3")), "Song.name");
    // Backslashes separate folders too, whatever the platform. A leading dot does not start an
    // extension; otherwise the stem would be empty.
    EXPECT_EQ(sync::stemOf(QStringLiteral("C:\\Music\\.hidden")), ".hidden");
    EXPECT_EQ(sync::stemOf(QStringLiteral("noext")), "noext");
    EXPECT_FALSE(sync::stemOf(QStringLiteral("dir/")));
    EXPECT_FALSE(sync::stemOf(std::nullopt));
    // The whole base name with its extension also counts as a title that merely repeats the file.
    EXPECT_TRUE(sync::isStemTitle("Song.name.mp3", QStringLiteral("a/Song.name.mp3")));
    // The stem is "5", but the value is a number and not text, so it does not count as a file-name
    // title.
    EXPECT_FALSE(sync::isStemTitle(5, QStringLiteral("5.mp3")));
}

// The bulk judgement of a rescan never says "as is" when running it writes something or
// answers another id; it may doubt a rescan that writes nothing (a deleted record).
TEST(TrackFactsBatch, LeavesAsIsOnlyWhenARescanWritesNothing) {
    struct Case {
        const char* name;
        bool expected;
        // Sets up the store and answers the id the rescan is judged for and its info.
        std::function<std::pair<QString, sync::TrackInfo>(SyncHarness&)> setup;
    };
    const std::vector<Case> cases = {
        {"the same facts again", true,
         [](SyncHarness& h) {
             const auto info = trackInfo("a1:1", "f1:1", "Title", "d/x.mp3");
             return std::make_pair(h[0]->songs().addTrack(info), info);
         }},
        {"a title the record lacks", false,
         [](SyncHarness& h) {
             const QString id = h[0]->songs().addTrack(trackInfo("a1:1", "f1:1", "Title", "d/x.mp3"));
             Json clear = Json::object();
             clear["title"] = nullptr;
             // Makes the title null again, so the rescan has a gap to fill and would write.
             h[0]->songs().updateTrack(id, clear);
             return std::make_pair(id, trackInfo("a1:1", "f1:1", "Title", "d/x.mp3"));
         }},
        {"another title than the stored one", true,
         [](SyncHarness& h) {
             const QString id = h[0]->songs().addTrack(trackInfo("a1:1", "f1:1", "Title", "d/x.mp3"));
             return std::make_pair(id, trackInfo("a1:1", "f1:1", "Other", "d/x.mp3"));
         }},
        {"a stored title that is only the file name", false,
         [](SyncHarness& h) {
             // The empty title is stored as the stem "x", which a rescan treats as a gap, so
             // "Real" would be written.
             const QString id = h[0]->songs().addTrack(trackInfo("a1:1", "f1:1", QString(), "d/x.mp3"));
             return std::make_pair(id, trackInfo("a1:1", "f1:1", "Real", "d/x.mp3"));
         }},
        {"a cleared tag", true,
         [](SyncHarness& h) {
             auto info = trackInfo("a1:1", "f1:1", "T", "d/x.mp3");
             info.genre = QStringLiteral("Pop");
             const QString id = h[0]->songs().addTrack(info);
             auto clear = trackInfo("a1:1", "f1:2", "T", "d/x.mp3");
             clear.clearedTags = {"genre"};
             clear.editedTags = std::set<QString>{};
             h[0]->songs().reviseEditedTrack(id, clear, QStringLiteral("f1:1"));
             // Carries "f1:2", the hash the clearing edit left, so the version does not move and
             // the genre is all that could differ.
             auto rescan = trackInfo("a1:1", "f1:2", "T", "d/x.mp3");
             rescan.genre = QStringLiteral("Pop");
             return std::make_pair(id, rescan);
         }},
        {"a new version of the own file", false,
         [](SyncHarness& h) {
             const QString id = h[0]->songs().addTrack(trackInfo("a1:1", "f1:1", "T", "d/x.mp3"));
             return std::make_pair(id, trackInfo("a1:1", "f1:2", "T", "d/x.mp3"));
         }},
        {"a deleted record", false,
         [](SyncHarness& h) {
             const auto info = trackInfo("a1:1", "f1:1", "T", "d/x.mp3");
             const QString id = h[0]->songs().addTrack(info);
             h[0]->songs().deleteTrack(id);
             return std::make_pair(id, info);
         }},
        {"no record of that audio", false,
         [](SyncHarness& h) {
             const QString id = h[0]->songs().addTrack(trackInfo("a1:1", "f1:1", "T", "d/x.mp3"));
             // The audio hash decides, not the file hash: "f1:1" matches the record, yet "a1:2"
             // would start a new one.
             return std::make_pair(id, trackInfo("a1:2", "f1:1", "T", "d/x.mp3"));
         }},
        {"a duplicate merged into the record", true,
         [](SyncHarness& h) {
             auto& peer = h.add("peer", 0, "base");
             h.trustAllBases();
             const auto info = trackInfo("a1:1", "f1:1", "T", "d/x.mp3");
             const QString mine = h[0]->songs().addTrack(info);
             // Both devices add the audio before settle(), so each makes its own record and the
             // exchange merges them.
             peer->songs().addTrack(trackInfo("a1:1", "f1:1", "T", "d/x.mp3"));
             h.settle();
             return std::make_pair(mine, info);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncHarness h;
        testing::Peer& me = h.add("me", 0, "base");
        const auto [id, info] = c.setup(h);
        // After a merge the surviving id may be the peer's, and addTrack answers the surviving
        // one, so the judgement and the comparison below both use it.
        const QString canonical = me->songs().canonicalTrackId(id);
        const bool leaves = me->songs().addTrackLeavesAsIs(me->songs().trackFacts({id}), canonical, info);
        EXPECT_EQ(leaves, c.expected);
        const qint64 before = me->log().knownVector()["me"];
        const QString answered = me->songs().addTrack(info);
        const bool wroteNothing = answered == canonical && me->log().knownVector()["me"] == before;
        // Reads as "judged as is implies nothing written". The reverse is not demanded: for the
        // deleted record the judgement is false although the rescan writes nothing.
        EXPECT_TRUE(!leaves || wroteNothing) << "judged as is, yet the rescan wrote or answered another id";
        EXPECT_TRUE(!c.expected || wroteNothing);
    }
}

TEST(TrackFactsBatch, ReadsTheRecordsTheirCanonicalIdsAndSharedAudio) {
    SyncHarness h;
    testing::Peer& me = h.add("me", 0, "base");
    const QString a = me->songs().addTrack(trackInfo("a1:1", "f1:1", "A"));
    const QString b = me->songs().addTrack(trackInfo("a1:2", "f1:2", "B"));
    me->songs().addTrack(trackInfo("a1:3", "f1:3", "C"));
    // An unknown id is left out of the result without an error, so callers have to look before
    // they use at().
    const auto batch = me->songs().trackFacts({a, b, QStringLiteral("missing")});
    EXPECT_EQ(batch.records.size(), 2u);
    ASSERT_TRUE(batch.records.count(a));
    EXPECT_EQ(batch.records.at(a).fields["title"], "A");
    EXPECT_TRUE(batch.records.at(a).fileHashHlc.has_value());
    // Covers the audio of the records asked for. The third song, "a1:3", exists in the store but
    // does not appear.
    EXPECT_EQ(batch.idsByAudio.size(), 2u);
    // The keys are the hashes in their jsonText form, so a lookup with the bare hash would miss.
    EXPECT_EQ(batch.idsByAudio.at(jsonText(QStringLiteral("a1:2"))), std::vector<QString>{b});
    EXPECT_TRUE(me->songs().trackFacts({}).records.empty());

    me->localSet(QStringLiteral("k.1"), QStringLiteral("one"));
    me->localSet(QStringLiteral("k.2"), QStringLiteral("two"));
    // Keys without a value are missing from the result instead of coming back empty: "k.3" was
    // never set, so one entry remains.
    const auto values = me->localGetMany({QStringLiteral("k.1"), QStringLiteral("k.3")});
    EXPECT_EQ(values.size(), 1);
    EXPECT_EQ(values.value(QStringLiteral("k.1")), QStringLiteral("one"));
}

// The bulk read gives every record exactly as the parser decodes its stored rows (same
// values, same number types) and as the one-track read gives it: records with edited,
// cleared and merged fields, and values of every shape a peer may send.
TEST(TrackFactsBatch, RecordsAreTheStoredRowsAsTheOneTrackReadGivesThem) {
    SyncHarness h;
    testing::Peer& me = h.add("me", 0, "base");
    auto& peer = h.add("peer", 0, "base");
    h.trustAllBases();
    auto tagged = trackInfo("a1:1", "f1:1", "Plain", "d/plain.mp3");
    tagged.genre = QStringLiteral("Pop");
    tagged.year = 1999;
    const QString plain = me->songs().addTrack(tagged);
    // Edited: a new version with a tag cleared and another set.
    const QString edited = me->songs().addTrack(trackInfo("a1:2", "f1:2", "Old", "d/edit.mp3"));
    auto edit = trackInfo("a1:2", "f1:3", "New", "d/edit.mp3");
    edit.clearedTags = {"artist"};
    edit.editedTags = std::set<QString>{"title"};
    me->songs().reviseEditedTrack(edited, edit, QStringLiteral("f1:2"));
    // Merged: the same audio added on two devices.
    const QString mine = me->songs().addTrack(trackInfo("a1:3", "f1:4", "Dup", "d/dup.mp3"));
    // Added before settle(), so the peer cannot yet match the record on "me" and a true duplicate
    // arises.
    const QString theirs = peer->songs().addTrack(trackInfo("a1:3", "f1:5", "Dup", "d/dup.mp3"));
    h.settle();
    // Odd values a peer may have written.
    const QString odd = me->songs().addTrack(trackInfo("a1:4", "f1:6", "Odd", "d/odd.mp3"));
    Json values = Json::object();
    values["title"] = "quote \" and back\\slash";
    values["artist"] = "Ünïcode 歌";
    values["album"] = "";
    values["composer"] = "tab\there";
    // The numbers probe the edges of the number types: negative, zero, the largest signed value,
    // one that fits unsigned 64 bits alone, and a fraction. A reader that takes a shortcut through
    // int or double would change at least one of them.
    values["year"] = -42;
    values["trackNumber"] = 0;
    values["discNumber"] = std::numeric_limits<qint64>::max();
    values["discTotal"] = std::numeric_limits<std::uint64_t>::max();
    values["trackTotal"] = 2.5;
    values["size"] = 123456789012345678LL;
    // An array and an object stand where text is expected; the reads have to pass them on
    // unchanged instead of rejecting the record.
    values["genre"] = Json::array({"a", 1});
    values["lyrics"] = Json{{"k", nullptr}};
    values["verEdited"] = true;
    // Written straight to the log, the way the merge case above sets mergedInto, which updateTrack
    // refuses.
    me->log()._edit(QStringLiteral("track"), odd, values);

    const std::vector<QString> ids = {plain, edited, mine, theirs, odd};
    const auto batch = me->songs().trackFacts(ids);
    // Equality of Json values treats numbers of different types as equal, so 1999 signed equals
    // 1999 unsigned. The types are therefore compared separately, at the top level of the record.
    // Equal sizes plus every key of a found in b means that both have the same keys.
    const auto sameTypes = [](const Json& a, const Json& b) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!b.contains(it.key()) || b.at(it.key()).type() != it.value().type()) return false;
        }
        return a.size() == b.size();
    };
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        Json parsed = Json::object();
        // The raw rows are the reference: decoding them one at a time is what the bulk read must
        // reproduce.
        auto rows = me->_stmt("SELECT field, value FROM fields WHERE kind = 'track' AND id = ?").open({id});
        while (rows.next()) parsed[rows.text(0)] = decodeValue(rows.text(1));
        ASSERT_TRUE(batch.records.count(id));
        const Json& bulk = batch.records.at(id).fields;
        EXPECT_EQ(bulk, parsed);
        EXPECT_TRUE(sameTypes(bulk, parsed));
        const auto one = me->songs().track(id);
        ASSERT_TRUE(one.has_value());
        EXPECT_EQ(bulk, one->fields);
        EXPECT_TRUE(sameTypes(bulk, one->fields));
    }
    EXPECT_EQ(batch.records.at(odd).fields["title"], "quote \" and back\\slash");
    // The year was given as a plain int, but reading it back from stored text makes a non-negative
    // integer unsigned. The bulk read must show that type too.
    EXPECT_TRUE(batch.records.at(plain).fields["year"].is_number_unsigned());
    EXPECT_EQ(batch.records.at(odd).fields["year"], -42);
}

}  // namespace
}  // namespace orlun
