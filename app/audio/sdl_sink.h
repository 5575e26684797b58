#pragma once
// SdlSink: the sound device through SDL2 (32-bit float, stereo, 44100 Hz; SDL converts to
// what the device takes). When no device can be opened it falls back to SDL's "dummy"
// driver, which consumes frames at about real-time speed, so the program still starts and
// its clock still runs. While on that fallback, start() tries the real device again: it
// moves to the device when one can be opened, and otherwise keeps the fallback running and
// throws the device's failure, so that the caller can tell the user.
// Thread: main thread; SDL's audio thread calls the mixer.

#include <QString>
#include <cstdint>

#include "audio/output_sink.h"

namespace orlun::audio {

class SdlSink final : public OutputSink {
public:
    ~SdlSink() override;
    // Never fails for a missing device (the fallback runs instead); throws PlatformError
    // only when not even the fallback can be opened.
    void open(Mixer& mixer) override;
    // Throws PlatformError (the device's failure) when the real device cannot be (re)started;
    // the output then runs on the fallback.
    void start() override;
    void close() noexcept override;
    bool concurrent() const noexcept override { return true; }

    // The SDL driver in use ("pulseaudio", "alsa", "dummy", ...); empty while closed.
    QString driver() const;
    // True while the output runs on the dummy fallback instead of a real device.
    bool isFallback() const noexcept { return _direct; }
    // The failure of the real device that made the output fall back (empty when none).
    const QString& deviceError() const noexcept { return _deviceError; }

private:
    bool openDevice();
    bool openReal();
    bool openFallback();
    void closeDevice() noexcept;
    static void callback(void* userdata, uint8_t* stream, int len);

    Mixer* _mixer = nullptr;
    uint32_t _device = 0;
    bool _subsystem = false;  // SDL_InitSubSystem succeeded
    bool _direct = false;     // SDL_AudioInit("dummy") used directly: the fallback
    QString _deviceError;
};

}  // namespace orlun::audio
