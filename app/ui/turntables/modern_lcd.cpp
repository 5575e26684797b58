/*
 * Turns frame clock ticks and configuration changes into a display time, two redraw counters and
 * the changed signal. A tick compares the content's key with the last one announced, so an
 * unchanged display asks for no repaint. The ticker is re-evaluated after each configuration
 * change, gate change and frame, so it stops itself once nothing moves. Painting must measure
 * first, because the grid and the lit dots both take their geometry from the stored scale and
 * origin.
 */
#include "ui/turntables/modern_lcd.h"

#include <QPainter>
#include <cmath>

#include "widgets/animation_gate.h"
#include "widgets/frame_clock.h"
#include "ui/turntables/lcd_grid_painter.h"
#include "ui/turntables/lcd_painter.h"

namespace orlun {

ModernLcd::ModernLcd(Config config, FrameClock& frames, QObject* parent)
    : QObject(parent), _config(std::move(config)), _frames(frames) {
    connect(&AnimationGate::instance(), &AnimationGate::changed, this, [this] { updateTicker(); });
    updateTicker();
}

ModernLcd::~ModernLcd() {
    // The subscribed callback captures this, so it must not outlive the display.
    if (_tick != 0) _frames.unsubscribe(_tick);
}

void ModernLcd::setConfig(Config config) {
    // The comparisons need the old configuration, so they come before the move. A new position
    // function alone announces nothing; a running ticker picks it up at its next frame.
    const bool loadingEnded = _config.loading && !config.loading;
    const bool gridChanged = _config.loading != config.loading || _config.color != config.color;
    const bool changedState = gridChanged || _config.playing != config.playing;
    _config = std::move(config);
    if (loadingEnded) _flashUntil = _now + flashMs;
    if (gridChanged) ++_gridCounter;
    if (changedState) {
        ++_contentCounter;
        // Storing the key here keeps the next frame from announcing the same content again.
        _lastKey = content().key();
        Q_EMIT changed();
    }
    updateTicker();
}

bool ModernLcd::flashing() const noexcept { return _flashUntil && _now < *_flashUntil; }

LcdContent ModernLcd::content() const {
    LcdContent c;
    c.playing = _config.playing;
    c.loading = _config.loading;
    c.flashing = flashing();
    c.positionMs = _config.position ? _config.position() : 0;
    c.nowMs = _now;
    c.stillBars = AnimationGate::instance().reducedMotion();
    return c;
}

void ModernLcd::updateTicker() {
    const bool wanted = (_config.playing || _config.loading || flashing()) &&
                        AnimationGate::instance().windowVisible();
    if (wanted && _tick == 0) {
        // Forgetting the clock start makes the next frame time zero of this run, so time spent
        // stopped is not counted. Stopped at 5000 and restarted with frames at 90000 and 90016,
        // the display reads 5000, then 5016.
        _clockStart.reset();
        _resumeAt = _now;
        _tick = _frames.subscribe(this, [this](qint64 ms) { frame(ms); });
    } else if (!wanted && _tick != 0) {
        _frames.unsubscribe(_tick);
        _tick = 0;
    }
}

void ModernLcd::frame(qint64 clockMs) {
    if (!_clockStart) _clockStart = clockMs;
    _now = _resumeAt + (clockMs - *_clockStart);
    const QString key = content().key();
    // Bars move without changing the key, so they get their own time limit. Reduced motion turns
    // this path off.
    const bool barsDue = _config.playing && !_config.loading &&
                         !AnimationGate::instance().reducedMotion() &&
                         _now - _lastBarFrame >= barFrameMs;
    if (barsDue || key != _lastKey) {
        if (barsDue) _lastBarFrame = _now;
        _lastKey = key;
        ++_contentCounter;
        Q_EMIT changed();
    }
    if (_flashUntil && !flashing()) _flashUntil.reset();
    // Once the test pattern has run out with nothing playing or loading, this ends the
    // subscription from inside its own callback.
    updateTicker();
}

void ModernLcd::measure(const QPainter& painter) {
    const QTransform t = painter.deviceTransform();
    const QPointF origin = t.map(QPointF(0, 0));
    // Maps 100 design units along x and divides by 100. Small differences are ignored so that
    // rounding noise does not force a redraw of the grid.
    const double scale = (t.map(QPointF(100, 0)) - origin).x() / 100;
    if (std::abs(scale - _scale) > 0.001 || std::abs(origin.x() - _origin.x()) > 0.01 ||
        std::abs(origin.y() - _origin.y()) > 0.01) {
        _scale = scale;
        _origin = origin;
        ++_gridCounter;
        ++_contentCounter;
    }
}

void ModernLcd::paint(QPainter& p) {
    measure(p);
    paintGrid(p);
    paintLit(p);
}

void ModernLcd::paintGrid(QPainter& p) const {
    LcdGridPainter{_config.color, _config.loading, geom()}.paint(p);
}

void ModernLcd::paintLit(QPainter& p) const {
    const LcdGeom g = geom();
    LcdPainter{_config.color, content().cells(g.columns, g.rows), g, _scale}.paint(p);
}

}  // namespace orlun
