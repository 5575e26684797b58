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

#include <array>
#include <memory>

struct kiss_fftr_state;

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
        for (int i = 0; i < frames; ++i) {
            _history[size_t(_at)] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
            _at = (_at + 1) % kWindow;
            if (++_sinceFrame >= kHop) {
                _sinceFrame = 0;
                for (int n = 0; n < kWindow; ++n) _input[size_t(n)] = _history[size_t((_at + n) % kWindow)];
                analyse(_input.data(), _bins.data());
                onFrame(static_cast<const float*>(_bins.data()));
            }
        }
    }

    // Any thread (on its own analyser). Magnitudes of one window of kWindow mono samples.
    void analyse(const float* window, float* bins) noexcept;

    // Forgets the history (the next frame comes after a full hop).
    void reset() noexcept;

private:
    kiss_fftr_state* _cfg = nullptr;
    std::array<float, kWindow> _hann{};
    std::array<float, kWindow> _history{};
    std::array<float, kWindow> _input{};
    std::array<float, kWindow> _windowed{};
    std::array<float, kBins> _bins{};
    std::unique_ptr<float[]> _freq;  // kBins + 1 complex values
    int _at = 0;
    int _sinceFrame = 0;
};

}  // namespace orlun::audio
