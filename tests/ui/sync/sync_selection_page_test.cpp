// The selection page of a paired device over a real sync store: what Save writes for a phone
// and for another computer, the questions it asks, and the page's layout rules.

#include "sync_selection_fixture.h"
#include "ui/sync/sync_selection_row.h"
#include "widgets/desk_button.h"

namespace orlun::test {
namespace {

class SyncSelectionPageTest : public SyncSelectionFixture {};

std::map<QString, bool> picks(SyncStore& store, const QString& device, const QString& kind) {
    // The result is held in a local, as the chosen map is copied out of it. A device with no picks
    // of this kind gives an empty map, so tests can compare without checking for the kind first.
    const auto all = store.selection().selections(device);
    const auto it = all.find(kind);
    return it == all.end() ? std::map<QString, bool>{} : it->second;
}

// What a page's rows show, top to bottom: one line per shown row, and the "more" line.
QStringList rowsShown(SyncSelectionPage* on) {
    QList<SyncSelectionRow*> rows;
    for (auto* row : on->findChildren<SyncSelectionRow*>()) {
        if (row->isVisible()) rows.append(row);
    }
    // findChildren follows the order of the widget tree, which need not be the order on screen
    // once rows are kept and reused. Sorting by the top edge in page coordinates gives what a user
    // reads.
    std::sort(rows.begin(), rows.end(), [on](SyncSelectionRow* a, SyncSelectionRow* b) {
        return a->mapTo(on, QPoint()).y() < b->mapTo(on, QPoint()).y();
    });
    QStringList out;
    int bottom = -1;
    for (auto* row : rows) {
        const SyncSelectionRowLook& look = row->look();
        const int top = row->mapTo(on, QPoint()).y();
        // Rows of one list stand edge to edge, at the list's full width.
        if (bottom >= 0 && top > bottom) out.append(QStringLiteral("--"));
        // With a row at 100 that is 50 high, bottom is 150: a next row at 150 adds nothing, while
        // one at 162 puts "--" between them. The separator thus records where one list ends and
        // another begins.
        bottom = top + row->height();
        // Missing values get marks of their own, "-" for a subtitle and -1 for open and cover. A
        // folder that is closed (0) therefore reads differently from a row that has no arrow state
        // at all (-1).
        out.append(QStringLiteral("%1 | %2 | %3 | %4 | tick %5 | depth %6 | open %7 | cover %8 | %9x%10")
                       .arg(row->objectName(), look.title, look.subtitle.value_or(QStringLiteral("-")), look.trailing)
                       .arg(int(look.tick))
                       .arg(look.depth)
                       .arg(look.open ? int(*look.open) : -1)
                       .arg(look.cover ? look.cover->id : -1)
                       .arg(row->width())
                       .arg(row->height()));
    }
    for (auto* more : on->findChildren<QLabel*>(QStringLiteral("moreRows"))) {
        if (more->isVisible()) out.append(more->text());
    }
    return out;
}

TEST_F(SyncSelectionPageTest, ADeviceThatIsNotPairedShowsOnlyItsNote) {
    open(QStringLiteral("nobody"));
    EXPECT_FALSE(page->paired());
    ASSERT_EQ(shown<QLabel>(QStringLiteral("notPaired")).size(), 1);
    EXPECT_EQ(shown<QLabel>(QStringLiteral("notPaired")).front()->text(), QStringLiteral("This device is not paired"));
    // A null name makes findChildren accept children of any name, so this covers every visible
    // button on the page.
    EXPECT_TRUE(shown<QAbstractButton>(QString()).isEmpty());
}

TEST_F(SyncSelectionPageTest, PhoneSaveWritesOnlyWhatTheUserChanged) {
    const QString s1 = song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"));
    const QString s2 = song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"));
    song(QStringLiteral("Y"), QStringLiteral("Band"), QStringLiteral("/m/Y"));
    const QString mix = playlist(QStringLiteral("Mix"), {s1});
    // The stored choice has a playlist pick and no song picks, which is what makes the page open
    // as "Playlists only".
    store().selection().setSelectionMode(SelectionMode::selected, kPhone);
    store().selection().setPlaylistSelection(mix, true, kPhone);
    open(kPhone);
    EXPECT_EQ(page->model().chip(), SyncSelectionModel::Chip::playlistsOnly);
    ASSERT_EQ(shown<QLabel>(QStringLiteral("playlistsOnlyNote")).size(), 1);
    EXPECT_TRUE(shown<SyncSelectionRow>(QStringLiteral("groupRow")).isEmpty());

    // Ticking album X: s1 already comes through Mix, so only s2 gets a pick.
    page->setChip(SyncSelectionModel::Chip::onlyChosen);
    settle();
    ASSERT_EQ(shown<SyncSelectionRow>(QStringLiteral("groupRow")).size(), 2);
    // The tap goes to the centre of the tick box, in the row's own coordinates, as a user's click
    // would.
    shown<SyncSelectionRow>(QStringLiteral("groupRow")).front()->tapAt(
        shown<SyncSelectionRow>(QStringLiteral("groupRow")).front()->boxRect().center());
    settle();
    EXPECT_EQ(page->model().trackPicks, (std::map<QString, bool>{{s2, true}}));
    // Unticking s1 asks about Mix; "Remove" makes an explicit exclusion.
    ASSERT_TRUE(run(page->untickIds({s1}), QStringLiteral("Remove")));
    // The counter is read after the edits, so the difference counts the writes of the save alone.
    const qint64 before = store().changeCounter();
    ASSERT_TRUE(run(page->save()));
    // The two changes are the picks s1 = false and s2 = true. The mode is still selected, since
    // both "Playlists only" and "Only chosen" store that value, and the pick of Mix is as it was.
    EXPECT_EQ(store().changeCounter() - before, 2);
    EXPECT_EQ(store().selection().selectionMode(kPhone), SelectionMode::selected);
    EXPECT_EQ(picks(store(), kPhone, QStringLiteral("track")), (std::map<QString, bool>{{s1, false}, {s2, true}}));
    EXPECT_EQ(picks(store(), kPhone, QStringLiteral("playlist")), (std::map<QString, bool>{{mix, true}}));
    EXPECT_EQ(snack(), QStringLiteral("Saved. It reaches the phone on its next sync"));
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::sync));
}

TEST_F(SyncSelectionPageTest, SavingWithoutChangesWritesNothing) {
    song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"));
    open(kPhone);
    // Nothing was edited since the page loaded, so the save must leave the counter alone and still
    // go back to the sync section.
    const qint64 before = store().changeCounter();
    ASSERT_TRUE(run(page->save()));
    EXPECT_EQ(store().changeCounter(), before);
    EXPECT_EQ(snack(), QStringLiteral("Nothing changed"));
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::sync));
}

TEST_F(SyncSelectionPageTest, DroppingDeliveredSongsAsksAndCancelKeepsTheEdits) {
    const QString s1 = song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"));
    song(QStringLiteral("Y"), QStringLiteral("Band"), QStringLiteral("/m/Y"));
    // The delivered record is a JSON object from track id to file hash; "f1" is the hash song()
    // gave the first song. The save asks its question because of this record: the phone test above
    // drops s1 without one and is asked nothing.
    store().localSet(QLatin1String(base_keys::kDelivered) + kPhone, QStringLiteral("{\"%1\":\"f1\"}").arg(s1));
    open(kPhone);
    // No playlist holds s1, so unticking it raises no question and run() gets no answer to give.
    ASSERT_TRUE(run(page->untickIds({s1})));
    const qint64 before = store().changeCounter();
    // run() is true here because save() does end after "Cancel"; that nothing was saved shows in
    // the counter, the place and the picks below.
    ASSERT_TRUE(run(page->save(), QStringLiteral("Cancel")));
    EXPECT_EQ(store().changeCounter(), before);
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::syncPick, kPhone));
    EXPECT_EQ(page->model().trackPicks, (std::map<QString, bool>{{s1, false}}));

    // The second save starts from the same page and the same edits, which proves that cancelling
    // did not use them up.
    ASSERT_TRUE(run(page->save(), QStringLiteral("Save")));
    EXPECT_TRUE(lastDialog.contains(QStringLiteral("1 song will no longer sync to the phone")));
    EXPECT_EQ(picks(store(), kPhone, QStringLiteral("track")), (std::map<QString, bool>{{s1, false}}));
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::sync));
}

TEST_F(SyncSelectionPageTest, ComputerSaveWritesGiveKeys) {
    const QString s1 = song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"));
    const QString s2 = song(QStringLiteral("Y"), QStringLiteral("Band"), QStringLiteral("/m/Y"));
    const QString mix = playlist(QStringLiteral("Mix"), {s2});
    open(kComputer);
    // The peer paired with the role "base" gets the give side of the selection, which is kept in
    // local keys rather than in the synced picks.
    EXPECT_TRUE(page->store().give());
    ASSERT_NE(button(page, QStringLiteral("Send all")), nullptr);
    ASSERT_TRUE(run(page->untickIds({s1})));
    // s2 is in no other playlist, so dropping Mix leaves nothing to ask about.
    ASSERT_TRUE(run(page->untickPlaylist(mix)));
    // The chip changes last, so the save has to carry over exclusions that were made in
    // whole-library mode.
    page->setChip(SyncSelectionModel::Chip::onlyChosen);
    const qint64 before = store().changeCounter();
    ASSERT_TRUE(run(page->save()));
    EXPECT_EQ(store().changeCounter(), before);  // device-local keys only
    EXPECT_EQ(store().localGet(QStringLiteral("give.mode.") + kComputer), QStringLiteral("selected"));
    EXPECT_EQ(store().localGet(QStringLiteral("give.t.") + kComputer + QLatin1Char('/') + s1), QStringLiteral("0"));
    EXPECT_EQ(store().localGet(QStringLiteral("give.p.") + kComputer + QLatin1Char('/') + mix), QStringLiteral("0"));
    // s2 went out with its playlist and not by a pick of its own, so no key is written for it.
    EXPECT_FALSE(store().localGet(QStringLiteral("give.t.") + kComputer + QLatin1Char('/') + s2));
    // The synced selection of this device stays empty; otherwise the choice would travel as a
    // change.
    EXPECT_TRUE(store().selection().selections(kComputer).empty());
    EXPECT_EQ(snack(), QStringLiteral("Saved. It applies from the next sync"));
}

TEST_F(SyncSelectionPageTest, RowsStopAtThreeHundredAndEmptyListsDisableTheWholeListButtons) {
    // Each song gets its own album, with the number padded to three digits ("Album 000" to "Album
    // 300"). That makes 301 groups, one more than the page shows as rows.
    for (int i = 0; i < 301; ++i) song(QStringLiteral("Album %1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("A"), QStringLiteral("/m/F%1").arg(i));
    open(kPhone);
    EXPECT_EQ(shown<SyncSelectionRow>(QStringLiteral("groupRow")).size(), 300);
    ASSERT_EQ(shown<QLabel>(QStringLiteral("moreRows")).size(), 1);
    EXPECT_EQ(shown<QLabel>(QStringLiteral("moreRows")).front()->text(), QStringLiteral("1 more"));
    // value(0) gives a null pointer for an empty list, so a missing button fails the check below
    // instead of reading past the end.
    auto* all = shown<DeskButton>(QStringLiteral("allButton")).value(0);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->text(), QStringLiteral("Sync all"));
    EXPECT_TRUE(all->isEnabled());

    page->setFilter(QStringLiteral("no such album"));
    settle();
    EXPECT_TRUE(shown<SyncSelectionRow>(QStringLiteral("groupRow")).isEmpty());
    // The buttons stay on the page when the filter matches nothing; they are only disabled.
    EXPECT_FALSE(shown<DeskButton>(QStringLiteral("allButton")).value(0)->isEnabled());
    EXPECT_FALSE(shown<DeskButton>(QStringLiteral("clearButton")).value(0)->isEnabled());

    // "Sync all" acts on every visible group, also those past the first 300 rows.
    page->setFilter(QString());
    // In whole-library mode every song is already chosen and ticking would make no picks. "Only
    // chosen" starts from none, so each of the 301 songs needs one.
    page->setChip(SyncSelectionModel::Chip::onlyChosen);
    settle();
    shown<DeskButton>(QStringLiteral("allButton")).value(0)->click();
    settle();
    EXPECT_EQ(page->model().trackPicks.size(), 301u);
}

// The page keeps its rows from build to build: after every kind of change it shows exactly
// what a page built afresh with the same choices shows, and a tap on a row that now shows
// another group acts on that group.
TEST_F(SyncSelectionPageTest, RebuiltPageShowsWhatAFreshPageShows) {
    const QString a1 = song(QStringLiteral("Blue"), QStringLiteral("Ann"), QStringLiteral("/m/Ann/Blue"));
    song(QStringLiteral("Blue"), QStringLiteral("Ann"), QStringLiteral("/m/Ann/Blue"));
    const QString b1 = song(QStringLiteral("Red"), QStringLiteral("Bob"), QStringLiteral("/m/Bob/Red"));
    const QString g1 = song(QStringLiteral("Green"), QStringLiteral("Bob"), QStringLiteral("/m/Bob/Green/Live"));
    // This song has no file here but is listed in the library, so the comparisons also cover a row
    // for such a song.
    song(QStringLiteral("Gold"), QStringLiteral("Cy"), QStringLiteral("/m/Cy"), 1'048'576, false);
    const QString mix = playlist(QStringLiteral("Mix"), {a1, b1});
    const QString other = playlist(QStringLiteral("Other"), {b1});
    open(kPhone);
    // The fresh page gets the same size, window and choices before its first build, so any
    // difference in the row texts comes from what the kept page carried over.
    const auto sameAsFresh = [&](const char* step) {
        SCOPED_TRACE(step);
        auto* fresh = new SyncSelectionPage(*base, &media, kPhone, window.get());
        fresh->resize(page->size());
        fresh->model() = page->model();
        fresh->show();
        fresh->rebuildNow();
        settle();
        const QStringList shown = rowsShown(page);
        EXPECT_EQ(shown, rowsShown(fresh));
        // Two empty lists would compare equal, so this makes sure that rows were really compared.
        EXPECT_FALSE(shown.isEmpty());
        // The fresh page is a child of the window and would otherwise stay there through the later
        // steps.
        delete fresh;
    };
    sameAsFresh("first build");

    page->setFilter(QStringLiteral("bob"));
    settle();
    sameAsFresh("filter");
    // The first group row now shows Bob's "Green": its box ticks that album only.
    page->setChip(SyncSelectionModel::Chip::onlyChosen);
    settle();
    auto* first = shown<SyncSelectionRow>(QStringLiteral("groupRow")).value(0);
    ASSERT_NE(first, nullptr);
    // The filter matched the artist, leaving Bob's two albums, and "Green" sorts before "Red".
    EXPECT_EQ(first->look().title, QStringLiteral("Green"));
    first->tapAt(first->boxRect().center());
    settle();
    // Only g1 may appear. A row still acting on the group it showed before the filter would pick
    // another album's songs.
    EXPECT_EQ(page->model().trackPicks, (std::map<QString, bool>{{g1, true}}));
    sameAsFresh("ticked through a kept row");

    page->setFilter(QString());
    page->setGroupBy(SyncSelectionModel::GroupBy::folder);
    settle();
    sameAsFresh("folders");
    // Bob's arrow, on whichever row shows Bob now, collapses Bob.
    SyncSelectionRow* bob = nullptr;
    // The row is looked up by its title because a kept row may show any folder after a rebuild.
    for (auto* row : shown<SyncSelectionRow>(QStringLiteral("folderRow"))) {
        if (row->look().title == QLatin1String("Bob")) bob = row;
    }
    ASSERT_NE(bob, nullptr);
    // The value must be present as well as true: a row without an arrow has no open state to
    // toggle.
    ASSERT_EQ(bob->look().open, std::optional<bool>(true));
    bob->tapAt(bob->arrowRect().center());
    settle();
    // Collapsed folders are remembered by pathKey, not by the shown name or by the row.
    EXPECT_TRUE(page->model().collapsed.contains(pathKey(QStringLiteral("/m/Bob"))));
    sameAsFresh("collapsed folder");
    page->setGroupBy(SyncSelectionModel::GroupBy::artist);
    settle();
    sameAsFresh("artists");

    // The playlist rows are kept too: the box of the row showing "Other" ticks Other.
    SyncSelectionRow* otherRow = nullptr;
    for (auto* row : shown<SyncSelectionRow>(QStringLiteral("playlistRow"))) {
        if (row->look().title == QLatin1String("Other")) otherRow = row;
    }
    ASSERT_NE(otherRow, nullptr);
    // "Other" starts unticked, since its one song b1 has not been picked and no playlist has been
    // chosen.
    EXPECT_EQ(otherRow->look().tick, SyncTick::off);
    otherRow->tapAt(otherRow->boxRect().center());
    settle();
    EXPECT_EQ(page->model().playlistPicks, (std::map<QString, bool>{{other, true}}));
    sameAsFresh("playlist ticked through its row");

    // Songs arrive in and leave the library; a playlist is ticked in between.
    song(QStringLiteral("Apple"), QStringLiteral("Ann"), QStringLiteral("/m/Ann/Apple"));
    // The new song is in the store and in the library list, so both are announced: the reload for
    // the list, selectionMoved() for the store.
    orlun::test::waitFor(media.reload());
    selectionMoved();
    settle();
    page->setGroupBy(SyncSelectionModel::GroupBy::album);
    settle();
    sameAsFresh("song arrived");
    page->tickPlaylist(mix);
    // The second call removes what was the second song, so both "Blue" songs leave the library.
    // They stay in the store, and Mix still lists a1.
    songs.removeAt(0);
    songs.removeAt(0);
    // Only the library is reloaded this time, so the page has to follow that on its own.
    orlun::test::waitFor(media.reload());
    settle();
    sameAsFresh("songs left");
    // "Red", "Green", "Gold" and "Apple" remain.
    EXPECT_EQ(shown<SyncSelectionRow>(QStringLiteral("groupRow")).size(), 4);
    EXPECT_EQ(shown<SyncSelectionRow>(QStringLiteral("playlistRow")).size(), 2);
}

TEST_F(SyncSelectionPageTest, SummaryStandsBesideTheCardsFromNineHundred) {
    song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"));
    // One pixel below the limit the summary still stands above the playlists.
    open(kPhone, 899);
    auto* summary = page->findChild<QWidget*>(QStringLiteral("summaryCard"));
    auto* playlists = page->findChild<QWidget*>(QStringLiteral("playlistsCard"));
    ASSERT_TRUE(summary && playlists);
    EXPECT_LT(summary->mapTo(page, QPoint()).y(), playlists->mapTo(page, QPoint()).y());
    page->resize(900, 700);
    settle();
    // The cards are looked up again, as the new layout may have put other widgets in their place.
    summary = page->findChild<QWidget*>(QStringLiteral("summaryCard"));
    playlists = page->findChild<QWidget*>(QStringLiteral("playlistsCard"));
    EXPECT_EQ(summary->width(), 270);
    EXPECT_GT(summary->mapTo(page, QPoint()).x(), playlists->mapTo(page, QPoint()).x());
    // Equal tops show that the cards stand side by side and that the summary was not just moved to
    // the right.
    EXPECT_EQ(summary->mapTo(page, QPoint()).y(), playlists->mapTo(page, QPoint()).y());
}

TEST_F(SyncSelectionPageTest, FreeSpaceBelowTheChosenSizeIsAWarning) {
    song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"), 5'000'000);
    // The phone's own report of its free space.
    store()._tx([&] {
        // The report is written straight into the log as a change whose origin is the phone,
        // before open(), so the page finds it at its first build.
        Change c;
        c.origin = kPhone;
        c.seq = 1;
        c.hlc = Hlc(1'700'000'000'000, 0, kPhone);
        c.kind = QStringLiteral("device");
        c.id = kPhone;
        c.data = Json{{"freeBytes", 1'000'000}};
        store().log()._store(c);
    });
    open(kPhone);
    auto free = shown<QLabel>(QStringLiteral("freeSpace"));
    ASSERT_EQ(free.size(), 1);
    // 1,000,000 bytes divided by 1024 is 976.6, shown rounded as 977 KB.
    EXPECT_EQ(free.front()->text(), QStringLiteral("Free on phone: 977 KB"));
    // No choice is stored, so the whole library is chosen: 5,000,000 bytes against 1,000,000 free.
    EXPECT_TRUE(free.front()->property("warn").toBool());
}

}  // namespace
}  // namespace orlun::test
