/*
 * Describes the albums screen to the generic CardListScreen through one shared Kind, which bundles
 * the sort choices, their labels, the sorting, the source list, the tile width and the grid
 * factory. A new sort order needs an entry in `sorts` and a case in both albumSortLabel() and
 * sortAlbums().
 */
#include "ui/library/albums_view.h"

#include <functional>

#include "widgets/desk_text.h"
#include "ui/library/album_grid.h"
#include "ui/library/song_col.h"
#include "ui/library/sorted_by_key.h"

namespace orlun {
namespace {

const CardListScreen<Album, AlbumSort>::Kind& albumsKind() {
    static const CardListScreen<Album, AlbumSort>::Kind kind{
        .objectName = QStringLiteral("albumsView"),
        .sorts = {AlbumSort::artist, AlbumSort::title, AlbumSort::year, AlbumSort::added},
        .sortLabel = albumSortLabel,
        .sorted = sortAlbums,
        .itemsOf = [](const MediaLibrary& library) -> const QList<Album>& { return library.albums(); },
        .unitJa = QStringLiteral("枚"),
        .nounEn = QStringLiteral("album"),
        .tileFor = AlbumsView::tileFor,
        .grid = [](const QList<Album>& albums, double tile) -> CardGrid* { return new AlbumGrid(albums, tile); },
    };
    return kind;
}

}  // namespace

QString albumSortLabel(AlbumSort sort) {
    switch (sort) {
        case AlbumSort::artist: return dt(QStringLiteral("アルバムアーティスト順"), QStringLiteral("Album artist"));
        case AlbumSort::title: return dt(QStringLiteral("名前順"), QStringLiteral("Title"));
        case AlbumSort::year: return dt(QStringLiteral("リリース年の新しい順"), QStringLiteral("Newest year"));
        case AlbumSort::added: return dt(QStringLiteral("追加日の新しい順"), QStringLiteral("Recently added"));
    }
    return {};
}

QList<Album> sortAlbums(const QList<Album>& albums, AlbumSort sort) {
    switch (sort) {
        case AlbumSort::artist:
            // Pairs compare by artist first and by title only for equal artists, so an artist's
            // albums stay together in title order.
            return sortedByKey(
                albums, [](const Album& a) { return std::pair(sortKey(a.artist), sortKey(a.title)); }, std::less<>());
        case AlbumSort::title:
            return sortedByKey(albums, [](const Album& a) { return sortKey(a.title); }, std::less<>());
        case AlbumSort::year:
            // std::greater puts the highest year first, so albums with year 0 come after all those
            // with a positive year.
            return sortedByKey(albums, [](const Album& a) { return qint64(a.year); }, std::greater<>());
        case AlbumSort::added:
            return sortedByKey(albums, [](const Album& a) { return qint64(a.added); }, std::greater<>());
    }
    return albums;
}

double AlbumsView::tileFor(double width) {
    // The limits belong to the larger tile: 799 gives 136, 800 gives 156 and 1300 gives 176.
    if (width < 800) return 136;
    if (width < 1300) return 156;
    return 176;
}

AlbumsView::AlbumsView(double width, QWidget* parent)
    : CardListScreen(albumsKind(), dt(QStringLiteral("アルバム"), QStringLiteral("Albums")),
                     dt(QStringLiteral("アルバムがありません"), QStringLiteral("No albums")), width, parent) {
    follow();
}

// The cast relies on the `grid` factory in albumsKind() making an AlbumGrid; a null grid stays
// null.
AlbumGrid* AlbumsView::grid() const { return static_cast<AlbumGrid*>(cardGrid()); }

}  // namespace orlun
