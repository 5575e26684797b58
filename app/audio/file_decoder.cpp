#include "audio/file_decoder.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "core/errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libswresample/swresample.h>
}

namespace orlun::audio {

namespace {

// Demuxers a music file may need; playlists, image sequences and the like stay closed.
constexpr const char* kFormatWhitelist =
    "mp3,flac,ogg,mov,mp4,m4a,wav,w64,aac,aiff,caf,wv,ape,asf,matroska,webm,tta,dsf,mpc,mpc8,"
    "ac3,eac3,dts,dtshd,truehd,mlp,amr,au,voc,tak,loas,latm";

QString avError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

[[noreturn]] void fail(int code) { throw FormatException(avError(code)); }
[[noreturn]] void fail(const char* text) { throw FormatException(QString::fromUtf8(text)); }

struct FormatDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

FormatPtr openFormat(const QString& path, int& streamIndex) {
    // The player keeps no log; FFmpeg's own messages go nowhere.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    if (path.isEmpty()) fail("empty path");
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) fail(AVERROR(ENOMEM));
    raw->format_whitelist = av_strdup(kFormatWhitelist);
    int rc = avformat_open_input(&raw, url.constData(), nullptr, &opts);
    av_dict_free(&opts);
    if (rc < 0) fail(rc);  // avformat_open_input freed the context
    FormatPtr fmt(raw);
    if ((rc = avformat_find_stream_info(fmt.get(), nullptr)) < 0) fail(rc);
    streamIndex = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0) fail(streamIndex);
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != streamIndex) fmt->streams[i]->discard = AVDISCARD_ALL;
    return fmt;
}

CodecPtr openCodec(AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) fail(AVERROR_DECODER_NOT_FOUND);
    CodecPtr cc(avcodec_alloc_context3(codec));
    if (!cc) fail(AVERROR(ENOMEM));
    int rc = avcodec_parameters_to_context(cc.get(), st->codecpar);
    if (rc < 0) fail(rc);
    cc->pkt_timebase = st->time_base;
    cc->thread_count = 1;
    if ((rc = avcodec_open2(cc.get(), codec, nullptr)) < 0) fail(rc);
    return cc;
}

bool isPcm(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

bool formatIs(const AVFormatContext* fmt, const char* name) {
    return av_match_list(name, fmt->iformat->name, ',') > 0;
}

int64_t toSamples(int64_t ts, AVRational tb, int rate) {
    return av_rescale_q(ts, tb, AVRational{1, rate});
}

// Decoded frame count of a whole file by decoding it (for streams whose packets carry no
// durations).
int64_t countByDecoding(const QString& path) {
    int idx = -1;
    FormatPtr fmt = openFormat(path, idx);
    CodecPtr cc = openCodec(fmt->streams[idx]);
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    int64_t total = 0;
    bool draining = false;
    for (;;) {
        const int rc = avcodec_receive_frame(cc.get(), frame.get());
        if (rc == 0) {
            total += frame->nb_samples;
            continue;
        }
        if (rc != AVERROR(EAGAIN) || draining) break;
        const int rr = av_read_frame(fmt.get(), pkt.get());
        if (rr < 0) {
            avcodec_send_packet(cc.get(), nullptr);
            draining = true;
            continue;
        }
        if (pkt->stream_index == idx) avcodec_send_packet(cc.get(), pkt.get());
        av_packet_unref(pkt.get());
    }
    return total;
}

// The exact decoded length: the packets' durations less the skip and padding that the
// decoder trims.
int64_t exactFrames(const QString& path, const AVFormatContext* probe, int idx) {
    const AVStream* st = probe->streams[idx];
    const int rate = st->codecpar->sample_rate;
    const AVCodecID codec = st->codecpar->codec_id;
    // Lossless containers state the exact count; trust it without reading the file.
    if (st->duration > 0 && (isPcm(codec) || (codec == AV_CODEC_ID_FLAC && formatIs(probe, "flac"))))
        return toSamples(st->duration, st->time_base, rate);

    int scanIdx = -1;
    FormatPtr fmt = openFormat(path, scanIdx);
    const AVStream* ss = fmt->streams[scanIdx];
    // Ogg states each packet's duration already trimmed of the end padding that its skip
    // data repeats; other demuxers state whole packets.
    const bool endTrimInDuration = formatIs(fmt.get(), "ogg");
    // FFmpeg's Vorbis decoder gives nothing for the first audio packet (it only primes the
    // overlap), whatever duration the demuxer states for it.
    bool dropFirst = codec == AV_CODEC_ID_VORBIS;
    PacketPtr pkt(av_packet_alloc());
    int64_t total = 0;
    int rc = 0;
    while ((rc = av_read_frame(fmt.get(), pkt.get())) >= 0) {
        if (pkt->stream_index != scanIdx) {
            av_packet_unref(pkt.get());
            continue;
        }
        if (pkt->duration <= 0) {
            av_packet_unref(pkt.get());
            return countByDecoding(path);
        }
        if (std::exchange(dropFirst, false)) {
            av_packet_unref(pkt.get());
            continue;
        }
        total += toSamples(pkt->duration, ss->time_base, rate);
        size_t size = 0;
        const uint8_t* side = av_packet_get_side_data(pkt.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
        if (side && size >= 10) {
            total -= AV_RL32(side);
            if (!endTrimInDuration) total -= AV_RL32(side + 4);
        }
        av_packet_unref(pkt.get());
    }
    if (rc != AVERROR_EOF) fail(rc);
    total = std::max<int64_t>(0, total);
    // AAC's encoder padding is not trimmed by the decoder: the stream's duration holds.
    if (codec == AV_CODEC_ID_AAC && formatIs(fmt.get(), "mov") && ss->duration > 0)
        total = std::min(total, toSamples(ss->duration, ss->time_base, rate));
    return total;
}

// What the resampler's own conversion gives for one sample when nothing is resampled or
// remixed: integers scaled by 2^-(bits - 1) after a rounding conversion to float, floats as
// they stand.
inline float sampleOf(int16_t v) noexcept { return float(v) * (1.0f / 32768.0f); }
inline float sampleOf(int32_t v) noexcept { return float(v) * (1.0f / 2147483648.0f); }
inline float sampleOf(float v) noexcept { return v; }

// Writes n frames of f from frame `skip` into dst as interleaved floats of outChannels: the
// file's channels one for one, or its one channel on every side.
template <typename T>
void convertFrames(const AVFrame* f, int skip, int n, float* dst, int outChannels) noexcept {
    const int channels = f->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(f->format));
    const size_t count = size_t(n);
    if (channels == 1) {
        const T* src = reinterpret_cast<const T*>(f->extended_data[0]) + skip;
        if (outChannels == 1) {
            for (size_t i = 0; i < count; ++i) dst[i] = sampleOf(src[i]);
        } else {
            for (size_t i = 0; i < count; ++i) dst[2 * i] = dst[2 * i + 1] = sampleOf(src[i]);
        }
    } else if (!planar) {
        const T* src = reinterpret_cast<const T*>(f->extended_data[0]) + size_t(skip) * size_t(channels);
        const size_t total = count * size_t(channels);
        for (size_t i = 0; i < total; ++i) dst[i] = sampleOf(src[i]);
    } else {  // two planes
        const T* left = reinterpret_cast<const T*>(f->extended_data[0]) + skip;
        const T* right = reinterpret_cast<const T*>(f->extended_data[1]) + skip;
        for (size_t i = 0; i < count; ++i) {
            dst[2 * i] = sampleOf(left[i]);
            dst[2 * i + 1] = sampleOf(right[i]);
        }
    }
}

// Whether frames of this format convert without the resampler.
bool convertsDirectly(int format) {
    switch (format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        return true;
    default:
        return false;
    }
}

}  // namespace

struct FileDecoder::Impl {
    QString path;
    FormatPtr fmt;
    CodecPtr codec;
    PacketPtr packet{av_packet_alloc()};
    FramePtr frame{av_frame_alloc()};
    SwrPtr swr;
    int idx = -1;
    AVRational tb{1, 1};
    int fileRate = 0;
    int outRate = 0;
    int outChannels = 2;
    int swrChannels = 2;  // channels the resampler writes (1 for a mono file)
    // Frames convert without the resampler: the rate stays and the channels map one for one
    // (or a mono file's one channel is doubled).
    bool direct = false;
    int64_t fileFrames = 0;
    int64_t outFrames = 0;
    // Timestamp of the first decoded sample; seek targets count from it.
    int64_t origin = AV_NOPTS_VALUE;
    bool originKnown = false;
    bool frameHeld = false;    // `frame` holds a decoded frame not yet delivered
    int64_t discardUntil = -1;  // file sample before which decoded samples are dropped
    bool draining = false;
    bool decoderDone = false;
    bool tailDone = false;
    // Input configuration the conversion in force was set up for.
    int swrInRate = 0;
    int swrInFormat = -1;
    AVChannelLayout swrInLayout{};
    // Converted frames not yet delivered (interleaved), and how many of them were.
    std::unique_ptr<float[]> held;
    size_t heldCap = 0;
    size_t heldLen = 0;
    size_t heldAt = 0;
    std::unique_ptr<float[]> mono;  // a mono file's frames before they are doubled
    size_t monoCap = 0;

    ~Impl() { av_channel_layout_uninit(&swrInLayout); }

    void open() {
        fmt = openFormat(path, idx);
        AVStream* st = fmt->streams[idx];
        tb = st->time_base;
        codec = openCodec(st);
        swr.reset();
        direct = false;
        draining = decoderDone = tailDone = frameHeld = false;
    }

    // Next decoded frame into `frame`; false at the end of the decoder's output.
    bool nextFrame() {
        if (frameHeld) {
            frameHeld = false;
            return true;
        }
        for (;;) {
            if (decoderDone) return false;
            const int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc == 0) return true;
            if (rc != AVERROR(EAGAIN)) {
                decoderDone = true;  // end of stream or a broken decoder: the stream ends
                return false;
            }
            if (draining) {
                decoderDone = true;
                return false;
            }
            const int rr = av_read_frame(fmt.get(), packet.get());
            if (rr < 0) {
                avcodec_send_packet(codec.get(), nullptr);
                draining = true;
                continue;
            }
            if (packet->stream_index == idx) {
                // A damaged packet is skipped; decoding goes on with the next one.
                avcodec_send_packet(codec.get(), packet.get());
            }
            av_packet_unref(packet.get());
        }
    }

    void learnOrigin() {
        if (originKnown) return;
        originKnown = true;
        if (nextFrame()) {
            origin = frame->best_effort_timestamp;
            frameHeld = true;
        }
    }

    // Sets up the conversion of frames like f: a plain conversion loop where the resampler
    // would only convert the sample format, else the resampler.
    void configureConversion(const AVFrame* f) {
        AVChannelLayout inLayout{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&inLayout, std::max(1, f->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&inLayout, &f->ch_layout);
        if ((swr || direct) && swrInRate == f->sample_rate && swrInFormat == f->format &&
            av_channel_layout_compare(&swrInLayout, &inLayout) == 0) {
            av_channel_layout_uninit(&inLayout);
            return;
        }
        // A mono file is resampled as mono and doubled, at full level on both sides.
        swrChannels = (inLayout.nb_channels == 1) ? 1 : outChannels;
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, swrChannels);
        if (f->sample_rate == outRate && convertsDirectly(f->format) &&
            f->ch_layout.nb_channels == inLayout.nb_channels &&
            av_channel_layout_compare(&inLayout, &outLayout) == 0) {
            av_channel_layout_uninit(&outLayout);
            swr.reset();
            direct = true;
            swrInRate = f->sample_rate;
            swrInFormat = f->format;
            av_channel_layout_uninit(&swrInLayout);
            swrInLayout = inLayout;
            return;
        }
        direct = false;
        SwrContext* raw = nullptr;
        int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLT, outRate, &inLayout,
                                     AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        SwrPtr next(raw);
        if (rc >= 0) rc = swr_init(next.get());
        if (rc < 0) {
            av_channel_layout_uninit(&inLayout);
            fail(rc);
        }
        swr = std::move(next);
        swrInRate = f->sample_rate;
        swrInFormat = f->format;
        av_channel_layout_uninit(&swrInLayout);
        swrInLayout = inLayout;
    }

    // Frames the resampler may give for the input samples of f from `skip` (or for its tail
    // when f is null), with some room to spare.
    int outBound(const AVFrame* f, int skip) const {
        if (direct) return f ? f->nb_samples - skip : 0;
        return swr_get_out_samples(swr.get(), f ? f->nb_samples - skip : 0) + 16;
    }

    // Converts the input samples of f from `skip` (or the resampler's tail when f is null)
    // into dst, which has room for `room` (at least outBound) frames of outChannels; answers
    // the frames written.
    int produce(const AVFrame* f, int skip, float* dst, int room) {
        if (direct) {
            if (!f) return 0;
            const int n = std::min(room, f->nb_samples - skip);
            switch (f->format) {
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P: convertFrames<int16_t>(f, skip, n, dst, outChannels); break;
            case AV_SAMPLE_FMT_S32:
            case AV_SAMPLE_FMT_S32P: convertFrames<int32_t>(f, skip, n, dst, outChannels); break;
            default: convertFrames<float>(f, skip, n, dst, outChannels); break;
            }
            return n;
        }
        const bool sameChannels = swrChannels == outChannels;
        if (!sameChannels) ensure(mono, monoCap, size_t(room));
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(sameChannels ? dst : mono.get())};
        int got = 0;
        if (f) {
            const uint8_t* inPlanes[AV_NUM_DATA_POINTERS] = {};
            const int bps = av_get_bytes_per_sample(AVSampleFormat(f->format));
            const bool planar = av_sample_fmt_is_planar(AVSampleFormat(f->format));
            const int channels = f->ch_layout.nb_channels;
            const int planes = planar ? channels : 1;
            const int stride = planar ? bps : bps * channels;
            uint8_t* const* data = f->extended_data;
            const uint8_t** ins = inPlanes;
            std::vector<const uint8_t*> many;
            if (planes > AV_NUM_DATA_POINTERS) {
                many.resize(size_t(planes));
                ins = many.data();
            }
            for (int p = 0; p < planes; ++p) ins[p] = data[p] + size_t(skip) * size_t(stride);
            got = swr_convert(swr.get(), outPlanes, room, ins, f->nb_samples - skip);
        } else {
            got = swr_convert(swr.get(), outPlanes, room, nullptr, 0);
        }
        if (got <= 0) return 0;
        if (!sameChannels) {  // mono to stereo
            for (int i = 0; i < got; ++i)
                for (int c = 0; c < outChannels; ++c) dst[size_t(i) * size_t(outChannels) + size_t(c)] = mono[size_t(i)];
        }
        return got;
    }

    static void ensure(std::unique_ptr<float[]>& buf, size_t& cap, size_t floats) {
        if (floats <= cap) return;
        buf.reset(new float[floats]);
        cap = floats;
    }

    // Delivers up to maxFrames frames to dst: what an earlier decoded frame left over, else
    // the next decoded frame, converted straight into dst when it surely fits and through
    // `held` when not. Answers the frames delivered (0 when a frame gave none), -1 at the
    // end of the stream, after the resampler's tail.
    int fill(float* dst, int maxFrames) {
        const size_t ch = size_t(outChannels);
        if (heldAt < heldLen) {
            const size_t n = std::min(heldLen - heldAt, size_t(std::max(0, maxFrames)));
            if (n > 0) std::memcpy(dst, held.get() + heldAt * ch, n * ch * sizeof(float));
            heldAt += n;
            return int(n);
        }
        heldAt = heldLen = 0;
        learnOrigin();
        const AVFrame* f = nullptr;
        int skip = 0;
        if (!nextFrame()) {
            if (tailDone || !swr) return -1;
            tailDone = true;
        } else {
            f = frame.get();
            if (f->nb_samples <= 0) return 0;
            if (discardUntil >= 0) {
                if (f->best_effort_timestamp != AV_NOPTS_VALUE && origin != AV_NOPTS_VALUE) {
                    const int64_t at = toSamples(f->best_effort_timestamp - origin, tb, fileRate);
                    if (at + f->nb_samples <= discardUntil) return 0;
                    skip = int(std::max<int64_t>(0, discardUntil - at));
                }
                discardUntil = -1;
            }
            configureConversion(f);
        }
        const int cap = outBound(f, skip);
        if (cap <= 0) return 0;
        if (cap <= maxFrames) return produce(f, skip, dst, cap);
        ensure(held, heldCap, size_t(cap) * ch);
        heldLen = size_t(produce(f, skip, held.get(), cap));
        heldAt = std::min(heldLen, size_t(std::max(0, maxFrames)));
        if (heldAt > 0) std::memcpy(dst, held.get(), heldAt * ch * sizeof(float));
        return int(heldAt);
    }

    int read(float* dst, int maxFrames) {
        for (;;) {
            const int n = fill(dst, maxFrames);
            if (n != 0 || maxFrames <= 0) return n;
        }
    }

    bool read(std::vector<float>& out) {
        out.clear();
        for (;;) {
            if (heldAt < heldLen) {
                const size_t ch = size_t(outChannels);
                out.assign(held.get() + heldAt * ch, held.get() + heldLen * ch);
                heldAt = heldLen;
                return true;
            }
            if (fill(nullptr, 0) < 0) return false;
        }
    }

    void seekToFileSample(int64_t sample) {
        if (sample <= 0 || origin == AV_NOPTS_VALUE) {
            // The start is reached by opening again, so that the start skip applies anew.
            heldLen = heldAt = 0;
            open();
            originKnown = false;
            discardUntil = std::max<int64_t>(0, sample);
            learnOrigin();
            return;
        }
        const int64_t ts = origin + av_rescale_q(sample, AVRational{1, fileRate}, tb);
        const int rc = avformat_seek_file(fmt.get(), idx, INT64_MIN, ts, ts, 0);
        if (rc < 0) {
            open();
            originKnown = false;
            learnOrigin();
        } else {
            avcodec_flush_buffers(codec.get());
            draining = decoderDone = tailDone = frameHeld = false;
        }
        swr.reset();
        direct = false;
        heldLen = heldAt = 0;
        discardUntil = sample;
    }
};

FileDecoder::FileDecoder(const QString& path, int outRate, int outChannels)
    : _d(std::make_unique<Impl>()) {
    _d->path = path;
    _d->outChannels = std::clamp(outChannels, 1, 2);
    _d->open();
    const AVStream* st = _d->fmt->streams[_d->idx];
    _d->fileRate = st->codecpar->sample_rate;
    if (_d->fileRate <= 0 || _d->fileRate > 1'536'000) fail("invalid sample rate");
    _d->outRate = outRate > 0 ? outRate : _d->fileRate;
    _d->fileFrames = exactFrames(path, _d->fmt.get(), _d->idx);
    const __int128 num = __int128(_d->fileFrames) * _d->outRate * 2 + _d->fileRate;
    _d->outFrames = int64_t(num / (__int128(_d->fileRate) * 2));
}

FileDecoder::~FileDecoder() = default;

int FileDecoder::fileRate() const noexcept { return _d->fileRate; }
int FileDecoder::outRate() const noexcept { return _d->outRate; }
int FileDecoder::outChannels() const noexcept { return _d->outChannels; }
int64_t FileDecoder::fileFrames() const noexcept { return _d->fileFrames; }
int64_t FileDecoder::outFrames() const noexcept { return _d->outFrames; }

bool FileDecoder::read(std::vector<float>& out) { return _d->read(out); }

int FileDecoder::read(float* dst, int maxFrames) { return _d->read(dst, maxFrames); }

void FileDecoder::seekToOutFrame(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, _d->outFrames);
    const int64_t sample = int64_t(__int128(frame) * _d->fileRate / _d->outRate);
    _d->seekToFileSample(sample);
}

std::vector<float> readMonoSamples(const QString& path, int64_t count, double startSeconds,
                                   double endSeconds) {
    // A window of a scratch gesture is seconds long; refuse what could exhaust memory.
    constexpr int64_t kMaxCount = 16'000'000;
    if (count <= 0) return {};
    if (count > kMaxCount || !std::isfinite(startSeconds) || !std::isfinite(endSeconds) ||
        endSeconds < startSeconds || endSeconds - startSeconds > 600)
        throw ArgumentError(QStringLiteral("sample window out of range"));
    FileDecoder dec(path, 0, 2);
    const int rate = dec.fileRate();
    const int64_t first = int64_t(std::floor(std::max(0.0, startSeconds) * rate));
    const int64_t last = std::min<int64_t>(dec.fileFrames(), int64_t(std::ceil(endSeconds * rate)) + 1);
    std::vector<float> span;
    if (last > first) {
        span.reserve(size_t(last - first));
        dec.seekToOutFrame(first);
        std::vector<float> chunk;
        // Stereo is decoded and averaged, so that both sides count equally.
        while (int64_t(span.size()) < last - first && dec.read(chunk)) {
            const size_t frames = std::min(size_t(last - first) - span.size(), chunk.size() / 2);
            for (size_t i = 0; i < frames; ++i)
                span.push_back(0.5f * (chunk[2 * i] + chunk[2 * i + 1]));
        }
    }
    std::vector<float> out(size_t(count), 0.0f);
    const double step = (endSeconds - startSeconds) / double(count);
    for (int64_t i = 0; i < count; ++i) {
        const double t = startSeconds + double(i) * step;
        const int64_t j = int64_t(std::floor(t * rate + 1e-9)) - first;
        if (t >= 0 && j >= 0 && j < int64_t(span.size())) out[size_t(i)] = span[size_t(j)];
    }
    return out;
}

}  // namespace orlun::audio
