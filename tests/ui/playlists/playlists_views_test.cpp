// The Playlists screen and a playlist's page: the grid's geometry, the cover mosaic's picks,
// the card texts and clicks, the dashed outline, and the page's facts, removal and states.

#include <QImage>
#include <QPainter>

#include "widgets/main_head.h"
#include "widgets/elided_label.h"
#include "ui/library/center_note.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_controller.h"
#include "ui/playlists/dash_painter.h"
#include "ui/playlists/playlist_card.h"
#include "ui/playlists/playlist_cover.h"
#include "ui/playlists/playlist_view.h"
#include "ui/playlists/playlists_view.h"
#include "widgets/desk_button.h"
#include "playlists_fixture.h"

namespace orlun::test {
namespace {

// Adds nothing to the fixture but a suite name. The tests that need the window, library and store
// use it, while the pure geometry, text and picking tests are plain TESTs under other names.
class PlaylistsViewsTest : public PlaylistsFixture {};

// The column count comes from the width less 24 because n cards have only n - 1 gaps: 1000 - 40
// for the margins + 16 for one extra gap = 976, and each column takes 160 + 16. The 800 and 799
// cases sit on either side of the step in the smallest card width, so the narrower view gets more
// columns, 5 instead of 4.
TEST(PlaylistsGrid, ColumnsAndCardWidthFollowTheWidth) {
    struct Case {
        double viewWidth, gridWidth;
        int columns;
        double card;
    } cases[] = {
        {1000, 1000, 5, 179.2},  // m 160: floor(976 / 176) = 5; (960 - 64) / 5
        {800, 800, 4, 178},      // floor(776 / 176) = 4; (760 - 48) / 4
        {799, 799, 5, 139},      // m 136: floor(775 / 152) = 5; (759 - 64) / 5
        {600, 600, 3, 176},      // floor(576 / 152) = 3; (560 - 32) / 3
        {150, 150, 1, 110},      // narrower than one card: one column, the width less 40
    };
    for (const Case& c : cases) {
        // The smallest card follows the width of the view, while the columns follow the width of
        // the grid. The cases use equal values for both.
        const CardGridLayout l =
            CardGridLayout::of(c.gridWidth, PlaylistsView::minCard(c.viewWidth), PlaylistsView::metrics());
        EXPECT_EQ(l.columns, c.columns) << c.viewWidth;
        EXPECT_NEAR(l.card, c.card, 1e-9) << c.viewWidth;
        // A row is the square cover plus 64 for what lies below it: 179.2 + 64 = 243.2 in the
        // first case.
        EXPECT_NEAR(l.rowHeight, c.card + 64, 1e-9) << c.viewWidth;
    }
    const CardGridLayout l = CardGridLayout::of(1000, 160, PlaylistsView::metrics());
    // Second row, second column: 16 between columns, 18 between rows, 20 left, 4 on top.
    EXPECT_NEAR(l.cardRect(6, PlaylistsView::metrics()).left(), 20 + 179.2 + 16, 1e-9);
    EXPECT_NEAR(l.cardRect(6, PlaylistsView::metrics()).top(), 4 + 179.2 + 64 + 18, 1e-9);
}

TEST(PlaylistsTexts, CountsAndNotes) {
    setEnglish(true);
    // English shows the bare number, while Japanese adds a counter word to it.
    EXPECT_EQ(PlaylistsView::countText(3), QStringLiteral("3"));
    EXPECT_EQ(PlaylistCard::countText(1), QStringLiteral("1 song"));
    EXPECT_EQ(PlaylistCard::countText(1234), QStringLiteral("1,234 songs"));
    EXPECT_EQ(PlaylistCard::addText(1), QStringLiteral("Add 1 song"));
    EXPECT_EQ(PlaylistsView::exportNote(true, QStringLiteral("~/Music/Playlists")),
              QStringLiteral("Auto export: on (~/Music/Playlists)"));
    // With export off the folder is not part of the text, so an empty one will do.
    EXPECT_EQ(PlaylistsView::exportNote(false, {}), QStringLiteral("Auto export: off (turn it on in Settings)"));
    setEnglish(false);
    EXPECT_EQ(PlaylistsView::countText(3), QStringLiteral("3 個"));
    EXPECT_EQ(PlaylistCard::countText(1234), QStringLiteral("1,234 曲"));
    EXPECT_EQ(PlaylistCard::addText(2), QStringLiteral("2 曲を追加"));
    setEnglish(true);
}

TEST(PlaylistCoverPicks, OneSongPerAlbumAtMostFour) {
    auto songs = [](std::initializer_list<std::pair<qint64, qint64>> idAlbum) {
        QList<Track> out;
        for (auto [id, album] : idAlbum) {
            Track t = song(id, QString::number(id));
            t.albumId = album;
            out.append(t);
        }
        return out;
    };
    // Songs 1, 2 and 4 share album 7, so only the first of them is picked, and song 3 stands for
    // album 8. The order of the songs is kept.
    EXPECT_EQ(titles(PlaylistCover::picks(songs({{1, 7}, {2, 7}, {3, 8}, {4, 7}}))), QStringLiteral("1 3"));
    EXPECT_EQ(titles(PlaylistCover::picks(songs({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}))), QStringLiteral("1 2 3 4"));
    EXPECT_TRUE(PlaylistCover::picks({}).isEmpty());
    // The results fit half the side in device pixels, held between 64 and 256: 100 × 1 / 2 = 50 is
    // raised to 64, 180 × 2 / 2 stays 180, and 600 × 2 / 2 is cut to 256.
    EXPECT_EQ(PlaylistCover::decodeSize(100, 1), 64);
    EXPECT_EQ(PlaylistCover::decodeSize(180, 2), 180);
    EXPECT_EQ(PlaylistCover::decodeSize(600, 2), 256);
}

TEST(DashOutline, EachContourStartsWithADash) {
    QPainterPath two;
    two.addRect(QRectF(0, 0, 30, 30));
    two.addRect(QRectF(50, 0, 30, 30));
    const QList<QPainterPath> parts = DashPainter::contours(two);
    ASSERT_EQ(parts.size(), 2);
    // The second part begins at the second rectangle's own corner, x = 50, so its dashes start
    // anew instead of carrying on from the first rectangle.
    EXPECT_EQ(parts[1].elementAt(0).x, 50);
    // The outline's first 5 px along the top edge after the corner are inked, the next 5 not.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. Clearing it means that alpha above 0 can only come from
    // the outline.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DashPainter(Qt::black).paint(painter, QSizeF(100, 100));
    // The painter must be finished before the pixels are read.
    painter.end();
    int inked = 0;
    for (int x = 0; x < 100; ++x) inked += qAlpha(image.pixel(x, 0)) > 0 ? 1 : 0;
    // Dashes and gaps of 5 px ink about half of the 100 pixels in the top row. The wide bounds
    // leave room for corners and soft edges, but still rule out a missing outline and a solid one.
    EXPECT_GT(inked, 20);
    EXPECT_LT(inked, 70);
    // Only a different colour calls for a repaint; two painters of the same colour count as equal.
    EXPECT_TRUE(DashPainter(Qt::black).shouldRepaint(DashPainter(Qt::white)));
    EXPECT_FALSE(DashPainter(Qt::black).shouldRepaint(DashPainter(Qt::black)));
}

TEST_F(PlaylistsViewsTest, TheScreenListsCardsThenTheImportCard) {
    show();
    loadLibrary({musicSong(1, QStringLiteral("One"))});
    // Stays without songs on purpose: the end of the test needs a card with nothing to play.
    playlists->create(QStringLiteral("Old"));
    playlists->create(QStringLiteral("New"), library->allTracks());
    PlaylistsView view(*actions, library.get(), 1000, window.get());
    view.resize(1000, 700);
    view.show();
    // Two playlists and the import card make three. The heading's "2" leaves the import card out.
    ASSERT_TRUE(settle([&] { return view.grid()->cards().size() == 3; }));
    EXPECT_EQ(view.head()->subtitleLabel()->text(), QStringLiteral("2"));
    auto* first = qobject_cast<PlaylistCard*>(view.grid()->cards().value(0));
    ASSERT_NE(first, nullptr);
    // The playlist created last comes first, so "New" is card 0 and "Old" is card 1.
    EXPECT_EQ(first->playlist().name, QStringLiteral("New"));
    EXPECT_EQ(view.grid()->cards().value(2)->objectName(), QStringLiteral("importCard"));
    EXPECT_EQ(view.note()->text(), QStringLiteral("Auto export: off (turn it on in Settings)"));

    // A double click plays and cancels the waiting click; a click opens the page once the
    // double-click time has passed.
    QTest::mouseDClick(first, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays[0].options.name, QStringLiteral("New"));
    EXPECT_FALSE(first->clickPending());
    // The page has not opened: the section is still songs after the double click.
    EXPECT_EQ(nav->place().section, DeskSection::songs);
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(first->clickPending());
    // Waits because the click is held back until it can no longer become a double click.
    ASSERT_TRUE(settle([&] { return nav->place().section == DeskSection::playlist; }));
    EXPECT_EQ(nav->place().id, first->playlist().id);
    // A playlist without songs in the library ignores double clicks.
    auto* old = qobject_cast<PlaylistCard*>(view.grid()->cards().value(1));
    ASSERT_NE(old, nullptr);
    old->play();
    EXPECT_EQ(plays.size(), 1);
}

TEST_F(PlaylistsViewsTest, ThePageRemovesRowsInPlaylistOrderWhateverTheSort) {
    loadLibrary({musicSong(1, QStringLiteral("Cherry"), 0, 1800), musicSong(2, QStringLiteral("Apple"), 0, 1770),
                 musicSong(3, QStringLiteral("Banana"), 0, 3900), musicSong(4, QStringLiteral("Date"))});
    const QList<Track> all = library->allTracks();
    auto byTitle = [&](const QString& t) {
        for (const Track& s : all) {
            if (s.title == t) return s;
        }
        return Track{};
    };
    // The rows are Cherry 0, Apple 1, Banana 2, Date 3, Apple 4 and, once added, Gone 5. Apple is
    // there twice to show that removing a song takes out each of its rows.
    QList<Track> order{byTitle("Cherry"), byTitle("Apple"), byTitle("Banana"), byTitle("Date"), byTitle("Apple")};
    Track gone = musicSong(9, QStringLiteral("Gone"));
    order.append(gone);  // not in the library: a missing row
    const PlaylistPtr p = playlists->create(QStringLiteral("Fruit"), order);
    PlaylistView view(*actions, library.get(), p->id, 1000, 1280, window.get());
    view.resize(1000, 700);
    ASSERT_NE(view.table(), nullptr);
    // Apple counts twice and the missing row not at all: 1800 + 1770 + 3900 + 180 + 1770 = 9420
    // seconds, which is 157 minutes or 2 h 37 min.
    EXPECT_EQ(view.info()->text(), QStringLiteral("5 songs · 2 h 37 min · 1 missing"));
    EXPECT_TRUE(view.table()->reorderMode());

    // Sorted by title the table shows another order; removal still counts playlist rows.
    view.controller()->sortBy(SongCol::title, true);
    // With the table in title order a dragged row would have no clear place in the playlist, so
    // reordering is off.
    EXPECT_FALSE(view.table()->reorderMode());
    // Selects the songs first, so that the check after the removal can show that unlist() clears
    // the selection.
    view.controller()->selectedIds() = {byTitle("Apple").id, byTitle("Date").id};
    // Positions come from the highest down, so that removing one row does not shift those still to
    // go: taking out 4 and then 3 leaves 1 where it was.
    EXPECT_EQ(PlaylistView::removalPositions(playlists->tracksOf(*p), {byTitle("Apple"), byTitle("Date")}),
              (QList<int>{4, 3, 1}));
    view.unlist({byTitle("Apple"), byTitle("Date")});
    EXPECT_EQ(titles(playlists->tracksOf(*p)), QStringLiteral("Cherry Banana"));
    // Six rows less three leaves Cherry, Banana and Gone. tracksOf() above gave only the two that
    // are in the library.
    EXPECT_EQ(p->rows.size(), 3);  // the missing row stays
    EXPECT_TRUE(view.controller()->selectedIds().isEmpty());

    // Deleted while shown: "Playlist not found".
    playlists->deletePlaylist(p->id);
    ASSERT_NE(view.notFound(), nullptr);
    EXPECT_EQ(view.notFound()->text(), QStringLiteral("Playlist not found"));
}

TEST_F(PlaylistsViewsTest, APageWithoutLibrarySongsDisablesPlayAndShowsTheEmptyText) {
    loadLibrary({musicSong(1, QStringLiteral("One"))});
    Track gone = musicSong(7, QStringLiteral("Gone"));
    // The same absent song fills two rows, and the facts count rows, so they say 2 missing.
    const PlaylistPtr p = playlists->create(QStringLiteral("Lost"), {gone, gone});
    PlaylistView view(*actions, library.get(), p->id, 700, 1000, window.get());
    ASSERT_NE(view.table(), nullptr);
    EXPECT_EQ(view.info()->text(), QStringLiteral("0 songs · 0 min · 2 missing"));
    EXPECT_FALSE(view.playButton()->isEnabled());
    EXPECT_FALSE(view.shuffleButton()->isEnabled());
    EXPECT_EQ(view.table()->params().emptyText, QStringLiteral("Drag songs here to add them"));
    // The export button reads the written path back into the facts.
    view.exportButton()->click();
    // The label is fetched anew on each try and checked for null, so the wait does not rely on one
    // label lasting through the export.
    ASSERT_TRUE(settle([&] { return view.info() && view.info()->text().contains(QStringLiteral("Last export: ")); }));
}

}  // namespace
}  // namespace orlun::test
