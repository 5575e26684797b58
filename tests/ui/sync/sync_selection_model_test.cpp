// The selection edits of a device page without widgets: what the choices make wanted, the
// questions before songs leave chosen playlists, the derived values and the save's writes.

#include <gtest/gtest.h>

#include "settings/l10n.h"
#include "ui/sync/sync_selection_model.h"
#include "ui/sync/sync_selection_store.h"
#include "ui/sync/sync_selection_values.h"

namespace orlun::test {
namespace {

using Chip = SyncSelectionModel::Chip;
using GroupBy = SyncSelectionModel::GroupBy;

QSet<QString> ids(std::initializer_list<const char*> list) {
    QSet<QString> out;
    for (const char* id : list) out.insert(QString::fromLatin1(id));
    return out;
}

// Songs s1..s6 (all here but s6), playlists A = {s1, s2}, B = {s2, s3}, C = {s4}; s5 in no
// playlist. Library songs: one per sync song, in albums "X" (s1, s2, s3) and "Y" (s4, s5, s6).
SyncSelectionData library() {
    SyncSelectionData d;
    for (int i = 1; i <= 6; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        d.trackIds.push_back(id);
        d.all.insert(id);
        d.sizes.insert(id, 100 * i);
        if (i != 6) d.here.insert(id);
        Track t;
        t.id = i;
        t.path = (i <= 3 ? QStringLiteral("/m/Rock/X/") : QStringLiteral("/m/Pop/Y/")) + id + QStringLiteral(".mp3");
        t.album = i <= 3 ? QStringLiteral("X") : QStringLiteral("Y");
        t.artist = i <= 3 ? QStringLiteral("Band") : QStringLiteral("Singer");
        d.songs.push_back({t, id});
    }
    d.playlists = {{QStringLiteral("A"), QStringLiteral("Alpha"), {QStringLiteral("s1"), QStringLiteral("s2")}, 0},
                   {QStringLiteral("B"), QStringLiteral("Beta"), {QStringLiteral("s2"), QStringLiteral("s3")}, 0},
                   {QStringLiteral("C"), QStringLiteral("Gamma"), {QStringLiteral("s4")}, 0}};
    d.index();
    return d;
}

TEST(SyncSelectionModel, WantedFollowsModePlaylistAndSongPicks) {
    const SyncSelectionData data = library();
    struct Case {
        const char* name;
        SyncSelectionChoice choice;
        QSet<QString> wanted;
    };
    const std::vector<Case> cases{
        {"whole library", {SelectionMode::all, {}, {}}, data.all},
        {"whole library without A", {SelectionMode::all, {{"A", false}}, {}}, ids({"s3", "s4", "s5", "s6"})},
        {"a song's own pick wins over its playlist", {SelectionMode::all, {{"A", false}}, {{"s1", true}}},
         ids({"s1", "s3", "s4", "s5", "s6"})},
        {"only chosen, nothing picked", {SelectionMode::selected, {}, {}}, {}},
        {"only chosen with B", {SelectionMode::selected, {{"B", true}}, {}}, ids({"s2", "s3"})},
        {"only chosen with B, s3 excluded, s5 and an unknown song picked",
         {SelectionMode::selected, {{"B", true}}, {{"s3", false}, {"s5", true}, {"gone", true}}}, ids({"s2", "s5"})},
        {"a pick of a playlist that is gone adds nothing", {SelectionMode::selected, {{"Z", true}}, {}}, {}},
    };
    for (const auto& c : cases) {
        SyncSelectionModel model;
        model.load(c.choice);
        EXPECT_EQ(model.wanted(data), c.wanted) << c.name;
    }
    // A deleted playlist's stored exclusion still takes its songs out.
    SyncSelectionData withGone = library();
    withGone.otherPlaylists.emplace(QStringLiteral("Z"), std::vector<QString>{QStringLiteral("s5")});
    SyncSelectionModel model;
    model.load({SelectionMode::all, {{"Z", false}}, {}});
    EXPECT_FALSE(model.wanted(withGone).contains(QStringLiteral("s5")));
    // Chosen songs are the wanted ones with a file here.
    model.load({SelectionMode::all, {}, {}});
    EXPECT_FALSE(model.chosen(withGone).contains(QStringLiteral("s6")));
}

TEST(SyncSelectionModel, LoadingAndModeChips) {
    SyncSelectionModel model;
    model.load({SelectionMode::selected, {{"A", true}}, {{"s4", false}}});
    EXPECT_TRUE(model.playlistsOnly);
    EXPECT_EQ(model.chip(), Chip::playlistsOnly);
    model.load({SelectionMode::selected, {}, {{"s4", true}}});
    EXPECT_FALSE(model.playlistsOnly);
    EXPECT_EQ(model.chip(), Chip::onlyChosen);
    model.setChip(Chip::wholeLibrary);
    EXPECT_EQ(model.mode, SelectionMode::all);
    EXPECT_FALSE(model.playlistsOnly);
    // Picks made before "Playlists only" stay.
    model.setChip(Chip::playlistsOnly);
    EXPECT_EQ(model.trackPicks.at(QStringLiteral("s4")), true);
    // Ticking songs leaves "Playlists only".
    model.setIds({QStringLiteral("s5")}, true, {});
    EXPECT_EQ(model.chip(), Chip::onlyChosen);
    // In whole-library mode with no picks every playlist is chosen.
    model.load({});
    EXPECT_TRUE(model.plChosen(QStringLiteral("A")) && model.plChosen(QStringLiteral("C")));
}

TEST(SyncSelectionModel, SetIdsPicksOnlySongsWhoseStateChanges) {
    const SyncSelectionData data = library();
    SyncSelectionModel model;
    model.load({SelectionMode::selected, {{"A", true}}, {}});
    const QSet<QString> chosen = model.chosen(data);
    // s1 already comes through A: no pick; s5 gets one.
    model.setIds({QStringLiteral("s1"), QStringLiteral("s5")}, true, chosen);
    EXPECT_EQ(model.trackPicks, (std::map<QString, bool>{{QStringLiteral("s5"), true}}));
    // Unticking a song that is not chosen makes no pick.
    model.setIds({QStringLiteral("s4")}, false, model.chosen(data));
    EXPECT_FALSE(model.trackPicks.contains(QStringLiteral("s4")));
}

TEST(SyncSelectionModel, UntickingSongsOfChosenPlaylistsAsksFirst) {
    const SyncSelectionData data = library();
    SyncSelectionModel model;
    model.load({SelectionMode::selected, {{"A", true}, {"B", true}}, {{"s5", true}}});
    SyncSelectionValues values = computeSelectionValues(model, data);

    // One song held by two chosen playlists.
    auto q = model.unsetQuestion({QStringLiteral("s2"), QStringLiteral("s2")}, values.chosen, values.namesBySong);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->count, 1);
    EXPECT_TRUE(q->single);
    EXPECT_EQ(q->names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    // "Keep this song" leaves it ticked.
    model.unset({QStringLiteral("s2")}, PlaylistDropChoice::keepPlaylistSongs, values.chosen, values.namesBySong);
    EXPECT_TRUE(model.chosen(data).contains(QStringLiteral("s2")));

    // Two songs, one free: keep unticks only the free one; remove unticks both explicitly.
    q = model.unsetQuestion({QStringLiteral("s3"), QStringLiteral("s5")}, values.chosen, values.namesBySong);
    ASSERT_TRUE(q);
    EXPECT_FALSE(q->single);
    EXPECT_EQ(q->names, (QStringList{QStringLiteral("Beta")}));
    SyncSelectionModel keep = model;
    keep.unset({QStringLiteral("s3"), QStringLiteral("s5")}, PlaylistDropChoice::keepPlaylistSongs, values.chosen,
               values.namesBySong);
    EXPECT_EQ(keep.chosen(data), ids({"s1", "s2", "s3"}));
    model.unset({QStringLiteral("s3"), QStringLiteral("s5")}, PlaylistDropChoice::remove, values.chosen,
                values.namesBySong);
    EXPECT_EQ(model.trackPicks.at(QStringLiteral("s3")), false);
    EXPECT_EQ(model.chosen(data), ids({"s1", "s2"}));

    // Songs that no chosen playlist holds go without a question.
    values = computeSelectionValues(model, data);
    EXPECT_FALSE(model.unsetQuestion({QStringLiteral("s4")}, values.chosen, values.namesBySong));
}

TEST(SyncSelectionModel, DroppingAPlaylistAsksAboutSongsOtherPlaylistsHold) {
    const SyncSelectionData data = library();
    SyncSelectionModel model;
    model.load({});
    // Whole library: A shares s2 with B.
    auto drop = model.playlistDrop(QStringLiteral("A"), data);
    ASSERT_TRUE(drop.question);
    EXPECT_EQ(drop.affected, ids({"s2"}));
    EXPECT_EQ(drop.question->count, 1);
    EXPECT_EQ(drop.question->names, QStringList{QStringLiteral("Beta")});
    EXPECT_FALSE(drop.question->single);  // A loses two songs

    SyncSelectionModel kept = model;
    kept.dropPlaylist(QStringLiteral("A"), drop.affected, true);
    EXPECT_EQ(kept.chosen(data), ids({"s2", "s3", "s4", "s5"}));
    EXPECT_EQ(kept.trackPicks, (std::map<QString, bool>{{QStringLiteral("s2"), true}}));
    model.dropPlaylist(QStringLiteral("A"), drop.affected, false);
    EXPECT_EQ(model.chosen(data), ids({"s3", "s4", "s5"}));

    // A playlist whose songs no other chosen playlist holds: no question.
    EXPECT_FALSE(model.playlistDrop(QStringLiteral("C"), data).question);
    // Only chosen: another chosen playlist keeps its songs, nothing is lost.
    model.load({SelectionMode::selected, {{"A", true}, {"B", true}}, {}});
    EXPECT_FALSE(model.playlistDrop(QStringLiteral("A"), data).question);
    EXPECT_EQ(model.playlistPicks.at(QStringLiteral("A")), true);  // the trial pick was put back
}

TEST(SyncSelectionValues, SummaryGroupsFilterAndFolders) {
    SyncSelectionData data = library();
    SyncSelectionModel model;
    model.load({SelectionMode::all, {{"C", false}}, {}});
    SyncSelectionValues v = computeSelectionValues(model, data);
    EXPECT_EQ(v.libraryCount, 5);                  // s6 has no file here
    EXPECT_EQ(v.librarySize, 100 + 200 + 300 + 400 + 500);
    EXPECT_EQ(v.chosenSize, 100 + 200 + 300 + 500);  // s4 only in the excluded C
    EXPECT_EQ(v.chosenPlaylists, 2);
    ASSERT_EQ(v.visible.size(), 2u);
    EXPECT_EQ(v.visible[0].key, QStringLiteral("X") + QChar(1) + QStringLiteral("Band"));
    EXPECT_EQ(v.stateOf({QStringLiteral("s1"), QStringLiteral("s2")}), SyncTick::on);
    EXPECT_EQ(v.stateOf({QStringLiteral("s4"), QStringLiteral("s5")}), SyncTick::mixed);
    EXPECT_EQ(v.stateOf({QStringLiteral("s4")}), SyncTick::off);

    // The album filter matches the artist too, in any letter case.
    model.filter = QStringLiteral("sINGER");
    v = computeSelectionValues(model, data);
    ASSERT_EQ(v.visible.size(), 1u);
    EXPECT_EQ(v.visibleIds, (QStringList{QStringLiteral("s4"), QStringLiteral("s5"), QStringLiteral("s6")}));
    model.filter = QStringLiteral("nothing");
    EXPECT_TRUE(computeSelectionValues(model, data).visibleIds.isEmpty());

    // Folders: a collapsed folder hides its subfolders; its box still covers their songs.
    model.filter.clear();
    model.groupBy = GroupBy::folder;
    v = computeSelectionValues(model, data);
    QStringList names;
    for (const auto& row : v.folderRows) names.append(row.node->name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("/"), QStringLiteral("m"), QStringLiteral("Pop"), QStringLiteral("Y"),
                                  QStringLiteral("Rock"), QStringLiteral("X")}));
    model.collapsed.insert(QStringLiteral("/m"));
    v = computeSelectionValues(model, data);
    ASSERT_EQ(v.folderRows.size(), 2);
    EXPECT_EQ(v.folderRows[1].node->allIds().size(), 6);
    // A folder without songs of its own shows the cover of its first child with one.
    const auto cover = syncFolderCover(*v.folderRows[1].node, v.covers);
    ASSERT_TRUE(cover);
    EXPECT_EQ(data.songs[size_t(*cover)].id, QStringLiteral("s4"));
}

TEST(SyncSelectionValues, AKeptCacheFollowsTheSongsHereTheGroupingAndTheFilter) {
    SyncSelectionData data = library();
    data.generation = 7;
    SyncSelectionModel model;
    model.load({SelectionMode::all, {{"C", false}}, {}});
    SyncSelectionGroupCache cache;
    const auto expectSame = [&](const char* what) {
        const SyncSelectionValues kept = computeSelectionValues(model, data, &cache);
        const SyncSelectionValues fresh = computeSelectionValues(model, data);
        EXPECT_EQ(kept.libraryCount, fresh.libraryCount) << what;
        EXPECT_EQ(kept.librarySize, fresh.librarySize) << what;
        EXPECT_EQ(kept.chosenSize, fresh.chosenSize) << what;
        EXPECT_EQ(kept.visibleIds, fresh.visibleIds) << what;
        ASSERT_EQ(kept.visible.size(), fresh.visible.size()) << what;
        for (size_t i = 0; i < kept.visible.size(); ++i) EXPECT_EQ(kept.visible[i].key, fresh.visible[i].key) << what;
    };
    expectSame("first build");
    data.here.remove(QStringLiteral("s1"));  // a file went: same take of the data, other songs here
    expectSame("a song no longer here");
    EXPECT_EQ(computeSelectionValues(model, data, &cache).libraryCount, 4);
    model.groupBy = GroupBy::artist;
    expectSame("grouped by artist");
    model.filter = QStringLiteral("band");
    expectSame("filtered");
    model.filter.clear();
    data.here.insert(QStringLiteral("s6"));
    expectSame("a song arrived");
}

TEST(SyncSelectionValues, GroupKeys) {
    Track t;
    t.album = QStringLiteral("Al");
    t.artist = QStringLiteral("Ar");
    t.path = QStringLiteral("/music/a\\b/song.mp3");
    EXPECT_EQ(syncGroupKey(t, GroupBy::album), QStringLiteral("Al\x01" "Ar"));
    EXPECT_EQ(syncGroupKey(t, GroupBy::artist), QStringLiteral("Ar"));
    EXPECT_EQ(syncGroupKey(t, GroupBy::folder), QStringLiteral("/music/a/b"));
    t.path = QStringLiteral("/song.mp3");
    EXPECT_EQ(syncGroupKey(t, GroupBy::folder), QStringLiteral("/song.mp3"));
}

TEST(SyncSelectionWrites, OnlyChangedPicksAndNeverRemovals) {
    const SyncSelectionChoice stored{SelectionMode::all, {{"A", false}}, {{"s1", true}, {"s2", false}}};
    SyncSelectionChoice edited = stored;
    EXPECT_EQ(SyncSelectionWrites::between(stored, edited).size(), 0);
    edited.mode = SelectionMode::selected;
    edited.playlists[QStringLiteral("A")] = true;
    edited.playlists[QStringLiteral("B")] = true;
    edited.tracks[QStringLiteral("s2")] = false;  // unchanged
    edited.tracks[QStringLiteral("s3")] = false;  // new
    edited.tracks.erase(QStringLiteral("s1"));    // dropped from the edits: left as stored
    const auto w = SyncSelectionWrites::between(stored, edited);
    EXPECT_EQ(w.mode, SelectionMode::selected);
    EXPECT_EQ(w.playlists, (std::vector<std::pair<QString, bool>>{{"A", true}, {"B", true}}));
    EXPECT_EQ(w.tracks, (std::vector<std::pair<QString, bool>>{{"s3", false}}));
}

}  // namespace
}  // namespace orlun::test
