#pragma once
// Mixer: the audio thread's side of the audio layer. It sums the voices (each from its exact
// start frame), applies the equaliser, the volume ramp and a hard clip to -1..1, and feeds
// the spectrum analyser. It always runs at kRate Hz, two channels, 32-bit float.
//
// The controlling (main) thread talks to it only through a command queue; the mixer answers
// through an event queue. render() never blocks (except in offline mode), never allocates,
// never locks and never calls Qt. An input handed over in a command stays referenced by the
// mixer until the `released` event of a later `release` command.
//
// Timing is kept to the frame even though commands take effect only at the next block: a
// voice whose start (or continuation) frame has already passed skips the frames that should
// have sounded, and a voice paused later than meant continues that much later, so that its
// position always equals engine time minus the time its first frame was meant to sound. A
// voice whose input keeps the schedule (a file) and runs dry for a while plays silence for
// the frames it lacks and skips them once data arrives, so it still ends on its frame.
//
// Equaliser coefficients do not go through the command queue: the newest set waits in one
// slot of its own (a triple buffer), so dragging the equaliser never fills the queue.
//
// Threads: post/popEvent/fft slots/framesRendered on the controlling thread; render and
// processCommands on the audio thread (or the controlling thread when the sink renders
// synchronously).

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/equaliser.h"
#include "audio/spectrum.h"
#include "audio/spsc_queue.h"
#include "audio/voice_input.h"

namespace orlun::audio {

struct MixCommand {
    enum class Kind : uint8_t {
        addVoice,       // voice, input, frame (absolute start frame; < 0: next block)
        removeVoice,    // voice
        pause,          // voice, flag, frame (the engine frame the caller means)
        sync,           // input: take up a prepared reposition
        release,        // input: drop every voice reading it; answered by `released`
        volume,         // value (0..1), ramped
        visualisation,  // flag
    };
    Kind kind = Kind::volume;
    uint64_t voice = 0;
    VoiceInput* input = nullptr;
    int64_t frame = 0;
    bool flag = false;
    double value = 0;
};

struct MixEvent {
    enum class Kind : uint8_t {
        voiceEnded,  // voice played to its end (not sent for a removed voice)
        released,    // input is no longer referenced
        fftFrame,    // slot holds a spectrum frame until releaseFftSlot(slot)
    };
    Kind kind = Kind::voiceEnded;
    uint64_t voice = 0;
    VoiceInput* input = nullptr;
    int slot = -1;
};

class Mixer {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kMaxBlock = 2048;
    static constexpr int kMaxVoices = 32;
    static constexpr int kFftSlots = 8;
    static constexpr int kVolumeRampFrames = 441;  // 10 ms

    Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // ---- controlling thread ----
    // False when the queue is full (the command is not queued).
    bool post(const MixCommand& command) noexcept;
    // Hands over equaliser coefficients; only the newest set not yet taken up is applied.
    // Never fails.
    void postEqualiser(const EqCoefficients& eq) noexcept;
    bool popEvent(MixEvent& event) noexcept;
    const float* fftSlot(int slot) const noexcept { return _fftSlots[size_t(slot)].data(); }
    void releaseFftSlot(int slot) noexcept;
    // Frames rendered so far: the engine clock.
    uint64_t framesRendered() const noexcept { return _frames.load(std::memory_order_acquire); }
    // Offline mode: render waits for each voice's data instead of letting it run dry. Set
    // before rendering starts; never for a real-time device.
    void setOffline(bool on) noexcept { _offline = on; }
    // A non-blocking eventfd written after events are queued (-1: none).
    void setWakeFd(int fd) noexcept { _wakeFd = fd; }

    // ---- audio thread ----
    // Renders frames of interleaved stereo into out.
    void render(float* out, int frames) noexcept;
    // Applies the queued commands now (done at the start of every render block).
    void processCommands() noexcept;

private:
    struct Voice {
        uint64_t handle = 0;
        VoiceInput* input = nullptr;
        int64_t start = 0;     // frame at which the voice (re)starts sounding
        int64_t overshoot = 0;  // frames played after the frame a pause meant
        int64_t owed = 0;       // frames due but not yet delivered by the input (skipped later)
        bool paused = false;
        bool started = false;
    };
    void renderBlock(float* out, int frames) noexcept;
    // A block that one voice fills alone from its first frame, with its input lending the
    // frames in one piece, goes through the equaliser and the output stage straight from the
    // input into out, sparing a copy. False (nothing done) for any other block.
    bool renderDirect(float* out, int frames) noexcept;
    // The end of every block, after the output stage: spectrum and clock.
    void finishBlock(const float* out, int frames) noexcept;
    void apply(const MixCommand& c) noexcept;
    void queueEvent(const MixEvent& e) noexcept;
    void flushHeldEvents() noexcept;
    void removeAt(int i) noexcept;
    // Where the next spectrum frame goes: a free slot, or null when the controlling thread
    // holds them all (the frame is dropped).
    float* frameSlot() noexcept;
    // Sends the frame just put in the slot.
    void publishFrame() noexcept;
    void takeEqualiser() noexcept;
    // Drops up to v.owed frames of v's input that are due already; false when the input
    // still lacks some.
    bool payOwed(Voice& v) noexcept;

    SpscQueue<MixCommand, 256> _commands;
    // Equaliser triple buffer: the producer writes _eqSets[_eqBack], then swaps it with the
    // middle index (flagged fresh); the consumer swaps the middle with _eqFront when fresh.
    static constexpr int kEqFresh = 4;
    std::array<EqCoefficients, 3> _eqSets{};
    alignas(64) std::atomic<int> _eqMiddle{1};
    int _eqBack = 0;   // controlling thread
    int _eqFront = 2;  // audio thread
    SpscQueue<MixEvent, 512> _events;
    SpscQueue<int, 16> _freeSlots;
    std::array<std::array<float, SpectrumAnalyser::kBins>, kFftSlots> _fftSlots{};

    // Audio thread state.
    std::array<Voice, kMaxVoices> _voices{};
    int _voiceCount = 0;
    std::array<MixEvent, kMaxVoices * 2> _held{};  // events waiting for room in the queue
    int _heldCount = 0;
    int _spareSlot = -1;
    bool _eventsPosted = false;
    EqualiserProcessor _eq;
    SpectrumAnalyser _spectrum;
    bool _visualise = false;
    double _gain = 1.0;
    double _target = 1.0;
    double _step = 0.0;
    std::array<float, kMaxBlock * kChannels> _scratch{};
    int64_t _now = 0;

    std::atomic<uint64_t> _frames{0};
    bool _offline = false;
    int _wakeFd = -1;
};

}  // namespace orlun::audio
