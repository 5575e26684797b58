// The album screens: the grid sizing at given widths, the album orders, the cards' open and
// play, the playing-time text and the album screen (facts, not found, table).

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleHints>
#include <QTest>

#include "library_fixture.h"
#include "widgets/elided_label.h"
#include "widgets/main_head.h"
#include "ui/library/album_card.h"
#include "ui/library/album_grid.h"
#include "ui/library/album_view.h"
#include "ui/library/albums_view.h"
#include "ui/library/center_note.h"
#include "ui/library/clamped_text.h"
#include "ui/library/cover_box.h"
#include "ui/library/song_filter.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_controller.h"
#include "shell/desk_shell.h"
#include "widgets/small_button.h"
#include "ui/library/songs_view.h"

namespace orlun::test {
namespace {

// The id is also passed as the last number of song(), the track number, so songs of one album play
// in id order whatever order a test lists them in. A year of 0 means that the year is unknown, and
// the cards and the album screen then leave it out.
Track albumSong(qint64 id, QString title, QString artist, QString album, qint64 albumId, int year = 0,
                qint64 added = 0, int seconds = 180) {
    Track t = song(id, std::move(title), std::move(artist), std::move(album), int(id));
    t.albumId = albumId;
    t.year = year;
    t.added = added;
    t.duration = std::chrono::seconds(seconds);
    return t;
}

TEST(AlbumGridLayout, ColumnsAndCardWidthFollowTheWidth) {
    struct Case {
        double width, tile;
        int columns;
        double card;
    } cases[] = {
        {1000, 156, 5, 179.2},   // floor(976 / 172) = 5; (960 - 64) / 5
        {1000, 176, 5, 179.2},   // floor(976 / 192) = 5
        {700, 136, 4, 153},      // floor(676 / 152) = 4; (660 - 48) / 4
        {100, 156, 1, 60},       // narrower than one card: still one column
    };
    // The sums take 20 px off both sides and put 16 px between cards. One more gap is added before
    // dividing, since the last card has none after it: (960 + 16) / (156 + 16) = 5.67, so 5
    // columns. The tile is thus a smallest wish and the cards grow to fill the row. At width 100
    // the division gives 0, which is raised to 1, and the card shrinks to the 60 px that are left.
    for (const Case& c : cases) {
        const CardGridLayout l = CardGridLayout::of(c.width, c.tile, AlbumGrid::metrics());
        EXPECT_EQ(l.columns, c.columns) << c.width << " " << c.tile;
        EXPECT_NEAR(l.card, c.card, 1e-9) << c.width << " " << c.tile;
        // The height beyond the square cover is a fixed 46 px, so a card of 179.2 makes a row of
        // 225.2.
        EXPECT_NEAR(l.rowHeight, c.card + 46, 1e-9);
    }
    const CardGridLayout l = CardGridLayout::of(1000, 156, AlbumGrid::metrics());
    // With 5 columns index 6 is the second card of the second row: left is 215.2 and top is 247.2.
    // Rows are 18 px apart while columns are 16 px apart, and the first row starts 4 px down.
    EXPECT_NEAR(l.cardRect(6, AlbumGrid::metrics()).left(), 20 + 179.2 + 16, 1e-9);
    EXPECT_NEAR(l.cardRect(6, AlbumGrid::metrics()).top(), 4 + 225.2 + 18, 1e-9);
    // The limits belong to the larger size: 800 already gives 156 and 1300 already gives 176.
    EXPECT_EQ(AlbumsView::tileFor(799), 136);
    EXPECT_EQ(AlbumsView::tileFor(800), 156);
    EXPECT_EQ(AlbumsView::tileFor(1299), 156);
    EXPECT_EQ(AlbumsView::tileFor(1300), 176);
}

TEST(MinutesText, RoundsToWholeMinutesAndHours) {
    setEnglish(true);
    auto of = [](std::initializer_list<int> seconds) {
        QList<Track> tracks;
        for (int s : seconds) {
            Track t;
            t.duration = std::chrono::seconds(s);
            tracks.append(t);
        }
        return minutesText(tracks);
    };
    // The sum is rounded, not the single songs: 29 + 30 = 59 seconds come to one minute, although
    // 29 seconds alone round to zero.
    EXPECT_EQ(of({29, 30}), QStringLiteral("1 min"));
    EXPECT_EQ(of({29}), QStringLiteral("0 min"));
    // 59.5 minutes are rounded to 60 before the split into hours. Splitting first would give a
    // text with 60 minutes in it or lose the hour.
    EXPECT_EQ(of({59 * 60 + 30}), QStringLiteral("1 h 0 min"));
    EXPECT_EQ(of({125 * 60}), QStringLiteral("2 h 5 min"));
    EXPECT_EQ(of({}), QStringLiteral("0 min"));
    setEnglish(false);
    EXPECT_EQ(of({125 * 60}), QStringLiteral("2 時間 5 分"));
    EXPECT_EQ(of({42 * 60}), QStringLiteral("42 分"));
    // The language outlives the test, so it goes back to English for the tests that compare
    // English texts.
    setEnglish(true);
}

TEST(SortAlbums, FourOrders) {
    auto album = [](qint64 key, const char* title, const char* artist, int year, qint64 added) {
        Album a;
        a.key = key;
        a.title = QString::fromUtf8(title);
        a.artist = QString::fromUtf8(artist);
        a.year = year;
        a.added = added;
        return a;
    };
    // The first two artists differ only in kana script and tie, so the title decides and "alpha"
    // (2) comes before "Zed" (1). The third has a full-width name, which folds to Latin letters
    // and sorts ahead of the kana.
    const QList<Album> albums{album(1, "Zed", "ソラ", 0, 50), album(2, "alpha", "そら", 2019, 10),
                              album(3, "Mid", "Ａｂｅ", 2021, 30)};
    auto keys = [](const QList<Album>& list) {
        QString out;
        for (const Album& a : list) out += QString::number(a.key);
        return out;
    };
    // Full-width "Ａｂｅ" sorts as "abe"; katakana and hiragana artists tie and fall to the title.
    EXPECT_EQ(keys(sortAlbums(albums, AlbumSort::artist)), QStringLiteral("321"));
    // Case is ignored here. By plain character codes "alpha" would come last, after "Mid" and
    // "Zed".
    EXPECT_EQ(keys(sortAlbums(albums, AlbumSort::title)), QStringLiteral("231"));
    EXPECT_EQ(keys(sortAlbums(albums, AlbumSort::year)), QStringLiteral("321"));  // year 0 last
    // Latest addition first: 50, 30, 10.
    EXPECT_EQ(keys(sortAlbums(albums, AlbumSort::added)), QStringLiteral("132"));
}

class AlbumsViewTest : public LibraryFixture {
protected:
    // Reads librarySongs into the library and waits for the end, so a test has to fill
    // librarySongs before calling this.
    void load() { test::waitFor(library->reload()); }
};

TEST_F(AlbumsViewTest, GridAtAGivenWidthAndOrders) {
    // Four songs but three albums, because the first two share album id 10. The song order differs
    // from the expected artist order Bo, Ezra, Mina, so a grid that kept the input order would
    // fail.
    librarySongs = {albumSong(1, QStringLiteral("a1"), QStringLiteral("Mina"), QStringLiteral("Tide"), 10, 2020, 5),
                    albumSong(2, QStringLiteral("a2"), QStringLiteral("Mina"), QStringLiteral("Tide"), 10, 2020, 5),
                    albumSong(3, QStringLiteral("b1"), QStringLiteral("Ezra"), QStringLiteral("Signals"), 20, 0, 9),
                    albumSong(4, QStringLiteral("c1"), QStringLiteral("Bo"), QStringLiteral("Roads"), 30, 2022, 1)};
    load();
    auto* view = new AlbumsView(1000, window.get());
    view->resize(1000, 700);
    show();
    ASSERT_NE(view->grid(), nullptr);
    EXPECT_EQ(view->grid()->tile(), 156);
    const CardGridLayout l = view->grid()->layout();
    EXPECT_EQ(l.columns, 5);
    EXPECT_NEAR(l.card, 179.2, 1e-9);
    EXPECT_EQ(view->head()->subtitleLabel()->text(), QStringLiteral("3 albums"));
    EXPECT_EQ(view->sortButton()->text(), QStringLiteral("Sort: Album artist"));
    // The layout is known at once, but the cards may take some passes of the event loop, so this
    // polls instead of comparing straight away.
    QTRY_COMPARE(view->grid()->cards().size(), 3);
    auto* first = qobject_cast<AlbumCard*>(view->grid()->cards().value(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->album().title, QStringLiteral("Roads"));  // album artist "Bo" first
    // The layout's 179.2 becomes a whole number of pixels on the widget.
    EXPECT_EQ(first->width(), 179);
    EXPECT_EQ(first->subtitle(), QStringLiteral("Bo · 2022"));
    auto* signals_ = qobject_cast<AlbumCard*>(view->grid()->cards().value(1));
    ASSERT_NE(signals_, nullptr);
    EXPECT_EQ(signals_->subtitle(), QStringLiteral("Ezra"));  // no year

    // Years are 2022, 2020 and unknown, so "Signals" moves from second place to last.
    view->setSort(AlbumSort::year);
    EXPECT_EQ(view->sortButton()->text(), QStringLiteral("Sort: Newest year"));
    QStringList order;
    for (const Album& a : view->albums()) order.append(a.title);
    EXPECT_EQ(order, (QStringList{QStringLiteral("Roads"), QStringLiteral("Tide"), QStringLiteral("Signals")}));

    // A narrow screen asks for smaller cards.
    view->resize(799, 700);
    // The grid is fetched again after the resize and not kept from before, so the check holds even
    // if the view builds a new one.
    ASSERT_NE(view->grid(), nullptr);
    EXPECT_EQ(view->grid()->tile(), 136);
}

TEST_F(AlbumsViewTest, NoAlbumsText) {
    load();
    auto* view = new AlbumsView(1000, window.get());
    // With no albums there is no grid object at all, so code that uses grid() has to expect null.
    EXPECT_EQ(view->grid(), nullptr);
    EXPECT_EQ(view->emptyNote()->text(), QStringLiteral("No albums"));
    EXPECT_EQ(view->head()->subtitleLabel()->text(), QStringLiteral("0 albums"));
}

TEST_F(AlbumsViewTest, CardClickOpensDoubleClickPlays) {
    // The card waits for this interval before it takes a click as single. A short one keeps the
    // test quick, and since it is a setting of the whole application it is put back to 400 at the
    // end.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(60);
    librarySongs = {albumSong(1, QStringLiteral("a1"), QStringLiteral("Mina"), QStringLiteral("Tide"), 10, 2020),
                    albumSong(2, QStringLiteral("a2"), QStringLiteral("Mina"), QStringLiteral("Tide"), 10, 2020)};
    load();
    auto* view = new AlbumsView(1000, window.get());
    view->resize(1000, 700);
    show();
    QTRY_COMPARE(view->grid()->cards().size(), 1);
    auto* card = qobject_cast<AlbumCard*>(view->grid()->cards().value(0));
    ASSERT_NE(card, nullptr);
    QTest::mouseDClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(titles(plays[0].tracks), QStringLiteral("a1 a2"));
    EXPECT_EQ(plays[0].start, 0);
    EXPECT_FALSE(plays[0].options.shuffled);
    // The label stays the Japanese source text even while the interface is in English. It is
    // translated when shown, as labelLineText does.
    EXPECT_EQ(plays[0].options.label, QStringLiteral("アルバムから再生"));
    EXPECT_EQ(plays[0].options.name, QStringLiteral("Tide"));
    // Playing from a card passes on a square of the card's size as the starting place, which the
    // play button of the album screen does not do.
    ASSERT_TRUE(plays[0].options.from.has_value());
    EXPECT_EQ(plays[0].options.from->size(), QSizeF(card->size(), card->size()));
    // Twice the double-click interval, so an open still pending from the first press would have
    // happened by now.
    QTest::qWait(120);
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::songs));  // the double click did not open

    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::songs));  // waits for a second click
    // The place names the album by its id as text, the form AlbumView takes in its constructor.
    QTRY_COMPARE(nav->place(), DeskPlace(DeskSection::album, QStringLiteral("10")));
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(400);
}

TEST_F(AlbumsViewTest, SearchFromTheAlbumsScreenShowsSongResults) {
    // "blue" is in the title of the first song and in the album of the second, and the third has
    // it nowhere.
    librarySongs = {albumSong(1, QStringLiteral("Blue Harbour"), QStringLiteral("Mina"), QStringLiteral("Tide"), 10),
                    albumSong(2, QStringLiteral("Red Sky"), QStringLiteral("Ezra"), QStringLiteral("Blue Rooms"), 20),
                    albumSong(3, QStringLiteral("Green"), QStringLiteral("Bo"), QStringLiteral("Roads"), 30)};
    load();
    DeskFrameOptions frame;
    // Both sections need a factory here: a search started on the albums screen shows its results
    // in the view registered for songs.
    frame.views[DeskSection::songs] = [](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new SongsView(a.mainWidth, p);
    };
    frame.views[DeskSection::albums] = [](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new AlbumsView(a.mainWidth, p);
    };
    auto* shell = new DeskShell(&services, nullptr, nullptr, prefs, frame, window.get());
    shell->resize(1280, 800);
    shell->nav().go(DeskSection::albums);
    ASSERT_NE(qobject_cast<AlbumsView*>(shell->mainView()), nullptr);
    shell->nav().setQuery(QStringLiteral("blue"));
    // The main view is asked for again because setting a query replaced the albums view. The later
    // change of the query keeps this same SongsView and changes its rows.
    auto* results = qobject_cast<SongsView*>(shell->mainView());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->head()->titleLabel()->text(), QStringLiteral("Results for \"blue\""));
    // Title or album, sorted by artist.
    EXPECT_EQ(titles(results->shown()), QStringLiteral("Red Sky Blue Harbour"));
    // Both words have to match, but they may do so in different fields: "blue" in the title and
    // "mina" in the artist. The second song has "blue" in its album but another artist.
    shell->nav().setQuery(QStringLiteral("blue mina"));
    EXPECT_EQ(titles(results->shown()), QStringLiteral("Blue Harbour"));
    shell->nav().clearSearch();
    EXPECT_NE(qobject_cast<AlbumsView*>(shell->mainView()), nullptr);
}

class AlbumViewTest : public LibraryFixture {
protected:
    // Reloads the library before building the screen, so librarySongs must be filled first. The
    // window owns the returned view. The default width gives the large cover, and 799 is just
    // under the limit for the small one.
    AlbumView* build(const QString& id, double width = 1000) {
        test::waitFor(library->reload());
        auto* view = new AlbumView(id, width, width + 240, window.get());
        view->resize(int(width), 700);
        return view;
    }
};

TEST_F(AlbumViewTest, FactsTableAndPlay) {
    Track a = albumSong(1, QStringLiteral("One"), QStringLiteral("Mina"), QStringLiteral("Tide"), 10, 2021, 0, 29);
    Track b = albumSong(2, QStringLiteral("Two"), QStringLiteral("Mina"), QStringLiteral("Tide"), 10, 2021, 0, 30);
    b.path = QStringLiteral("/music/2.flac");
    b.mime = QStringLiteral("audio/flac");
    Track c = albumSong(3, QStringLiteral("Three"), QStringLiteral("Mina"), QStringLiteral("Tide"), 10, 2021, 0, 60);
    // Given in reverse, so the later "One Two Three" has to come from the track numbers.
    librarySongs = {c, b, a};
    auto* view = build(QStringLiteral("10"));
    ASSERT_TRUE(view->album().has_value());
    EXPECT_EQ(view->titleText()->text(), QStringLiteral("Tide"));
    // 29 + 30 + 60 = 119 seconds round to 2 minutes. The formats come from the file names, and MP3
    // is named once although two songs have it.
    EXPECT_EQ(view->infoLabel()->text(), QStringLiteral("Mina · 2021 · 3 songs · 2 min · MP3 · FLAC"));
    EXPECT_EQ(view->cover()->side(), 180);
    ASSERT_NE(view->table(), nullptr);
    EXPECT_TRUE(view->table()->params().inAlbum);
    EXPECT_EQ(view->table()->params().playLabel, QStringLiteral("アルバムから再生"));
    EXPECT_EQ(view->table()->params().playName, QStringLiteral("Tide"));
    // No sort column means the album's own order. That differs from sorting by title, as the end
    // of the test shows.
    EXPECT_EQ(view->controller()->sort(), std::nullopt);
    EXPECT_EQ(titles(view->table()->shown()), QStringLiteral("One Two Three"));  // album order
    view->play(true);
    ASSERT_EQ(plays.size(), 1);
    EXPECT_TRUE(plays[0].options.shuffled);
    EXPECT_FALSE(plays[0].options.from.has_value());
    EXPECT_EQ(plays[0].options.label, QStringLiteral("アルバムから再生"));

    // A sort chosen in the table lasts across a library reload of the same screen.
    view->controller()->sortBy(SongCol::title);
    test::waitFor(library->reload());
    // By title "Three" comes before "Two". Going back to track order after the reload would give
    // "One Two Three".
    EXPECT_EQ(titles(view->table()->shown()), QStringLiteral("One Three Two"));
}

TEST_F(AlbumViewTest, NarrowCoverAndNoYear) {
    librarySongs = {albumSong(1, QStringLiteral("One"), QStringLiteral("Mina"), QStringLiteral("Tide"), 10)};
    auto* view = build(QStringLiteral("10"), 799);
    EXPECT_EQ(view->cover()->side(), 140);
    // 180 seconds are 3 minutes, the count takes its singular form, and the missing year leaves no
    // empty place between the dots.
    EXPECT_EQ(view->infoLabel()->text(), QStringLiteral("Mina · 1 song · 3 min · MP3"));
}

TEST_F(AlbumViewTest, AlbumNotFound) {
    librarySongs = {albumSong(1, QStringLiteral("One"), QStringLiteral("Mina"), QStringLiteral("Tide"), 10)};
    // "x" is no number and "11" is one that no album has. Both must end in the same note and not
    // in an error or an empty table.
    for (const QString& id : {QStringLiteral("x"), QStringLiteral(""), QStringLiteral("11")}) {
        auto* view = build(id);
        EXPECT_FALSE(view->album().has_value()) << id.toStdString();
        ASSERT_NE(view->notFound(), nullptr);
        EXPECT_EQ(static_cast<CenterNote*>(view->notFound())->text(), QStringLiteral("Album not found"));
        EXPECT_EQ(view->table(), nullptr);
    }
    // The album vanishes after a rescan.
    auto* view = build(QStringLiteral("10"));
    ASSERT_TRUE(view->album().has_value());
    // The view is not rebuilt here, so the note can only appear if the open screen follows the
    // library's changes.
    librarySongs.clear();
    test::waitFor(library->reload());
    EXPECT_NE(view->notFound(), nullptr);
}

}  // namespace
}  // namespace orlun::test
