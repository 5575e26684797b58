/*
 * Spectrum frames enter through add(), which reduces each to one onset value, files it in a ring
 * of 10 ms slots and at intervals lets analyze() estimate the tempo and how far the phase is off.
 * tick() runs per animation frame and works that error off gradually while it advances the phase.
 * Both must be fed from one stopwatch, since analyze() compares beats dated by arrival time with
 * the phase tick() left.
 */
#include "ui/animal_view/beat_tracker.h"

#include <algorithm>
#include <cmath>

namespace orlun {

namespace {

int ring(long long slot) noexcept {
    // The remainder keeps the sign of a negative slot, which analyze() reaches when it looks back
    // past the start: -1 must land on 799.
    const long long m = slot % BeatTracker::kSlots;
    return int(m < 0 ? m + BeatTracker::kSlots : m);
}

// The tempo prior: a bell over log2 of the tempo, centred on 120 BPM, 0.9 octave wide.
double prior(int lag) noexcept {
    // A lag counts 10 ms slots, so 6000 / lag is BPM: lag 50 is 120 BPM and weighs 1, lag 86 about
    // 0.69.
    const double x = std::log2((6000.0 / lag) / 120.0) / 0.9;
    return std::exp(-0.5 * x * x);
}

double nearest(double x) noexcept { return std::round(x); }  // halves away from zero

}  // namespace

void BeatTracker::add(std::span<const float> f, double t) {
    const int n = int(f.size());
    if (n < 2) return;
    const int m = std::min(n, kBinsRead);

    // Spectral flux: how much the spectrum rose, the low end counting double.
    double flux = 0;
    // A frame of another length cannot be compared bin by bin; it adds no flux and only becomes
    // the next reference.
    if (_hasLastFrame && int(_lastFrame.size()) == n) {
        for (int i = 1; i < m; ++i) {
            const double rise = std::max(double(f[size_t(i)]) - double(_lastFrame[size_t(i)]), 0.0);
            flux += rise * (i <= 23 ? 2.0 : 1.0);
        }
    }
    double sum = 0;
    for (int i = 1; i < m; ++i) sum += f[size_t(i)];
    _lastFrame.assign(f.begin(), f.end());
    _hasLastFrame = true;

    const long long k = (long long)std::floor(t * 100);
    // On the first frame or after a gap longer than the ring, all slots are stale; k - 1 makes the
    // loop below start at k.
    if (_lastSlot < 0 || k - _lastSlot > kSlots) {
        _history.fill(0);
        _lastSlot = int(k - 1);
    }
    // Skipped slots still hold onsets from a lap ago. Two frames in one slot skip this loop and
    // their flux adds up.
    for (long long j = _lastSlot + 1; j <= k; ++j) _history[size_t(ring(j))] = 0;
    _history[size_t(ring(k))] += flux;
    _lastSlot = int(k);

    _level += (sum / (m - 1) - _level) * 0.08;
    // The range starts inverted (low 1, high 0), so the first frame collapses it onto the level.
    if (_high < _low) _low = _high = _level;
    _high = std::max(_high - (_high - _low) * 0.0006, _level);
    _low = std::min(_low + (_high - _low) * 0.0006, _level);

    // Near silence reads 0, and a range too narrow to divide by meaningfully reads a fixed 70.
    // Otherwise level 0.3 within 0.1..0.5 gives 50.
    if (_level < 0.02)
        energy = 0;
    else if (_high - _low < 0.04)
        energy = 70;
    else
        energy = std::clamp((_level - _low) / (_high - _low) * 100, 0.0, 100.0);

    if (t - _lastAnalysis >= 0.5) {
        _lastAnalysis = t;
        analyze(t);
    }
}

void BeatTracker::analyze(double t) {
    // The onset envelope, newest first, lightly smoothed and with its mean taken off.
    std::vector<double> e(kSlots);
    double mean = 0;
    for (int i = 0; i < kSlots; ++i) {
        const long long j = (long long)_lastSlot - i;
        e[size_t(i)] = 0.5 * _history[size_t(ring(j))] +
                       0.25 * (_history[size_t(ring(j - 1))] + _history[size_t(ring(j + 1))]);
        mean += e[size_t(i)];
    }
    mean /= kSlots;
    double energySum = 0;
    for (double& v : e) {
        // Only peaks above the mean survive; a constant floor would correlate at every lag.
        v = std::max(v - mean, 0.0);
        energySum += v * v;
    }
    if (energySum < 1e-9) {
        confidence = 0;
        return;
    }

    const auto autocorr = [&](int lag) {
        double a = 0;
        for (int l = 0; l + lag < kSlots; ++l) a += e[size_t(l)] * e[size_t(l + lag)];
        // Longer lags sum fewer products, so the sum is scaled up: lag 100 has 700 of them and is
        // multiplied by 8/7.
        return a * kSlots / double(kSlots - lag);
    };
    std::array<double, kMaxLag + 2> score{};
    std::array<double, kMaxLag + 2> a1{};
    double best = -1;
    int bestLag = kMinLag;
    for (int k = kMinLag; k <= kMaxLag; ++k) {
        a1[size_t(k)] = autocorr(k);
        score[size_t(k)] = (a1[size_t(k)] + 0.5 * autocorr(2 * k)) * prior(k);
        if (score[size_t(k)] > best) {
            best = score[size_t(k)];
            bestLag = k;
        }
    }
    _bestLag = bestLag;
    double lag = bestLag;
    // The peak of a parabola through three scores gives a fractional lag: 1, 2, 1.5 shifts it by
    // +0.17. At either end one neighbour was never scored, so the whole lag stands.
    if (bestLag > kMinLag && bestLag < kMaxLag) {
        const double sm = score[size_t(bestLag - 1)], s0 = score[size_t(bestLag)],
                     sp = score[size_t(bestLag + 1)];
        const double c = sm - 2 * s0 + sp;
        if (c < 0) lag = bestLag + 0.5 * (sm - sp) / c;
    }

    // energySum is the autocorrelation at lag zero; the length scaling can push the ratio above 1,
    // hence the clamp.
    confidence = std::clamp(a1[size_t(bestLag)] / energySum, 0.0, 1.0);
    if (confidence < 0.15) return;
    if (!takeTempo(6000.0 / lag)) return;

    // Beat offset: the comb of beats at the tempo that collects the most onset.
    const double period = 6000.0 / tempo;
    const int offsets = int(std::ceil(period));
    double bestComb = -1;
    int bestOffset = 0;
    for (int o = 0; o < offsets; ++o) {
        double comb = 0;
        for (int u = 0;; ++u) {
            // The envelope runs newest first, so offset o means the last beat fell o slots ago.
            const long long v = (long long)nearest(u * period + o);
            if (v >= kSlots) break;
            comb += e[size_t(v)];
        }
        if (comb > bestComb) {
            bestComb = comb;
            bestOffset = o;
        }
    }
    const double x = (bestOffset + (t * 100 - _lastSlot)) / period - (phase - std::floor(phase));
    // Whole beats are dropped so the shorter way round is taken: an error of 0.9 becomes -0.1.
    _phaseError = x - nearest(x);
}

// A measurement within 5 % is eased in, so 124 against 120 gives 121.2. A larger jump is held as a
// candidate and taken only if the next measurement agrees within 4 %: 140, then 142, sets 142.
bool BeatTracker::takeTempo(double measured) noexcept {
    if (std::abs(measured / tempo - 1) < 0.05) {
        tempo += (measured - tempo) * 0.3;
        _candidate = 0;
        return true;
    }
    if (_candidate > 0 && std::abs(measured / _candidate - 1) < 0.04) {
        tempo = measured;
        _candidate = 0;
        return true;
    }
    _candidate = measured;
    return false;
}

void BeatTracker::tick(double t) {
    if (_lastTick < 0) _lastTick = t;
    // The first call advances nothing, and a long pause counts as 0.1 s so the phase does not
    // leap.
    const double dt = std::clamp(t - _lastTick, 0.0, 0.1);
    _lastTick = t;
    double advance = dt * tempo / 60;
    if (_phaseError != 0) {
        // At most a quarter of the step is corrected, so a negative error slows the phase but
        // cannot turn it back.
        const double correction =
            std::copysign(std::min(0.25 * advance, std::abs(_phaseError)), _phaseError);
        _phaseError -= correction;
        advance += correction;
    }
    phase += advance;
}

}  // namespace orlun
