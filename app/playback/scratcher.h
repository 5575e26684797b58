#pragma once
// Scratcher: the sound of a record rubbed back and forth under the finger. A drag reads the
// song's samples from 5 s before to 5 s after the position, opens a streaming voice of its
// own and, every 15 ms, writes to it the samples met on the way from its read position
// toward a target that the drag moves. Owned by the engine adapter.
//
// Thread: main thread. Ticks run on the given clock; each tick writes as many samples as the
// clock says have passed (counted from the start of the drag, so rounding never drifts).

#include <QString>
#include <chrono>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "audio/audio_package.h"
#include "core/clock.h"

namespace orlun {

class Scratcher {
public:
    static constexpr int kDefaultRate = 44100;
    static constexpr qint64 kTickMs = 15;
    static constexpr double kWindowSeconds = 5.0;
    static constexpr double kStreamRoomSeconds = 120.0;

    explicit Scratcher(audio::AudioPackage& package, Clock& clock = Clock::system());
    ~Scratcher();
    Scratcher(const Scratcher&) = delete;
    Scratcher& operator=(const Scratcher&) = delete;

    // Ends any scratch, reads the window around position and starts the voice. A begin
    // overtaken by end() or another begin() while reading leaves nothing behind. Throws what
    // the sample read throws (FormatException for an unreadable file).
    QCoro::Task<> begin(QString path, std::chrono::microseconds position, int sampleRate);
    // Moves the target by signed seconds, kept within the window. Nothing before the
    // samples are there.
    void moveBy(double seconds) noexcept;
    // Stops the ticks and the voice. Never throws.
    QCoro::Task<> end();

    // State, for the views and tests.
    bool hasSamples() const noexcept { return _samples.has_value(); }
    int sampleRate() const noexcept { return _rate; }
    double readPosition() const noexcept { return _read; }
    double target() const noexcept { return _target; }
    std::optional<audio::AudioPackage::SourceHandle> stream() const noexcept { return _source; }

private:
    void tick();

    audio::AudioPackage& _package;
    Clock& _clock;
    int _rate = kDefaultRate;
    std::optional<std::vector<float>> _samples;
    std::optional<audio::AudioPackage::SourceHandle> _source;
    std::optional<audio::AudioPackage::VoiceHandle> _voice;
    ClockTimer _ticker;
    qint64 _watchStartMs = 0;  // stopwatch start (clock's monotonic time)
    int64_t _written = 0;      // samples written since the stopwatch started
    double _read = 0;
    double _target = 0;
    double _smoothed = 0;
    int _generation = 0;
};

}  // namespace orlun
