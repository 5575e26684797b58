/*
 * Draws one row of the folder tree and turns mouse presses into the two callbacks it was given.
 * Expansion, selection and depth come in with the row's data and are not changed here, so a new
 * state reaches the screen through a new row. Painting and hit testing share indent() and the 16
 * pixel arrow slot and have to stay in step.
 */
#include "ui/library/folder_tree_row.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "widgets/desk_icons.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

FolderTreeRow::FolderTreeRow(Data data, QWidget* parent) : QWidget(parent), _data(std::move(data)) {
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
}

void FolderTreeRow::paintEvent(QPaintEvent*) {
    const OrPalette& p = OrPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double left = indent();
    if (_data.selected) {
        QPainterPath box;
        box.addRoundedRect(QRectF(left, 0, width() - left, height()), 6, 6);
        painter.fillPath(box, _data.selectedColor);
    }
    double x = left;
    if (_data.expanded) {
        painter.save();
        painter.translate(x + 1, (height() - 14) / 2.0);
        IconPainter{*_data.expanded ? DeskIcons::down() : DeskIcons::right(), 14, p.textDim}
            .paint(painter);
        painter.restore();
    }
    // The arrow slot is skipped even when no arrow is drawn, so names of one depth line up: at
    // depth 2 the slot starts at 48, the icon at 70 and the name at 91.
    x += 16 + 6;
    painter.save();
    painter.translate(x, (height() - 15) / 2.0);
    IconPainter{DeskIcons::folder(), 15, p.text}.paint(painter);
    painter.restore();
    x += 15 + 6;
    const TextStyle countStyle = ds(11).withColor(p.textDim);
    const double countWidth = textWidth(_data.count, countStyle);
    const double countLeft = width() - 8 - countWidth;
    paintText(painter, QRectF(countLeft, 0, countWidth, height()), _data.count, countStyle,
              p.textDim, Qt::AlignRight | Qt::AlignVCenter, false);
    // The name gets what the count leaves; the max keeps a narrow row from giving a negative
    // width.
    paintText(painter, QRectF(x, 0, std::max(0.0, countLeft - 6 - x), height()), _data.name,
              ds(13).withWeight(_data.selected ? 700 : 400), p.text);
}

void FolderTreeRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const double x = event->position().x();
    if (_data.expanded && x >= indent() && x < indent() + 16) {
        if (_data.onToggle) _data.onToggle();
        return;
    }
    if (_data.onTap) _data.onTap();
}

void FolderTreeRow::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first press of a double click has already gone through mousePressEvent.
    if (event->button() == Qt::LeftButton && _data.expanded && _data.onToggle) _data.onToggle();
}

}  // namespace orlun
