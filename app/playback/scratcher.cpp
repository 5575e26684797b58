/*
 * Turns finger movement into sound by resampling a window of decoded samples held in memory.
 * begin() fills the window and opens the stream, moveBy() shifts a target inside it, and each tick
 * moves the read position toward that target and writes the interpolated samples passed on the
 * way. end() undoes all of this and also opens each begin(), so at most one scratch is kept. A
 * generation number lets a begin() that was overtaken during its read give up.
 */
#include "playback/scratcher.h"

#include <algorithm>
#include <cmath>

namespace orlun {

Scratcher::Scratcher(audio::AudioPackage& package, Clock& clock)
    : _package(package), _clock(clock), _ticker(clock) {}

Scratcher::~Scratcher() { _ticker.stop(); }

QCoro::Task<> Scratcher::begin(QString path, std::chrono::microseconds position, int sampleRate) {
    co_await end();
    _rate = sampleRate < 1 ? kDefaultRate : sampleRate;
    // Taken after end(), which raises the number itself; a later end() or begin() makes it differ
    // once the read returns.
    const int generation = ++_generation;
    const double p = double(std::chrono::duration_cast<std::chrono::milliseconds>(position).count()) / 1000.0;
    const double s = std::max(0.0, p - kWindowSeconds);
    const double e = p + kWindowSeconds;
    const int n = int(std::llround((e - s) * _rate));
    std::vector<float> samples = co_await _package.readSamples(path, n, s, e);
    if (generation != _generation) co_return;
    // Positions are sample indexes within the window: at 2 s and 44100 Hz the window runs from 0
    // to 7 s and reading starts at 88200.
    _read = _target = (p - s) * _rate;
    _smoothed = 0;
    _source = _package.createBufferStream(_rate, 1, kStreamRoomSeconds);
    _voice = _package.play(*_source);
    _samples = std::move(samples);
    _watchStartMs = _clock.elapsedMs();
    _written = 0;
    _ticker.startRepeating(kTickMs, [this] { tick(); });
}

void Scratcher::moveBy(double seconds) noexcept {
    if (!_samples || !std::isfinite(seconds)) return;
    // Interpolation reads a sample and its successor, so the last usable position is size - 2: 998
    // for 1000 samples.
    const double last = std::max(0.0, double(_samples->size()) - 2.0);
    _target = std::clamp(_target + seconds * _rate, 0.0, last);
}

void Scratcher::tick() {
    if (!_samples || !_source) return;
    const std::vector<float>& s = *_samples;
    const qint64 elapsedUs = (_clock.elapsedMs() - _watchStartMs) * 1000;
    // At 44100 Hz, 15 ms makes 661.5, so 662 samples are due; at 30 ms the total is 1323 and the
    // second tick writes 661.
    const int64_t due = std::llround(double(elapsedUs) * _rate / 1'000'000.0);
    const int64_t k = due - _written;
    if (k <= 0) return;
    _written = due;

    const double b = _read;
    // Each tick covers 60 % of the remaining way: a target 1000 samples off is approached by 600,
    // then 240.
    const double next = b + (_target - b) * 0.6;
    const double d = std::fabs(next - b);
    const bool moving = d >= 0.02 * double(k);  // slower than 2 % of normal speed is silent
    const int64_t lastPair = std::max<int64_t>(0, int64_t(s.size()) - 2);
    std::vector<float> out(static_cast<size_t>(k));
    for (int64_t i = 1; i <= k; ++i) {
        double value = 0.0;
        if (moving && s.size() >= 2) {
            const double g = b + (next - b) * double(i) / double(k);
            const int64_t l = std::clamp<int64_t>(int64_t(std::floor(g)), 0, lastPair);
            const double f = g - double(l);
            value = s[size_t(l)] * (1.0 - f) + s[size_t(l + 1)] * f;
        }
        // Smoothing carries over between ticks, so falling silent decays the last value instead of
        // cutting it off with a click.
        _smoothed += (value - _smoothed) * 0.35;
        out[size_t(i - 1)] = float(_smoothed);
    }
    _read = next;
    try {
        _package.addStreamData(*_source, out);
    } catch (...) {
        // A lost stream only silences the scratch.
    }
}

QCoro::Task<> Scratcher::end() {
    ++_generation;
    _ticker.stop();
    _samples.reset();
    // Both handles are taken before the first await, so an overlapping end() finds none and
    // releases nothing twice.
    const auto source = std::exchange(_source, std::nullopt);
    const auto voice = std::exchange(_voice, std::nullopt);
    _smoothed = 0;
    if (voice) {
        try {
            co_await _package.stop(*voice);
        } catch (...) {
        }
    }
    if (source) {
        try {
            co_await _package.dispose(*source);
        } catch (...) {
        }
    }
}

}  // namespace orlun
