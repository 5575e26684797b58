#pragma once
// ManualSink: an output that renders only when asked, synchronously on the calling thread,
// so tests and offline work read the exact samples the device would get. Inputs are waited
// for instead of running dry. Thread: main thread.

#include <functional>
#include <vector>

#include "audio/output_sink.h"

namespace orlun::audio {

class ManualSink final : public OutputSink {
public:
    void open(Mixer& mixer) override;
    void start() override {}
    void close() noexcept override { _mixer = nullptr; }
    bool concurrent() const noexcept override { return false; }

    bool isOpen() const noexcept { return _mixer != nullptr; }
    // Renders frames of interleaved stereo (2 x frames floats) and then runs the after-render
    // hook (the audio layer delivers its events there). Nothing while closed.
    std::vector<float> render(int frames);
    // Renders without keeping the samples.
    void skip(int frames);

    void setAfterRender(std::function<void()> hook) { _afterRender = std::move(hook); }

private:
    Mixer* _mixer = nullptr;
    std::function<void()> _afterRender;
};

}  // namespace orlun::audio
