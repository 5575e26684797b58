#pragma once
// AudioPackage: the operations of the audio layer that the engine adapter and the scratch
// voice rely on. AudioLayer is the implementation; tests of the adapter put a fake behind it.
//
// Thread: main thread only. Times are on the engine's output clock (frames delivered /
// rate), in nanoseconds. Handles are never reused.

#include <QObject>
#include <QString>
#include <QVector>
#include <chrono>
#include <vector>

#include <qcoro/qcorotask.h>

namespace orlun::audio {

class AudioPackage : public QObject {
    Q_OBJECT
public:
    using Duration = std::chrono::nanoseconds;
    using SourceHandle = quint64;
    using VoiceHandle = quint64;

    explicit AudioPackage(QObject* parent = nullptr) : QObject(parent) {}
    ~AudioPackage() override = default;

    virtual bool isInitialised() const noexcept = 0;
    // Starts the output with the layer's defaults. Throws PlatformError.
    virtual QCoro::Task<> initialise() = 0;
    // Ends every voice and source and closes the output. Never throws.
    virtual QCoro::Task<> shutdown() = 0;
    // Makes sure the output device runs (opening it again when lost). Throws PlatformError.
    virtual QCoro::Task<> startDevice() = 0;
    // Engine time now. Throws StateError when not initialised.
    virtual Duration engineTime() const = 0;

    // Opens a file for streaming from disk. Throws FormatException for a missing,
    // unreadable or unsupported file, StateError when not initialised.
    virtual QCoro::Task<SourceHandle> loadFile(QString path) = 0;
    // Exact length of a source. Throws StateError for an unknown source.
    virtual Duration length(SourceHandle source) const = 0;
    // Plays a source so that its first frame sounds at engine time `at` (a time already
    // passed keeps the schedule: the frames that should have sounded are skipped).
    // Throws StateError for an unknown source or one that already has a voice.
    virtual VoiceHandle playAt(SourceHandle source, Duration at) = 0;
    // Plays a source from the next output block. Throws like playAt.
    virtual VoiceHandle play(SourceHandle source) = 0;
    // False once the voice has ended or was stopped (or is unknown). Never throws.
    virtual bool isValidVoiceHandle(VoiceHandle voice) const noexcept = 0;
    // Moves a voice to a position of its source; a paused voice stays paused. Completes once
    // audio from there is ready. Does nothing for a voice that has ended or was stopped;
    // throws StateError for an unknown voice.
    virtual QCoro::Task<> seek(VoiceHandle voice, Duration position) = 0;
    // Pauses or continues a voice without losing its place. Does nothing for a voice that has
    // ended or was stopped; throws StateError for an unknown voice.
    virtual void setPause(VoiceHandle voice, bool paused) = 0;
    // Stops a voice (no end event follows). Throws StateError when not initialised.
    virtual QCoro::Task<> stop(VoiceHandle voice) = 0;
    // Frees a source (stopping its voice). Throws StateError for an unknown source.
    virtual QCoro::Task<> dispose(SourceHandle source) = 0;
    // Volume of all voices, clamped to 0..1 and ramped over 10 ms. Throws StateError when not
    // initialised.
    virtual void setGlobalVolume(double volume) = 0;

    // Activates the global equaliser (see audio/equaliser.h for its attributes).
    virtual void activateEqualiser() = 0;
    // Sets an attribute; a value outside its bounds is not applied. Throws StateError when
    // not initialised or not activated, ArgumentError for an unknown attribute.
    virtual void setEqualiserAttribute(int attribute, double value) = 0;
    // Spectrum frames on `visualisation` (see audio/spectrum.h). Throws StateError when not
    // initialised.
    virtual void enableVisualisation(bool on) = 0;

    // Reads count mono samples of a file spread over [startSeconds, endSeconds), without
    // averaging, in a background worker. Throws FormatException, ArgumentError.
    virtual QCoro::Task<std::vector<float>> readSamples(QString path, int count,
                                                        double startSeconds,
                                                        double endSeconds) = 0;
    // A stream of 32-bit float samples that addStreamData feeds; channels must be 1.
    // Throws ArgumentError, StateError.
    virtual SourceHandle createBufferStream(int sampleRate, int channels, double roomSeconds) = 0;
    // Appends samples (what does not fit is dropped). Throws StateError for an unknown
    // stream.
    virtual void addStreamData(SourceHandle stream, const std::vector<float>& samples) = 0;

Q_SIGNALS:
    // The voice of source played to its end: its handle is no longer valid.
    void voiceEnded(quint64 source, quint64 voice);
    // One spectrum frame of the output.
    void visualisation(const QVector<float>& fft);
};

}  // namespace orlun::audio
