/*
 * Paints one selection row and turns clicks into the tick or arrow callback. boxRect() and
 * arrowRect() give the geometry to painting, hit testing and the tooltip alike, so a target reacts
 * exactly where it is drawn. A tap never changes the row's own state: it only runs the callback,
 * and a new tick or open state comes in through setLook(), which repaints.
 */
#include "ui/sync/sync_selection_row.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "ui/library/cover_art.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_text.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"

namespace orlun {

namespace {

// The drawn box is 18 pixels wide but its clickable slot is 24, so 3 pixels around the box still
// take a tap.
constexpr double kBox = 18;
constexpr double kBoxSlot = 24;
constexpr double kCover = 28;
constexpr double kIndent = 18;
constexpr double kArrowSlot = 24;

// Moves the origin to `topLeft` for the icon; save and restore keep that shift from reaching what
// is painted next.
void drawIcon(QPainter& p, const QString& icon, const QPointF& topLeft, double size, const QColor& color) {
    p.save();
    p.translate(topLeft);
    IconPainter{icon, size, color, false}.paint(p);
    p.restore();
}

int heightOf(SyncSelectionRowLook::Kind kind) { return kind == SyncSelectionRowLook::Kind::playlist ? 46 : 44; }

}  // namespace

// `themed` only supplies the palette. The box is 18 pixels whatever the size of `rect`, so a
// smaller `rect` is painted past its edges.
void paintSyncTick(QPainter& painter, const QRectF& rect, SyncTick tick, const QWidget* themed) {
    const OrPalette& palette = OrPalette::of(themed);
    const QRectF box(rect.center().x() - kBox / 2, rect.center().y() - kBox / 2, kBox, kBox);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (tick == SyncTick::off) {
        painter.setPen(QPen(palette.textDim, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the 1.5 pen, so the outline's outer edge matches the filled box of the
        // other states and the tick does not seem to change size.
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.accent);
        painter.drawRoundedRect(box, 4, 4);
        QPen pen(palette.accentInk, 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        if (tick == SyncTick::mixed) {
            painter.drawLine(QPointF(box.left() + 4.5, box.center().y()), QPointF(box.right() - 4.5, box.center().y()));
        } else {
            // With the box at 0,0 the stroke runs from (4, 9) down to (7.5, 13) and up to (14, 5).
            QPainterPath check;
            check.moveTo(box.left() + 4, box.center().y());
            check.lineTo(box.left() + 7.5, box.bottom() - 5);
            check.lineTo(box.right() - 4, box.top() + 5);
            painter.drawPath(check);
        }
    }
    painter.restore();
}

SyncSelectionRow::SyncSelectionRow(SyncSelectionRowLook look, CoverArt* covers, std::function<void()> onTick,
                                   std::function<void()> onArrow, QWidget* parent)
    : QWidget(parent), _look(std::move(look)), _covers(covers), _onTick(std::move(onTick)),
      _onArrow(std::move(onArrow)) {
    setFixedHeight(heightOf(_look.kind));
    setMouseTracking(true);
}

void SyncSelectionRow::setLook(SyncSelectionRowLook look) {
    // The comparison covers every field, and `cover` counts by address: the same song at a new
    // address is a different look and repaints.
    if (look == _look) return;
    // The height depends on the kind alone, 46 for a playlist and 44 otherwise.
    // SyncSelectionRowList compares the height before and after this call to learn whether the
    // rows below must move.
    if (look.kind != _look.kind) setFixedHeight(heightOf(look.kind));
    _look = std::move(look);
    update();
}

QSize SyncSelectionRow::sizeHint() const { return {400, height()}; }

// A folder reserves the arrow slot even when it has no arrow, so the boxes of folders at one depth
// line up. At depth 2 the box slot starts at 2 * 18 + 24 = 60.
double SyncSelectionRow::leftOfBox() const {
    if (_look.kind != SyncSelectionRowLook::Kind::folder) return 0;
    return _look.depth * kIndent + kArrowSlot;
}

QRectF SyncSelectionRow::boxRect() const { return {leftOfBox(), (height() - kBoxSlot) / 2, kBoxSlot, kBoxSlot}; }

QRectF SyncSelectionRow::arrowRect() const {
    // An empty rectangle contains no point, so tapAt() and event() need no separate test for a row
    // without an arrow.
    if (_look.kind != SyncSelectionRowLook::Kind::folder || !_look.open) return {};
    return {_look.depth * kIndent, (height() - kArrowSlot) / 2, kArrowSlot, kArrowSlot};
}

QString SyncSelectionRow::arrowTip() const {
    // `open` without a value means there is no arrow; with a value, the tip names what a click
    // would do, so an open folder answers "Collapse".
    if (!_look.open || _look.kind != SyncSelectionRowLook::Kind::folder) return {};
    return *_look.open ? dt(QStringLiteral("閉じる"), QStringLiteral("Collapse"))
                       : dt(QStringLiteral("開く"), QStringLiteral("Expand"));
}

void SyncSelectionRow::tapAt(const QPointF& pos) {
    // The two slots touch, and a QRectF contains its edges: at depth 0 a tap at x = 24 lies in
    // both and goes to the arrow, which is tested first. Taps elsewhere on the row do nothing.
    if (arrowRect().contains(pos)) {
        if (_onArrow) _onArrow();
    } else if (boxRect().contains(pos)) {
        if (_onTick) _onTick();
    }
}

void SyncSelectionRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tapAt(event->position());
}

bool SyncSelectionRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (arrowRect().contains(help->pos())) {
            // Passing the arrow's rectangle makes Qt hide the tip once the pointer leaves it, not
            // only when it leaves the row.
            QToolTip::showText(help->globalPos(), arrowTip(), this, arrowRect().toRect());
        } else {
            QToolTip::hideText();
        }
        // Tooltip events end here, also outside the arrow, so they are not passed on to the parent
        // widget.
        return true;
    }
    return QWidget::event(event);
}

void SyncSelectionRow::paintEvent(QPaintEvent*) {
    const OrPalette& palette = OrPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    p.fillRect(QRectF(0, 0, w, 1), palette.border);

    const QRectF arrow = arrowRect();
    if (!arrow.isEmpty()) {
        drawIcon(p, *_look.open ? DeskIcons::down() : DeskIcons::right(),
                 arrow.center() - QPointF(7, 7), 14, palette.textDim);
    }
    paintSyncTick(p, boxRect(), _look.tick, this);

    // For a playlist the texts start at 24 + 8 + 18 + 10 = 60, for a group at 24 + 8 + 28 + 10 =
    // 70.
    double x = boxRect().right() + 8;
    if (_look.kind == SyncSelectionRowLook::Kind::playlist) {
        drawIcon(p, DeskIcons::list(), QPointF(x, (h - 18) / 2), 18, palette.textDim);
        x += 18 + 10;
    } else if (_look.cover) {
        const QRectF coverRect(x, (h - kCover) / 2, kCover, kCover);
        const QPixmap pixmap = _covers ? _covers->cover(*_look.cover, kCover) : QPixmap();
        paintCover(p, coverRect, pixmap, CoverLook{4, false, false}, palette);
        x += kCover + 10;
    } else {
        // The 22 pixel icon is centred in the 28 pixel cover slot by the offset of 3, and x moves
        // on by the full slot, so titles line up with those of rows that show a cover. A group
        // without a cover takes this branch too.
        drawIcon(p, DeskIcons::folder(), QPointF(x + 3, (h - 22) / 2), 22, palette.textDim);
        x += kCover + 10;
    }

    const bool playlist = _look.kind == SyncSelectionRowLook::Kind::playlist;
    const TextStyle trailingStyle = ds(12).withColor(palette.textDim);
    const double trailingWidth = _look.trailing.isEmpty() ? 0 : textWidth(_look.trailing, trailingStyle);
    const double right = w - 8;
    if (trailingWidth > 0) {
        paintText(p, QRectF(right - trailingWidth, 0, trailingWidth, h), _look.trailing, trailingStyle, palette.textDim,
                  Qt::AlignRight | Qt::AlignVCenter, false);
    }
    // The gap of 10 is kept only when there is a trailing text. In a row 400 wide with a trailing
    // text of 30, the title ends at 392 - 30 - 10 = 352. In a very narrow row the text width stops
    // at 0 instead of turning negative.
    const double textRight = right - trailingWidth - (trailingWidth > 0 ? 10 : 0);
    const QRectF textBox(x, 0, std::max(0.0, textRight - x), h);
    const TextStyle titleStyle = ds(13).withColor(palette.text);
    if (!_look.subtitle) {
        paintText(p, textBox, _look.title, titleStyle, palette.text);
        return;
    }
    // The warning style applies to playlists alone; `subtitleWarn` has no effect on other kinds.
    const TextStyle subStyle = playlist && _look.subtitleWarn ? ds(11).withColor(palette.warn).withWeight(700)
                                                               : ds(11).withColor(palette.textDim);
    const double titleH = titleStyle.lineHeight();
    const double subH = subStyle.lineHeight();
    // Title and subtitle are centred as one block, the subtitle directly below the title's line.
    const double top = (h - titleH - subH) / 2;
    paintText(p, QRectF(textBox.x(), top, textBox.width(), titleH), _look.title, titleStyle, palette.text);
    paintText(p, QRectF(textBox.x(), top + titleH, textBox.width(), subH), *_look.subtitle, subStyle, palette.textDim);
}

}  // namespace orlun
