// The artist screens: the artist list (orders, counts, grid sizing), the cards, and the
// artist screen (exact match, album strip, portrait size, table, play).

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include "library_fixture.h"
#include "widgets/elided_label.h"
#include "widgets/main_head.h"
#include "widgets/small_button.h"
#include "ui/library/album_card.h"
#include "ui/library/artist_card.h"
#include "ui/library/artist_view.h"
#include "ui/library/artists_view.h"
#include "ui/library/center_note.h"
#include "ui/library/cover_box.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_controller.h"

namespace orlun::test {
namespace {

// Each song lasts two minutes, which makes the playing time on the artist screen easy to work out.
// As in the album tests, the id doubles as the track number.
Track artistSong(qint64 id, QString title, QString artist, QString album, qint64 albumId, int year = 0,
                 qint64 added = 0) {
    Track t = song(id, std::move(title), std::move(artist), std::move(album), int(id));
    t.albumId = albumId;
    t.year = year;
    t.added = added;
    t.duration = std::chrono::seconds(120);
    return t;
}

class ArtistsTest : public LibraryFixture {
protected:
    // The base class runs first because the library is in use at the end of this method. The songs
    // are loaded once here, so a test that edits librarySongs has to reload by itself.
    void SetUp() override {
        LibraryFixture::SetUp();
        // Sora: two albums, three songs; Ezra: one song added last; "アイ" in katakana.
        librarySongs = {artistSong(1, QStringLiteral("s1"), QStringLiteral("Sora"), QStringLiteral("Moon"), 1, 2019, 10),
                        artistSong(2, QStringLiteral("s2"), QStringLiteral("Sora"), QStringLiteral("Moon"), 1, 2019, 10),
                        artistSong(3, QStringLiteral("s3"), QStringLiteral("Sora"), QStringLiteral("Town"), 2, 2023, 20),
                        artistSong(4, QStringLiteral("e1"), QStringLiteral("Ezra"), QStringLiteral("Signals"), 3, 0, 99),
                        artistSong(5, QStringLiteral("k1"), QStringLiteral("あお"), QStringLiteral("Blue"), 4, 0, 5),
                        artistSong(6, QStringLiteral("k2"), QStringLiteral("アイ"), QStringLiteral("Eye"), 5, 0, 5)};
        test::waitFor(library->reload());
    }
    static QStringList names(const QList<Artist>& artists) {
        QStringList out;
        for (const Artist& a : artists) out.append(a.name);
        return out;
    }
};

TEST_F(ArtistsTest, ArtistListOrdersAndCounts) {
    auto* view = new ArtistsView(1000, window.get());
    view->resize(1000, 700);
    show();
    EXPECT_EQ(view->head()->subtitleLabel()->text(), QStringLiteral("4 artists"));
    EXPECT_EQ(view->sortButton()->text(), QStringLiteral("Sort: Name"));
    // Katakana "アイ" sorts as hiragana "あい", before "あお".
    EXPECT_EQ(names(view->artists()),
              (QStringList{QStringLiteral("Ezra"), QStringLiteral("Sora"), QStringLiteral("アイ"), QStringLiteral("あお")}));
    // Sora has three songs and the others one each, so only the first place is certain and only it
    // is checked.
    view->setSort(ArtistSort::songs);
    EXPECT_EQ(view->artists().first().name, QStringLiteral("Sora"));
    EXPECT_EQ(view->sortButton()->text(), QStringLiteral("Sort: Most songs"));
    // Ezra's single song carries the highest added value, 99, so the latest addition comes first.
    view->setSort(ArtistSort::added);
    EXPECT_EQ(view->artists().first().name, QStringLiteral("Ezra"));

    ASSERT_NE(view->grid(), nullptr);
    EXPECT_EQ(view->grid()->tile(), 140);
    const CardGridLayout l = view->grid()->layout();
    EXPECT_EQ(l.columns, 6);          // floor((1000 - 40 + 18) / 158)
    EXPECT_NEAR(l.card, 145, 1e-9);   // (960 - 5 x 18) / 6
    // The 145 px card plus 44 px for the texts under it.
    EXPECT_NEAR(l.rowHeight, 189, 1e-9);
    QTRY_COMPARE(view->grid()->cards().size(), 4);
    // The order by addition chosen above still holds, which is why Ezra is at index 0.
    auto* card = qobject_cast<ArtistCard*>(view->grid()->cards().value(0));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->artist().name, QStringLiteral("Ezra"));
    EXPECT_EQ(ArtistCard::countsText(card->artist()), QStringLiteral("1 album · 1 song"));
    const auto sora = ArtistView::findArtist(library->artists(), QStringLiteral("Sora"));
    ASSERT_TRUE(sora.has_value());
    EXPECT_EQ(ArtistCard::countsText(*sora), QStringLiteral("2 albums · 3 songs"));
    // Switched for one check, as the Japanese counts use their own counter words and no plural,
    // and switched back at once for the English texts that follow.
    setEnglish(false);
    EXPECT_EQ(ArtistCard::countsText(*sora), QStringLiteral("2 枚 · 3 曲"));
    setEnglish(true);

    card->play();
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays[0].options.label, QStringLiteral("アーティストから再生"));
    EXPECT_EQ(plays[0].options.name, QStringLiteral("Ezra"));
    // Called directly and not through a double click, so there is no starting rectangle.
    EXPECT_FALSE(plays[0].options.from.has_value());
    card->open();
    // An artist is addressed by name, unlike an album, which has a numeric id.
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::artist, QStringLiteral("Ezra")));

    view->resize(799, 700);
    EXPECT_EQ(view->grid()->tile(), 120);
}

TEST_F(ArtistsTest, ArtistScreen) {
    auto* view = new ArtistView(QStringLiteral("Sora"), 1000, 1240, window.get());
    view->resize(1000, 700);
    ASSERT_TRUE(view->artist().has_value());
    // Three songs of 120 seconds give 6 minutes. The two songs of "Moon" count as one album.
    EXPECT_EQ(view->infoLabel()->text(), QStringLiteral("2 albums · 3 songs · 6 min"));
    EXPECT_EQ(view->portrait()->side(), 140);
    EXPECT_TRUE(view->portrait()->look().circle);
    // Two albums: the strip, newest year first.
    ASSERT_NE(view->strip(), nullptr);
    ASSERT_EQ(view->albums().size(), 2);
    EXPECT_EQ(view->albums()[0].title, QStringLiteral("Town"));
    // The strip is a scroll area, so the cards are found below its content widget.
    EXPECT_EQ(view->strip()->widget()->findChildren<AlbumCard*>().size(), 2);
    EXPECT_EQ(view->strip()->height(), 150);
    ASSERT_NE(view->table(), nullptr);
    EXPECT_EQ(view->controller()->sort(), SongCol::album);
    EXPECT_FALSE(view->table()->params().inAlbum);
    EXPECT_EQ(view->table()->params().playLabel, QStringLiteral("アーティストから再生"));
    // The table is ordered by album title, "Moon" before "Town", while the strip above puts "Town"
    // first because it is newer. The two orders are independent.
    EXPECT_EQ(titles(view->table()->shown()), QStringLiteral("s1 s2 s3"));
    view->play(false);
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays[0].options.name, QStringLiteral("Sora"));
    EXPECT_EQ(plays[0].tracks.size(), 3);

    // One album: no strip; a narrow screen has the small portrait.
    auto* ezra = new ArtistView(QStringLiteral("Ezra"), 799, 1040, window.get());
    // With a single album strip() is null, so callers have to check it.
    EXPECT_EQ(ezra->strip(), nullptr);
    EXPECT_EQ(ezra->portrait()->side(), 110);
}

TEST_F(ArtistsTest, ArtistNotFoundIsMatchedExactly) {
    // "sora" differs from "Sora" in case alone. Sorting folds case, but looking up an artist does
    // not.
    for (const QString& id : {QStringLiteral("sora"), QStringLiteral("Nobody")}) {
        auto* view = new ArtistView(id, 1000, 1240, window.get());
        EXPECT_FALSE(view->artist().has_value()) << id.toStdString();
        ASSERT_NE(view->notFound(), nullptr);
        EXPECT_EQ(static_cast<CenterNote*>(view->notFound())->text(), QStringLiteral("Artist not found"));
    }
    // Re-tagged away: the open screen turns to "Artist not found".
    auto* view = new ArtistView(QStringLiteral("Ezra"), 1000, 1240, window.get());
    ASSERT_TRUE(view->artist().has_value());
    // Index 3 is Ezra's only song in the list made by SetUp, so renaming its artist leaves nobody
    // called "Ezra". Moving entries in that list would break this step.
    librarySongs[3].artist = QStringLiteral("Ezra Vale");
    test::waitFor(library->reload());
    EXPECT_NE(view->notFound(), nullptr);
}

}  // namespace
}  // namespace orlun::test
