#pragma once
// Follows the playing music from its spectrum frames alone: an 8 s history of onset
// strength in 10 ms slots, a tempo found by a weighted autocorrelation of that history at
// most twice a second, a beat phase aligned with the strongest beat comb and run forward
// smoothly between analyses, a confidence and a loudness relative to the recent range.
//
// The thresholds assume the audio layer's magnitude scale (audio/spectrum.h: linear, a
// full-scale sine reads 1.0 in its bin; bin k is k x 21.53 Hz), of which the tracker reads
// the first 128 bins. Value type; one per listening view; main thread (any thread on its
// own copy). Nothing throws beyond allocation.

#include <array>
#include <span>
#include <vector>

namespace orlun {

class BeatTracker {
public:
    static constexpr int kSlots = 800;        // 8 s of 10 ms slots
    static constexpr int kBinsRead = 128;
    static constexpr int kMinLag = 34;        // 175 BPM
    static constexpr int kMaxLag = 86;        // 70 BPM

    // A spectrum frame (at least two values, lowest bin first) that arrived at t seconds of
    // the owner's stopwatch. Runs the analysis when half a second has passed since the last.
    void add(std::span<const float> frame, double t);
    // An animation frame at t seconds of the same stopwatch: advances the phase.
    void tick(double t);

    double phase = 0;       // beats; grows only, each integer crossing is a beat
    double tempo = 120;     // beats per minute
    double confidence = 0;  // of the latest analysis, 0..1
    double energy = 0;      // loudness within the recent range, 0..100

    // Internal state, readable for tests and benchmarks.
    const std::array<double, kSlots>& history() const noexcept { return _history; }
    int lastSlot() const noexcept { return _lastSlot; }
    double level() const noexcept { return _level; }
    double low() const noexcept { return _low; }
    double high() const noexcept { return _high; }
    double phaseError() const noexcept { return _phaseError; }
    double candidate() const noexcept { return _candidate; }
    int bestLag() const noexcept { return _bestLag; }

    // Test seams: set the level range and the pending tempo or phase correction directly.
    void setRangeForTest(double level, double low, double high) noexcept {
        _level = level, _low = low, _high = high;
    }
    void setPhaseErrorForTest(double e) noexcept { _phaseError = e; }
    // Runs the tempo step of an analysis with a measured tempo (as the analysis does once
    // its confidence suffices); answers whether the tempo was taken.
    bool measureTempoForTest(double measured) noexcept { return takeTempo(measured); }

private:
    void analyze(double t);
    bool takeTempo(double measured) noexcept;

    std::array<double, kSlots> _history{};
    std::vector<float> _lastFrame;
    bool _hasLastFrame = false;
    int _lastSlot = -1;
    double _lastAnalysis = -10;
    double _level = 0;
    double _low = 1;
    double _high = 0;
    double _phaseError = 0;
    double _candidate = 0;
    double _lastTick = -1;
    int _bestLag = 0;
};

}  // namespace orlun
