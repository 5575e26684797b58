#include "ui/library/album_grid.h"

#include "ui/library/album_card.h"

namespace orlun {

CardGridMetrics AlbumGrid::metrics() {
    CardGridMetrics m;
    m.gapX = 16;
    m.gapY = 18;
    m.extra = 46;
    m.left = 20;
    m.right = 20;
    m.top = 4;
    m.bottom = 20;
    return m;
}

AlbumGrid::AlbumGrid(QList<Album> albums, double tile, QWidget* parent)
    : CardGrid(int(albums.size()), tile, metrics(),
               [this](int index, double width) -> QWidget* {
                   if (index < 0 || index >= _albums.size()) return nullptr;
                   return new AlbumCard(_albums.at(index), width);
               },
               parent),
      _albums(std::move(albums)) {}

}  // namespace orlun
