#pragma once
// The reduction of a spectrum frame to log-spaced bands (40 Hz to 16 kHz) with a running
// peak and floor per band and asymmetric smoothing of the shown level. The level meter and
// the ring of effect bars both show these levels. Pure value; thread: any.

#include <QVector>
#include <vector>

namespace orlun {

class BandAnalysis {
public:
    // Bins [first, end) of band `band` of `bands` in a frame of `bins` bins (bins >= 1).
    struct Bins {
        int first = 0;
        int end = 1;
    };
    static Bins binsOf(int band, int bands, int bins) noexcept;

    explicit BandAnalysis(int bands = 0);

    // Back to `bands` bands at level, peak and floor 0.
    void reset(int bands);
    // One frame: `dt` seconds since the last one (clamped to 0..0.1), the newest frame
    // (null or empty: no frame). Answers whether some level moved by more than 0.0005.
    bool step(double dt, bool active, const QVector<float>* frame);
    // Every level to 0 (the peaks and floors stay).
    void rest();

    int bands() const noexcept { return int(_level.size()); }
    const std::vector<double>& level() const noexcept { return _level; }
    const std::vector<double>& peak() const noexcept { return _hi; }
    const std::vector<double>& floor() const noexcept { return _lo; }

private:
    std::vector<double> _level, _hi, _lo, _target;
};

}  // namespace orlun
