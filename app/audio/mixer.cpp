#include "audio/mixer.h"

#include <algorithm>
#include <unistd.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace orlun::audio {

namespace {

// std::clamp(v, -1, 1) for every value (NaN passes through), four at a time: the second
// operand of a vector max or min is what it answers when either is NaN.
void clampToUnit(float* v, int count) noexcept {
    int k = 0;
#if defined(__SSE__)
    const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
    for (; k + 4 <= count; k += 4)
        _mm_storeu_ps(v + k, _mm_min_ps(hi, _mm_max_ps(lo, _mm_loadu_ps(v + k))));
#endif
    for (; k < count; ++k) v[k] = std::clamp(v[k], -1.0f, 1.0f);
}

}  // namespace

Mixer::Mixer() {
    for (int i = 0; i < kFftSlots; ++i) _freeSlots.push(i);
}

bool Mixer::post(const MixCommand& command) noexcept { return _commands.push(command); }

void Mixer::postEqualiser(const EqCoefficients& eq) noexcept {
    _eqSets[size_t(_eqBack)] = eq;
    const int previous = _eqMiddle.exchange(_eqBack | kEqFresh, std::memory_order_acq_rel);
    _eqBack = previous & 3;
}

void Mixer::takeEqualiser() noexcept {
    if (!(_eqMiddle.load(std::memory_order_relaxed) & kEqFresh)) return;
    const int previous = _eqMiddle.exchange(_eqFront, std::memory_order_acq_rel);
    _eqFront = previous & 3;
    _eq.setCoefficients(_eqSets[size_t(_eqFront)]);
}

bool Mixer::popEvent(MixEvent& event) noexcept { return _events.pop(event); }

void Mixer::releaseFftSlot(int slot) noexcept {
    if (slot >= 0 && slot < kFftSlots) _freeSlots.push(slot);
}

void Mixer::queueEvent(const MixEvent& e) noexcept {
    if (_heldCount == 0 && _events.push(e)) {
        _eventsPosted = true;
        return;
    }
    // Keep order: once one event waits, later ones wait behind it.
    if (_heldCount < int(_held.size())) _held[size_t(_heldCount++)] = e;
}

void Mixer::flushHeldEvents() noexcept {
    int sent = 0;
    while (sent < _heldCount && _events.push(_held[size_t(sent)])) ++sent;
    if (sent == 0) return;
    _eventsPosted = true;
    std::copy(_held.begin() + sent, _held.begin() + _heldCount, _held.begin());
    _heldCount -= sent;
}

void Mixer::removeAt(int i) noexcept {
    _voices[size_t(i)] = _voices[size_t(_voiceCount - 1)];
    _voices[size_t(_voiceCount - 1)] = Voice{};
    --_voiceCount;
}

void Mixer::apply(const MixCommand& c) noexcept {
    switch (c.kind) {
    case MixCommand::Kind::addVoice:
        if (_voiceCount >= kMaxVoices) {
            queueEvent({MixEvent::Kind::voiceEnded, c.voice, c.input, -1});
            return;
        }
        _voices[size_t(_voiceCount++)] = Voice{c.voice, c.input, c.frame < 0 ? _now : c.frame, 0, 0,
                                               c.flag, false};
        return;
    case MixCommand::Kind::removeVoice:
        for (int i = 0; i < _voiceCount; ++i)
            if (_voices[size_t(i)].handle == c.voice) {
                removeAt(i);
                return;
            }
        return;
    case MixCommand::Kind::pause:
        for (int i = 0; i < _voiceCount; ++i) {
            Voice& v = _voices[size_t(i)];
            if (v.handle != c.voice || v.paused == c.flag) continue;
            if (c.flag) {
                v.paused = true;
                v.overshoot = v.started ? std::max<int64_t>(0, _now - std::max(c.frame, v.start)) : 0;
            } else {
                v.paused = false;
                v.start = c.frame + v.overshoot;
                v.overshoot = 0;
                v.started = false;
            }
        }
        return;
    case MixCommand::Kind::sync:
        if (c.input) c.input->sync();
        // A moved voice holds exactly the place it was moved to.
        for (int i = 0; i < _voiceCount; ++i)
            if (_voices[size_t(i)].input == c.input) _voices[size_t(i)].overshoot = _voices[size_t(i)].owed = 0;
        return;
    case MixCommand::Kind::release:
        for (int i = _voiceCount - 1; i >= 0; --i)
            if (_voices[size_t(i)].input == c.input) removeAt(i);
        queueEvent({MixEvent::Kind::released, 0, c.input, -1});
        return;
    case MixCommand::Kind::volume: {
        const double target = std::clamp(c.value, 0.0, 1.0);
        _target = target;
        _step = (target - _gain) / kVolumeRampFrames;
        if (_step == 0.0) _gain = target;
        return;
    }
    case MixCommand::Kind::visualisation:
        if (c.flag && !_visualise) _spectrum.reset();
        _visualise = c.flag;
        return;
    }
}

void Mixer::processCommands() noexcept {
    MixCommand c;
    while (_commands.pop(c)) apply(c);
    takeEqualiser();
}

bool Mixer::payOwed(Voice& v) noexcept {
    while (v.owed > 0) {
        const int k = int(std::min<int64_t>(v.owed, kMaxBlock));
        if (_offline) v.input->waitForData(k);
        const int got = v.input->pull(_scratch.data(), k);
        v.owed -= got;
        if (got < k) return false;
    }
    return true;
}

float* Mixer::frameSlot() noexcept {
    // A slot taken earlier whose frame could not be sent is used again.
    if (_spareSlot < 0 && !_freeSlots.pop(_spareSlot)) {
        _spareSlot = -1;
        return nullptr;  // the main thread is behind: drop
    }
    return _fftSlots[size_t(_spareSlot)].data();
}

void Mixer::publishFrame() noexcept {
    if (_heldCount == 0 && _events.push({MixEvent::Kind::fftFrame, 0, nullptr, _spareSlot})) {
        _eventsPosted = true;
        _spareSlot = -1;
    }
}

void Mixer::render(float* out, int frames) noexcept {
    _eventsPosted = false;
    while (frames > 0) {
        const int n = std::min(frames, kMaxBlock);
        renderBlock(out, n);
        out += n * kChannels;
        frames -= n;
    }
    if (_eventsPosted && _wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(_wakeFd, &one, sizeof one);
    }
}

bool Mixer::renderDirect(float* out, int n) noexcept {
    if (_step != 0.0) return false;
    int alone = -1;
    for (int i = 0; i < _voiceCount; ++i) {
        const Voice& v = _voices[size_t(i)];
        if (v.paused || v.start >= _now + n) continue;
        if (alone >= 0) return false;
        alone = i;
    }
    if (alone < 0) return false;
    Voice& v = _voices[size_t(alone)];
    // It sounds from the block's first frame and owes nothing (else the general way keeps its
    // schedule).
    if (v.owed > 0 || (!v.started && v.start != _now)) return false;
    if (_offline) v.input->waitForData(n);
    const float* data = nullptr;
    if (v.input->peek(data, n) < n) return false;
    if (!_eq.processForOutput(data, out, n, float(_gain))) return false;
    v.started = true;
    v.input->consume(n);
    if (v.input->finished()) {
        queueEvent({MixEvent::Kind::voiceEnded, v.handle, v.input, -1});
        removeAt(alone);
    }
    finishBlock(out, n);
    return true;
}

void Mixer::renderBlock(float* out, int n) noexcept {
    processCommands();
    flushHeldEvents();
    if (renderDirect(out, n)) return;
    // The first voice that sounds in the block is pulled straight into out (the rest of the
    // block cleared around it); the others are added to it.
    bool cleared = false;

    for (int i = 0; i < _voiceCount;) {
        Voice& v = _voices[size_t(i)];
        if (v.paused || v.start >= _now + n) {
            ++i;
            continue;
        }
        int offset = 0;
        if (!v.started) {
            v.started = true;
            if (v.start >= _now)
                offset = int(v.start - _now);
            else
                v.owed += _now - v.start;  // late: what should already have sounded is skipped
        }
        const int want = n - offset;
        int got = 0;
        // Frames due earlier are skipped first; while some are still missing, the voice
        // stays silent (it pulls nothing more) so that it keeps its schedule.
        if (payOwed(v)) {
            if (_offline) v.input->waitForData(want);
            float* dst = out + offset * kChannels;
            if (!cleared) {
                got = v.input->pull(dst, want);
                std::fill(out, dst, 0.0f);
                std::fill(dst + got * kChannels, out + n * kChannels, 0.0f);
                cleared = true;
            } else {
                got = v.input->pull(_scratch.data(), want);
                for (int k = 0; k < got * kChannels; ++k) dst[k] += _scratch[size_t(k)];
            }
        }
        if (got < want && v.input->keepsSchedule()) v.owed += want - got;
        if (v.input->finished()) {
            queueEvent({MixEvent::Kind::voiceEnded, v.handle, v.input, -1});
            removeAt(i);
            continue;
        }
        ++i;
    }

    if (!cleared) std::fill(out, out + n * kChannels, 0.0f);
    // With one gain for the whole block the equaliser gives the output stage (gain and clip)
    // as it writes each frame; otherwise (a ramp, or the equaliser off) the stage follows.
    if (_step == 0.0 && _eq.processForOutput(out, out, n, float(_gain))) {
        finishBlock(out, n);
        return;
    }
    _eq.process(out, n);

    if (_step != 0.0 || _gain != 1.0) {
        // While a ramp runs the gain moves every frame; after it one gain holds for the rest
        // of the block, applied in a plain loop the compiler vectorises.
        int k = 0;
        for (; k < n && _step != 0.0; ++k) {
            _gain += _step;
            if ((_step > 0 && _gain >= _target) || (_step < 0 && _gain <= _target)) {
                _gain = _target;
                _step = 0.0;
            }
            const float g = float(_gain);
            out[2 * k] *= g;
            out[2 * k + 1] *= g;
        }
        if (_gain != 1.0) {
            const float g = float(_gain);
            for (int i = 2 * k; i < 2 * n; ++i) out[i] *= g;
        }
    }
    clampToUnit(out, n * kChannels);
    finishBlock(out, n);
}

void Mixer::finishBlock(const float* out, int n) noexcept {
    if (_visualise) _spectrum.feed(out, n, [this] { return frameSlot(); }, [this](const float*) { publishFrame(); });

    _now += n;
    _frames.store(uint64_t(_now), std::memory_order_release);
}

}  // namespace orlun::audio
