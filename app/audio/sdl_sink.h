#pragma once
// SdlSink: the sound device through SDL2 (32-bit float, stereo, 44100 Hz; SDL converts to
// what the device takes). When no device can be opened it falls back to SDL's "dummy"
// driver, which consumes frames at about real-time speed, so the program still starts and
// its clock still runs. Thread: main thread; SDL's audio thread calls the mixer.

#include <QString>
#include <cstdint>

#include "audio/output_sink.h"

namespace orlun::audio {

class SdlSink final : public OutputSink {
public:
    ~SdlSink() override;
    void open(Mixer& mixer) override;
    void start() override;
    void close() noexcept override;
    bool concurrent() const noexcept override { return true; }

    // The SDL driver in use ("pulseaudio", "alsa", "dummy", ...); empty while closed.
    QString driver() const;

private:
    bool openDevice();
    static void callback(void* userdata, uint8_t* stream, int len);

    Mixer* _mixer = nullptr;
    uint32_t _device = 0;
    bool _subsystem = false;  // SDL_InitSubSystem succeeded
    bool _direct = false;     // SDL_AudioInit("dummy") used directly
};

}  // namespace orlun::audio
