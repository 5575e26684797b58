/*
 * Measures, paints and hit-tests one menu panel. The width comes from the same text styles and
 * paddings that the painter lays rows out with, and paint() and rowAt() both walk the items from
 * the top adding the same heights, so a layout change has to be made in each of them. Pointer
 * events are turned into a row by rowAt(), then reported as rowEntered or rowTapped. Hovered row,
 * open row and scroll offset live in the widget, which copies them into a fresh painter for each
 * paint.
 */
#include "widgets/menu_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "widgets/desk_icons.h"
#include "widgets/desk_theme.h"
#include "widgets/menu_geometry.h"
#include "widgets/or_icon.h"
#include "widgets/text_style.h"

namespace orlun {

using namespace menu_metrics;

namespace {
// paint() repeats some of these as literals: 14 for the icon, 13 and 6 for the chevron and its
// gap, 10 before the shortcut. Change both together, or labels no longer fit the measured width.
constexpr double rowPadH = 10;
constexpr double iconSide = 14;
constexpr double iconGap = 10;
constexpr double chevron = 13;
constexpr double chevronGap = 6;
constexpr double shortcutGap = 10;
}  // namespace

// Takes the widest of the header and the rows. A 120 wide label with a submenu and no shortcut
// needs 20 + 14 + 10 + 120 + 6 + 13 = 183, before the panel's own padding. The icon column counts
// even for an item without an icon, because paint() indents its label all the same. The upper
// bound is raised to `base` when that is larger, since std::clamp requires low <= high.
double menuPanelWidth(const QList<DeskMenuItem>& items, const QString& header, double base) {
    double need = 0;
    if (!header.isEmpty()) need = 2 * rowPadH + textWidth(header, ds(11));
    for (const DeskMenuItem& item : items) {
        if (item.separator) continue;
        double w = 2 * rowPadH + iconSide + iconGap + textWidth(item.label, ds(12.5));
        if (!item.shortcut.isEmpty()) w += shortcutGap + textWidth(item.shortcut, ds(11));
        if (item.submenu) w += chevronGap + chevron;
        need = std::max(need, w);
    }
    // One pixel spare against rounding between measuring and drawing.
    return std::clamp(std::ceil(need + 2 * pad + 1), base, std::max(base, menuMaxWidth));
}

// An unset optional equals no index, so no row lights up by default. The open row stays lit while
// the pointer is elsewhere, for instance over its submenu.
bool MenuPanelPainter::highlighted(int i) const {
    if (!items || i < 0 || i >= items->size()) return false;
    const DeskMenuItem& item = (*items)[i];
    if (item.separator || !item.enabled) return false;
    return hovered == i || open == i;
}

void MenuPanelPainter::paint(QPainter& p, QSizeF canvas) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, canvas.width(), canvas.height());
    QPainterPath outline;
    outline.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(outline, palette.surface);
    p.setPen(QPen(palette.border, 1));
    p.drawPath(outline);
    // The second clip intersects the first, so scrolled rows stay inside the rounded outline and
    // also out of the top and bottom padding.
    p.setClipPath(outline);
    p.setClipRect(box.adjusted(0, pad, 0, -pad), Qt::IntersectClip);

    // Starts above the panel when scrolled; the header moves with the rows.
    double y = pad - scroll;
    const double innerW = box.width() - 2 * pad;
    if (!header.isEmpty()) {
        paintText(p, QRectF(pad + rowPadH, y, innerW - 2 * rowPadH, menu_metrics::header), header,
                  ds(11), palette.textDim);
        y += menu_metrics::header;
    }
    if (items) {
        for (int i = 0; i < items->size(); ++i) {
            const DeskMenuItem& item = (*items)[i];
            if (item.separator) {
                p.fillRect(QRectF(pad + 6, y + 4, innerW - 12, 1), palette.border);
                y += separator;
                continue;
            }
            const QRectF r(pad, y, innerW, row);
            // Advanced before the visibility test, so skipping a row outside the panel does not
            // shift the ones after it.
            y += row;
            if (r.bottom() < 0 || r.top() > box.height()) continue;
            if (highlighted(i)) {
                QPainterPath hl;
                hl.addRoundedRect(r, 6, 6);
                p.fillPath(hl, desk.selected);
            }
            // Disabled wins over danger: a disabled destructive item is drawn dim.
            const QColor ink = !item.enabled ? palette.textDim
                               : item.danger ? palette.danger
                                             : palette.text;
            double x = r.left() + rowPadH;
            if (!item.icon.isEmpty()) {
                p.save();
                p.translate(x, r.top() + (row - 14) / 2);
                IconPainter{item.icon, 14, ink, false}.paint(p);
                p.restore();
            }
            x += iconSide + iconGap;
            // Right edge of the space still free, moved left by each part drawn. From 204, a
            // chevron takes 191 to 204 and leaves 185; a 30 wide shortcut then takes 155 to 185
            // and leaves 145 as the label's limit.
            double right = r.right() - rowPadH;
            if (item.submenu) {
                p.save();
                p.translate(right - 13, r.top() + (row - 13) / 2);
                IconPainter{DeskIcons::right(), 13, palette.textDim, false}.paint(p);
                p.restore();
                right -= 13 + 6;
            }
            if (!item.shortcut.isEmpty()) {
                const TextStyle st = ds(11);
                const double w = textWidth(item.shortcut, st);
                paintText(p, QRectF(right - w, r.top(), w, row), item.shortcut, st,
                          palette.textDim, Qt::AlignRight | Qt::AlignVCenter, false);
                right -= w + 10;
            }
            paintText(p, QRectF(x, r.top(), std::max(0.0, right - x), row), item.label,
                      ds(12.5), ink);
        }
    }
    p.restore();
}

MenuPanel::MenuPanel(QList<DeskMenuItem> items, QString header, bool main, QWidget* parent)
    : QWidget(parent), _items(std::move(items)), _header(std::move(header)), _main(main) {
    // Without tracking, move events arrive only while a button is held and hovering would not
    // work.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
}

double MenuPanel::contentHeight() const { return menuHeight(_items, !_header.isEmpty()); }

double MenuPanel::panelWidth() const {
    return menuPanelWidth(_items, _header, _main ? menu_metrics::width : menu_metrics::subWidth);
}

// With 500 of content in a panel 300 high the limit is 200, so an offset of 250 becomes 200;
// content that fits always gives 0. The limit uses the height at the time of the call, so size the
// panel first.
void MenuPanel::setScroll(double offset) {
    const double limit = std::max(0.0, contentHeight() - height());
    const double s = std::clamp(offset, 0.0, limit);
    if (s == _scroll) return;
    _scroll = s;
    update();
}

void MenuPanel::setOpenRow(std::optional<int> row) {
    if (row == _open) return;
    _open = row;
    update();
}

double MenuPanel::shownRowOffset(int index) const {
    return menuRowOffset(_items, !_header.isEmpty(), index) - _scroll;
}

// Reverses the layout of paint(): with a scroll of 40, a point 5 below the top padding is at
// content position 45. Ranges are half-open, so a shared edge belongs to the lower row. Disabled
// rows are returned too; callers check `enabled` themselves.
std::optional<int> MenuPanel::rowAt(QPointF pos) const {
    if (pos.x() < pad || pos.x() > width() - pad) return std::nullopt;
    if (pos.y() < pad || pos.y() > height() - pad) return std::nullopt;
    const double y = pos.y() - pad + _scroll;
    double top = _header.isEmpty() ? 0 : menu_metrics::header;
    for (int i = 0; i < _items.size(); ++i) {
        const double h = _items[i].separator ? separator : row;
        if (y >= top && y < top + h) {
            return _items[i].separator ? std::nullopt : std::optional<int>(i);
        }
        top += h;
    }
    return std::nullopt;
}

// Signals only on a change, so moving within one row stays quiet.
void MenuPanel::hover(std::optional<int> row) {
    if (row == _hovered) return;
    _hovered = row;
    update();
    Q_EMIT rowEntered(row);
}

void MenuPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    MenuPanelPainter painter;
    painter.items = &_items;
    painter.header = _header;
    painter.palette = OrPalette::of(this);
    painter.desk = DeskColors::of(this);
    painter.hovered = _hovered;
    // Only the main panel passes its open row on to be highlighted.
    painter.open = _main ? _open : std::nullopt;
    painter.scroll = _scroll;
    painter.paint(p, size());
}

void MenuPanel::mouseMoveEvent(QMouseEvent* event) { hover(rowAt(event->position())); }

// Accepting keeps the press from passing on to the parent widget.
void MenuPanel::mousePressEvent(QMouseEvent* event) { event->accept(); }

void MenuPanel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const auto row = rowAt(event->position());
    if (row && _items[*row].enabled) Q_EMIT rowTapped(*row);
}

void MenuPanel::leaveEvent(QEvent*) { hover(std::nullopt); }

void MenuPanel::wheelEvent(QWheelEvent* event) {
    event->accept();
    const QPoint pixels = event->pixelDelta();
    // Touchpads may give pixel distances, used as they are; otherwise one wheel notch, 120 units,
    // scrolls by one row height.
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * row;
    setScroll(_scroll - dy);
    // The rows moved under a still pointer, so the hovered row is looked up again.
    hover(rowAt(event->position()));
}

}  // namespace orlun
