#pragma once
// The live band levels of a spectrum stream: keeps the newest frame of the stream, and on
// every frame of the FrameClock runs the band analysis over it. The ticker runs only while
// the levels may move: it starts on wake() and stops once the source is inactive and no
// band moved in a frame. While the animation gate holds animations back the levels drop to
// rest and nothing ticks. Thread: main thread; nothing here throws.

#include <QObject>
#include <QVector>
#include <optional>

#include "ui/animal_view/spectrum_stream.h"
#include "ui/band/band_analysis.h"
#include "widgets/frame_clock.h"

namespace orlun {

class SpectrumBands : public QObject {
    Q_OBJECT
public:
    // Which closed gate stops the bars: only the desktop's reduced-motion request (views
    // that are shown in mini mode), or any reason of the AnimationGate.
    enum class Gate { reducedMotion, any };

    SpectrumBands(int bands, Gate gate, QObject* parent = nullptr);

    // A stream over another source replaces the subscription; the same source keeps it.
    void setStream(const SpectrumStream& stream);
    // Wakes the ticker when `active` is true or changed.
    void setActive(bool active);
    // A new band count restarts every level, peak and floor from 0 and wakes the ticker.
    void setBands(int bands);

    const BandAnalysis& analysis() const noexcept { return _analysis; }
    bool active() const noexcept { return _active; }
    bool ticking() const noexcept { return _tick != 0; }
    // Raised by one whenever the levels changed visibly.
    int repaints() const noexcept { return _repaints; }
    // Runs one analysis step now, as a frame tick at `nowMs` would (tests, benchmarks).
    void tickAt(qint64 nowMs) { onTick(nowMs); }

Q_SIGNALS:
    // The levels changed visibly: repaint.
    void levelsChanged();

private:
    bool held() const;
    void wake();
    void stop();
    void onTick(qint64 nowMs);
    void onGate();

    BandAnalysis _analysis;
    Gate _gate;
    FrameClock& _frames;
    SpectrumStream _stream;
    QMetaObject::Connection _listening;
    QVector<float> _frame;
    bool _active = false;
    bool _held = false;
    FrameClock::Id _tick = 0;
    std::optional<qint64> _lastMs;
    int _repaints = 0;
};

}  // namespace orlun
