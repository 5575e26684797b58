#pragma once
// The Albums screen: every album of the library as a grid of cover cards in one of four
// orders (album artist, title, newest year, recently added), chosen with the sort button
// beside the title. The order lives with the screen. Follows the media library.
// Thread: main thread.

#include <QList>

#include "library/album.h"
#include "ui/library/card_list_screen.h"

namespace orlun {

class AlbumGrid;

enum class AlbumSort { artist, title, year, added };

// The menu label of an order ("Album artist" / "アルバムアーティスト順", ...).
QString albumSortLabel(AlbumSort sort);
// A sorted copy: artist = album artist key then title key; title = title key; year and
// added newest first. Keys are the song table's sortKey.
QList<Album> sortAlbums(const QList<Album>& albums, AlbumSort sort);

class AlbumsView : public CardListScreen<Album, AlbumSort> {
    Q_OBJECT
public:
    // `width` is the content width; `parent` carries the app scope.
    AlbumsView(double width, QWidget* parent);

    // The wanted card width for a content width: below 800 136, below 1300 156, else 176.
    static double tileFor(double width);

    const QList<Album>& albums() const noexcept { return items(); }
    // Null while there are no albums.
    AlbumGrid* grid() const;
};

}  // namespace orlun
