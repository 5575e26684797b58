#pragma once
// OutputSink: where the mixer's frames go. Thread: main thread.

#include <QString>

namespace orlun::audio {

class Mixer;

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Starts pulling frames from mixer. Throws PlatformError when no output can be opened.
    virtual void open(Mixer& mixer) = 0;
    // Makes sure the output runs, opening it again when it was lost. Throws PlatformError.
    virtual void start() = 0;
    // Stops pulling; afterwards the mixer is never called again from this sink.
    virtual void close() noexcept = 0;
    // True when render runs on a thread of its own (commands then take effect at the next
    // block); false when it renders on the calling thread.
    virtual bool concurrent() const noexcept = 0;
};

}  // namespace orlun::audio
