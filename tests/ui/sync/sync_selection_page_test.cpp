// The selection page of a paired device over a real sync store: what Save writes for a phone
// and for another computer, the questions it asks, and the page's layout rules.

#include "sync_selection_fixture.h"
#include "ui/sync/sync_selection_row.h"
#include "widgets/desk_button.h"

namespace orlun::test {
namespace {

class SyncSelectionPageTest : public SyncSelectionFixture {};

std::map<QString, bool> picks(SyncStore& store, const QString& device, const QString& kind) {
    const auto all = store.selections(device);
    const auto it = all.find(kind);
    return it == all.end() ? std::map<QString, bool>{} : it->second;
}

TEST_F(SyncSelectionPageTest, ADeviceThatIsNotPairedShowsOnlyItsNote) {
    open(QStringLiteral("nobody"));
    EXPECT_FALSE(page->paired());
    ASSERT_EQ(shown<QLabel>(QStringLiteral("notPaired")).size(), 1);
    EXPECT_EQ(shown<QLabel>(QStringLiteral("notPaired")).front()->text(), QStringLiteral("This device is not paired"));
    EXPECT_TRUE(shown<QAbstractButton>(QString()).isEmpty());
}

TEST_F(SyncSelectionPageTest, PhoneSaveWritesOnlyWhatTheUserChanged) {
    const QString s1 = song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"));
    const QString s2 = song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"));
    song(QStringLiteral("Y"), QStringLiteral("Band"), QStringLiteral("/m/Y"));
    const QString mix = playlist(QStringLiteral("Mix"), {s1});
    store().setSelectionMode(SelectionMode::selected, kPhone);
    store().setPlaylistSelection(mix, true, kPhone);
    open(kPhone);
    EXPECT_EQ(page->model().chip(), SyncSelectionModel::Chip::playlistsOnly);
    ASSERT_EQ(shown<QLabel>(QStringLiteral("playlistsOnlyNote")).size(), 1);
    EXPECT_TRUE(shown<SyncSelectionRow>(QStringLiteral("groupRow")).isEmpty());

    // Ticking album X: s1 already comes through Mix, so only s2 gets a pick.
    page->setChip(SyncSelectionModel::Chip::onlyChosen);
    settle();
    ASSERT_EQ(shown<SyncSelectionRow>(QStringLiteral("groupRow")).size(), 2);
    shown<SyncSelectionRow>(QStringLiteral("groupRow")).front()->tapAt(
        shown<SyncSelectionRow>(QStringLiteral("groupRow")).front()->boxRect().center());
    settle();
    EXPECT_EQ(page->model().trackPicks, (std::map<QString, bool>{{s2, true}}));
    // Unticking s1 asks about Mix; "Remove" makes an explicit exclusion.
    ASSERT_TRUE(run(page->untickIds({s1}), QStringLiteral("Remove")));
    const qint64 before = store().changeCounter();
    ASSERT_TRUE(run(page->save()));
    EXPECT_EQ(store().changeCounter() - before, 2);
    EXPECT_EQ(store().selectionMode(kPhone), SelectionMode::selected);
    EXPECT_EQ(picks(store(), kPhone, QStringLiteral("track")), (std::map<QString, bool>{{s1, false}, {s2, true}}));
    EXPECT_EQ(picks(store(), kPhone, QStringLiteral("playlist")), (std::map<QString, bool>{{mix, true}}));
    EXPECT_EQ(snack(), QStringLiteral("Saved. It reaches the phone on its next sync"));
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::sync));
}

TEST_F(SyncSelectionPageTest, SavingWithoutChangesWritesNothing) {
    song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"));
    open(kPhone);
    const qint64 before = store().changeCounter();
    ASSERT_TRUE(run(page->save()));
    EXPECT_EQ(store().changeCounter(), before);
    EXPECT_EQ(snack(), QStringLiteral("Nothing changed"));
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::sync));
}

TEST_F(SyncSelectionPageTest, DroppingDeliveredSongsAsksAndCancelKeepsTheEdits) {
    const QString s1 = song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"));
    song(QStringLiteral("Y"), QStringLiteral("Band"), QStringLiteral("/m/Y"));
    store().localSet(QLatin1String(base_keys::kDelivered) + kPhone, QStringLiteral("{\"%1\":\"f1\"}").arg(s1));
    open(kPhone);
    ASSERT_TRUE(run(page->untickIds({s1})));
    const qint64 before = store().changeCounter();
    ASSERT_TRUE(run(page->save(), QStringLiteral("Cancel")));
    EXPECT_EQ(store().changeCounter(), before);
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::syncPick, kPhone));
    EXPECT_EQ(page->model().trackPicks, (std::map<QString, bool>{{s1, false}}));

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
    EXPECT_TRUE(page->store().give());
    ASSERT_NE(button(page, QStringLiteral("Send all")), nullptr);
    ASSERT_TRUE(run(page->untickIds({s1})));
    ASSERT_TRUE(run(page->untickPlaylist(mix)));
    page->setChip(SyncSelectionModel::Chip::onlyChosen);
    const qint64 before = store().changeCounter();
    ASSERT_TRUE(run(page->save()));
    EXPECT_EQ(store().changeCounter(), before);  // device-local keys only
    EXPECT_EQ(store().localGet(QStringLiteral("give.mode.") + kComputer), QStringLiteral("selected"));
    EXPECT_EQ(store().localGet(QStringLiteral("give.t.") + kComputer + QLatin1Char('/') + s1), QStringLiteral("0"));
    EXPECT_EQ(store().localGet(QStringLiteral("give.p.") + kComputer + QLatin1Char('/') + mix), QStringLiteral("0"));
    EXPECT_FALSE(store().localGet(QStringLiteral("give.t.") + kComputer + QLatin1Char('/') + s2));
    EXPECT_TRUE(store().selections(kComputer).empty());
    EXPECT_EQ(snack(), QStringLiteral("Saved. It applies from the next sync"));
}

TEST_F(SyncSelectionPageTest, RowsStopAtThreeHundredAndEmptyListsDisableTheWholeListButtons) {
    for (int i = 0; i < 301; ++i) song(QStringLiteral("Album %1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("A"), QStringLiteral("/m/F%1").arg(i));
    open(kPhone);
    EXPECT_EQ(shown<SyncSelectionRow>(QStringLiteral("groupRow")).size(), 300);
    ASSERT_EQ(shown<QLabel>(QStringLiteral("moreRows")).size(), 1);
    EXPECT_EQ(shown<QLabel>(QStringLiteral("moreRows")).front()->text(), QStringLiteral("1 more"));
    auto* all = shown<DeskButton>(QStringLiteral("allButton")).value(0);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->text(), QStringLiteral("Sync all"));
    EXPECT_TRUE(all->isEnabled());

    page->setFilter(QStringLiteral("no such album"));
    settle();
    EXPECT_TRUE(shown<SyncSelectionRow>(QStringLiteral("groupRow")).isEmpty());
    EXPECT_FALSE(shown<DeskButton>(QStringLiteral("allButton")).value(0)->isEnabled());
    EXPECT_FALSE(shown<DeskButton>(QStringLiteral("clearButton")).value(0)->isEnabled());

    // "Sync all" acts on every visible group, also those past the first 300 rows.
    page->setFilter(QString());
    page->setChip(SyncSelectionModel::Chip::onlyChosen);
    settle();
    shown<DeskButton>(QStringLiteral("allButton")).value(0)->click();
    settle();
    EXPECT_EQ(page->model().trackPicks.size(), 301u);
}

TEST_F(SyncSelectionPageTest, SummaryStandsBesideTheCardsFromNineHundred) {
    song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"));
    open(kPhone, 899);
    auto* summary = page->findChild<QWidget*>(QStringLiteral("summaryCard"));
    auto* playlists = page->findChild<QWidget*>(QStringLiteral("playlistsCard"));
    ASSERT_TRUE(summary && playlists);
    EXPECT_LT(summary->mapTo(page, QPoint()).y(), playlists->mapTo(page, QPoint()).y());
    page->resize(900, 700);
    settle();
    summary = page->findChild<QWidget*>(QStringLiteral("summaryCard"));
    playlists = page->findChild<QWidget*>(QStringLiteral("playlistsCard"));
    EXPECT_EQ(summary->width(), 270);
    EXPECT_GT(summary->mapTo(page, QPoint()).x(), playlists->mapTo(page, QPoint()).x());
    EXPECT_EQ(summary->mapTo(page, QPoint()).y(), playlists->mapTo(page, QPoint()).y());
}

TEST_F(SyncSelectionPageTest, FreeSpaceBelowTheChosenSizeIsAWarning) {
    song(QStringLiteral("X"), QStringLiteral("Band"), QStringLiteral("/m/X"), 5'000'000);
    // The phone's own report of its free space.
    store()._tx([&] {
        Change c;
        c.origin = kPhone;
        c.seq = 1;
        c.hlc = Hlc(1'700'000'000'000, 0, kPhone);
        c.kind = QStringLiteral("device");
        c.id = kPhone;
        c.data = Json{{"freeBytes", 1'000'000}};
        store()._store(c);
    });
    open(kPhone);
    auto free = shown<QLabel>(QStringLiteral("freeSpace"));
    ASSERT_EQ(free.size(), 1);
    EXPECT_EQ(free.front()->text(), QStringLiteral("Free on phone: 977 KB"));
    EXPECT_TRUE(free.front()->property("warn").toBool());
}

}  // namespace
}  // namespace orlun::test
