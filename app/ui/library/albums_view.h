#pragma once
// The Albums screen: every album of the library as a grid of cover cards in one of four
// orders (album artist, title, newest year, recently added), chosen with the sort button
// beside the title. The order lives with the screen. Follows the media library.
// Thread: main thread.

#include <QList>
#include <QPointer>
#include <QWidget>

#include "library/album.h"

class QStackedLayout;

namespace orlun {

class AlbumGrid;
class CenterNote;
class MainHead;
class MediaLibrary;
class SmallButton;

enum class AlbumSort { artist, title, year, added };

// The menu label of an order ("Album artist" / "アルバムアーティスト順", ...).
QString albumSortLabel(AlbumSort sort);
// A sorted copy: artist = album artist key then title key; title = title key; year and
// added newest first. Keys are the song table's sortKey.
QList<Album> sortAlbums(const QList<Album>& albums, AlbumSort sort);

class AlbumsView : public QWidget {
    Q_OBJECT
public:
    // `width` is the content width; `parent` carries the app scope.
    AlbumsView(double width, QWidget* parent);

    // The wanted card width for a content width: below 800 136, below 1300 156, else 176.
    static double tileFor(double width);

    AlbumSort sort() const noexcept { return _sort; }
    void setSort(AlbumSort sort);
    const QList<Album>& albums() const noexcept { return _albums; }
    MainHead* head() const noexcept { return _head; }
    SmallButton* sortButton() const noexcept { return _sortButton; }
    // Null while there are no albums.
    AlbumGrid* grid() const noexcept { return _grid; }
    CenterNote* emptyNote() const noexcept { return _empty; }
    // Opens the order menu below the sort button.
    void openSortMenu(QPointF windowPos);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    double _width;
    AlbumSort _sort = AlbumSort::artist;
    QPointer<MediaLibrary> _library;
    QList<Album> _albums;
    MainHead* _head = nullptr;
    SmallButton* _sortButton = nullptr;
    QStackedLayout* _stack = nullptr;
    AlbumGrid* _grid = nullptr;
    CenterNote* _empty = nullptr;
};

}  // namespace orlun
