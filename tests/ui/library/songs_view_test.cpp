// The songs screen: search filter, title and counts, missing songs and playing all.

#include <gtest/gtest.h>

#include <QApplication>

#include "library_fixture.h"
#include "shell/desk_shell.h"
#include "widgets/elided_label.h"
#include "widgets/main_head.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_controller.h"
#include "ui/library/songs_view.h"

namespace orlun::test {
namespace {

// Only 1 takes the singular, so 0 reads "0 songs". Thousands are grouped with commas in both
// languages.
TEST(SongsText, Counts) {
    setEnglish(true);
    EXPECT_EQ(songsText(1), QStringLiteral("1 song"));
    EXPECT_EQ(songsText(0), QStringLiteral("0 songs"));
    EXPECT_EQ(songsText(1000), QStringLiteral("1,000 songs"));
    EXPECT_EQ(countText(1234567), QStringLiteral("1,234,567"));
    setEnglish(false);
    EXPECT_EQ(songsText(1000), QStringLiteral("1,000 曲"));
    setEnglish(true);
}

// Each word of the query must be found, in any of the fields and in any case: "MINA  tide" finds
// Blue through its artist and its album, while adding "zzz" loses it.
TEST(SongFilterTest, EveryWordInTitleArtistOrAlbum) {
    SongFilter f;
    Track a = song(1, QStringLiteral("Blue"), QStringLiteral("Mina Aoki"), QStringLiteral("Tidelines"));
    Track b = song(2, QStringLiteral("Red"), QStringLiteral("Ezra"), QStringLiteral("Signals"));
    b.albumArtist = QStringLiteral("mina");
    const QList<Track> all{a, b};
    EXPECT_EQ(titles(f.filter(all, QStringLiteral("MINA  tide"))), QStringLiteral("Blue"));
    EXPECT_EQ(titles(f.filter(all, QStringLiteral("mina tide zzz"))), QString());
    // A query of spaces holds no words and so filters nothing out.
    EXPECT_EQ(f.filter(all, QStringLiteral("   ")).size(), 2);
    // Kept alive during the next call, so the equal address below can only mean a shared list and
    // not freed memory used again.
    const QList<Track> once = f.filter(all, QStringLiteral("red"));
    EXPECT_EQ(f.filter(all, QStringLiteral("red")).constData(), once.constData());  // memo
    const QList<Track> none;
    // Joining an empty list hands back the first one without copying its data.
    EXPECT_EQ(f.join(all, none).constData(), all.constData());
}

// Words are split at ASCII white space only; other spaces (ideographic, no-break) belong to
// the word they stand in.
TEST(SongFilterTest, WordsSplitAtAsciiWhiteSpaceOnly) {
    const QList<Track> all{
        song(1, QStringLiteral("Blue"), QStringLiteral("Mina Aoki"), QStringLiteral("Tidelines")),
        song(2, QStringLiteral("雨\u3000夜"), QStringLiteral("Ezra"), QStringLiteral("Signals"))};
    struct Case {
        QString query;
        QString titles;
    };
    // "夜 雨" is two words, each found in the title whatever their order. With the ideographic space
    // it is one word, and the title holds it only the other way round, so nothing matches. The
    // no-break space likewise differs from the plain one in "Mina Aoki".
    const Case cases[] = {
        {QStringLiteral("mina\ttide"), QStringLiteral("Blue")},
        {QStringLiteral("\r\nmina\v\ftide\n"), QStringLiteral("Blue")},
        {QStringLiteral("mina\u00A0aoki"), QString()},
        {QStringLiteral("夜 雨"), QStringLiteral("雨\u3000夜")},
        {QStringLiteral("夜\u3000雨"), QString()},
        {QStringLiteral("\t \n"), QStringLiteral("Blue 雨\u3000夜")},
    };
    for (const Case& c : cases) {
        // A new filter for each case, so no remembered result carries over.
        SongFilter f;
        EXPECT_EQ(titles(f.filter(all, c.query)), c.titles) << c.query.toStdString();
    }
}

class SongsViewTest : public LibraryFixture {
protected:
    // Waits for the reload before making the view, so its first state already has the songs.
    // Songs, missing songs and preferences a test needs from the start are set before this call.
    void build() {
        test::waitFor(library->reload());
        view = new SongsView(1280, window.get());
        view->resize(1280, 700);
    }
    SongsView* view = nullptr;
};

TEST_F(SongsViewTest, SearchTitleAndPlayLabels) {
    librarySongs = {song(1, QStringLiteral("Blue"), QStringLiteral("Mina")),
                    song(2, QStringLiteral("Red"), QStringLiteral("Ezra"))};
    build();
    EXPECT_EQ(view->head()->titleLabel()->text(), QStringLiteral("Songs"));
    EXPECT_EQ(view->head()->subtitleLabel()->text(), QStringLiteral("2 songs"));
    // Spaces alone do not count as a search.
    nav->setQuery(QStringLiteral("   "));
    EXPECT_FALSE(view->searching());
    // The ends are trimmed for the title and the play name, but the double space inside stays as
    // typed.
    nav->setQuery(QStringLiteral("  mi  blue "));
    EXPECT_EQ(view->head()->titleLabel()->text(), QStringLiteral("Results for \"mi  blue\""));
    EXPECT_EQ(view->head()->subtitleLabel()->text(),
              QStringLiteral("1 song · in titles, artists and albums"));
    view->playAll(false);
    ASSERT_EQ(plays.size(), 1);
    // While searching, a play call carries the search label and the query as its name.
    EXPECT_EQ(plays[0].options.label, QStringLiteral("検索から再生"));
    EXPECT_EQ(plays[0].options.name, QStringLiteral("mi  blue"));
    nav->setQuery(QStringLiteral("nothing"));
    EXPECT_EQ(view->table()->params().emptyText, QStringLiteral("Nothing found"));
}

TEST_F(SongsViewTest, MissingSongsAreListedButNotPlayed) {
    librarySongs = {song(1, QStringLiteral("b")), song(2, QStringLiteral("a"))};
    sync.missing = {missingSong(7, QStringLiteral("m1")), missingSong(8, QStringLiteral("m2")),
                    missingSong(9, QStringLiteral("m3"))};
    // Set before the view is built, so the missing songs are in its first list.
    prefs->setShowMissing(true);
    build();
    EXPECT_TRUE(view->missingRow()->isVisibleTo(view));
    EXPECT_EQ(view->missingCountText(), QStringLiteral("(3)"));
    // The count covers everything listed: 2 songs in the library plus 3 missing.
    EXPECT_EQ(view->head()->subtitleLabel()->text(), QStringLiteral("5 songs"));
    view->controller()->sortBy(SongCol::title, true);
    view->playAll(true);
    ASSERT_EQ(plays.size(), 1);
    // Titles a and b are songs 2 and 1, in the sorted order of the table. The three missing songs
    // are dropped, and shuffling is only passed on as an option.
    EXPECT_EQ(titles(plays[0].tracks), QStringLiteral("a b"));
    EXPECT_TRUE(plays[0].options.shuffled);
    EXPECT_EQ(plays[0].options.label, QStringLiteral("曲から再生"));
    EXPECT_EQ(plays[0].options.name, QStringLiteral("すべての曲"));
    nav->setQuery(QStringLiteral("m"));  // only missing songs match
    EXPECT_TRUE(view->playable().isEmpty());
    view->playAll(false);
    // Nothing playable is shown, so the second playAll makes no play call.
    EXPECT_EQ(plays.size(), 1);
    sync.isStarted = false;
    // Tells the view that sync has stopped. The missing row and its songs then go, and with the
    // query "m" still set nothing is left to show.
    sync.poke();
    EXPECT_FALSE(view->missingRow()->isVisibleTo(view));
    EXPECT_EQ(view->shown().size(), 0);
}

TEST_F(SongsViewTest, SearchKeepsTheSortedOrderThroughSortAndQueryChanges) {
    // Songs 1 and 2 tie on every sort key (case folds), as do 5 and 6 (kana folds).
    auto make = [](qint64 id, const char* title, const char* artist, const char* album, int track) {
        return song(id, QString::fromUtf8(title), QString::fromUtf8(artist), QString::fromUtf8(album),
                    track);
    };
    librarySongs = {make(1, "Rain", "Mina", "Blue", 2),    make(2, "rain", "Mina", "Blue", 2),
                    make(3, "Night", "Ezra", "Dawn", 1),   make(4, "Sun", "Ezra", "Rainy", 3),
                    make(5, "カラス", "Kana", "Sky", 1),   make(6, "からす", "Kana", "Sky", 1),
                    make(7, "Brain", "Zoe", "Night", 4),   make(8, "Tide", "Mina", "Red", 1)};
    // Play counts by song id: 3 and 7 tie at 5, 1 has 2, and the others have none.
    sync.plays = {{3, 5}, {7, 5}, {1, 2}};
    build();
    // Gives the reference sort the same counts the view reads from the sync base.
    auto playsOf = [this](const Track& t) { return sync.playCountOf(t); };
    // Each step changes the sort or the query of the one before.
    const struct {
        std::optional<SongCol> sort;
        bool ascending;
        const char* query;
    } steps[] = {
        {SongCol::artist, true, ""},     {SongCol::artist, true, "ra"},
        {SongCol::artist, true, "rain"}, {SongCol::title, true, "rain"},
        {SongCol::title, false, "rain"}, {SongCol::title, false, "r"},
        {SongCol::album, true, "r"},     {SongCol::plays, false, "r"},
        {SongCol::plays, false, ""},     {std::nullopt, false, "mina"},
        {SongCol::artist, true, "カ"},   {SongCol::artist, true, ""},
    };
    // The steps narrow the query (ra to rain), widen it (rain to r), replace it and clear it, with
    // sort changes between them, so an order carried over from the step before would show up as a
    // mismatch.
    for (const auto& step : steps) {
        view->controller()->sortBy(step.sort, step.ascending);
        nav->setQuery(QString::fromUtf8(step.query));
        // Filtering first and sorting the matches gives the same list.
        SongFilter fresh;
        const QString expected = FakeTableSync::ids(
            sortSongs(fresh.filter(library->tracks(), QString::fromUtf8(step.query)), step.sort,
                      step.ascending, playsOf));
        // Compares ids, because songs 1 and 2 would be hard to tell apart by title and their order
        // is part of what is checked.
        EXPECT_EQ(FakeTableSync::ids(view->shown()), expected) << step.query;
        EXPECT_EQ(FakeTableSync::ids(view->table()->shown()), expected) << step.query;
    }
    // New play counts sort again under the same query.
    view->controller()->sortBy(SongCol::plays, false);
    nav->setQuery(QStringLiteral("i"));
    // Songs 3 and 7 lead with 5 plays each, then 1 with 2. The unplayed ones follow by artist and
    // album: 4 (Ezra), 2 (Mina, Blue), 8 (Mina, Red). Songs 5 and 6 have no "i" in any searched
    // field.
    EXPECT_EQ(FakeTableSync::ids(view->shown()), QStringLiteral("3,7,1,4,2,8"));
    sync.plays.insert(8, 9);
    // The new count and version are in place before poke notifies the view, so the sort it sets
    // off reads the new values.
    ++sync.version;
    sync.poke();
    // Song 8 now has 9 plays and moves from last to first; the others keep their order.
    EXPECT_EQ(FakeTableSync::ids(view->shown()), QStringLiteral("8,3,7,1,4,2"));
    EXPECT_EQ(FakeTableSync::ids(view->table()->shown()), QStringLiteral("8,3,7,1,4,2"));
}

TEST_F(SongsViewTest, EmptyLibraryText) {
    build();
    EXPECT_EQ(view->table()->params().emptyText,
              QStringLiteral("No songs found in your music folders"));
}

// The shell makes its first view before the window has its final size; the table's
// columns follow the window and the table from there, without waiting for a new view.
TEST_F(SongsViewTest, ColumnsFollowTheWindowFromTheFirstLayout) {
    librarySongs = {song(1, QStringLiteral("Blue"), QStringLiteral("Mina"))};
    test::waitFor(library->reload());
    DeskFrameOptions frame;
    // The shell builds its main view through this factory, giving it the window width known at
    // that moment.
    frame.views[DeskSection::songs] = [](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new SongsView(a.windowWidth, p);
    };
    auto* shell = new DeskShell(&services, nullptr, nullptr, prefs, frame, window.get());
    // Qt delivers a resize at once only to a visible widget, and the loop below checks the columns
    // straight after resizing.
    show();
    auto names = [shell] {
        QStringList out;
        auto* songs = qobject_cast<SongsView*>(shell->mainView());
        if (songs == nullptr) return QStringLiteral("no songs view");
        for (const TableColumn& c : songs->table()->columns()) {
            // The number column has no SongCol, so it is written as "#".
            out.append(c.col ? colName(*c.col) : QStringLiteral("#"));
        }
        return out.join(QLatin1Char(' '));
    };
    struct Case {
        int width;
        const char* columns;
    };
    // Widening to 1500 adds Plays, and narrowing to 900 takes Album away. The width of 1100 comes
    // back at the end to show that a dropped column returns.
    for (const Case& c : {Case{1100, "# Title Artist Album Time Format"},
                          Case{1500, "# Title Artist Album Time Format Plays"},
                          Case{900, "# Title Artist Time Format"},
                          Case{1100, "# Title Artist Album Time Format"}}) {
        shell->resize(c.width, 800);
        EXPECT_EQ(names(), QString::fromLatin1(c.columns)) << c.width;
        // Asked for again at each width and not kept from the last round, so the check is on the
        // view the shell shows now.
        auto* songs = qobject_cast<SongsView*>(shell->mainView());
        ASSERT_NE(songs, nullptr);
        // Every column fits: the fixed widths leave the title its 220 px.
        int fixed = 0;
        for (const TableColumn& col : songs->table()->columns()) fixed += col.width;
        // The two 24s are space beside the columns, so the table must be at least 268 px wider
        // than the sum of the column widths.
        EXPECT_GE(songs->table()->width() - 24 - fixed - 24, 220) << c.width;
    }
}

}  // namespace
}  // namespace orlun::test
