#include "audio/sdl_sink.h"

#include <SDL.h>

#include "audio/mixer.h"
#include "core/errors.h"

namespace orlun::audio {

namespace {
PlatformError sdlError() {
    return PlatformError(QStringLiteral("audioOutput"), QString::fromUtf8(SDL_GetError()));
}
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

void SdlSink::open(Mixer& mixer) {
    close();
    _mixer = &mixer;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        _subsystem = true;
        if (openDevice()) return;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        _subsystem = false;
    }
    // No usable device: the dummy driver keeps the program and its clock running.
    if (SDL_AudioInit("dummy") == 0) {
        _direct = true;
        if (openDevice()) return;
        SDL_AudioQuit();
        _direct = false;
    }
    const PlatformError error = sdlError();
    _mixer = nullptr;
    throw error;
}

void SdlSink::start() {
    if (!_mixer) throw PlatformError(QStringLiteral("audioOutput"), QStringLiteral("audio output is not open"));
    if (_device != 0 && SDL_GetAudioDeviceStatus(_device) != SDL_AUDIO_STOPPED) {
        SDL_PauseAudioDevice(_device, 0);
        return;
    }
    // The device was lost (unplugged, server restarted): open it again.
    if (_device != 0) {
        SDL_CloseAudioDevice(_device);
        _device = 0;
    }
    if (!openDevice()) throw sdlError();
}

void SdlSink::close() noexcept {
    if (_device != 0) {
        SDL_CloseAudioDevice(_device);  // waits for a running callback to return
        _device = 0;
    }
    if (_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (_direct) SDL_AudioQuit();
    _subsystem = _direct = false;
    _mixer = nullptr;
}

QString SdlSink::driver() const {
    if (!_mixer) return {};
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? QString::fromUtf8(name) : QString();
}

}  // namespace orlun::audio
