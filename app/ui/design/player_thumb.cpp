/*
 * Paints one selectable tile by borrowing the drawing of a hidden Turntable child. Look, label and
 * selection are fixed at construction, and the size follows from them, so a new state needs a new
 * tile. A press starts the ripple and the release decides whether the callback runs.
 */
#include "ui/design/player_thumb.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/turntables/turntable.h"
#include "widgets/desk_text.h"
#include "widgets/frame_clock.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {

constexpr double kRadius = 12;
constexpr double kBox = 58;
// Centres the 58 px box in the 64 px tile: 3 + 58 + 3.
constexpr double kLeft = 3;

TextStyle labelStyle(bool selected) { return ds(11).withWeight(selected ? 700 : 400); }

}  // namespace

double PlayerThumb::playerEdge(PlayerKind kind) noexcept {
    // 58 / 1.03 is about 56.3, and the body's extra reach brings it back to 58.
    return kind == PlayerKind::modern ? kBox / 1.03 : kBox;
}

PlayerThumb::PlayerThumb(PlayerKind kind, PlayerLook look, QString label, bool selected,
                         std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _kind(kind), _label(std::move(label)), _selected(selected),
      _onTap(std::move(onTap)), _ripple(this) {
    // The given kind wins over the one in `look`, so the drawing agrees with playerEdge.
    look.kind = kind;
    TurntableConfig cfg;
    cfg.look = look;
    cfg.size = playerEdge(kind);
    _player = new Turntable(nullptr, cfg, FrameClock::shared(), this);
    _player->setRightCut(kBox);
    _player->hide();
    _player->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setToolTip(plainToolTip(_label));
    setAccessibleName(_label);
    setFixedSize(sizeHint());
}

QSize PlayerThumb::sizeHint() const {
    const TextStyle style = labelStyle(_selected);
    // A label wider than 64 px widens the widget, and tileRect centres the tile above it. The bold
    // font of a selected tile is measured as such.
    const double w = std::max(tile, std::ceil(textWidth(_label, style)));
    return QSize(int(w), int(std::ceil(tile + labelGap + style.lineHeight())));
}

QRectF PlayerThumb::tileRect() const {
    return QRectF((width() - tile) / 2, 0, tile, tile);
}

void PlayerThumb::paintEvent(QPaintEvent*) {
    const OrPalette& pal = OrPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF t = tileRect();
    QPainterPath shape;
    shape.addRoundedRect(t, kRadius, kRadius);
    QLinearGradient bg(t.topLeft(), t.bottomLeft());
    bg.setColorAt(0, pal.bgGradient[0]);
    bg.setColorAt(1, pal.bgGradient[1]);
    p.fillPath(shape, bg);
    // Clip and shift apply to the player alone; without the restore, ripple, border and label
    // would be moved and cut too.
    p.save();
    p.setClipPath(shape);
    const double s = playerEdge(_kind);
    p.translate(t.left() + kLeft, t.top() + (tile - s) / 2);
    _player->paintScene(p);
    p.restore();
    if (_ripple.active()) {
        QPainterPath whole;
        whole.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        _ripple.paint(p, whole, pal.text);
    }
    const double line = _selected ? 2 : 1;
    p.setPen(QPen(_selected ? pal.accent : pal.border, line));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the inset of half its width keeps a 2 px border within the
    // tile.
    p.drawRoundedRect(t.adjusted(line / 2, line / 2, -line / 2, -line / 2), kRadius, kRadius);
    const TextStyle style = labelStyle(_selected);
    paintText(p, QRectF(0, tile + labelGap, width(), style.lineHeight()), _label, style, pal.text,
              Qt::AlignHCenter | Qt::AlignVCenter, false);
}

void PlayerThumb::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) _ripple.start(event->position());
    // Accepting the press makes the release come here, even from outside the tile.
    event->accept();
}

void PlayerThumb::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside cancels the click. The callback comes last, as it may lead the page to
    // replace this tile.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

}  // namespace orlun
