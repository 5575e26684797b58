#pragma once
// Where a menu and its submenu go in a window. Pure functions of window size, point and
// content; no widgets.
//
// A menu opens with its top-left corner at the point; near the right edge it opens to the
// left of the point, near the bottom edge above it, always 4 px inside the window when it
// fits. A menu larger than the window is capped to the window minus the margins (it scrolls
// inside) and pinned to the left or top margin. A submenu overlaps its panel by 2 px on
// the right (or the left near the right edge), lines its first entry up with the entry that
// opened it, moves up to stay above the bottom edge and never above the top margin.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "widgets/desk_menu_item.h"

namespace orlun {

namespace menu_metrics {
inline constexpr double width = 220;
inline constexpr double subWidth = 190;
inline constexpr double margin = 4;      // distance kept from the window's edges
inline constexpr double pad = 5;         // panel's inner margin
inline constexpr double header = 25;
inline constexpr double row = 30;
inline constexpr double separator = 9;
inline constexpr double subOverlap = 2;
}  // namespace menu_metrics

// 10 + 25 with a header + 30 per entry + 9 per separator.
double menuHeight(const QList<DeskMenuItem>& items, bool header);
// Offset of row `index` inside its panel: the header band plus the rows before it.
double menuRowOffset(const QList<DeskMenuItem>& items, bool header, int index);

// The main panel's rectangle for a point; its height may be below the content's.
QRectF placeMenu(QSizeF window, QPointF point, double contentHeight,
                 double width = menu_metrics::width);

// The submenu's rectangle. `panel` is the main panel; `rowOffset` the opening row's offset
// within the panel as it is shown (scrolling taken off).
QRectF placeSubmenu(QSizeF window, QRectF panel, double rowOffset, double contentHeight,
                    double width = menu_metrics::subWidth);

}  // namespace orlun
