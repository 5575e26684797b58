// Audio layer benchmarks.
//
// 1. Render: 60 s of FLAC through the audio layer offline (two gapless voices of 30 s, ten
//    equaliser bands, spectrum frames), in CPU time, against `ffmpeg -i file -f null -`
//    decoding the same 60 s. Goal: at most 1.3 x.
// 2. Song change: a signal cut in two and each half encoded on its own (WAV, FLAC, Opus, MP3
//    with an encoder information frame) is played as two gapless voices; the error is how
//    far, in output frames, the second half sounds from where it belongs. Goal: 0 frames
//    for WAV, FLAC and Opus, at most 1 ms (44 frames) for MP3.
//
// Needs the ffmpeg program (to make the material and as the baseline); says so and stops
// without it. Figures mean something only in a build without sanitizers.

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include <qcoro/qcorotask.h>

#include "audio/audio_layer.h"
#include "audio/file_decoder.h"
#include "audio/manual_sink.h"
#include "audio/mixer.h"
#include "bench_harness.h"

using namespace orlun;
using namespace orlun::audio;

namespace {

double cpuSeconds(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Runs the ffmpeg program (no shell) and waits for it; its output is dropped.
bool ffmpeg(const QStringList& args) {
    QStringList all{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-nostdin"), QStringLiteral("-y")};
    all << args;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), all);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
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
    const QString full = dir.filePath(QStringLiteral("full.flac"));
    const QString first = dir.filePath(QStringLiteral("first.flac"));
    const QString second = dir.filePath(QStringLiteral("second.flac"));
    if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("anoisesrc=color=pink:sample_rate=44100:duration=60:amplitude=0.3"),
                 QStringLiteral("-ac"), QStringLiteral("2"), full}) ||
        !ffmpeg({QStringLiteral("-i"), full, QStringLiteral("-af"), QStringLiteral("atrim=end_sample=1323000"), first}) ||
        !ffmpeg({QStringLiteral("-i"), full, QStringLiteral("-af"), QStringLiteral("atrim=start_sample=1323000"), second})) {
        std::printf("render: could not make the material\n");
        return;
    }
    std::vector<double> mine, theirs;
    renderOnce(first, second);  // warm-up
    for (int run = 0; run < 5; ++run) {
        double t0 = cpuSeconds(RUSAGE_SELF);
        renderOnce(first, second);
        mine.push_back(cpuSeconds(RUSAGE_SELF) - t0);
        t0 = cpuSeconds(RUSAGE_CHILDREN);
        ffmpeg({QStringLiteral("-i"), full, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        theirs.push_back(cpuSeconds(RUSAGE_CHILDREN) - t0);
    }
    bench::report("audio render 60 s FLAC, 2 voices + EQ + FFT vs ffmpeg decode (CPU)",
                  {bench::median(mine), bench::median(theirs)}, 1.3);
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
        QStringList codec;
        int rate;
        double goalMs;
    };
    const Format formats[] = {
        {"WAV", "wav", {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, 44100, 0},
        {"FLAC", "flac", {QStringLiteral("-c:a"), QStringLiteral("flac")}, 44100, 0},
        {"Opus", "opus", {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("128k")}, 48000, 0},
        {"MP3 (encoder information frame)", "mp3", {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k")}, 44100, 1.0},
    };
    for (const Format& f : formats) {
        const QString base = dir.filePath(QStringLiteral("join-%1").arg(QString::fromUtf8(f.ext)));
        const QString source = base + QStringLiteral("-src.wav");
        const QString a = base + QStringLiteral("-a.") + QString::fromUtf8(f.ext);
        const QString b = base + QStringLiteral("-b.") + QString::fromUtf8(f.ext);
        const int cut = f.rate + 777;  // a little over one second, inside a coded frame
        const QString noise = QStringLiteral("anoisesrc=color=brown:sample_rate=%1:duration=3:amplitude=0.4:seed=7").arg(f.rate);
        if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), noise, QStringLiteral("-ac"),
                     QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), source}) ||
            !ffmpeg(QStringList{QStringLiteral("-i"), source, QStringLiteral("-af"),
                                QStringLiteral("atrim=end_sample=%1").arg(cut)} + f.codec + QStringList{a}) ||
            !ffmpeg(QStringList{QStringLiteral("-i"), source, QStringLiteral("-af"),
                                QStringLiteral("atrim=start_sample=%1").arg(cut)} + f.codec + QStringList{b})) {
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
    if (!ffmpeg({QStringLiteral("-version")})) {
        std::printf("bench_audio: the ffmpeg program is needed; skipped\n");
        return 0;
    }
    QTemporaryDir dir;
    benchJoin(dir);
    benchRender(dir);
    return 0;
}
