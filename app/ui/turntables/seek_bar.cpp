/*
 * Shows the playback position, lets the pointer change it, and repaints only as much as has
 * changed. Frames read the position callback into the shown time, fade the sheen in or out and end
 * their own subscription once nothing moves. A drag overrides the shown position with its own
 * fraction until release, which calls the seek callback once. Playing, a remaining sheen and the
 * hold after a seek are what keep frames coming, and wake starts them again.
 */
#include "ui/turntables/seek_bar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/clock.h"
#include "settings/app_settings.h"
#include "ui/nowplaying/hdr_link.h"
#include "ui/turntables/seek_colors.h"
#include "widgets/animation_gate.h"
#include "widgets/frame_clock.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {
using std::chrono::duration_cast;
using std::chrono::milliseconds;
TextStyle timeStyle(const OrPalette& pal) { return ds(13).withColor(pal.textDim).withTabular(); }
// Microseconds to whole tenths of a second: positions that fall in the same tenth count as
// unchanged and cause no repaint.
qint64 tenths(SeekBar::Duration d) { return d.count() / 100'000; }
}  // namespace

SeekBar::SeekBar(Services services, std::function<Duration()> position, Duration duration,
                 std::function<void(Duration)> seek, bool playing, QWidget* parent)
    : QWidget(parent), _s(services), _position(std::move(position)), _duration(duration),
      _seek(std::move(seek)), _playing(playing) {
    // This check comes before the first use of the callbacks and services, since the next lines
    // call the position and subscribe to the frame clock.
    if (!_s.frames || !_s.clock || !_position || !_seek)
        throw std::invalid_argument("SeekBar needs the frame clock, the clock, a position and a seek");
    setAttribute(Qt::WA_TranslucentBackground);
    _shown = _position();
    // Even a paused bar gets one frame; that frame unsubscribes itself when needTick is false.
    wake();
}

SeekBar::~SeekBar() {
    // The frame callback captures this, so it must not outlive the widget.
    if (_tick != 0) _s.frames->unsubscribe(_tick);
}

void SeekBar::setValues(Duration duration, bool playing) {
    _duration = duration;
    _playing = playing;
    // Read at once, because a paused bar may have no ticker to pick up a new position.
    const Duration p = _position();
    if (p != _shown) _shown = p;
    if (needTick()) wake();
    update();
}

double SeekBar::fracOf(double x, double width) noexcept {
    if (width <= 0) return 0;
    return std::clamp(x / width, 0.0, 1.0);
}

qint64 SeekBar::durationMs() const { return duration_cast<milliseconds>(_duration).count(); }

double SeekBar::shownFraction() const {
    if (_dragFrac) return *_dragFrac;
    const qint64 d = durationMs();
    // Below one millisecond there is nothing to divide by, so the bar stays empty.
    if (d < 1) return 0;
    return std::clamp(double(duration_cast<milliseconds>(_shown).count()) / double(d), 0.0, 1.0);
}

SeekBar::Duration SeekBar::shownTime() const {
    // The time under the pointer: a fraction of 0.25 in a 200 s song shows 50 s.
    if (_dragFrac) return milliseconds(std::llround(double(durationMs()) * *_dragFrac));
    return _shown;
}

QString SeekBar::elapsedText() const { return fmtDuration(shownTime()); }
QString SeekBar::totalText() const { return fmtDuration(_duration); }

std::optional<QColor> SeekBar::tint() const {
    return _s.settings ? _s.settings->glowColor() : std::nullopt;
}

SeekPainter SeekBar::painter() const {
    const OrPalette& pal = OrPalette::of(this);
    return SeekPainter{shownFraction(), pal.isDark, pal.seekTrack, tint(), _phase, _level};
}

QSize SeekBar::sizeHint() const {
    return QSize(200, int(std::ceil(barHeight + 0.5 + timeStyle(OrPalette::of(this)).lineHeight())));
}

bool SeekBar::needTick() const {
    return _playing || _level > 0 || _s.clock->nowMs() < _holdUntil;
}

void SeekBar::wake(qint64 holdMs) {
    // The hold is set before the early return, so a ticker that is already running is prolonged as
    // well.
    if (holdMs > 0) _holdUntil = _s.clock->nowMs() + holdMs;
    if (_tick != 0) return;
    // Zero marks the first frame after a start, which then gets a time step of 0 rather than the
    // whole pause.
    _lastTick = 0;
    _tickStart = _s.frames->clock().elapsedMs();
    _tick = _s.frames->subscribe(this, [this](qint64 ms) { frame(ms); });
}

void SeekBar::frame(qint64 ms) {
    const qint64 e = ms - _tickStart;
    // The step is capped at 0.1 s, so after a stall the sheen level changes by at most 0.3 in one
    // frame.
    const double dt = _lastTick == 0 ? 0.0 : std::clamp(double(e - _lastTick) / 1000.0, 0.0, 0.1);
    _lastTick = e;
    const Duration p = _position();
    if (tenths(p) != tenths(_shown)) {
        _shown = p;
        update();
    }
    const double target = _playing && !AnimationGate::instance().reducedMotion() ? 1.0 : 0.0;
    // Taken before level and phase change, because the old strip has to be erased as well as the
    // new one drawn.
    const QRect before = sheenPixels();
    // Three units per second make a full fade last a third of a second; min and max stop it
    // exactly at the target, which lets needTick become false.
    if (_level < target) _level = std::min(target, _level + 3 * dt);
    else if (_level > target) _level = std::max(target, _level - 3 * dt);
    // The phase comes from the clock rather than from summed steps: 5500 ms leaves 1100 of the
    // 2200 ms cycle, so 0.5.
    if (_level > 0) _phase = double(_s.clock->nowMs() % sheenCycleMs) / double(sheenCycleMs);
    // The sheen's strip where it was and where it is now; the frame in which the sheen fades
    // out wipes its last trace.
    const QRect after = sheenPixels();
    if (!before.isEmpty() || !after.isEmpty()) update(QRegion(before) + after);
    // Built on the first frame and kept afterwards. The callback copies the hub pointer and so
    // does not depend on this widget.
    if (!_hdr) {
        ChannelHub* hub = _s.hub;
        _hdr = std::make_unique<HdrLink>(
            *_s.frames, [hub] { return HdrLink::post(hub, QStringLiteral("seekHide")); },
            [] { return std::optional<HdrSend>(); });
    }
    _hdr->request();
    // Checked last, after the fade has moved, so the frame that brings the level to 0 can also be
    // the last one. Clearing the id lets wake subscribe again.
    if (!needTick()) {
        _s.frames->unsubscribe(_tick);
        _tick = 0;
    }
}

QRect SeekBar::sheenPixels() const {
    const QRectF r = painter().sheenRect(QSizeF(width(), barHeight));
    // The antialiased edges fall on the whole pixels around it.
    return r.isEmpty() ? QRect() : r.toAlignedRect().adjusted(-1, -1, 1, 1);
}

void SeekBar::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    painter().paintKept(p, QSizeF(width(), barHeight), _knob);
    const OrPalette& pal = OrPalette::of(this);
    const TextStyle style = timeStyle(pal);
    const QRectF row(0, barHeight + 0.5, width(), style.lineHeight());
    // The sheen's strip lies in the middle of the bar, above this row, so sheen-only repaints skip
    // laying out the texts.
    if (!event->region().intersects(row.toAlignedRect())) return;
    paintText(p, row, elapsedText(), style, pal.textDim, Qt::AlignLeft | Qt::AlignVCenter, false);
    paintText(p, row, totalText(), style, pal.textDim, Qt::AlignRight | Qt::AlignVCenter, false);
}

void SeekBar::mousePressEvent(QMouseEvent* event) {
    // Presses on the time texts or with another button are passed on to the parent.
    if (event->button() != Qt::LeftButton || event->position().y() > barHeight) {
        event->ignore();
        return;
    }
    _pressAt = event->position();
}

void SeekBar::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressAt) return;
    // The threshold only decides when a drag begins; once it has begun, small moves and a return
    // to the start point count too.
    if (!_dragFrac &&
        std::abs(event->position().x() - _pressAt->x()) < QApplication::startDragDistance())
        return;
    _dragFrac = fracOf(event->position().x(), width());
    update();
}

void SeekBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!_pressAt || event->button() != Qt::LeftButton) return;
    _pressAt.reset();
    // A press without a drag seeks to where it was released.
    const double f = _dragFrac ? *_dragFrac : fracOf(event->position().x(), width());
    const bool dragged = _dragFrac.has_value();
    // The drag is cleared before the callback runs, so a setValues call from inside it shows the
    // real position again.
    _dragFrac.reset();
    if (dragged) update();
    _seek(milliseconds(std::llround(double(durationMs()) * f)));
    // Paused playback has no ticker, so the hold keeps frames coming until the new position can be
    // read.
    wake(seekHoldMs);
}

}  // namespace orlun
