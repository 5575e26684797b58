#pragma once
// CardGrid: a vertically scrolling grid of equal cards (the album and artist screens). The
// number of columns and the card width follow the grid's width and the wanted card width;
// cards are made only for the rows in view (and one row around them) and dropped when they
// leave it. Thread: main thread.

#include <QAbstractScrollArea>
#include <QList>
#include <QMap>
#include <functional>

namespace orlun {

struct CardGridMetrics {
    double gapX = 16;   // between columns
    double gapY = 18;   // between rows
    double extra = 46;  // a row is the card width plus this high
    double left = 20, right = 20, top = 4, bottom = 20;
};

struct CardGridLayout {
    int columns = 1;
    double card = 0;       // card width
    double rowHeight = 0;  // card + extra

    // Columns n = max(1, floor((W - insets + gapX) / (tile + gapX))); card
    // c = (W - insets - (n - 1) gapX) / n.
    static CardGridLayout of(double width, double tile, const CardGridMetrics& m);
    // Where card `index` lies in the scrolled content.
    QRectF cardRect(int index, const CardGridMetrics& m) const;
    double contentHeight(int count, const CardGridMetrics& m) const;
};

class CardGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Makes the widget of card `index`, `width` wide (the grid places and owns it).
    using CardFactory = std::function<QWidget*(int index, double width)>;

    CardGrid(int count, double tile, CardGridMetrics metrics, CardFactory factory,
             QWidget* parent = nullptr);

    // A factory of `Card(items[index], width)`.
    template <typename Card, typename Item>
    static CardFactory cardsOf(QList<Item> items) {
        return [items = std::move(items)](int index, double width) -> QWidget* {
            if (index < 0 || index >= items.size()) return nullptr;
            return new Card(items.at(index), width);
        };
    }

    // The layout for the grid's present width.
    CardGridLayout layout() const { return CardGridLayout::of(width(), _tile, _m); }
    double tile() const noexcept { return _tile; }
    int count() const noexcept { return _count; }
    // The scroll offset, and one to take once the grid is first laid out (a rebuilt grid
    // keeps the place of the one it replaces).
    int offset() const;
    void setStartOffset(int offset) { _startOffset = offset; }
    // The cards made now, by index.
    const QMap<int, QWidget*>& cards() const noexcept { return _cards; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    void placeCards();

    int _count;
    double _tile;
    CardGridMetrics _m;
    CardFactory _factory;
    CardGridLayout _layout;
    double _builtWidth = -1;
    int _startOffset = 0;
    QMap<int, QWidget*> _cards;
};

}  // namespace orlun
