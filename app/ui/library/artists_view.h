#pragma once
// The Artists screen: every artist of the library as a grid of round portrait cards in one
// of three orders (name, most songs, recently added), chosen with the sort button beside the
// title. The order lives with the screen. Follows the media library. Thread: main thread.

#include <QList>

#include "library/artist.h"
#include "ui/library/card_list_screen.h"

namespace orlun {

enum class ArtistSort { name, songs, added };

QString artistSortLabel(ArtistSort sort);
// A sorted copy: name key ascending, song count descending, or newest added first.
QList<Artist> sortArtists(const QList<Artist>& artists, ArtistSort sort);

class ArtistsView : public CardListScreen<Artist, ArtistSort> {
    Q_OBJECT
public:
    // `width` is the content width; `parent` carries the app scope.
    ArtistsView(double width, QWidget* parent);

    // Wanted card width: 140 from a content width of 800, else 120.
    static double tileFor(double width);
    // 18 px between columns and rows, rows 44 px taller than a card, insets 20 left and
    // right, 6 top, 20 bottom.
    static CardGridMetrics gridMetrics();

    const QList<Artist>& artists() const noexcept { return items(); }
    // Null while there are no artists.
    CardGrid* grid() const noexcept { return cardGrid(); }
};

}  // namespace orlun
