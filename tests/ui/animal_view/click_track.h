#pragma once
// Test and benchmark helper: a click track (a short low thump on every beat at an ordinary
// level, about -12 dBFS) analysed by the audio layer's own spectrum analyser, as the
// player's spectrum stream delivers it: one frame every 1024 samples at 44100 Hz.

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/spectrum.h"

namespace orlun::test {

struct SpectrumFrame {
    double t = 0;  // seconds since the track began, when the frame is complete
    std::vector<float> bins;
};

// The stereo samples of `seconds` of clicks at `bpm`, the first click at `offset` seconds.
inline std::vector<float> clickSamples(double bpm, double seconds, double offset = 0.1,
                                       double amplitude = 0.25) {
    const int rate = 44100;
    const int n = int(seconds * rate);
    std::vector<float> out(size_t(2 * n), 0.0f);
    const double period = 60.0 / bpm;
    for (double at = offset; at < seconds; at += period) {
        const int start = int(std::lround(at * rate));
        for (int i = 0; i < rate / 20 && start + i < n; ++i) {  // 50 ms decaying thump
            const double x = double(i) / rate;
            const double v = amplitude * std::exp(-x * 60) *
                             (std::sin(2 * std::numbers::pi * 90 * x) +
                              0.5 * std::sin(2 * std::numbers::pi * 1200 * x));
            out[size_t(2 * (start + i))] = out[size_t(2 * (start + i) + 1)] = float(v);
        }
    }
    return out;
}

// The spectrum frames of those samples.
inline std::vector<SpectrumFrame> spectrumOf(const std::vector<float>& stereo) {
    audio::SpectrumAnalyser analyser;
    std::vector<SpectrumFrame> frames;
    const int chunk = 512;
    const int total = int(stereo.size() / 2);
    for (int at = 0; at < total; at += chunk) {
        const int n = std::min(chunk, total - at);
        analyser.feed(stereo.data() + 2 * at, n, [&](const float* bins) {
            frames.push_back({0, std::vector<float>(bins, bins + audio::SpectrumAnalyser::kBins)});
        });
    }
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i].t = double(audio::SpectrumAnalyser::kHop * (i + 1)) / 44100.0;
    return frames;
}

}  // namespace orlun::test
