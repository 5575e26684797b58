// The song table's rows, selection, keys, plays and drags.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "library_fixture.h"
#include "widgets/desk_snack.h"
#include "ui/library/remove_dialog.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_header.h"
#include "ui/library/sync_cells.h"
#include "widgets/overlay_layer.h"

namespace orlun::test {
namespace {

// Builds a song table with its controller and drives it either directly, through select(), play()
// and dragSongs(), or with key and mouse events. The controller holds the selection as song ids
// plus an anchor row and a focus row, while the table maps those ids to the rows it shows. Tests
// read the result back from the controller, from the recorded `plays` or from the `sync` calls.
// Missing songs are sorted to the end, so a row number can differ from a song's place in the list
// given to make().
class TableTest : public LibraryFixture {
protected:
    void make(QList<Track> tracks, std::optional<SongCol> sort = std::nullopt) {
        controller = new SongTableController(nullptr, std::nullopt, sort, window.get());
        SongTableParams p;
        p.tracks = std::move(tracks);
        p.controller = controller;
        p.width = 1280;
        p.playLabel = QStringLiteral("曲から再生");
        p.playName = QStringLiteral("すべての曲");
        // The function is copied here, so a test has to assign `onRemove` before it calls make();
        // a later assignment would not reach the table.
        p.onRemove = onRemove;
        table = new SongTable(p, window.get());
        // Leaves 30 pixels above ten rows. With rows of 40 pixels that makes 430 in all, which the
        // paging and scrolling checks depend on.
        table->setGeometry(0, 0, 1280, 30 + 10 * SongTable::rowHeight);
        show();
        table->setFocus();
    }
    // Titles count from 0 and ids from 1, so "s3" is the song in row 3 but has id 4.
    static QList<Track> songs(int n) {
        QList<Track> out;
        for (int i = 0; i < n; ++i) out.append(song(i + 1, QStringLiteral("s%1").arg(i)));
        return out;
    }
    // The titles come in table order, not in the order of selection. This is why s0, added last in
    // a step below, is still listed first.
    QString selectedTitles() const {
        return titles(inOrder(table->shown(), controller->selectedIds()));
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(table, k, m); }

    SongTableController* controller = nullptr;
    SongTable* table = nullptr;
    std::function<void(const QList<Track>&)> onRemove;
};

TEST_F(TableTest, SelectionRules) {
    make(songs(6));
    // Each step starts from the selection, anchor and focus the one before it left, so the rows
    // cannot be reordered. In the fourth, command and shift together add the range from anchor 0
    // to row 1 to what is selected, and the anchor stays at 0. In the last, the selection empties
    // but anchor and focus stay at 5.
    const struct {
        int row;
        bool command;
        bool shift;
        QString selected;
        std::optional<int> anchor;
        std::optional<int> focus;
    } steps[] = {
        {2, false, true, "s2", 2, 2},          // shift before any click: a plain click
        {4, false, true, "s2 s3 s4", 2, 4},    // range from the anchor
        {0, true, false, "s0 s2 s3 s4", 0, 0}, // command adds and moves the anchor
        {1, true, true, "s0 s1 s2 s3 s4", 0, 1},
        {5, false, false, "s5", 5, 5},
        {5, true, false, "", 5, 5},            // command on the only selected row
    };
    for (const auto& s : steps) {
        table->select(s.row, s.command, s.shift);
        EXPECT_EQ(selectedTitles(), s.selected) << s.row;
        EXPECT_EQ(controller->anchorIndex, s.anchor) << s.row;
        EXPECT_EQ(controller->focusIndex, s.focus) << s.row;
    }
    // Return with nothing selected plays the whole list from the focus row.
    key(Qt::Key_Return);
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays[0].tracks.size(), 6);
    // The focus row outlives the emptied selection, so the list starts at row 5 although nothing
    // is selected.
    EXPECT_EQ(plays[0].start, 5);
    // A play from the keyboard has no rectangle to start from, unlike the play() call with a
    // QRectF in a later test.
    EXPECT_FALSE(plays[0].options.from.has_value());
    EXPECT_EQ(plays[0].options.label, QStringLiteral("曲から再生"));
}

TEST_F(TableTest, ArrowAndPageKeys) {
    make(songs(20));
    // No row has the focus yet, so the first Down lands on row 0 and not on row 1.
    key(Qt::Key_Down);
    EXPECT_EQ(selectedTitles(), QStringLiteral("s0"));
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selectedTitles(), QStringLiteral("s0 s1 s2"));
    EXPECT_EQ(controller->anchorIndex, 0);
    // Goes from focus row 2 to row 14, so a page is 12 rows at this height. The next page would
    // reach row 26 and is held at 19.
    key(Qt::Key_PageDown);
    EXPECT_EQ(controller->focusIndex, 14);
    key(Qt::Key_PageDown);
    EXPECT_EQ(controller->focusIndex, 19);  // stops at the last row
    // The whole height of 20 rows less the visible part is the greatest offset, with the last row
    // at the bottom edge.
    EXPECT_EQ(table->scrollOffset(), 20 * 40 - table->viewport()->height());
    key(Qt::Key_Home);
    EXPECT_EQ(controller->focusIndex, 0);
    EXPECT_EQ(table->scrollOffset(), 0);
    key(Qt::Key_Up);
    EXPECT_EQ(controller->focusIndex, 0);
    key(Qt::Key_End);
    EXPECT_EQ(selectedTitles(), QStringLiteral("s19"));
    // Selecting all leaves the focus on row 19, where End put it.
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(controller->selectedIds().size(), 20);
    EXPECT_EQ(controller->focusIndex, 19);
}

TEST_F(TableTest, KeysWithoutTargetPassOn) {
    QStringList removed;
    onRemove = [&removed](const QList<Track>& t) { removed.append(titles(t)); };
    make(songs(3));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } keys[] = {{Qt::Key_Return, {}}, {Qt::Key_Delete, {}}, {Qt::Key_I, Qt::ControlModifier},
                {Qt::Key_Menu, {}},   {Qt::Key_X, {}}};
    bool editorOpened = false;
    LibraryHooks::get().tagWriterInstalled = [] { return true; };
    LibraryHooks::get().openTagEditor = [&editorOpened](QWidget*, QList<Track>) { editorOpened = true; };
    for (const auto& k : keys) {
        // Built by hand because QTest::keyClick does not hand back the accepted flag. Qt offers an
        // ignored key press to the parent widgets as well, so the flag stays false only if none of
        // them took it.
        QKeyEvent e(QEvent::KeyPress, k.key, k.mods);
        QApplication::sendEvent(table, &e);
        EXPECT_FALSE(e.isAccepted()) << k.key;
    }
    EXPECT_TRUE(plays.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_FALSE(editorOpened);
    // With a selection Delete reaches onRemove and no dialog opens.
    table->select(0, false, false);
    table->select(2, true, false);
    key(Qt::Key_Delete);
    // One entry with both titles shows that onRemove was called once for the whole selection, not
    // once for each song.
    EXPECT_EQ(removed, QStringList{QStringLiteral("s0 s2")});
    EXPECT_EQ(OverlayLayer::of(window.get()).top(), nullptr);
    key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(editorOpened);
}

TEST_F(TableTest, PlaysLeaveMissingSongsOut) {
    make({song(1, QStringLiteral("a")), missingSong(2, QStringLiteral("m")),
          song(3, QStringLiteral("b")), song(4, QStringLiteral("c"))});
    EXPECT_EQ(titles(table->shown()), QStringLiteral("a b c m"));
    // Return with three selected, one of them missing: the two others from the first.
    table->select(0, false, false);
    // Row 3 is m and row 2 is c, so a, m and c are selected and b is not.
    table->select(3, true, false);
    table->select(2, true, false);
    key(Qt::Key_Return);
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(titles(plays[0].tracks), QStringLiteral("a c"));
    EXPECT_EQ(plays[0].start, 0);
    // Double-click on a present song: the list without missing songs, from that song.
    table->play(2, QRectF(1, 2, 28, 28));
    ASSERT_EQ(plays.size(), 2);
    EXPECT_EQ(titles(plays[1].tracks), QStringLiteral("a b c"));
    EXPECT_EQ(plays[1].start, 2);
    EXPECT_EQ(plays[1].options.from, QRectF(1, 2, 28, 28));
    // A missing song cannot play.
    table->play(3, std::nullopt);
    EXPECT_EQ(plays.size(), 2);
    ASSERT_NE(DeskSnack::current(), nullptr);
    EXPECT_EQ(DeskSnack::current()->text(), QStringLiteral("Songs that are not on this PC cannot be played"));
}

TEST_F(TableTest, DragCarriesPresentSongsOnly) {
    make({song(1, QStringLiteral("a")), missingSong(2, QStringLiteral("m")),
          song(3, QStringLiteral("b"))});
    table->select(0, false, false);
    table->select(2, true, false);
    table->select(1, true, false);  // m sorts last: row 2 is m, row 1 is b
    // Row 0 is part of the selection, so the drag takes all selected songs except the missing one.
    EXPECT_EQ(titles(table->dragSongs(0)), QStringLiteral("a b"));
    EXPECT_TRUE(table->dragSongs(2).isEmpty());  // a missing row cannot start a drag
    // selectedIds() gives access to the controller's own set, so this empties the real selection.
    // A row outside the selection then drags only its own song.
    controller->selectedIds().clear();
    EXPECT_EQ(titles(table->dragSongs(1)), QStringLiteral("b"));
    TrackDrag payload(table->dragSongs(0));
    EXPECT_EQ(TrackDrag::from(&payload), &payload);
    // A payload without songs is not accepted as a track drag, so from() answers null for it.
    TrackDrag empty({});
    EXPECT_EQ(TrackDrag::from(&empty), nullptr);
}

TEST_F(TableTest, DuplicateRowsShareTheSelection) {
    const Track twice = song(7, QStringLiteral("twice"));
    make({twice, song(8, QStringLiteral("other")), twice});
    // A row key is the song id and a count of its earlier rows: song 7 gives 7#0 and, at its
    // second place, 7#1. The selection knows only the id, so selecting row 0 also selects row 2,
    // and songsOfRow(2) returns the song twice.
    EXPECT_EQ(songRowKeys(table->shown()),
              (QStringList{QStringLiteral("7#0"), QStringLiteral("8#0"), QStringLiteral("7#1")}));
    table->select(0, false, false);
    EXPECT_EQ(titles(table->songsOfRow(2)), QStringLiteral("twice twice"));
}

TEST_F(TableTest, EmptyListShowsTextAndNoHeader) {
    make({});
    // The header still exists for an empty list and is only hidden, so finding it is not enough.
    auto* header = table->findChild<SongTableHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->isVisible());
    QImage image(table->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    table->render(&image);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        // On the white background only drawn content falls below a grey value of 200. Asking for
        // more than 20 such pixels keeps a few stray ones from passing as text.
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
    }
    EXPECT_GT(dark, 20);  // "No songs" is drawn
}

TEST_F(TableTest, HeaderSortsAndMarksTheColumn) {
    make(songs(3), SongCol::artist);
    auto* header = table->findChild<SongTableHeader*>();
    ASSERT_NE(header, nullptr);
    const auto& cols = table->columns();
    int titleIndex = -1;
    // labelOf() takes a position among the columns shown, so the title's position is looked up and
    // not assumed.
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].col == SongCol::title) titleIndex = i;
    }
    ASSERT_GE(titleIndex, 0);
    // The table starts sorted by artist. The first click on another column sorts by it in
    // ascending order, and a second click on the same column turns the order round.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(100, 15));
    EXPECT_EQ(controller->sort(), SongCol::title);
    EXPECT_TRUE(controller->ascending());
    EXPECT_EQ(header->labelOf(titleIndex), QStringLiteral("Title ▲"));
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(100, 15));
    EXPECT_EQ(header->labelOf(titleIndex), QStringLiteral("Title ▼"));
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(10, 15));  // the number column
    EXPECT_EQ(controller->sort(), SongCol::title);
}

TEST_F(TableTest, ReorderGripsFollowTheSort) {
    // Set up without make(), which passes no onReorder. Reordering is offered only while the list
    // has no sort column, since a row's place then is its place in the list.
    controller = new SongTableController(nullptr, std::nullopt, std::nullopt, window.get());
    SongTableParams p;
    p.tracks = songs(3);
    p.controller = controller;
    QList<std::pair<int, int>> moves;
    p.onReorder = [&moves](int from, int to) { moves.append({from, to}); };
    table = new SongTable(p, window.get());
    table->resize(900, 300);
    EXPECT_TRUE(table->reorderMode());
    controller->sortBy(SongCol::title);
    EXPECT_FALSE(table->reorderMode());
    controller->sortBy(std::nullopt, true);
    EXPECT_TRUE(table->reorderMode());
}

TEST_F(TableTest, PhoneBoxAsksBeforeSongsOfChosenPlaylistsLeave) {
    sync.peer = QStringLiteral("phone1");
    sync.phoneIds = {QStringLiteral("phone1")};
    const Track a = song(1, QStringLiteral("a")), b = song(2, QStringLiteral("b"));
    sync.wanted = {{1, true}, {2, true}};
    // Only song 1 is in a chosen playlist, so the question counts one song although two are being
    // unticked.
    sync.playlistsWith = {{1, {QStringLiteral("Road")}}};
    int asked = 0;
    QStringList askedNames;
    // The coroutine writes to `asked` and `askedNames` by reference, so both have to outlive it.
    // Waiting for changePhone() to end before reading them ensures that.
    LibraryHooks::get().confirmPlaylistDrop =
        [&](QWidget*, int n, QStringList names, bool single)
        -> QCoro::Task<std::optional<PlaylistDropChoice>> {
        asked = n;
        askedNames = names;
        EXPECT_FALSE(single);
        co_return PlaylistDropChoice::keepPlaylistSongs;
    };
    make({a, b});
    test::waitFor(changePhone(table, {a, b}, QStringLiteral("phone1"), false));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedNames, QStringList{QStringLiteral("Road")});
    // The answer keeps the playlist songs, so song 1 stays wanted and only id 2 is switched off,
    // shown by the final 0.
    EXPECT_EQ(sync.calls, QStringList{QStringLiteral("wanted 2 phone1 0")});
    // Ticking never asks.
    asked = 0;
    sync.calls.clear();
    test::waitFor(changePhone(table, {a, b}, QStringLiteral("phone1"), true));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(sync.calls, QStringList{QStringLiteral("wanted 1,2 phone1 1")});
}

}  // namespace
}  // namespace orlun::test
