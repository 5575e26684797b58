/*
 * Describes the artist list to CardListScreen through one Kind: the orders with their labels and
 * sort functions, where the items come from, and how to build a grid of ArtistCards. The base
 * calls these through the Kind on each rebuild, so this class adds little beyond its constructor
 * and card measurements.
 */
#include "ui/library/artists_view.h"

#include <functional>

#include "widgets/desk_text.h"
#include "ui/library/artist_card.h"
#include "ui/library/song_col.h"
#include "ui/library/sorted_by_key.h"

namespace orlun {
namespace {

// The base keeps a reference to the Kind, not a copy, so it is a static that outlives every
// screen. Name comes first in sorts and is therefore the initial order.
const CardListScreen<Artist, ArtistSort>::Kind& artistsKind() {
    static const CardListScreen<Artist, ArtistSort>::Kind kind{
        .objectName = QStringLiteral("artistsView"),
        .sorts = {ArtistSort::name, ArtistSort::songs, ArtistSort::added},
        .sortLabel = artistSortLabel,
        .sorted = sortArtists,
        .itemsOf = [](const MediaLibrary& library) -> const QList<Artist>& { return library.artists(); },
        .unitJa = QStringLiteral("人"),
        .nounEn = QStringLiteral("artist"),
        .tileFor = ArtistsView::tileFor,
        .grid = [](const QList<Artist>& artists, double tile) {
            // The factory made by cardsOf holds its own list of the artists, so cards created
            // later while scrolling do not depend on the screen's list.
            return new CardGrid(int(artists.size()), tile, ArtistsView::gridMetrics(),
                                CardGrid::cardsOf<ArtistCard>(artists));
        },
    };
    return kind;
}

}  // namespace

QString artistSortLabel(ArtistSort sort) {
    switch (sort) {
        case ArtistSort::name: return dt(QStringLiteral("名前順"), QStringLiteral("Name"));
        case ArtistSort::songs: return dt(QStringLiteral("曲の多い順"), QStringLiteral("Most songs"));
        case ArtistSort::added: return dt(QStringLiteral("追加日の新しい順"), QStringLiteral("Recently added"));
    }
    return {};
}

// The comparison picks the direction: less puts the smallest name key first, greater puts the
// highest song count or the latest added value first.
QList<Artist> sortArtists(const QList<Artist>& artists, ArtistSort sort) {
    switch (sort) {
        case ArtistSort::name:
            return sortedByKey(artists, [](const Artist& a) { return sortKey(a.name); }, std::less<>());
        case ArtistSort::songs:
            return sortedByKey(artists, [](const Artist& a) { return qint64(a.tracks.size()); }, std::greater<>());
        case ArtistSort::added:
            return sortedByKey(artists, [](const Artist& a) { return qint64(a.added); }, std::greater<>());
    }
    return artists;
}

// Crossing 800 in either direction changes the result, and that is what makes CardScreen build a
// new grid on a resize.
double ArtistsView::tileFor(double width) { return width >= 800 ? 140 : 120; }

CardGridMetrics ArtistsView::gridMetrics() {
    return CardGridMetrics{.gapX = 18, .gapY = 18, .extra = 44, .left = 20, .right = 20, .top = 6, .bottom = 20};
}

ArtistsView::ArtistsView(double width, QWidget* parent)
    : CardListScreen(artistsKind(), dt(QStringLiteral("アーティスト"), QStringLiteral("Artists")),
                     dt(QStringLiteral("アーティストがありません"), QStringLiteral("No artists")), width, parent) {
    // Builds the first grid through virtual methods, so it has to wait until the base has its Kind
    // and order.
    follow();
}

}  // namespace orlun
