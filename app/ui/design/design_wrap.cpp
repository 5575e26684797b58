/*
 * Lays out its children line by line with one routine, place, which both measures and positions.
 * Because the height reported to the parent layout and the real positions come from the same pass,
 * they agree for a given width. Adding a child or resizing runs it again.
 */
#include "ui/design/design_wrap.h"

#include <algorithm>
#include <cmath>

namespace orlun {

DesignWrap::DesignWrap(double spacing, double runSpacing, QWidget* parent)
    : QWidget(parent), _spacing(spacing), _runSpacing(runSpacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DesignWrap::add(QWidget* child) {
    child->setParent(this);
    _items.append(child);
    child->show();
    updateGeometry();
    place(width(), true);
}

int DesignWrap::place(int width, bool apply) const {
    double x = 0, y = 0, line = 0;
    for (QWidget* w : _items) {
        const QSize s = w->sizeHint().expandedTo(w->minimumSize());
        // The test for x > 0 lets an item wider than the whole width stand alone on its line,
        // without an empty line before it. With items of 28 by 28, gaps of 6 and a width of 70,
        // the third would end at 68 + 28 = 96, so it wraps to y = 34 and the height is 62.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += line + _runSpacing;
            line = 0;
        }
        if (apply) w->setGeometry(int(std::round(x)), int(std::round(y)), s.width(), s.height());
        x += s.width() + _spacing;
        line = std::max(line, double(s.height()));
    }
    return int(std::ceil(y + line));
}

int DesignWrap::heightForWidth(int width) const { return place(width, false); }

QSize DesignWrap::sizeHint() const {
    double w = 0;
    for (QWidget* item : _items) w += item->sizeHint().width() + (w > 0 ? _spacing : 0);
    return QSize(int(std::ceil(w)), place(int(std::ceil(w)), false));
}

QSize DesignWrap::minimumSizeHint() const {
    // As narrow as the widest item; the height comes from heightForWidth, so the minimum
    // is one line (a column of single items would make every layout above it tall).
    int w = 0, h = 0;
    for (QWidget* item : _items) {
        const QSize s = item->sizeHint().expandedTo(item->minimumSize());
        w = std::max(w, s.width());
        h = std::max(h, s.height());
    }
    return QSize(w, h);
}

void DesignWrap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(width(), true);
}

}  // namespace orlun
