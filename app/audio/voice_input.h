#pragma once
// VoiceInput: what a mixer voice reads its stereo frames from.

namespace orlun::audio {

class VoiceInput {
public:
    virtual ~VoiceInput() = default;

    // Audio thread. Writes up to `frames` interleaved stereo frames to dst and answers how
    // many; fewer means the input is starved for now or has ended. Never blocks.
    virtual int pull(float* dst, int frames) noexcept = 0;
    // Audio thread. Points data at the next frames, in one piece, and answers how many (up to
    // `frames`) without taking them; consume() then takes them. 0 (the default) when the input
    // cannot lend its frames in place, and pull() is the way to read it.
    virtual int peek(const float*& data, int frames) noexcept {
        (void)data;
        (void)frames;
        return 0;
    }
    // Audio thread. Takes `frames` frames that the last peek() lent (at most as many).
    virtual void consume(int frames) noexcept { (void)frames; }
    // Audio thread. True once every frame of the input has been pulled.
    virtual bool finished() const noexcept = 0;
    // Audio thread. Takes up a reposition that the producer has prepared.
    virtual void sync() noexcept {}
    // True when frames the input could not deliver in time are skipped once they arrive,
    // so that the voice keeps its schedule (a file); false when every frame is to sound,
    // however late (a stream fed as it plays).
    virtual bool keepsSchedule() const noexcept { return false; }
    // Offline rendering only (never the real-time callback): waits until `frames` frames
    // can be pulled, the input has ended or it cannot make progress.
    virtual void waitForData(int frames) { (void)frames; }
};

}  // namespace orlun::audio
