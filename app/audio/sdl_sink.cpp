#include "audio/sdl_sink.h"

#include <SDL.h>

#include "audio/mixer.h"
#include "core/errors.h"

namespace orlun::audio {

namespace {
QString sdlErrorText() {
    const char* text = SDL_GetError();
    return text && *text ? QString::fromUtf8(text) : QStringLiteral("no audio output device");
}
PlatformError outputError(const QString& text) { return PlatformError(QStringLiteral("audioOutput"), text); }
}  // namespace

SdlSink::~SdlSink() { close(); }

void SdlSink::callback(void* userdata, uint8_t* stream, int len) {
    auto* mixer = static_cast<Mixer*>(userdata);
    mixer->render(reinterpret_cast<float*>(stream), len / int(sizeof(float) * Mixer::kChannels));
}

bool SdlSink::openDevice() {
    SDL_AudioSpec want{};
    want.freq = Mixer::kRate;
    want.format = AUDIO_F32SYS;
    want.channels = Mixer::kChannels;
    want.samples = 1024;
    want.callback = &SdlSink::callback;
    want.userdata = _mixer;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes, so the mixer's rate
    // and format hold everywhere.
    _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (_device == 0) return false;
    SDL_PauseAudioDevice(_device, 0);
    return true;
}

// The real device through SDL's own choice of driver; on failure its text is kept.
bool SdlSink::openReal() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        _subsystem = true;
        if (openDevice()) {
            _deviceError.clear();
            return true;
        }
        _deviceError = sdlErrorText();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        _subsystem = false;
        return false;
    }
    _deviceError = sdlErrorText();
    return false;
}

bool SdlSink::openFallback() {
    if (SDL_AudioInit("dummy") != 0) return false;
    _direct = true;
    if (openDevice()) return true;
    SDL_AudioQuit();
    _direct = false;
    return false;
}

void SdlSink::closeDevice() noexcept {
    if (_device != 0) {
        SDL_CloseAudioDevice(_device);  // waits for a running callback to return
        _device = 0;
    }
    if (_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (_direct) SDL_AudioQuit();
    _subsystem = _direct = false;
}

void SdlSink::open(Mixer& mixer) {
    close();
    _mixer = &mixer;
    if (openReal()) return;
    // No usable device: the dummy driver keeps the program and its clock running.
    if (openFallback()) return;
    const PlatformError error = outputError(sdlErrorText());
    _mixer = nullptr;
    throw error;
}

void SdlSink::start() {
    if (!_mixer) throw outputError(QStringLiteral("audio output is not open"));
    if (!_direct && _device != 0 && SDL_GetAudioDeviceStatus(_device) != SDL_AUDIO_STOPPED) {
        SDL_PauseAudioDevice(_device, 0);
        return;
    }
    // On the fallback, or the device was lost (unplugged, server restarted): try the real
    // device again, and keep (or go to) the fallback when it still cannot be opened.
    closeDevice();
    if (openReal()) return;
    // Opening the fallback leaves the real device's failure as the one reported.
    const QString failure = _deviceError;
    openFallback();
    _deviceError = failure;
    throw outputError(failure);
}

void SdlSink::close() noexcept {
    closeDevice();
    _mixer = nullptr;
}

QString SdlSink::driver() const {
    if (!_mixer) return {};
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? QString::fromUtf8(name) : QString();
}

}  // namespace orlun::audio
