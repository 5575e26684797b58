#pragma once
// AudioLayer: the audio package of the player. Files are decoded by FFmpeg on one decoder
// thread per source, mixed with sample-exact starts at 44100 Hz, equalised, ramped in
// volume, analysed into spectrum frames and played through SDL2 (or rendered on demand by a
// ManualSink).
//
// Thread: main thread (the class); see Mixer for the audio thread. Events from the audio
// thread reach the main thread through an eventfd and a socket notifier, or, with a
// ManualSink, right after each render.

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "audio/audio_package.h"
#include "audio/equaliser.h"

class QSocketNotifier;
class QTimer;

namespace orlun::audio {

class BufferStream;
class FileStream;
class Mixer;
class OutputSink;
struct MixCommand;
class VoiceInput;

class AudioLayer final : public AudioPackage {
    Q_OBJECT
public:
    using SinkFactory = std::function<std::unique_ptr<OutputSink>()>;

    // factory makes the output on every initialise(); empty: the sound device (SdlSink).
    explicit AudioLayer(SinkFactory factory = {}, QObject* parent = nullptr);
    ~AudioLayer() override;

    // The output while initialised, else null.
    OutputSink* sink() const noexcept { return _sink.get(); }
    // Delivers the audio thread's pending events now, and hands over commands that found the
    // command queue full. Never throws.
    void pumpEvents() noexcept;
    // Commands waiting for room in the mixer's queue (they are never dropped).
    size_t waitingCommands() const noexcept;
    // Exact frame count of a source at the mixer rate. Throws StateError.
    int64_t lengthFrames(SourceHandle source) const;
    // Engine clock in frames. Throws StateError when not initialised.
    uint64_t engineFrames() const;

    bool isInitialised() const noexcept override { return _mixer != nullptr; }
    QCoro::Task<> initialise() override;
    QCoro::Task<> shutdown() override;
    QCoro::Task<> startDevice() override;
    Duration engineTime() const override;
    QCoro::Task<SourceHandle> loadFile(QString path) override;
    Duration length(SourceHandle source) const override;
    VoiceHandle playAt(SourceHandle source, Duration at) override;
    VoiceHandle play(SourceHandle source) override;
    bool isValidVoiceHandle(VoiceHandle voice) const noexcept override;
    QCoro::Task<> seek(VoiceHandle voice, Duration position) override;
    void setPause(VoiceHandle voice, bool paused) override;
    QCoro::Task<> stop(VoiceHandle voice) override;
    QCoro::Task<> dispose(SourceHandle source) override;
    void setGlobalVolume(double volume) override;
    void activateEqualiser() override;
    void setEqualiserAttribute(int attribute, double value) override;
    void enableVisualisation(bool on) override;
    QCoro::Task<std::vector<float>> readSamples(QString path, int count, double startSeconds,
                                                double endSeconds) override;
    SourceHandle createBufferStream(int sampleRate, int channels, double roomSeconds) override;
    void addStreamData(SourceHandle stream, const std::vector<float>& samples) override;

    static Duration framesToTime(int64_t frames) noexcept;
    static int64_t timeToFrames(Duration time) noexcept;

private:
    struct Source {
        std::shared_ptr<FileStream> file;
        std::shared_ptr<BufferStream> buffer;
        int64_t frames = 0;
        VoiceHandle voice = 0;  // its voice, 0 when none was started
        VoiceInput* input() const;
    };
    struct Voice {
        SourceHandle source = 0;
        bool ended = false;
    };
    void requireInitialised() const;
    const Source& sourceOf(SourceHandle handle) const;
    Source* voiceSource(VoiceHandle voice);
    // True for a voice that ended or was stopped; throws StateError for an unknown one.
    bool hasEnded(VoiceHandle voice) const;
    VoiceHandle startVoice(SourceHandle source, int64_t frame);
    // Queues a command for the mixer; when its queue is full the command waits here, in
    // order with the ones after it, and is handed over as soon as there is room.
    void send(const MixCommand& command);
    void flushWaiting() noexcept;
    void sendEqualiser();
    void closeOutput() noexcept;

    SinkFactory _factory;
    std::unique_ptr<Mixer> _mixer;
    std::unique_ptr<OutputSink> _sink;
    int _wakeFd = -1;
    QSocketNotifier* _notifier = nullptr;
    QTimer* _retry = nullptr;
    std::vector<MixCommand> _waiting;  // in order; the front goes first
    std::map<SourceHandle, Source> _sources;
    std::map<VoiceHandle, Voice> _voices;
    // Inputs disposed of while the mixer may still read them, kept until it lets go.
    std::vector<std::shared_ptr<VoiceInput>> _releasing;
    std::vector<QVector<float>> _spareFrames;  // spectrum frame vectors for the next pump
    EqualiserParams _eq;
    bool _eqActive = false;
    bool _pumping = false;
    quint64 _nextHandle = 1;
};

}  // namespace orlun::audio
