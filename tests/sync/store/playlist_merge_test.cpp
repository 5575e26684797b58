/*
 * Checks how playlists whose trimmed names are equal become one. The smallest id survives; a
 * loser's record gains mergedInto and deleted, and its rows are copied behind the survivor's under
 * ids that playlistCopyId derives from the survivor and the source row. Edits, renames, inserts
 * and trust changes end with this merge pass, so the tests make such a change and then read the
 * lists, the raw row records and the device selections. They also compare change counters to show
 * that a repeated pass writes nothing.
 */
#include "sync/store/sync_store.h"
#include "sync_harness.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

using testing::SyncHarness;
using testing::trackInfo;

struct PlaylistMerge : ::testing::Test {
    // Declaration order matters here: the peer needs the harness, and the songs are added through
    // the peer while the fixture is being built.
    SyncHarness h{31};
    testing::Peer& me = h.add("me", 0, "base");
    QString songA = me->songs().addTrack(trackInfo("a1:A", "f1:A", "A"));
    QString songB = me->songs().addTrack(trackInfo("a1:B", "f1:B", "B"));
    QString songC = me->songs().addTrack(trackInfo("a1:C", "f1:C", "C"));

    void playlist(const QString& id, const QString& name) {
        me->log()._edit("playlist", id, Json{{"name", name.toStdString()}, {"deleted", false}});
    }
    // Appends by naming the last visible row as the anchor; an empty list has none, and nullopt
    // then means the top. The result is dereferenced, so the song must be live, because insertRow
    // returns nothing for a deleted one.
    QString add(const QString& pl, const QString& song) {
        const auto rows = me->lists().rows(pl);
        return *me->lists().insertRow(pl, song,
                              rows.empty() ? std::nullopt : std::optional<QString>(rows.back().id));
    }
    std::vector<QString> songs(const QString& pl) { return me->lists().playlistTrackIds(pl); }
    // The sequence number of this device's latest own change. If it is equal before and after a
    // step, the step wrote nothing.
    qint64 own() { return me->log().knownVector()["me"]; }
};

TEST_F(PlaylistMerge, NamesMatchAfterTrimmingOnly) {
    playlist("p1", "Mix");
    // The byte order mark, the ideographic space and the tab are all trimmed, which leaves Mix and
    // so a match with p1.
    playlist("p2", QStringLiteral("\uFEFF Mix\u3000\t"));
    playlist("p3", "mix");  // letter case matters
    playlist("p4", "   ");  // blank names never merge
    playlist("p5", "   ");
    me->log()._edit("playlist", "p6", Json{{"deleted", false}});  // no name
    me->log()._edit("playlist", "p7", Json{{"deleted", false}});
    EXPECT_EQ(me->lists().playlistMerges(), (std::map<QString, QString>{{"p2", "p1"}}));
    const auto merged = me->_q(
        "SELECT data FROM changes WHERE kind = 'playlist' AND id = 'p2' "
        "ORDER BY seq DESC LIMIT 1");
    // Both fields travel in one change, so no device can receive the deletion without the merge
    // target.
    EXPECT_EQ(merged.front().text("data"), R"({"mergedInto":"p1","deleted":true})");
    std::vector<QString> live;
    for (const auto& p : me->lists().playlists()) live.push_back(p.id);
    // p2 is gone because its record is marked deleted, while p4 to p7 stay apart although their
    // names are equally blank or absent.
    EXPECT_EQ(live, (std::vector<QString>{"p1", "p3", "p4", "p5", "p6", "p7"}));
    EXPECT_EQ(me->lists().playlistMergedInto("p2"), "p1");
    EXPECT_FALSE(me->lists().playlistMergedInto("p1"));
    EXPECT_TRUE(me->lists().playlist("p2")->fields["deleted"]);
    EXPECT_EQ(trimPlaylistName(QStringLiteral("\u2028 a b\u00A0\uFEFF")), "a b");
}

TEST_F(PlaylistMerge, RowsAreCopiedOnceAfterTheSurvivorsRows) {
    playlist("pa", "Mix");
    add("pa", songB);
    add("pa", songC);
    // The name differs at first so that both rows exist before the rename below sets off the
    // merge.
    playlist("pb", "Loser");
    const QString rowA = add("pb", songA);
    const QString rowB = add("pb", songB);
    const qint64 before = own();
    me->lists().renamePlaylist("pb", " Mix");
    // The survivor holds B and C, the loser A and B. A is new and goes to the end; B is already
    // there, so its copy is written but stays hidden.
    EXPECT_EQ(songs("pa"), (std::vector<QString>{songB, songC, songA}));
    // The duplicate's copy is a real record under its derived id, marked deleted and mergeDup, so
    // it has to be read through _entities and not through the visible rows.
    const auto copyB = me->_entities("row", std::vector<QString>{playlistCopyId("pa", rowB)});
    ASSERT_EQ(copyB.size(), 1u);
    const Json& b = copyB.begin()->second;
    EXPECT_EQ(b["deleted"], true);
    EXPECT_EQ(b["mergeDup"], true);
    EXPECT_EQ(b["mergedFrom"], rowB.toStdString());
    const auto copyA = me->_entities("row", std::vector<QString>{playlistCopyId("pa", rowA)});
    EXPECT_EQ(copyA.begin()->second["deleted"], false);
    EXPECT_FALSE(copyA.begin()->second.contains("mergeDup"));
    EXPECT_EQ(copyA.begin()->second["track"], songA.toStdString());

    // Running the merge again over the same data writes nothing.
    const qint64 after = own();
    EXPECT_GT(after, before);
    // The pass is called directly, without any edit, so a change in the counter could come from
    // the merge alone.
    me->_tx([&] { me->lists()._mergePlaylists(); });
    me->log().setTrustedBase("someone", true);  // a trust change also ends with a merge
    EXPECT_EQ(own(), after);

    // Removing the source row later leaves its copy in the survivor.
    me->lists().removeRow(rowA);
    EXPECT_EQ(songs("pa"), (std::vector<QString>{songB, songC, songA}));
}

TEST_F(PlaylistMerge, ASongBroughtByTwoLosersIsKeptOnce) {
    playlist("pa", "Mix");
    playlist("pb", "x");
    playlist("pc", "y");
    const QString fromB = add("pb", songA);
    const QString fromC = add("pc", songA);
    // One transaction holds both renames, so the pass at its end meets the two losers together and
    // must choose between two new copies of the same song.
    me->_tx([&] {
        me->lists().renamePlaylist("pb", "Mix");
        me->lists().renamePlaylist("pc", "Mix");
    });
    EXPECT_EQ(songs("pa"), std::vector<QString>{songA});
    const QString idB = playlistCopyId("pa", fromB);
    const QString idC = playlistCopyId("pa", fromC);
    const auto copies = me->_entities("row", std::vector<QString>{idB, idC});
    // The copy with the smaller id stays live. The choice depends on the ids alone and not on
    // which playlist was renamed first, so min and max pick the expected rows whatever ids were
    // generated.
    EXPECT_EQ(copies.at(std::min(idB, idC))["deleted"], false);
    EXPECT_EQ(copies.at(std::max(idB, idC))["deleted"], true);
    EXPECT_EQ(copies.at(std::max(idB, idC))["mergeDup"], true);
}

TEST_F(PlaylistMerge, AddingASongACopyBringsRetiresTheCopy) {
    playlist("pa", "Mix");
    playlist("pb", "x");
    const QString src = add("pb", songA);
    me->lists().renamePlaylist("pb", "Mix");
    ASSERT_EQ(songs("pa"), std::vector<QString>{songA});
    // The survivor now has a row of its own for the song, and that row wins over the merged copy,
    // which turns into a mergeDup record. Without this the song would show twice.
    const QString own = add("pa", songA);
    std::vector<QString> rows;
    for (const auto& r : me->lists().rows("pa")) rows.push_back(r.id);
    EXPECT_EQ(rows, std::vector<QString>{own});
    const auto copy = me->_entities("row", std::vector<QString>{playlistCopyId("pa", src)});
    EXPECT_EQ(copy.begin()->second["mergeDup"], true);
    // A row added later to the merged playlist is copied at the end of its transaction.
    add("pb", songC);
    EXPECT_EQ(songs("pa"), (std::vector<QString>{songA, songC}));
}

TEST_F(PlaylistMerge, SelectionsFollowTheSurvivor) {
    playlist("pa", "Mix");
    playlist("pb", "x");
    // The third argument names the device the choice is for; leaving it out, as in the next call,
    // means this device.
    me->selection().setPlaylistSelection("pb", true, QStringLiteral("phone"));
    me->selection().setPlaylistSelection("pb", true);  // this device too
    me->lists().renamePlaylist("pb", "Mix");
    // A selection record's id is made of the device, the kind and the playlist id, so following
    // the merge means writing a new record under pa and not changing the one under pb.
    EXPECT_EQ(me->_entities("sel", std::vector<QString>{"phone/playlist/pa"})
                  .at("phone/playlist/pa")["include"],
              true);
    EXPECT_EQ(me->_entities("sel", std::vector<QString>{"me/playlist/pa"}).size(), 1u);
    EXPECT_EQ(me->selection().selections("phone")["playlist"], (std::map<QString, bool>{{"pa", true}}));

    // A device that already has any record for the survivor keeps it as it is.
    playlist("pc", "y");
    playlist("pd", "z");
    // The order of these two writes decides the result below: false for pc comes first and true
    // for pd later. The stored record of pc stays false, yet the merged view in selections gives
    // true for pc.
    me->selection().setPlaylistSelection("pc", false, QStringLiteral("phone"));
    me->selection().setPlaylistSelection("pd", true, QStringLiteral("phone"));
    me->lists().renamePlaylist("pd", "y");
    EXPECT_EQ(me->lists().playlistMergedInto("pd"), "pc");
    EXPECT_EQ(me->_entities("sel", std::vector<QString>{"phone/playlist/pc"})
                  .at("phone/playlist/pc")["include"],
              false);
    // Among the members' choices the latest one counts for the survivor.
    EXPECT_EQ(me->selection().selections("phone")["playlist"],
              (std::map<QString, bool>{{"pa", true}, {"pc", true}}));
}

TEST_F(PlaylistMerge, ADeletedSurvivorEndsTheMerge) {
    playlist("pa", "Mix");
    playlist("pb", "Mix");
    EXPECT_EQ(me->lists().playlistMerges().size(), 1u);
    me->lists().deletePlaylist("pa");
    // The loser does not come back when its survivor goes, since its own record was already marked
    // deleted by the merge. Hence the list of playlists is empty too.
    EXPECT_TRUE(me->lists().playlistMerges().empty());
    EXPECT_TRUE(me->lists().playlists().empty());
}

TEST(PlaylistMergeAcrossDevices, CopiesMadeOnTwoDevicesCoincide) {
    SyncHarness h(32);
    auto& a = h.add("dev-a", 0, "base");
    auto& b = h.add("dev-b", 400, "base");
    h.trustAllBases();
    const QString s1 = a->songs().addTrack(trackInfo("a1:1", "f1:1"));
    const QString s2 = a->songs().addTrack(trackInfo("a1:2", "f1:2"));
    h.settle();
    const QString pa = a->lists().createPlaylist("Road");
    a->lists().insertRow(pa, s1, std::nullopt);
    const QString pb = b->lists().createPlaylist(" Road");
    b->lists().insertRow(pb, s2, std::nullopt);
    // s1 is in both playlists and s2 in one, so the survivor must end with two songs, whichever of
    // the two ids is smaller.
    b->lists().insertRow(pb, s1, std::nullopt);
    h.settle();
    const QString survivor = std::min(pa, pb);
    EXPECT_EQ(a->lists().playlistTrackIds(survivor), b->lists().playlistTrackIds(survivor));
    EXPECT_EQ(a->lists().playlistTrackIds(survivor).size(), 2u);
    // Both devices may copy the same source row on their own. The copy's id depends on just the
    // survivor and that row, so the two results are one record and not two.
    EXPECT_EQ(a->_entities("row"), b->_entities("row"));
    EXPECT_EQ(a->_entities("playlist"), b->_entities("playlist"));
    // Settled devices write nothing more.
    const auto vector = a->log().knownVector();
    h.settle();
    EXPECT_EQ(a->log().knownVector(), vector);
}

}  // namespace
}  // namespace orlun
