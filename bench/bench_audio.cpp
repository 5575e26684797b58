// Audio layer benchmarks.
//
// 1. Render: 60 s of FLAC through the audio layer offline (two gapless voices of 30 s, ten
//    equaliser bands, spectrum frames), in CPU time, against libavcodec decoding the same
//    two files in this process into the same sample format, interleaved float (the floor:
//    the decode and conversion the render cannot do without). Goal: at most 1.45 x.
// 2. Song change: a signal cut in two and each half encoded on its own (WAV, FLAC, Opus, MP3
//    with an encoder information frame) is played as two gapless voices; the error is how
//    far, in output frames, the second half sounds from where it belongs. Goal: 0 frames
//    for WAV, FLAC and Opus, at most 1 ms (44 frames) for MP3.
//
// The material is made in this process with FFmpeg's encoders. Figures mean something only
// in a build without sanitizers.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <vector>

#include <qcoro/qcorotask.h>

#include "audio/audio_layer.h"
#include "audio/file_decoder.h"
#include "audio/manual_sink.h"
#include "audio/mixer.h"
#include "bench_harness.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace orlun;
using namespace orlun::audio;

namespace {

double cpuSeconds(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Writes interleaved stereo float samples at `rate` to path with the named encoder (the
// container follows the file name). False on any failure.
bool encode(const QString& path, const std::vector<float>& stereo, int rate, const char* encoder,
            int64_t bitRate = 0) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return false;
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, nullptr, name.constData()) < 0) return false;
    AVStream* st = avformat_new_stream(fmt, nullptr);
    AVCodecContext* cc = avcodec_alloc_context3(codec);
    cc->sample_rate = rate;
    cc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&cc->ch_layout, 2);
    cc->time_base = {1, rate};
    if (bitRate > 0) cc->bit_rate = bitRate;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) cc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(cc, codec, nullptr) >= 0 &&
              avcodec_parameters_from_context(st->codecpar, cc) >= 0 &&
              avio_open(&fmt->pb, name.constData(), AVIO_FLAG_WRITE) >= 0;
    st->time_base = {1, rate};
    ok = ok && avformat_write_header(fmt, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(cc, pkt) == 0) {
            av_packet_rescale_ts(pkt, cc->time_base, st->time_base);
            pkt->stream_index = st->index;
            if (av_interleaved_write_frame(fmt, pkt) < 0) ok = false;
        }
    };
    const int64_t frames = int64_t(stereo.size() / 2);
    const int chunk = cc->frame_size > 0 ? cc->frame_size : 1024;
    for (int64_t pos = 0; ok && pos < frames; pos += chunk) {
        const int n = int(std::min<int64_t>(chunk, frames - pos));
        frame->nb_samples = n;
        frame->format = cc->sample_fmt;
        frame->sample_rate = rate;
        av_channel_layout_copy(&frame->ch_layout, &cc->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) ok = false;
        for (int i = 0; ok && i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                const float v = std::clamp(stereo[size_t(2 * (pos + i) + c)], -1.0f, 1.0f);
                switch (cc->sample_fmt) {
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t*>(frame->data[0])[2 * i + c] = int16_t(std::lround(v * 32767.0f));
                    break;
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<int16_t*>(frame->data[c])[i] = int16_t(std::lround(v * 32767.0f));
                    break;
                case AV_SAMPLE_FMT_S32:
                    reinterpret_cast<int32_t*>(frame->data[0])[2 * i + c] = int32_t(std::lround(double(v) * 2147483647.0));
                    break;
                case AV_SAMPLE_FMT_S32P:
                    reinterpret_cast<int32_t*>(frame->data[c])[i] = int32_t(std::lround(double(v) * 2147483647.0));
                    break;
                case AV_SAMPLE_FMT_FLT:
                    reinterpret_cast<float*>(frame->data[0])[2 * i + c] = v;
                    break;
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float*>(frame->data[c])[i] = v;
                    break;
                default:
                    ok = false;
                }
            }
        }
        frame->pts = pos;
        if (ok && avcodec_send_frame(cc, frame) < 0) ok = false;
        av_frame_unref(frame);
        drain();
    }
    avcodec_send_frame(cc, nullptr);
    drain();
    if (ok && av_write_trailer(fmt) < 0) ok = false;
    avio_closep(&fmt->pb);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&cc);
    avformat_free_context(fmt);
    return ok;
}

// Noise that leans to the low end (a one-pole low-pass of white noise), seeded.
std::vector<float> noise(int64_t frames, double amplitude, double smoothing, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    std::vector<float> out(size_t(frames) * 2);
    double l = 0, r = 0;
    for (int64_t i = 0; i < frames; ++i) {
        l = smoothing * l + (1 - smoothing) * white(rng);
        r = smoothing * r + (1 - smoothing) * white(rng);
        out[size_t(2 * i)] = float(amplitude * l * 4);
        out[size_t(2 * i + 1)] = float(amplitude * r * 4);
    }
    return out;
}

volatile float g_lastSample = 0;

// Decoded frames as interleaved float in out (16- and 32-bit interleaved integers, which is
// what FLAC decodes to), the plainest way.
void toFloat(const AVFrame* frame, std::vector<float>& out) {
    const size_t count = size_t(frame->nb_samples) * size_t(frame->ch_layout.nb_channels);
    out.resize(count);
    if (frame->format == AV_SAMPLE_FMT_S16) {
        const auto* src = reinterpret_cast<const int16_t*>(frame->data[0]);
        for (size_t i = 0; i < count; ++i) out[i] = float(src[i]) * (1.0f / 32768.0f);
    } else if (frame->format == AV_SAMPLE_FMT_S32) {
        const auto* src = reinterpret_cast<const int32_t*>(frame->data[0]);
        for (size_t i = 0; i < count; ++i) out[i] = float(src[i]) * (1.0f / 2147483648.0f);
    }
    // Kept, so that the conversion is not optimised away.
    if (count > 0) g_lastSample = out[count - 1];
}

// Decodes a whole file with libavcodec into interleaved float (what any player must do at
// the least); answers the number of samples decoded.
int64_t decodeOnly(const QString& path) {
    AVFormatContext* fmt = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&fmt, name.constData(), nullptr, nullptr) < 0) return 0;
    avformat_find_stream_info(fmt, nullptr);
    const int idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[idx]->codecpar->codec_id);
    AVCodecContext* cc = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(cc, fmt->streams[idx]->codecpar);
    cc->thread_count = 1;
    avcodec_open2(cc, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t samples = 0;
    std::vector<float> pcm;
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == idx) avcodec_send_packet(cc, pkt);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(cc, frame) == 0) {
            toFloat(frame, pcm);
            samples += frame->nb_samples;
        }
    }
    avcodec_send_packet(cc, nullptr);
    while (avcodec_receive_frame(cc, frame) == 0) {
        toFloat(frame, pcm);
        samples += frame->nb_samples;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&cc);
    avformat_close_input(&fmt);
    return samples;
}

template <typename T>
T await(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

// ---- 1. render against decode ----

void renderOnce(const QString& first, const QString& second) {
    AudioLayer layer([] { return std::make_unique<ManualSink>(); });
    QCoro::waitFor(layer.initialise());
    auto* sink = static_cast<ManualSink*>(layer.sink());
    layer.activateEqualiser();
    const double gains[10] = {4, 3, 2, 0, -1, -2, 0, 2, 3, 4};
    for (int i = 0; i < 10; ++i) layer.setEqualiserAttribute(2 + i, gains[i]);
    layer.setEqualiserAttribute(1, -4);
    layer.enableVisualisation(true);
    const auto a = await(layer.loadFile(first));
    const auto b = await(layer.loadFile(second));
    layer.playAt(a, AudioLayer::framesToTime(0));
    layer.playAt(b, layer.length(a));
    const int64_t total = layer.lengthFrames(a) + layer.lengthFrames(b);
    int frames = 0;
    QObject::connect(&layer, &AudioPackage::visualisation, [&](const QVector<float>&) { ++frames; });
    sink->skip(int(total));
    if (frames < int(total / 1024) - 1) std::printf("  (only %d spectrum frames)\n", frames);
    QCoro::waitFor(layer.shutdown());
}

void benchRender(const QTemporaryDir& dir) {
    const QString first = dir.filePath(QStringLiteral("first.flac"));
    const QString second = dir.filePath(QStringLiteral("second.flac"));
    const auto signal = noise(60 * 44100, 0.3, 0.9, 3);
    const auto half = signal.begin() + 2 * 1323000;
    if (!encode(first, std::vector<float>(signal.begin(), half), 44100, "flac") ||
        !encode(second, std::vector<float>(half, signal.end()), 44100, "flac")) {
        std::printf("render: could not make the material\n");
        return;
    }
    std::vector<double> mine, theirs;
    renderOnce(first, second);  // warm-up, both files in the page cache
    decodeOnly(first);
    for (int run = 0; run < 9; ++run) {
        double t0 = cpuSeconds(RUSAGE_SELF);
        renderOnce(first, second);
        mine.push_back(cpuSeconds(RUSAGE_SELF) - t0);
        t0 = cpuSeconds(RUSAGE_SELF);
        decodeOnly(first);
        decodeOnly(second);
        theirs.push_back(cpuSeconds(RUSAGE_SELF) - t0);
    }
    bench::report("audio render 60 s FLAC, 2 voices + EQ + FFT vs libavcodec decode to float (CPU)",
                  {bench::median(mine), bench::median(theirs)}, 1.45);
}

// ---- 2. song-change error ----

std::vector<float> leftOf(const std::vector<float>& stereo) {
    std::vector<float> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i];
    return out;
}

// Lag (frames) at which `got` best matches `ref` around `at`.
int lagAt(const std::vector<float>& got, const std::vector<float>& ref, int64_t at) {
    int best = 0;
    double bestScore = -1e300;
    for (int lag = -200; lag <= 200; ++lag) {
        double score = 0;
        for (int64_t n = at + 300; n < at + 4396; ++n) {
            const int64_t r = n - lag;
            if (r < 0 || r >= int64_t(ref.size()) || n >= int64_t(got.size())) continue;
            score += double(got[size_t(n)]) * ref[size_t(r)];
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

void benchJoin(const QTemporaryDir& dir) {
    struct Format {
        const char* name;
        const char* ext;
        const char* encoder;
        int64_t bitRate;
        int rate;
        double goalMs;
    };
    const Format formats[] = {
        {"WAV", "wav", "pcm_s16le", 0, 44100, 0},
        {"FLAC", "flac", "flac", 0, 44100, 0},
        {"Opus", "opus", "libopus", 128000, 48000, 0},
        {"MP3 (encoder information frame)", "mp3", "libmp3lame", 192000, 44100, 1.0},
    };
    for (const Format& f : formats) {
        const QString base = dir.filePath(QStringLiteral("join-%1").arg(QString::fromUtf8(f.ext)));
        const QString source = base + QStringLiteral("-src.wav");
        const QString a = base + QStringLiteral("-a.") + QString::fromUtf8(f.ext);
        const QString b = base + QStringLiteral("-b.") + QString::fromUtf8(f.ext);
        const int cut = f.rate + 777;  // a little over one second, inside a coded frame
        const auto signal = noise(3 * int64_t(f.rate), 0.4, 0.98, 7);
        const auto at = signal.begin() + 2 * cut;
        if (!encode(source, signal, f.rate, "pcm_f32le") ||
            !encode(a, std::vector<float>(signal.begin(), at), f.rate, f.encoder, f.bitRate) ||
            !encode(b, std::vector<float>(at, signal.end()), f.rate, f.encoder, f.bitRate)) {
            std::printf("join %s: could not make the material\n", f.name);
            continue;
        }
        // Reference: the uncut source through the same decoder and rate conversion.
        FileDecoder refDecoder(source, Mixer::kRate);
        std::vector<float> ref, chunk;
        while (refDecoder.read(chunk)) ref.insert(ref.end(), chunk.begin(), chunk.end());
        const auto refLeft = leftOf(ref);

        AudioLayer layer([] { return std::make_unique<ManualSink>(); });
        QCoro::waitFor(layer.initialise());
        auto* sink = static_cast<ManualSink*>(layer.sink());
        const auto sa = await(layer.loadFile(a));
        const auto sb = await(layer.loadFile(b));
        layer.playAt(sa, AudioLayer::framesToTime(0));
        layer.playAt(sb, layer.length(sa));
        const auto out = leftOf(sink->render(int(refLeft.size())));
        const int64_t join = layer.lengthFrames(sa);
        const int startLag = lagAt(out, refLeft, 0);
        const int joinLag = lagAt(out, refLeft, join);
        const int64_t expectedJoin = std::llround(double(cut) * Mixer::kRate / f.rate);
        std::printf("song change %s: first half at %+d frames, second half at %+d frames (%.3f ms), "
                    "first half length %+lld frames (goal <= %.0f ms)\n",
                    f.name, startLag, joinLag, joinLag * 1000.0 / Mixer::kRate,
                    static_cast<long long>(join - expectedJoin), f.goalMs);
        QCoro::waitFor(layer.shutdown());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    benchJoin(dir);
    benchRender(dir);
    return 0;
}
