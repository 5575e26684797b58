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
    QString s1 = me->addTrack(trackInfo("a1:1", "f1:1"));
    QString s2 = me->addTrack(trackInfo("a1:2", "f1:2"));
    QString s3 = me->addTrack(trackInfo("a1:3", "f1:3"));
    QString s4 = me->addTrack(trackInfo("a1:4", "f1:4"));

    QString playlistOf(const QString& name, std::vector<QString> songs) {
        const QString pl = me->createPlaylist(name);
        std::optional<QString> after;
        for (const QString& s : songs) after = me->insertRow(pl, s, after);
        return pl;
    }
    std::set<QString> set(std::initializer_list<QString> ids) { return std::set<QString>(ids); }
};

TEST_F(Selections, ADeviceThatNeverChoseWantsEverything) {
    const QString pl = playlistOf("P", {s1});
    EXPECT_EQ(me->selectionMode("phone"), SelectionMode::all);
    EXPECT_EQ(selectionModeText(me->selectionMode("phone")), "SelectionMode.all");
    EXPECT_EQ(me->wantedTracks("phone"), set({s1, s2, s3, s4}));
    EXPECT_EQ(me->selectionSummary("phone").playlistIds, std::vector<QString>{pl});
    EXPECT_FALSE(me->isExcludedOn("phone", s1));
}

TEST_F(Selections, ChosenSongsAndPlaylists) {
    const QString road = playlistOf("Road", {s1, s2});
    const QString home = playlistOf("Home", {s2, s3});
    const QString phone = QStringLiteral("phone");

    // Mode all, one playlist left out: its songs go, also those another playlist shares.
    me->setPlaylistSelection(road, false, phone);
    EXPECT_EQ(me->wantedTracks(phone), set({s3, s4}));
    me->setTrackSelection(s2, true, phone);  // chosen one by one: wanted anyway
    EXPECT_EQ(me->wantedTracks(phone), set({s2, s3, s4}));

    // Mode selected: only chosen playlists and songs; an exclusion always wins.
    me->setSelectionMode(SelectionMode::selected, phone);
    me->setPlaylistSelection(home, true, phone);
    me->setTrackSelection(s3, false, phone);
    EXPECT_EQ(me->selectionMode(phone), SelectionMode::selected);
    EXPECT_EQ(me->wantedTracks(phone), set({s2}));
    EXPECT_EQ(me->selectionSummary(phone).playlistIds, std::vector<QString>{home});
    EXPECT_TRUE(me->isExcludedOn(phone, s3));
    EXPECT_TRUE(me->deviceView()->isExcludedOn(phone, s3));
    EXPECT_FALSE(me->deviceView()->isExcludedOn(phone, s2));

    // A deleted playlist chosen in mode selected brings nothing.
    me->deletePlaylist(home);
    EXPECT_EQ(me->wantedTracks(phone), set({s2}));
    me->setTrackSelection(s2, false, phone);
    EXPECT_TRUE(me->wantedTracks(phone).empty());
    EXPECT_TRUE(me->selectionSummary(phone).playlistIds.empty());
}

TEST_F(Selections, OnlyABaseWritesForOtherDevices) {
    auto& phone = h.add("phone", 0, "mobile");
    h.settle();
    const qint64 n = phone->knownVector()["phone"];
    try {
        phone->setTrackSelection(s1, false, QStringLiteral("me"));
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ほかの端末の選び方を書けるのは基地だけ"));
    }
    EXPECT_THROW(phone->setSelectionMode(SelectionMode::selected, QStringLiteral("me")),
                 StateError);
    EXPECT_THROW(phone->setPlaylistSelection("x", true, QStringLiteral("me")), StateError);
    EXPECT_EQ(phone->knownVector()["phone"], n);
    phone->setTrackSelection(s1, false, QStringLiteral("phone"));  // its own is fine
    EXPECT_TRUE(phone->isExcludedHere(s1));
}

TEST_F(Selections, TrackSelectionsFollowDuplicateMerges) {
    auto& peer = h.add("peer", 0, "base");
    h.trustAllBases();
    h.settle();
    const QString mine = me->addTrack(trackInfo("a1:dup", "f1:m"));
    const QString theirs = peer->addTrack(trackInfo("a1:dup", "f1:t"));
    me->setTrackSelection(mine, false);
    h.advance(5);
    peer->setTrackSelection(theirs, true, QStringLiteral("me"));  // later: it counts
    h.settle();
    const QString canonical = std::min(mine, theirs);
    for (auto* p : {&me, &peer}) {
        EXPECT_EQ((*p)->selections("me")["track"][canonical], true);
        EXPECT_FALSE((*p)->isExcludedOn("me", mine));
        EXPECT_FALSE((*p)->isExcludedOn("me", theirs));
    }
    h.advance(5);
    me->setTrackSelection(theirs, false);  // written for the canonical id
    h.settle();
    EXPECT_TRUE(peer->isExcludedOn("me", mine));
    EXPECT_TRUE(peer->isExcludedOn("me", theirs));
    EXPECT_EQ(peer->devicesExcluding(theirs), set({"me"}));
    EXPECT_TRUE(me->devicesExcluding(theirs).empty()) << "the own device is never listed";
}

TEST_F(Selections, SongsABaseKeeps) {
    auto& other = h.add("base-2", 0, "base");
    auto& phone = h.add("phone", 0, "mobile");
    h.settle();
    const QString byOther = other->addTrack(trackInfo("a1:o", "f1:o"));
    const QString byPhone = phone->addTrack(trackInfo("a1:p", "f1:p"));
    h.settle();
    me->setTrackSelection(s4, false);
    EXPECT_EQ(me->baseWantedTracks({}), set({s1, s2, s3, byPhone}));
    EXPECT_EQ(me->baseWantedTracks({"base-2"}), set({s1, s2, s3, byPhone, byOther}));
}

}  // namespace
}  // namespace orlun
