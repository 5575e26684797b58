#pragma once
// AlbumGrid: the albums as a grid of AlbumCards, in the given order, with cards about
// `tile` wide (16 px between columns, 18 between rows, rows 46 px taller than a card,
// insets 20 left and right, 4 top, 20 bottom). Thread: main thread.

#include <QList>

#include "library/album.h"
#include "ui/library/card_grid.h"

namespace orlun {

class AlbumGrid : public CardGrid {
    Q_OBJECT
public:
    static CardGridMetrics metrics();

    AlbumGrid(QList<Album> albums, double tile, QWidget* parent = nullptr);
    const QList<Album>& albums() const noexcept { return _albums; }

private:
    QList<Album> _albums;
};

}  // namespace orlun
