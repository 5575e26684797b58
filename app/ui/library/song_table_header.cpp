/*
 * Draws the labels above a song table and turns clicks on them into sorting. Columns, cell
 * positions and the controller are read from the table at each event, so the header keeps no copy
 * that could go stale. Cursor and clicks share columnIndexAt and sortable, which makes the
 * pointing hand agree with the columns that can sort.
 */
#include "ui/library/song_table_header.h"

#include <QMouseEvent>
#include <QPainter>

#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"
#include "ui/library/columns_button.h"
#include "ui/library/song_table.h"
#include "ui/library/table_sync.h"

namespace orlun {

namespace {
// sortSongs has no comparison of its own for the three excluded columns, and the number column has
// no SongCol at all.
bool sortable(const std::optional<SongCol>& col) {
    return col && *col != SongCol::phone && *col != SongCol::syncState && *col != SongCol::thisPc;
}
}  // namespace

SongTableHeader::SongTableHeader(SongTable* table) : QWidget(table), _table(table) {
    // Without tracking, move events arrive only while a button is held, and the cursor wouldn't
    // change on hover.
    setMouseTracking(true);
}

// Only the horizontal extent of row 0's cells counts. The right edge is exclusive, so x = 34 is
// already past the number column; -1 means no column was hit.
int SongTableHeader::columnIndexAt(double x) const {
    const auto& cols = _table->columns();
    for (int i = 0; i < cols.size(); ++i) {
        const QRectF r = cols[i].col ? _table->cellRect(*cols[i].col, 0) : QRectF(0, 0, 34, 1);
        if (x >= r.left() && x < r.right()) return i;
    }
    return -1;
}

QString SongTableHeader::labelOf(int index) const {
    const auto& cols = _table->columns();
    if (index < 0 || index >= cols.size()) return {};
    const auto col = cols[index].col;
    QString text = colName(col);
    const SongTableController* c = _table->params().controller;
    // col is tested first because in track order sort() is none too, and the number column would
    // otherwise get the arrow.
    if (col && c != nullptr && c->sort() == col) {
        text += c->ascending() ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
    }
    if (col == SongCol::phone || col == SongCol::syncState) {
        const TableSync* sync = TableSync::current();
        if (sync != nullptr && sync->phones().size() >= 2) {
            if (const auto peer = sync->tablePeer()) {
                const QString name = sync->peerName(*peer);
                text += dt(QStringLiteral("（") + name + QStringLiteral("）"),
                           QStringLiteral(" (") + name + QStringLiteral(")"));
            }
        }
    }
    return text;
}

void SongTableHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const OrPalette& p = OrPalette::of(this);
    const auto& cols = _table->columns();
    const SongTableController* c = _table->params().controller;
    for (int i = 0; i < cols.size(); ++i) {
        const auto col = cols[i].col;
        QRectF r = col ? _table->cellRect(*col, 0) : QRectF(0, 0, 34, 1);
        // Top before height: setTop keeps the bottom edge and so changes the height. The last
        // pixel row is left for the border.
        r.setTop(0);
        r.setHeight(height() - 1);
        const bool isSorted = col && c != nullptr && c->sort() == col;
        const QColor ink = isSorted ? p.text : p.textDim;
        const Qt::Alignment align =
            (col == SongCol::length || col == SongCol::plays ? Qt::AlignRight : Qt::AlignLeft) |
            Qt::AlignVCenter;
        painter.save();
        painter.setClipRect(r);
        paintText(painter, r.adjusted(8, 0, -8, 0), labelOf(i),
                  ds(11.5).withWeight(600).withColor(ink), ink, align, false);
        painter.restore();
    }
    painter.fillRect(QRectF(0, height() - 1, width(), 1), p.border);
}

void SongTableHeader::mouseMoveEvent(QMouseEvent* e) {
    const int i = columnIndexAt(e->position().x());
    const bool clickable = i >= 0 && sortable(_table->columns()[i].col);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SongTableHeader::mousePressEvent(QMouseEvent* e) {
    SongTableController* c = _table->params().controller;
    if (c == nullptr) return;
    if (e->button() == Qt::RightButton) {
        showColumnsMenu(_table, mapTo(window(), e->position().toPoint()), c,
                        _table->params().inAlbum, _table->params().width);
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    const int i = columnIndexAt(e->position().x());
    if (i < 0) return;
    const auto col = _table->columns()[i].col;
    // No direction is passed, so pressing the sorted column again flips it.
    if (sortable(col)) c->sortBy(col);
}

}  // namespace orlun
