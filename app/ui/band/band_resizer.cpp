/*
 * Turns presses on the edge line or the grip into drag reports and fades the highlight on the
 * shared frame clock. A press only arms the strip; movement past the platform's drag distance
 * starts the drag, after which each move reports its change in y. Release, Escape, hiding, a lost
 * grab and window deactivation all end in endDrag(), which reports the end once. Hover and the
 * active flag both feed highlightChanged(), which starts the clock only when the fade has
 * somewhere to go.
 */
#include "ui/band/band_resizer.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QToolTip>
#include <stdexcept>

#include "core/dual_text.h"
#include "widgets/animation_gate.h"
#include "widgets/or_palette.h"

namespace orlun {

namespace {
constexpr double gripW = 28, gripH = 14, gripRight = 12;

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}
}  // namespace

BandResizer::BandResizer(Actions actions, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)), _frames(FrameClock::shared()) {
    // Checked once here, so the handlers can call the actions without testing them.
    if (!_actions.dragStart || !_actions.dragUpdate || !_actions.dragEnd || !_actions.reset) {
        throw std::invalid_argument("BandResizer needs all four gesture actions");
    }
    setObjectName(QStringLiteral("bandResizer"));
    setCursor(Qt::SizeVerCursor);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

BandResizer::~BandResizer() {
    if (_dragging) qApp->removeEventFilter(this);
    // The clock's callback captures this, so it must not outlive the strip.
    if (_tick != 0) _frames.unsubscribe(_tick);
}

// Measured from the right edge: in a strip 200 wide the grip spans x 160 to 188.
QRectF BandResizer::gripRect() const { return {width() - gripRight - gripW, 1, gripW, gripH}; }

// Wider than the 2 px line painted at y 7 to 9, so the line is easier to catch.
QRectF BandResizer::lineBand() const { return {0, 4, double(width()), 8}; }

bool BandResizer::grabs(QPointF point) const {
    return lineBand().contains(point) || gripRect().contains(point);
}

void BandResizer::setActive(bool active) {
    if (active == _active) return;
    _active = active;
    highlightChanged();
}

void BandResizer::setHover(bool hover) {
    if (hover == _hover) return;
    _hover = hover;
    highlightChanged();
}

// With animations off the fade jumps to its goal. A tick already subscribed is kept, since
// onTick() reads the goal afresh and so can reverse halfway.
void BandResizer::highlightChanged() {
    const double goal = highlighted() ? 1 : 0;
    if (!AnimationGate::instance().allowed()) {
        _fade = goal;
    } else if (_fade != goal && _tick == 0) {
        // Otherwise the first step would count the idle time since the last fade; without a
        // previous time onTick() assumes one frame.
        _lastMs.reset();
        _tick = _frames.subscribe(this, [this](qint64 nowMs) { onTick(nowMs); });
    }
    update();
}

void BandResizer::onTick(qint64 nowMs) {
    const double dt = _lastMs ? double(nowMs - *_lastMs) : double(FrameClock::frameMs);
    _lastMs = nowMs;
    const double goal = highlighted() ? 1 : 0;
    const double stepBy = dt / fadeMs;
    // Linear: a 30 ms tick moves the fade by 0.25. The min and max stop it exactly on the goal,
    // which the equality test below relies on to unsubscribe.
    _fade = goal > _fade ? std::min(goal, _fade + stepBy) : std::max(goal, _fade - stepBy);
    if (!AnimationGate::instance().allowed()) _fade = goal;
    if (_fade == goal) {
        _frames.unsubscribe(_tick);
        _tick = 0;
    }
    update();
}

void BandResizer::resizeEvent(QResizeEvent*) {
    // Only the line's band and the grip take the pointer; the rest lets it through.
    setMask(QRegion(lineBand().toAlignedRect()) + QRegion(gripRect().toAlignedRect()));
}

void BandResizer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    const bool lit = highlighted();
    p.setPen(Qt::NoPen);
    if (_fade > 0) {
        p.setBrush(withAlpha(pal.accent, 0.7 * _fade));
        p.drawRect(QRectF(0, 7, width(), 2));
    }
    const QRectF grip = gripRect();
    p.setBrush(lit ? withAlpha(pal.accent, 0.25) : pal.surfaceAlt);
    p.setPen(QPen(lit ? pal.accent : pal.border, 1));
    p.drawRoundedRect(grip.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(lit ? pal.accent : pal.textDim);
    const double cx = grip.center().x(), cy = grip.center().y();
    p.drawRoundedRect(QRectF(cx - 6, cy - 2.75, 12, 1.5), 1, 1);
    p.drawRoundedRect(QRectF(cx - 6, cy + 1.25, 12, 1.5), 1, 1);
}

void BandResizer::enterEvent(QEnterEvent* event) { setHover(grabs(event->position())); }

void BandResizer::leaveEvent(QEvent*) { setHover(false); }

void BandResizer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !grabs(event->position())) {
        event->ignore();
        return;
    }
    _pressed = true;
    // Global coordinates, because the strip may itself move as the height changes, which would
    // distort local ones.
    _pressY = _lastY = event->globalPosition().y();
}

void BandResizer::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed) {
        setHover(grabs(event->position()));
        return;
    }
    const double y = event->globalPosition().y();
    if (!_dragging) {
        // The distance used up here is not reported. With a drag distance of 10, a press at y 100
        // and a move to 111 start the drag; a further move to 115 reports 4.
        if (std::abs(y - _pressY) < QApplication::startDragDistance()) return;
        _dragging = true;
        _lastY = y;
        qApp->installEventFilter(this);  // Escape cancels the drag
        _actions.dragStart();
        return;
    }
    const double dy = y - _lastY;
    _lastY = y;
    if (dy != 0) _actions.dragUpdate(dy);
}

void BandResizer::mouseReleaseEvent(QMouseEvent* event) {
    _pressed = false;
    if (_dragging) endDrag();
    // The pointer may have been released far from where the drag began, so hover is worked out
    // again.
    setHover(grabs(event->position()) && rect().contains(event->position().toPoint()));
}

// Leaves _pressed unset, so moving with the second click still held starts no drag.
void BandResizer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !grabs(event->position())) {
        event->ignore();
        return;
    }
    _actions.reset();
}

// The strip never takes the focus, so the key is caught on its way to whichever object has it.
// Returning true keeps Escape from also acting there.
bool BandResizer::eventFilter(QObject*, QEvent* event) {
    if (_dragging && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelDrag();
        return true;
    }
    return false;
}

void BandResizer::cancelDrag() {
    // Cleared even without a drag, so that moves with the button still held cannot start one.
    _pressed = false;
    if (_dragging) endDrag();
}

void BandResizer::endDrag() {
    // Cleared before the callback: if dragEnd hides the strip, the cancelDrag() that follows finds
    // no drag and does not report a second end.
    _dragging = false;
    qApp->removeEventFilter(this);
    _actions.dragEnd();
}

void BandResizer::hideEvent(QHideEvent*) {
    cancelDrag();
    setHover(false);
}

bool BandResizer::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (gripRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(),
                               dt(QStringLiteral("ドラッグで高さを変更・ダブルクリックで自動に戻す"),
                                  QStringLiteral("Drag to resize · double-click for automatic height")),
                               this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::WindowDeactivate) {
        cancelDrag();
    }
    return QWidget::event(event);
}

}  // namespace orlun
