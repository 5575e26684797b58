/*
 * Advances the mixer's clock on demand: open() binds the mixer, then render() and skip() drive it
 * and run the hook.
 */
#include "audio/manual_sink.h"

#include <algorithm>

#include "audio/mixer.h"

namespace orlun::audio {

void ManualSink::open(Mixer& mixer) {
    mixer.setOffline(true);
    _mixer = &mixer;
}

std::vector<float> ManualSink::render(int frames) {
    std::vector<float> out;
    if (!_mixer || frames <= 0) return out;
    out.resize(size_t(frames) * Mixer::kChannels);
    _mixer->render(out.data(), frames);
    if (_afterRender) _afterRender();
    return out;
}

void ManualSink::skip(int frames) {
    std::vector<float> block(size_t(Mixer::kMaxBlock) * Mixer::kChannels);
    // Tested again on each pass, because the hook may close the sink.
    while (_mixer && frames > 0) {
        // Skipping 5000 frames renders 2048, 2048 and 904, with the hook run after each.
        const int n = std::min(frames, Mixer::kMaxBlock);
        _mixer->render(block.data(), n);
        frames -= n;
        if (_afterRender) _afterRender();
    }
}

}  // namespace orlun::audio
