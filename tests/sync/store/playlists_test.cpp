/*
 * Checks playlists and their rows on one device, and in one test on two. A row stores its
 * playlist, its song and an order key; reading sorts by key and then by row id, while inserting
 * and moving compute a new key from the row named as the anchor. Deleting a song or a playlist
 * hides it from the normal views but leaves records that can still be read. Where insertRow cannot
 * produce the wanted data, the tests write raw records through _edit.
 */
#include "sync/store/sync_store.h"
#include "sync_harness.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

using testing::SyncHarness;
using testing::trackInfo;

struct Playlists : ::testing::Test {
    SyncHarness h;
    testing::Peer& me = h.add("me", 0, "base");
    QString t1 = me->songs().addTrack(trackInfo("a1:1", "f1:1", "One"));
    QString t2 = me->songs().addTrack(trackInfo("a1:2", "f1:2", "Two"));
    QString t3 = me->songs().addTrack(trackInfo("a1:3", "f1:3", "Three"));
    QString pl = me->lists().createPlaylist("List");

    std::vector<QString> order(const QString& playlist) {
        std::vector<QString> out;
        for (const auto& r : me->lists().rows(playlist)) out.push_back(r.id);
        return out;
    }
    // The stored order keys in display order, so a test can check the positions chosen and not
    // just the sequence they give.
    std::vector<QString> keys(const QString& playlist) {
        std::vector<QString> out;
        for (const auto& r : me->lists().rows(playlist)) out.push_back(r.pos());
        return out;
    }
};

TEST_F(Playlists, InsertMoveAndRemoveKeepRowOrder) {
    const QString r1 = *me->lists().insertRow(pl, t1, std::nullopt);
    const QString r2 = *me->lists().insertRow(pl, t2, r1);
    const QString r3 = *me->lists().insertRow(pl, t3, std::nullopt);  // at the top
    EXPECT_EQ(order(pl), (std::vector<QString>{r3, r1, r2}));
    // The first row gets V, the one after it k, between V and the open end, and the one at the top
    // F, below V. Existing rows keep their keys when a neighbour is added.
    EXPECT_EQ(keys(pl), (std::vector<QString>{"F", "V", "k"}));
    EXPECT_EQ(me->lists().playlistTrackIds(pl), (std::vector<QString>{t3, t1, t2}));

    // The second argument is the row to follow, and nullopt moves to the top, as with insertRow.
    me->lists().moveRow(r3, r2);  // to the end
    EXPECT_EQ(order(pl), (std::vector<QString>{r1, r2, r3}));
    me->lists().moveRow(r2, std::nullopt);
    EXPECT_EQ(order(pl), (std::vector<QString>{r2, r1, r3}));
    try {
        // A row cannot be its own anchor: it is reported as a missing previous row, with the same
        // id in the message.
        me->lists().moveRow(r1, r1);
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("前の行が無い: ") + r1);
    }
    try {
        me->lists().moveRow("nope", std::nullopt);
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("行が無い: nope"));
    }
    me->lists().removeRow(r1);
    EXPECT_EQ(order(pl), (std::vector<QString>{r2, r3}));
    EXPECT_THROW(me->lists().insertRow(pl, t1, r1), ArgumentError) << "a removed row is no anchor";
    const QString other = me->lists().createPlaylist("Other");
    EXPECT_THROW(me->lists().insertRow(other, t1, r2), ArgumentError) << "nor a row of another list";
}

TEST_F(Playlists, InsertingAfterASharedKeyGoesAfterAllRowsWithIt) {
    // Two devices inserted at the same place: equal keys, ordered by row id.
    for (const char* id : {"row-b", "row-a"}) {
        // Raw edits are needed because insertRow would compute a key of its own, and the equal
        // keys arise when devices insert without knowing of each other.
        me->log()._edit("row", id,
                  Json{{"playlist", pl.toStdString()},
                       {"track", t1.toStdString()},
                       {"pos", "V"},
                       {"deleted", false}});
    }
    me->log()._edit("row", "row-z",
              Json{{"playlist", pl.toStdString()},
                   {"track", t2.toStdString()},
                   {"pos", "k"},
                   {"deleted", false}});
    EXPECT_EQ(order(pl), (std::vector<QString>{"row-a", "row-b", "row-z"}));
    // row-a and row-b share the key V, and no key fits between V and V. The new row therefore
    // takes a key between V and k, which puts it after row-b although row-a was the anchor.
    const QString r = *me->lists().insertRow(pl, t3, QStringLiteral("row-a"));
    EXPECT_EQ(order(pl), (std::vector<QString>{"row-a", "row-b", r, "row-z"}));
}

TEST_F(Playlists, RowsOfDeadSongsAndPartialRecords) {
    const QString r1 = *me->lists().insertRow(pl, t1, std::nullopt);
    const QString r2 = *me->lists().insertRow(pl, t2, r1);
    // A record that has "deleted" and "track" but no "pos" is never returned.
    me->log()._edit("row", "partial",
              Json{{"playlist", pl.toStdString()}, {"track", t3.toStdString()}, {"deleted", true}});
    // Deleting the song does not touch its row; the row is just left out of the normal view.
    me->songs().deleteTrack(t2);
    EXPECT_EQ(order(pl), std::vector<QString>{r1});
    std::vector<QString> all;
    // Passing true includes rows that are normally hidden, here r2 with its deleted song. The
    // partial record is still missing, as it has no position to sort by.
    for (const auto& r : me->lists().rows(pl, true)) all.push_back(r.id);
    EXPECT_EQ(all, (std::vector<QString>{r1, r2}));
    EXPECT_FALSE(me->lists().insertRow(pl, t2, std::nullopt)) << "a deleted song is not inserted";
    // Still two rows, so the refused insert left no hidden row behind.
    EXPECT_EQ(me->lists().rows(pl, true).size(), 2u);
}

TEST_F(Playlists, ARowOfAMergedDuplicateStaysVisible) {
    auto& peer = h.add("peer", 0, "base");
    // The peer must know the playlist before the split, because either device may turn out to be
    // the one that writes the row.
    h.settle();
    const QString theirs = peer->songs().addTrack(trackInfo("a1:dup", "f1:p", "Dup"));
    const QString mine = me->songs().addTrack(trackInfo("a1:dup", "f1:m", "Dup"));
    // The row names the larger id, added where that id was made, before the devices meet.
    auto& writer = theirs > mine ? peer : me;
    // The larger id is the one that the duplicate merge later points at the smaller, so this row
    // ends up naming a song that is no longer canonical.
    const QString row = *writer->lists().insertRow(pl, std::max(theirs, mine), std::nullopt);
    h.settle();
    for (auto* p : {&me, &peer}) {
        std::vector<QString> ids;
        for (const auto& r : (*p)->lists().rows(pl)) ids.push_back(r.id);
        EXPECT_EQ(ids, std::vector<QString>{row});
        // The row keeps its id, but reading the songs follows the merge and gives the canonical,
        // smaller id on both devices.
        EXPECT_EQ((*p)->lists().playlistTrackIds(pl), std::vector<QString>{std::min(theirs, mine)});
    }
}

TEST_F(Playlists, DeletedAndRenamedPlaylists) {
    const QString other = me->lists().createPlaylist("Other");
    const Change rename = me->lists().renamePlaylist(pl, "Renamed");
    // The change carries the name alone, so a rename does not write the deleted field along with
    // it.
    EXPECT_EQ(rename.data, (Json{{"name", "Renamed"}}));
    me->lists().deletePlaylist(other);
    std::vector<QString> names;
    for (const auto& p : me->lists().playlists()) names.push_back(p.name());
    EXPECT_EQ(names, std::vector<QString>{"Renamed"});
    // A deleted playlist can still be looked up by id and tells of its deletion through its field,
    // whereas an unknown id gives no result.
    ASSERT_TRUE(me->lists().playlist(other));
    EXPECT_EQ(me->lists().playlist(other)->fields["deleted"], true);
    EXPECT_FALSE(me->lists().playlist("missing"));
}

}  // namespace
}  // namespace orlun
