/*
 * Computes menu sizes and positions from plain numbers: the height from the entries, then a
 * rectangle that flips or shifts at the window's edges.
 */
#include "widgets/menu_geometry.h"

#include <algorithm>

namespace orlun {

using namespace menu_metrics;

double menuHeight(const QList<DeskMenuItem>& items, bool hasHeader) {
    // With a header, three entries and a separator: 10 + 25 + 90 + 9 = 134.
    double h = 2 * pad + (hasHeader ? header : 0);
    for (const DeskMenuItem& item : items) h += item.separator ? separator : row;
    return h;
}

// Leaves out the panel's inner margin: a submenu placed at this offset has the same margin, which
// lines up the first entries.
double menuRowOffset(const QList<DeskMenuItem>& items, bool hasHeader, int index) {
    double a = hasHeader ? header : 0;
    for (int i = 0; i < index && i < items.size(); ++i) a += items[i].separator ? separator : row;
    return a;
}

namespace {
// Clamp that pins to the low end when the range is empty.
double pin(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

QRectF placeMenu(QSizeF window, QPointF point, double contentHeight, double width) {
    const double W = window.width(), H = window.height();
    const double w = std::max(0.0, std::min(width, W - 2 * margin));
    const double h = std::max(0.0, std::min(contentHeight, H - 2 * margin));
    double x = point.x(), y = point.y();
    // In a window 1000 wide, a 220 menu at x 900 would end at 1120, past 996, so it opens at 680.
    if (x + w > W - margin) x = pin(x - w, margin, W - w - margin);
    if (y + h > H - margin) y = pin(y - h, margin, H - h - margin);
    return {x, y, w, h};
}

QRectF placeSubmenu(QSizeF window, QRectF panel, double rowOffset, double contentHeight,
                    double width) {
    const double W = window.width(), H = window.height();
    const double w = std::max(0.0, std::min(width, W - 2 * margin));
    const double h = std::max(0.0, std::min(contentHeight, H - 2 * margin));
    double b = panel.width() - subOverlap;
    if (panel.x() + b + w > W - margin) b = -(w - subOverlap);
    double a = rowOffset;
    // Puts the submenu's bottom edge exactly on the lower margin.
    if (panel.y() + a + h > H - margin) a = H - margin - h - panel.y();
    const double x = pin(panel.x() + b, margin, W - margin - w);
    const double y = std::max(margin, panel.y() + a);
    return {x, y, w, h};
}

}  // namespace orlun
