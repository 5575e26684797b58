/*
 * Checks which songs a device wants. Choices are stored per device for songs and playlists, next
 * to a mode that decides what happens to songs without a choice, and wantedTracks combines them
 * with the live songs and playlists. The tests build up choices step by step and read the
 * resulting set after each stage. Others cover who may write for another device, how choices
 * follow merged duplicates, and which songs a base keeps.
 */
#include "sync/store/sync_store.h"
#include "sync_harness.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

using testing::SyncHarness;
using testing::trackInfo;

struct Selections : ::testing::Test {
    SyncHarness h{41};
    testing::Peer& me = h.add("me", 0, "base");
    QString s1 = me->songs().addTrack(trackInfo("a1:1", "f1:1"));
    QString s2 = me->songs().addTrack(trackInfo("a1:2", "f1:2"));
    QString s3 = me->songs().addTrack(trackInfo("a1:3", "f1:3"));
    QString s4 = me->songs().addTrack(trackInfo("a1:4", "f1:4"));

    QString playlistOf(const QString& name, std::vector<QString> songs) {
        const QString pl = me->lists().createPlaylist(name);
        std::optional<QString> after;
        // The id of each inserted row becomes the anchor of the next, so the rows keep the order
        // of the vector; the empty start value puts the first song at the top.
        for (const QString& s : songs) after = me->lists().insertRow(pl, s, after);
        return pl;
    }
    std::set<QString> set(std::initializer_list<QString> ids) { return std::set<QString>(ids); }
};

TEST_F(Selections, ADeviceThatNeverChoseWantsEverything) {
    const QString pl = playlistOf("P", {s1});
    // The name phone belongs to no peer in this harness: a device with no records at all falls
    // back to mode all.
    EXPECT_EQ(me->selection().selectionMode("phone"), SelectionMode::all);
    EXPECT_EQ(selectionModeText(me->selection().selectionMode("phone")), "SelectionMode.all");
    EXPECT_EQ(me->selection().wantedTracks("phone"), set({s1, s2, s3, s4}));
    EXPECT_EQ(me->selection().selectionSummary("phone").playlistIds, std::vector<QString>{pl});
    EXPECT_FALSE(me->selection().isExcludedOn("phone", s1));
}

TEST_F(Selections, ChosenSongsAndPlaylists) {
    const QString road = playlistOf("Road", {s1, s2});
    const QString home = playlistOf("Home", {s2, s3});
    const QString phone = QStringLiteral("phone");

    // Mode all, one playlist left out: its songs go, also those another playlist shares.
    me->selection().setPlaylistSelection(road, false, phone);
    EXPECT_EQ(me->selection().wantedTracks(phone), set({s3, s4}));
    me->selection().setTrackSelection(s2, true, phone);  // chosen one by one: wanted anyway
    EXPECT_EQ(me->selection().wantedTracks(phone), set({s2, s3, s4}));

    // Mode selected: only chosen playlists and songs; an exclusion always wins.
    me->selection().setSelectionMode(SelectionMode::selected, phone);
    me->selection().setPlaylistSelection(home, true, phone);
    me->selection().setTrackSelection(s3, false, phone);
    EXPECT_EQ(me->selection().selectionMode(phone), SelectionMode::selected);
    EXPECT_EQ(me->selection().wantedTracks(phone), set({s2}));
    EXPECT_EQ(me->selection().selectionSummary(phone).playlistIds, std::vector<QString>{home});
    EXPECT_TRUE(me->selection().isExcludedOn(phone, s3));
    EXPECT_TRUE(me->selection().deviceView()->isExcludedOn(phone, s3));
    EXPECT_FALSE(me->selection().deviceView()->isExcludedOn(phone, s2));

    // A deleted playlist chosen in mode selected brings nothing.
    me->lists().deletePlaylist(home);
    // s2 survives the loss of Home because it was also chosen one by one; the next step excludes
    // it and empties the set.
    EXPECT_EQ(me->selection().wantedTracks(phone), set({s2}));
    me->selection().setTrackSelection(s2, false, phone);
    EXPECT_TRUE(me->selection().wantedTracks(phone).empty());
    EXPECT_TRUE(me->selection().selectionSummary(phone).playlistIds.empty());
}

TEST_F(Selections, OnlyABaseWritesForOtherDevices) {
    auto& phone = h.add("phone", 0, "mobile");
    h.settle();
    // Taken before the refused calls and compared after them, to show that none of them leaves a
    // change in the log.
    const qint64 n = phone->log().knownVector()["phone"];
    try {
        phone->selection().setTrackSelection(s1, false, QStringLiteral("me"));
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ほかの端末の選び方を書けるのは基地だけ"));
    }
    EXPECT_THROW(phone->selection().setSelectionMode(SelectionMode::selected, QStringLiteral("me")),
                 StateError);
    // The playlist id x does not exist, yet the error is the one about writing for another device.
    EXPECT_THROW(phone->selection().setPlaylistSelection("x", true, QStringLiteral("me")), StateError);
    EXPECT_EQ(phone->log().knownVector()["phone"], n);
    phone->selection().setTrackSelection(s1, false, QStringLiteral("phone"));  // its own is fine
    EXPECT_TRUE(phone->selection().isExcludedHere(s1));
}

TEST_F(Selections, TrackSelectionsFollowDuplicateMerges) {
    auto& peer = h.add("peer", 0, "base");
    h.trustAllBases();
    h.settle();
    const QString mine = me->songs().addTrack(trackInfo("a1:dup", "f1:m"));
    const QString theirs = peer->songs().addTrack(trackInfo("a1:dup", "f1:t"));
    me->selection().setTrackSelection(mine, false);
    // Moves the time on so that the peer's choice is the later one; the two choices conflict, and
    // the outcome rests on their order.
    h.advance(5);
    peer->selection().setTrackSelection(theirs, true, QStringLiteral("me"));  // later: it counts
    h.settle();
    const QString canonical = std::min(mine, theirs);
    for (auto* p : {&me, &peer}) {
        // Two records for two ids collapse into one entry under the smaller id, with the later
        // value true. Asking by either id gives the same answer.
        EXPECT_EQ((*p)->selection().selections("me")["track"][canonical], true);
        EXPECT_FALSE((*p)->selection().isExcludedOn("me", mine));
        EXPECT_FALSE((*p)->selection().isExcludedOn("me", theirs));
    }
    h.advance(5);
    // The later exclusion reverses the result for both ids, even if the id passed here is the one
    // that was merged away.
    me->selection().setTrackSelection(theirs, false);  // written for the canonical id
    h.settle();
    EXPECT_TRUE(peer->selection().isExcludedOn("me", mine));
    EXPECT_TRUE(peer->selection().isExcludedOn("me", theirs));
    // Seen from the peer, the device me excludes the song; the same question asked on me itself
    // gives an empty set, as checked next.
    EXPECT_EQ(peer->selection().devicesExcluding(theirs), set({"me"}));
    EXPECT_TRUE(me->selection().devicesExcluding(theirs).empty()) << "the own device is never listed";
}

TEST_F(Selections, SongsABaseKeeps) {
    auto& other = h.add("base-2", 0, "base");
    auto& phone = h.add("phone", 0, "mobile");
    h.settle();
    const QString byOther = other->songs().addTrack(trackInfo("a1:o", "f1:o"));
    const QString byPhone = phone->songs().addTrack(trackInfo("a1:p", "f1:p"));
    h.settle();
    // No device is named, so the exclusion is for this base itself and takes s4 out of both sets
    // below.
    me->selection().setTrackSelection(s4, false);
    // The song added on the phone is kept without naming its device, but the one added on the
    // other base is left out until base-2 is passed in, which adds just byOther.
    EXPECT_EQ(me->selection().baseWantedTracks({}), set({s1, s2, s3, byPhone}));
    EXPECT_EQ(me->selection().baseWantedTracks({"base-2"}), set({s1, s2, s3, byPhone, byOther}));
}

}  // namespace
}  // namespace orlun
