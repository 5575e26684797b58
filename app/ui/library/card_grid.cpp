/*
 * Lays out equal cards in rows and keeps widgets only for the rows near the viewport. Showing or
 * resizing runs relayout, which computes the layout and scroll range and then calls placeCards;
 * scrolling calls placeCards alone. Both work on the same map of live cards, keyed by item index.
 */
#include "ui/library/card_grid.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <cmath>

namespace orlun {

// The extra gapX in the division makes up for the last column having no gap after it. With width
// 800, tile 140, gaps of 18 and insets of 20, inner is 760, 778 / 158 gives 4 columns, and each
// card is (760 - 54) / 4 = 176.5 wide, so cards stretch to fill the row.
CardGridLayout CardGridLayout::of(double width, double tile, const CardGridMetrics& m) {
    const double inner = width - m.left - m.right;
    CardGridLayout l;
    l.columns = std::max(1, static_cast<int>(std::floor((inner + m.gapX) / (tile + m.gapX))));
    l.card = std::max(0.0, (inner - (l.columns - 1) * m.gapX) / l.columns);
    l.rowHeight = l.card + m.extra;
    return l;
}

QRectF CardGridLayout::cardRect(int index, const CardGridMetrics& m) const {
    const int row = index / columns;
    const int col = index % columns;
    return {m.left + col * (card + m.gapX), m.top + row * (rowHeight + m.gapY), card, rowHeight};
}

double CardGridLayout::contentHeight(int count, const CardGridMetrics& m) const {
    // Rounds up so that a partly filled row counts: 9 cards in 4 columns take 3 rows.
    const int rows = (count + columns - 1) / columns;
    return m.top + m.bottom + rows * rowHeight + std::max(0, rows - 1) * m.gapY;
}

CardGrid::CardGrid(int count, double tile, CardGridMetrics metrics, CardFactory factory, QWidget* parent)
    : QAbstractScrollArea(parent), _count(count), _tile(tile), _m(metrics), _factory(std::move(factory)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
}

void CardGrid::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    relayout();
}

void CardGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void CardGrid::scrollContentsBy(int, int) { placeCards(); }

int CardGrid::offset() const { return verticalScrollBar()->value(); }

void CardGrid::relayout() {
    // The grid's own width is the available width: the scroll bar lies over the right inset.
    const double w = width();
    // A card gets its width when it is made, so a new width drops them all, while a change of
    // height alone keeps them. The initial -1 makes the first pass compute the layout.
    if (w != _builtWidth) {
        _builtWidth = w;
        _layout = CardGridLayout::of(w, _tile, _m);
        for (QWidget* card : std::as_const(_cards)) card->deleteLater();
        _cards.clear();
    }
    const int content = static_cast<int>(std::ceil(_layout.contentHeight(_count, _m)));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    // Comes after setRange because the scroll bar clamps a value to its range. It is used once, so
    // later resizes do not jump back to it.
    if (_startOffset > 0) {
        verticalScrollBar()->setValue(_startOffset);  // places the cards through scrollContentsBy
        _startOffset = 0;
    }
    // Still needed when the scroll value has not changed, since scrollContentsBy does not run
    // then.
    placeCards();
}

void CardGrid::placeCards() {
    // Before the first relayout the row height is 0, and there is no layout to place cards by.
    if (_count <= 0 || _layout.rowHeight <= 0) return;
    const int offset = verticalScrollBar()->value();
    const double pitch = _layout.rowHeight + _m.gapY;
    // One spare row is kept on either side. With a pitch of 238.5, top 6, offset 500 and a
    // viewport 600 high, rows 2 to 4 are in view and rows 1 to 5 are kept, which in 4 columns is
    // cards 4 to 23, cut to the last index.
    const int firstRow = std::max(0, static_cast<int>(std::floor((offset - _m.top) / pitch)) - 1);
    const int lastRow = static_cast<int>(std::floor((offset + viewport()->height() - _m.top) / pitch)) + 1;
    const int first = firstRow * _layout.columns;
    const int last = std::min(_count - 1, (lastRow + 1) * _layout.columns - 1);
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (it.key() < first || it.key() > last) {
            // Hidden at once because deleteLater leaves the widget alive until control returns to
            // the event loop.
            it.value()->hide();
            it.value()->deleteLater();
            it = _cards.erase(it);
        } else {
            ++it;
        }
    }
    // Cards already in the map are only moved; the factory runs just for indexes that have none.
    for (int i = first; i <= last; ++i) {
        QWidget* card = _cards.value(i);
        if (card == nullptr) {
            card = _factory(i, _layout.card);
            if (card == nullptr) continue;
            card->setParent(viewport());
            _cards.insert(i, card);
        }
        const QRectF r = _layout.cardRect(i, _m).translated(0, -offset);
        card->setGeometry(QRect(static_cast<int>(std::round(r.left())), static_cast<int>(std::round(r.top())),
                                static_cast<int>(std::round(r.width())),
                                static_cast<int>(std::round(r.height()))));
        card->show();
    }
}

}  // namespace orlun
