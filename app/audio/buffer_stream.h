#pragma once
// BufferStream: a mono stream of 32-bit float samples that the main thread appends to while
// a voice plays it, converted to the mixer rate by linear interpolation. It never ends on its
// own. To ride over the gaps between appends, it starts (and restarts after running dry)
// only once kPrebufferMs of audio are waiting.
//
// Threads: append on the main thread (the one producer), pull on the audio thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/voice_input.h"

namespace orlun::audio {

class BufferStream final : public VoiceInput {
public:
    static constexpr int kPrebufferMs = 30;

    // rate: samples per second of the appended data; room: seconds of audio it can hold.
    BufferStream(int rate, int mixRate, double roomSeconds);

    int rate() const noexcept { return _rate; }
    // Main thread. Appends what fits and answers how many samples were taken.
    size_t append(const float* samples, size_t count) noexcept;

    int pull(float* dst, int frames) noexcept override;
    bool finished() const noexcept override { return false; }

private:
    const int _rate;
    const double _step;  // input samples per output frame
    const uint64_t _capacity;
    const uint64_t _prebuffer;
    std::unique_ptr<float[]> _ring;
    std::atomic<uint64_t> _write{0};
    std::atomic<uint64_t> _read{0};
    // Audio thread only.
    float _prev = 0.0f;
    double _frac = 0.0;
    bool _running = false;
};

}  // namespace orlun::audio
