#pragma once
// The Artists screen: every artist of the library as a grid of round portrait cards in one
// of three orders (name, most songs, recently added), chosen with the sort button beside the
// title. The order lives with the screen. Follows the media library. Thread: main thread.

#include <QList>
#include <QPointer>
#include <QWidget>

#include "library/artist.h"
#include "ui/library/card_grid.h"

class QStackedLayout;

namespace orlun {

class CenterNote;
class MainHead;
class MediaLibrary;
class SmallButton;

enum class ArtistSort { name, songs, added };

QString artistSortLabel(ArtistSort sort);
// A sorted copy: name key ascending, song count descending, or newest added first.
QList<Artist> sortArtists(const QList<Artist>& artists, ArtistSort sort);

class ArtistsView : public QWidget {
    Q_OBJECT
public:
    // `width` is the content width; `parent` carries the app scope.
    ArtistsView(double width, QWidget* parent);

    // Wanted card width: 140 from a content width of 800, else 120.
    static double tileFor(double width);
    // 18 px between columns and rows, rows 44 px taller than a card, insets 20 left and
    // right, 6 top, 20 bottom.
    static CardGridMetrics gridMetrics();

    ArtistSort sort() const noexcept { return _sort; }
    void setSort(ArtistSort sort);
    const QList<Artist>& artists() const noexcept { return _artists; }
    MainHead* head() const noexcept { return _head; }
    SmallButton* sortButton() const noexcept { return _sortButton; }
    CardGrid* grid() const noexcept { return _grid; }
    CenterNote* emptyNote() const noexcept { return _empty; }
    void openSortMenu(QPointF windowPos);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    double _width;
    ArtistSort _sort = ArtistSort::name;
    QPointer<MediaLibrary> _library;
    QList<Artist> _artists;
    MainHead* _head = nullptr;
    SmallButton* _sortButton = nullptr;
    QStackedLayout* _stack = nullptr;
    CardGrid* _grid = nullptr;
    CenterNote* _empty = nullptr;
};

}  // namespace orlun
