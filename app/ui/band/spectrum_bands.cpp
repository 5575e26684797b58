/*
 * Stores the newest frame a stream delivers and, once per clock tick, steps the band analysis over
 * it, signalling a repaint when the step reports a change. The stream's listener does no analysis,
 * so several frames between two ticks cost one step. wake() and stop() subscribe and unsubscribe
 * the tick, with _tick == 0 meaning unsubscribed, and _held makes wake() do nothing.
 */
#include "ui/band/spectrum_bands.h"

#include "widgets/animation_gate.h"

namespace orlun {

SpectrumBands::SpectrumBands(int bands, Gate gate, QObject* parent)
    : QObject(parent), _analysis(bands), _gate(gate), _frames(FrameClock::shared()) {
    // Must be set before wake(), which reads it.
    _held = held();
    connect(&AnimationGate::instance(), &Observable::changed, this, &SpectrumBands::onGate);
    wake();
}

bool SpectrumBands::held() const {
    const AnimationGate& g = AnimationGate::instance();
    return _gate == Gate::any ? !g.allowed() : g.reducedMotion();
}

void SpectrumBands::setStream(const SpectrumStream& stream) {
    if (stream == _stream && _listening) return;
    QObject::disconnect(_listening);
    _listening = {};
    // Drops the old source's frame, so that it is not analysed as the new one's.
    _frame.clear();
    _stream = stream;
    if (_stream.listen) {
        _listening = _stream.listen(this, [this](const QVector<float>& frame) { _frame = frame; });
    }
}

void SpectrumBands::setActive(bool active) {
    const bool changed = active != _active;
    _active = active;
    if (active || changed) wake();
}

void SpectrumBands::setBands(int bands) {
    if (bands == _analysis.bands()) return;
    _analysis.reset(bands);
    ++_repaints;
    Q_EMIT levelsChanged();
    wake();
}

void SpectrumBands::wake() {
    if (_held || _tick != 0) return;
    // Forgets the time before the pause: the first tick then steps with dt 0 instead of the whole
    // pause.
    _lastMs.reset();
    _tick = _frames.subscribe(this, [this](qint64 nowMs) { onTick(nowMs); });
}

void SpectrumBands::stop() {
    if (_tick == 0) return;
    _frames.unsubscribe(_tick);
    _tick = 0;
}

void SpectrumBands::onTick(qint64 nowMs) {
    const double dt = _lastMs ? double(nowMs - *_lastMs) / 1000.0 : 0.0;
    _lastMs = nowMs;
    const bool changed = _analysis.step(dt, _active, &_frame);
    if (changed) {
        ++_repaints;
        Q_EMIT levelsChanged();
    }
    if (!_active && !changed) stop();
}

void SpectrumBands::onGate() {
    const bool now = held();
    if (now == _held) return;
    _held = now;
    if (now) {
        stop();
        _analysis.rest();
        ++_repaints;
        Q_EMIT levelsChanged();
    } else {
        wake();
    }
}

}  // namespace orlun
