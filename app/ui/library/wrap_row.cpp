/*
 * Flows child widgets from left to right at their size hints and starts a new line when the next
 * one would pass the right edge. Measuring and placing share one routine, arrange, so the reported
 * height matches what a resize produces.
 */
#include "ui/library/wrap_row.h"

#include <QResizeEvent>

namespace orlun {

WrapRow::WrapRow(QList<QWidget*> items, int spacing, QWidget* parent)
    : QWidget(parent), _items(std::move(items)), _spacing(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QWidget* item : std::as_const(_items)) item->setParent(this);
}

int WrapRow::arrange(int width, bool apply) const {
    int x = 0, y = 0, lineHeight = 0;
    for (QWidget* item : _items) {
        const QSize size = item->sizeHint();
        // Testing x > 0 keeps an item wider than the row from leaving an empty line above it. At
        // width 200 and spacing 8, three items of 90 start at 0, at 98 and, as 196 + 90 exceeds
        // 200, on the next line.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + _spacing;
            lineHeight = 0;
        }
        if (apply) item->setGeometry(x, y, size.width(), size.height());
        x += size.width() + _spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight;
}

int WrapRow::heightForWidth(int width) const { return arrange(width, false); }

QSize WrapRow::sizeHint() const {
    int w = 0, h = 0;
    for (QWidget* item : _items) {
        w += item->sizeHint().width() + (w > 0 ? _spacing : 0);
        h = std::max(h, item->sizeHint().height());
    }
    return {w, h};
}

QSize WrapRow::minimumSizeHint() const {
    int w = 0;
    for (QWidget* item : _items) w = std::max(w, item->sizeHint().width());
    return {w, arrange(w, false)};
}

void WrapRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width(), true);
}

}  // namespace orlun
