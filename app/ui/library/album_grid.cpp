/*
 * Gives the card grid its album spacing and cards; the base reads `albums` before the list is
 * moved into _albums.
 */
#include "ui/library/album_grid.h"

#include "ui/library/album_card.h"

namespace orlun {

CardGridMetrics AlbumGrid::metrics() {
    return CardGridMetrics{.gapX = 16, .gapY = 18, .extra = 46, .left = 20, .right = 20, .top = 4, .bottom = 20};
}

AlbumGrid::AlbumGrid(QList<Album> albums, double tile, QWidget* parent)
    : CardGrid(int(albums.size()), tile, metrics(), cardsOf<AlbumCard>(albums), parent), _albums(std::move(albums)) {}

}  // namespace orlun
