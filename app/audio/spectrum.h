#pragma once
// Spectrum frames of the output.
//
// The mixer always runs at 44100 Hz. Every kHop output frames, the mono mix (L + R) / 2 of
// the last kWindow frames (after equaliser and volume) is weighted by a periodic Hann window
// and transformed; a spectrum frame holds kBins magnitudes, bin k standing for
// k x 44100 / 2048 = k x 21.533203125 Hz, so the bins span 0 to 22050 Hz evenly.
//
// Magnitude scale: |X(k)| x 4 / 2048, linear. A sine of amplitude A at the centre of bin k
// gives A in bin k (and A / 2 in its two neighbours, the Hann main lobe): a full-scale sine
// reads 1.0. A constant level A reads 2A in bin 0.

#include <algorithm>
#include <array>
#include <cstddef>

struct AVTXContext;

namespace orlun::audio {

class SpectrumAnalyser {
public:
    static constexpr int kWindow = 2048;
    static constexpr int kHop = 1024;
    static constexpr int kBins = kWindow / 2;
    static constexpr double kBinWidthHz = 44100.0 / kWindow;

    SpectrumAnalyser();
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    // Audio thread. Feeds interleaved stereo frames; for every completed hop calls
    // onFrame(const float* bins) with kBins magnitudes (valid during the call only).
    template <typename OnFrame>
    void feed(const float* stereo, int frames, OnFrame&& onFrame) noexcept {
        feed(stereo, frames, [this] { return _bins.data(); }, onFrame);
    }
    // The same with the frames put where target() answers (room for kBins floats), so that
    // they need no copy; when it answers null the frame is dropped and not computed.
    template <typename Target, typename OnFrame>
    void feed(const float* stereo, int frames, Target&& target, OnFrame&& onFrame) noexcept {
        for (int i = 0; i < frames;) {
            // The window is the older half followed by the newer one, which fills up; the
            // older half is then overwritten by the next hop, so nothing is moved.
            const int n = std::min(frames - i, kHop - _fill);
            float* dst = _halves[size_t(_newer)].data() + _fill;
            const float* src = stereo + 2 * i;
            for (int k = 0; k < n; ++k) dst[k] = 0.5f * (src[2 * k] + src[2 * k + 1]);
            _fill += n;
            i += n;
            if (_fill == kHop) {
                float* bins = target();
                if (bins) analyseWindow(_halves[size_t(1 - _newer)].data(), _halves[size_t(_newer)].data(), bins);
                _newer = 1 - _newer;
                _fill = 0;
                if (bins) onFrame(static_cast<const float*>(bins));
            }
        }
    }

    // Any thread (on its own analyser). Magnitudes of one window of kWindow mono samples.
    void analyse(const float* window, float* bins) noexcept { analyseWindow(window, window + kHop, bins); }

    // Forgets the history (the next frame comes after a full hop).
    void reset() noexcept;

private:
    // The window of kWindow real samples is transformed as kWindow / 2 complex ones (even
    // samples real, odd ones imaginary); the spectrum of the real window is then taken
    // apart from the half-size one (see analyse).
    static constexpr int kHalf = kWindow / 2;
    static_assert(kWindow == 2 * kHop, "the window is two hops");
    // The window given as its first and its second half.
    void analyseWindow(const float* older, const float* newer, float* bins) noexcept;
    AVTXContext* _tx = nullptr;
    void (*_transform)(AVTXContext*, void*, void*, ptrdiff_t) = nullptr;
    std::array<float, kWindow> _hann{};  // with the magnitude scale folded in
    // The last two hops of the mono mix: _halves[_newer] is being filled (_fill samples so
    // far), the other holds the hop before.
    std::array<std::array<float, kHop>, 2> _halves{};
    int _newer = 0;
    std::array<float, kBins> _bins{};
    // Twiddles exp(-2 pi i k / kWindow) for k < kBins, each part given twice (once for the
    // real and once for the imaginary lane of a complex value).
    std::array<float, 2 * kBins> _twiddleRe{};
    std::array<float, 2 * kBins> _twiddleIm{};
    float* _windowed = nullptr;  // kWindow floats, aligned for the transform
    float* _freq = nullptr;      // kHalf + 1 complex values
    int _fill = 0;
};

}  // namespace orlun::audio
