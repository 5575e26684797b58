/*
 * Runs audio playback by keeping maps of sources and voices on the calling side and steering a
 * mixer through queued commands. A source is opened or created first, a voice is then started on
 * it, and each change to that voice travels through send() to the mixer. Answers come back as
 * mixer events, which pumpEvents() drains, applies to the maps and turns into signals. Commands
 * carry raw input pointers, so the maps and the releasing list keep those inputs alive until the
 * mixer reports that it has let go or the output is closed.
 */
#include "audio/audio_layer.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <sys/eventfd.h>
#include <unistd.h>

#include "audio/buffer_stream.h"
#include "audio/file_stream.h"
#include "audio/manual_sink.h"
#include "audio/mixer.h"
#include "audio/sdl_sink.h"
#include "core/async.h"
#include "core/errors.h"

namespace orlun::audio {

namespace {
StateError notInitialised() { return StateError(QStringLiteral("audio engine is not initialised")); }
StateError unknownSource() { return StateError(QStringLiteral("unknown audio source")); }
StateError invalidVoice() { return StateError(QStringLiteral("invalid voice handle")); }
}  // namespace

AudioLayer::AudioLayer(SinkFactory factory, QObject* parent)
    : AudioPackage(parent), _factory(std::move(factory)) {
    if (!_factory) _factory = [] { return std::make_unique<SdlSink>(); };
}

AudioLayer::~AudioLayer() { closeOutput(); }

AudioPackage::Duration AudioLayer::framesToTime(int64_t frames) noexcept {
    return Duration(int64_t(__int128(frames) * 1'000'000'000 / Mixer::kRate));
}

// Rounding to nearest undoes the truncation in framesToTime: 22675 ns gives 0.99997 frames, which
// must come back as 1 and not 0.
int64_t AudioLayer::timeToFrames(Duration time) noexcept {
    const long double f = (long double)time.count() * Mixer::kRate / 1e9L;
    return int64_t(std::llround(f));
}

// A source holds either a file or a buffer stream, never both; loadFile and createBufferStream
// each fill one and leave the other null.
VoiceInput* AudioLayer::Source::input() const {
    return file ? static_cast<VoiceInput*>(file.get()) : static_cast<VoiceInput*>(buffer.get());
}

// The mixer pointer doubles as the initialised flag: initialise() sets it only after the sink has
// opened, and closeOutput() clears it.
void AudioLayer::requireInitialised() const {
    if (!_mixer) throw notInitialised();
}

const AudioLayer::Source& AudioLayer::sourceOf(SourceHandle handle) const {
    requireInitialised();
    const auto it = _sources.find(handle);
    if (it == _sources.end()) throw unknownSource();
    return it->second;
}

// Returns null for a voice that is unknown, ended or stopped, so callers that need a different
// answer for an ended voice ask hasEnded first.
AudioLayer::Source* AudioLayer::voiceSource(VoiceHandle voice) {
    const auto v = _voices.find(voice);
    if (!_mixer || v == _voices.end() || v->second.ended) return nullptr;
    const auto s = _sources.find(v->second.source);
    return s == _sources.end() ? nullptr : &s->second;
}

size_t AudioLayer::waitingCommands() const noexcept { return _waiting.size(); }

void AudioLayer::flushWaiting() noexcept {
    if (!_mixer) return;
    // Only the accepted prefix is removed, which keeps the order: with three commands waiting and
    // the second refused, taken is 1 and the last two stay.
    size_t taken = 0;
    while (taken < _waiting.size() && _mixer->post(_waiting[taken])) ++taken;
    _waiting.erase(_waiting.begin(), _waiting.begin() + std::ptrdiff_t(taken));
    // The output is stalled: try again shortly (its events may not come before then).
    if (!_waiting.empty() && _retry && !_retry->isActive()) _retry->start();
}

void AudioLayer::send(const MixCommand& command) {
    requireInitialised();
    // A stop, pause or release must never be lost: when the queue is full it waits.
    _waiting.push_back(command);
    // The new command goes behind those already waiting and is never posted directly, otherwise a
    // pause could overtake the start of its voice.
    flushWaiting();
    // Without a concurrent output the commands are carried out here, and signals may be emitted
    // before send returns. Callers therefore finish their changes to the maps before calling it.
    if (!_sink->concurrent()) {
        _mixer->processCommands();
        pumpEvents();
    }
}

QCoro::Task<> AudioLayer::initialise() {
    // A second call while running changes nothing; existing sources and voices stay.
    if (_mixer) co_return;
    // Mixer and sink stay in locals until open() succeeds, so a failure leaves the layer
    // uninitialised and a later call can try again.
    auto mixer = std::make_unique<Mixer>();
    auto sink = _factory();
    // The wake-up descriptor is in place before the output starts calling the mixer.
    int wakeFd = -1;
    if (sink->concurrent()) {
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        mixer->setWakeFd(wakeFd);
    }
    try {
        sink->open(*mixer);  // throws PlatformError
    } catch (...) {
        // The descriptor is a plain int that nothing else would close on this path; the
        // unique_ptrs clean up after themselves.
        if (wakeFd >= 0) ::close(wakeFd);
        throw;
    }
    _mixer = std::move(mixer);
    _sink = std::move(sink);
    _retry = new QTimer(this);
    _retry->setSingleShot(true);
    _retry->setInterval(5);
    connect(_retry, &QTimer::timeout, this, [this] { flushWaiting(); });
    // Each initialise starts from default equaliser settings, and the equaliser has to be
    // activated again.
    _eq = EqualiserParams();
    _eqActive = false;
    _wakeFd = wakeFd;
    if (_wakeFd >= 0) {
        _notifier = new QSocketNotifier(_wakeFd, QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, [this] {
            // Reading resets the eventfd counter; left unread, the descriptor would stay readable
            // and the notifier would keep firing. One read covers several wake-ups, since
            // pumpEvents empties the whole queue.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t r = ::read(_wakeFd, &count, sizeof count);
            pumpEvents();
        });
    } else if (auto* manual = dynamic_cast<ManualSink*>(_sink.get())) {
        QPointer<AudioLayer> self(this);
        manual->setAfterRender([self] {
            if (self) self->pumpEvents();
        });
    }
    co_return;
}

void AudioLayer::closeOutput() noexcept {
    // The sink closes first because the mixer holds raw pointers to the inputs that are freed
    // below. The notifier goes before its descriptor is closed, and the sink before the mixer it
    // was opened on. Each step tolerates absent members, so the destructor can run this again
    // after shutdown(). The handle counter is not reset, which keeps old handles from matching new
    // sources.
    if (_sink) _sink->close();  // from here on nothing renders
    delete _notifier;
    _notifier = nullptr;
    delete _retry;
    _retry = nullptr;
    _waiting.clear();
    if (_wakeFd >= 0) ::close(_wakeFd);
    _wakeFd = -1;
    _voices.clear();
    _sources.clear();  // the decoder threads stop and are joined off this thread
    _releasing.clear();
    _sink.reset();
    _mixer.reset();
    _eqActive = false;
}

QCoro::Task<> AudioLayer::shutdown() {
    closeOutput();
    co_return;
}

QCoro::Task<> AudioLayer::startDevice() {
    requireInitialised();
    _sink->start();
    co_return;
}

uint64_t AudioLayer::engineFrames() const {
    requireInitialised();
    return _mixer->framesRendered();
}

AudioPackage::Duration AudioLayer::engineTime() const { return framesToTime(int64_t(engineFrames())); }

QCoro::Task<AudioPackage::SourceHandle> AudioLayer::loadFile(QString path) {
    requireInitialised();
    // GCC 12 destroys a closure temporary inside a co_await expression twice: the task is
    // made in a statement of its own.
    auto opening = runInWorker([path] {
        return FileStream::create(std::make_unique<FileDecoder>(path, Mixer::kRate));
    });
    std::shared_ptr<FileStream> stream = co_await std::move(opening);
    requireInitialised();  // shut down meanwhile: the stream goes with this frame
    // Sources and voices draw from one counter that starts at 1, which leaves 0 free to mean "no
    // voice" in Source.
    const SourceHandle handle = _nextHandle++;
    // Read before the stream is moved into the map entry, after which the local pointer is null.
    const int64_t frames = stream->totalFrames();
    _sources.emplace(handle, Source{std::move(stream), nullptr, frames, 0});
    co_return handle;
}

int64_t AudioLayer::lengthFrames(SourceHandle source) const { return sourceOf(source).frames; }

AudioPackage::Duration AudioLayer::length(SourceHandle source) const {
    return framesToTime(lengthFrames(source));
}

AudioPackage::VoiceHandle AudioLayer::startVoice(SourceHandle source, int64_t frame) {
    const Source& s = sourceOf(source);
    // The voice number is not cleared when a voice ends or is stopped, so a source gets one voice
    // in its lifetime; playing again takes a newly loaded source.
    if (s.voice != 0) throw StateError(QStringLiteral("audio source already has a voice"));
    const VoiceHandle voice = _nextHandle++;
    MixCommand c;
    c.kind = MixCommand::Kind::addVoice;
    c.voice = voice;
    c.input = s.input();
    c.frame = frame;
    // Both maps are updated before send, which may already deliver this voice's end event;
    // pumpEvents would ignore an event for a voice it cannot find.
    _sources[source].voice = voice;
    _voices.emplace(voice, Voice{source, false});
    send(c);
    return voice;
}

AudioPackage::VoiceHandle AudioLayer::playAt(SourceHandle source, Duration at) {
    // Negative times become frame 0, because -1 is what play() passes to start without a set time.
    // At 44100 Hz, 10 ms gives frame 441.
    return startVoice(source, std::max<int64_t>(0, timeToFrames(at)));
}

AudioPackage::VoiceHandle AudioLayer::play(SourceHandle source) { return startVoice(source, -1); }

bool AudioLayer::isValidVoiceHandle(VoiceHandle voice) const noexcept {
    const auto v = _voices.find(voice);
    return _mixer && v != _voices.end() && !v->second.ended;
}

bool AudioLayer::hasEnded(VoiceHandle voice) const {
    requireInitialised();
    const auto v = _voices.find(voice);
    if (v == _voices.end()) throw invalidVoice();
    return v->second.ended;
}

QCoro::Task<> AudioLayer::seek(VoiceHandle voice, Duration position) {
    // A voice that has played to its end (its end event may still be on its way to the
    // caller) has no place to move.
    if (hasEnded(voice)) co_return;
    Source* s = voiceSource(voice);
    if (!s || !s->file) throw invalidVoice();
    // This shared pointer keeps the stream alive across the waits below, during which the source
    // may be disposed.
    std::shared_ptr<FileStream> stream = s->file;
    FileStream::Seek moves = stream->seek(std::max<int64_t>(0, timeToFrames(position)));
    QPointer<AudioLayer> self(this);
    co_await moves.moved;
    // The wait may have outlived the layer or its output, so both are checked before members are
    // used.
    if (!self || !self->_mixer) co_return;
    // The consumer lets go of the old place; new data flows from then on.
    MixCommand c;
    c.kind = MixCommand::Kind::sync;
    c.input = stream.get();
    bool inUse = false;
    // The search goes by stream and not by handle, since only an input still owned by the map may
    // be named in a new command.
    for (const auto& [h, src] : _sources) inUse = inUse || src.file == stream;
    if (!inUse) co_return;  // disposed meanwhile
    send(c);
    co_await moves.ready;
}

void AudioLayer::setPause(VoiceHandle voice, bool paused) {
    if (hasEnded(voice)) return;  // nothing left to pause or continue
    if (!voiceSource(voice)) throw invalidVoice();
    MixCommand c;
    c.kind = MixCommand::Kind::pause;
    c.voice = voice;
    c.flag = paused;
    // The clock is taken when the call is made, as the command itself may wait in the queue.
    c.frame = int64_t(_mixer->framesRendered());
    send(c);
}

QCoro::Task<> AudioLayer::stop(VoiceHandle voice) {
    requireInitialised();
    const auto v = _voices.find(voice);
    if (v == _voices.end() || v->second.ended) co_return;
    // Marked before sending, so that an end event already queued for this voice is dropped by
    // pumpEvents. The entry stays until dispose, which lets later seek and setPause calls return
    // quietly instead of throwing.
    v->second.ended = true;
    MixCommand c;
    c.kind = MixCommand::Kind::removeVoice;
    c.voice = voice;
    send(c);
    co_return;
}

QCoro::Task<> AudioLayer::dispose(SourceHandle source) {
    requireInitialised();
    const auto it = _sources.find(source);
    if (it == _sources.end()) throw unknownSource();
    Source s = std::move(it->second);
    _sources.erase(it);
    // From here the voice handle is unknown, and a late end event for it finds no entry.
    if (s.voice != 0) _voices.erase(s.voice);
    std::shared_ptr<VoiceInput> input =
        s.file ? std::shared_ptr<VoiceInput>(s.file) : std::shared_ptr<VoiceInput>(s.buffer);
    // Stored before send, because the matching released event may be handled inside that call and
    // must find the pointer to remove it.
    _releasing.push_back(input);
    MixCommand c;
    c.kind = MixCommand::Kind::release;
    c.input = input.get();
    send(c);
    co_return;
}

void AudioLayer::setGlobalVolume(double volume) {
    MixCommand c;
    c.kind = MixCommand::Kind::volume;
    // Any non-finite value gives silence, even positive infinity, while a finite 1.5 becomes 1.
    // NaN has to be caught first because clamp would let it through.
    c.value = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    send(c);
}

void AudioLayer::sendEqualiser() {
    requireInitialised();
    // Coefficients bypass the waiting list, so they have no fixed order relative to commands still
    // held there.
    _mixer->postEqualiser(_eq.coefficients(Mixer::kRate));
    if (!_sink->concurrent()) _mixer->processCommands();
}

void AudioLayer::activateEqualiser() {
    requireInitialised();
    _eqActive = true;
    sendEqualiser();
}

void AudioLayer::setEqualiserAttribute(int attribute, double value) {
    requireInitialised();
    if (!_eqActive) throw StateError(QStringLiteral("the equaliser is not active"));
    if (_eq.set(attribute, value)) sendEqualiser();
}

void AudioLayer::enableVisualisation(bool on) {
    MixCommand c;
    c.kind = MixCommand::Kind::visualisation;
    c.flag = on;
    send(c);
}

// Uses no state of the layer, so it also works before initialise() and after shutdown().
QCoro::Task<std::vector<float>> AudioLayer::readSamples(QString path, int count,
                                                        double startSeconds, double endSeconds) {
    auto reading = runInWorker([path, count, startSeconds, endSeconds] {
        return readMonoSamples(path, count, startSeconds, endSeconds);
    });
    co_return co_await std::move(reading);
}

AudioPackage::SourceHandle AudioLayer::createBufferStream(int sampleRate, int channels,
                                                          double roomSeconds) {
    requireInitialised();
    if (channels != 1) throw ArgumentError(QStringLiteral("buffer streams are mono"));
    // Written as a negated comparison so that a NaN room is rejected too.
    if (sampleRate < 1 || sampleRate > 768'000 || !(roomSeconds > 0) || roomSeconds > 600)
        throw ArgumentError(QStringLiteral("invalid buffer stream format"));
    // The frame count of a buffer source stays 0, so length() reports zero however much is
    // appended.
    const SourceHandle handle = _nextHandle++;
    _sources.emplace(handle,
                     Source{nullptr, std::make_shared<BufferStream>(sampleRate, Mixer::kRate, roomSeconds), 0, 0});
    return handle;
}

void AudioLayer::addStreamData(SourceHandle stream, const std::vector<float>& samples) {
    const Source& s = sourceOf(stream);
    if (!s.buffer) throw StateError(QStringLiteral("not a buffer stream"));
    s.buffer->append(samples.data(), samples.size());
}

void AudioLayer::pumpEvents() noexcept {
    // The flag stops a nested call from draining the queue halfway through this one. It is cleared
    // before the signals, so a receiver may pump again.
    if (_pumping || !_mixer) return;
    flushWaiting();
    _pumping = true;
    struct Ended {
        SourceHandle source;
        VoiceHandle voice;
    };
    std::vector<Ended> ended;
    // Spectrum frames go out in vectors kept from the last time (a receiver that keeps one
    // shares it, and the next frame then gets a vector of its own).
    std::vector<QVector<float>> frames = std::move(_spareFrames);
    _spareFrames.clear();
    size_t frameCount = 0;
    MixEvent e;
    while (_mixer->popEvent(e)) {
        switch (e.kind) {
        case MixEvent::Kind::voiceEnded: {
            const auto v = _voices.find(e.voice);
            // Voices already stopped or disposed are skipped here, so no end signal follows for
            // them.
            if (v != _voices.end() && !v->second.ended) {
                v->second.ended = true;
                ended.push_back({v->second.source, e.voice});
            }
            break;
        }
        case MixEvent::Kind::released:
            std::erase_if(_releasing, [&](const auto& p) { return p.get() == e.input; });
            break;
        case MixEvent::Kind::fftFrame: {
            const float* bins = _mixer->fftSlot(e.slot);
            // Spare vectors are used up first: with two spares and three frames, only the third
            // adds a new one.
            if (frameCount == frames.size()) frames.emplace_back();
            QVector<float>& frame = frames[frameCount++];
            frame.resize(SpectrumAnalyser::kBins);
            std::copy(bins, bins + SpectrumAnalyser::kBins, frame.data());
            // The slot is handed back only after its bins are copied, since the mixer may then
            // fill it again.
            _mixer->releaseFftSlot(e.slot);
            break;
        }
        }
    }
    _pumping = false;
    // Signals go out last: a receiver may shut the layer down.
    QPointer<AudioLayer> self(this);
    // The loops work on local copies, as a receiver may change the maps or delete the layer; self
    // is tested before each signal for the latter case. End signals go out ahead of the spectrum
    // frames, whatever their order in the queue.
    for (const Ended& x : ended) {
        if (!self) return;
        Q_EMIT voiceEnded(x.source, x.voice);
    }
    for (size_t i = 0; i < frameCount; ++i) {
        if (!self) return;
        Q_EMIT visualisation(frames[i]);
    }
    if (self) _spareFrames = std::move(frames);
}

}  // namespace orlun::audio
