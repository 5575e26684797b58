#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>

#include "audio/file_decoder.h"
#include "audio/test_wav.h"
#include "core/errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace orlun::audio {
namespace {

QString fixture(const char* name) {
    return QStringLiteral(ORLUN_FIXTURES_DIR "/audio/") + QString::fromUtf8(name);
}

std::vector<float> decodeAll(FileDecoder& dec) {
    std::vector<float> all, chunk;
    while (dec.read(chunk)) all.insert(all.end(), chunk.begin(), chunk.end());
    return all;
}

// Lag (in frames) at which the left channel best matches a 440 Hz sine of amplitude 0.5
// starting at frame 0: where the decoder puts the encoder's first sample.
int bestLag(const std::vector<float>& stereo, int rate) {
    int best = 0;
    double bestScore = -1e9;
    for (int lag = -60; lag <= 60; ++lag) {
        double score = 0;
        for (int n = 2000; n < 12000; ++n) {
            const double ref = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * (n - lag) / rate);
            score += ref * stereo[size_t(2 * n)];
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

struct LengthCase {
    const char* file;
    int fileRate;
    int64_t fileFrames;  // after the encoder's delay and padding are taken off
};

// Exact lengths of the fixtures (0.5 s sines; the MP3 without an information frame keeps
// its whole frames, nothing tells the decoder what to cut).
class FileDecoderLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(FileDecoderLength, ExactLengthAndDecodedCountAgree) {
    const LengthCase c = GetParam();
    FileDecoder dec(fixture(c.file), 44100);
    EXPECT_EQ(dec.fileRate(), c.fileRate);
    EXPECT_EQ(dec.fileFrames(), c.fileFrames);
    const int64_t expectedOut = std::llround(double(c.fileFrames) * 44100 / c.fileRate);
    EXPECT_EQ(dec.outFrames(), expectedOut);
    // The decoder's own output comes within a few frames of the exact length (the stream
    // pads or cuts the rest); AAC's untrimmed padding is the exception that the length cuts.
    const auto all = decodeAll(dec);
    const int64_t decoded = int64_t(all.size() / 2);
    if (std::string(c.file) == "tone.m4a")
        EXPECT_GE(decoded, expectedOut);
    else
        EXPECT_NEAR(double(decoded), double(expectedOut), 2);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FileDecoderLength,
                         ::testing::Values(LengthCase{"tone.wav", 44100, 22050},
                                           LengthCase{"silence.wav", 44100, 8820},
                                           LengthCase{"tone.flac", 44100, 22050},
                                           LengthCase{"vbr-xing.mp3", 44100, 22050},
                                           LengthCase{"id3v23-ja.mp3", 44100, 22050},
                                           LengthCase{"cbr-noheader.mp3", 44100, 24192},
                                           LengthCase{"tone.opus", 48000, 24000},
                                           LengthCase{"tone.m4a", 44100, 22050},
                                           // One Ogg page: FFmpeg decodes 128 frames fewer
                                           // than were encoded.
                                           LengthCase{"tone.ogg", 44100, 21922},
                                           LengthCase{"vorbis-cut-1.ogg", 44100, 17641}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The first decoded frame is the encoder's first input frame: encoder delay, Opus pre-skip
// and MP4 edit lists are taken off, so songs cut from one recording join in phase.
class FileDecoderStart : public ::testing::TestWithParam<const char*> {};

TEST_P(FileDecoderStart, FirstFrameIsTheSourcesFirstFrame) {
    FileDecoder dec(fixture(GetParam()), 44100);
    const auto all = decodeAll(dec);
    ASSERT_GT(all.size(), 24000u);
    EXPECT_EQ(bestLag(all, 44100), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FileDecoderStart,
                         ::testing::Values("tone.wav", "tone.flac", "vbr-xing.mp3", "tone.opus",
                                           "tone.m4a"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(FileDecoder, SeekLandsOnTheRequestedFrame) {
    for (const char* file : {"tone.wav", "tone.flac"}) {
        FileDecoder whole(fixture(file), 44100);
        const auto reference = decodeAll(whole);
        FileDecoder dec(fixture(file), 44100);
        for (int64_t target : {11025, 3, 20000, 0}) {
            dec.seekToOutFrame(target);
            std::vector<float> chunk;
            ASSERT_TRUE(dec.read(chunk));
            ASSERT_GE(chunk.size(), 64u);
            for (size_t k = 0; k < 64; ++k)
                ASSERT_EQ(chunk[k], reference[size_t(2 * target) + k]) << file << " at " << target;
        }
    }
}

TEST(FileDecoder, ResamplesToTheOutputRateWithAnExactCount) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("48k.wav"));
    testing::writeWav(path, testing::stereoOf(48001, testing::sine(1000, 0.5, 48000)), 48000, 2);
    FileDecoder dec(path, 44100);
    EXPECT_EQ(dec.fileFrames(), 48001);
    EXPECT_EQ(dec.outFrames(), 44101);  // round(48001 x 44100 / 48000) = round(44100.92)
}

TEST(FileDecoder, MonoFilesPlayAtFullLevelOnBothSides) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mono.wav"));
    std::vector<float> mono(1000, 0.25f);
    testing::writeWav(path, mono, 44100, 1);
    FileDecoder dec(path, 44100);
    const auto all = decodeAll(dec);
    ASSERT_EQ(all.size(), 2000u);
    EXPECT_FLOAT_EQ(all[0], 0.25f);
    EXPECT_FLOAT_EQ(all[1], 0.25f);
}

// The whole file decoded with libavcodec, each frame converted to interleaved float at
// 44100 Hz by libswresample (a mono file as mono, then doubled): what the decoder gives.
std::vector<float> decodeThroughResampler(const QString& path) {
    std::vector<float> out;
    AVFormatContext* fmt = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&fmt, name.constData(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(fmt, nullptr);
    const int idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[idx]->codecpar->codec_id);
    AVCodecContext* cc = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(cc, fmt->streams[idx]->codecpar);
    cc->pkt_timebase = fmt->streams[idx]->time_base;
    cc->thread_count = 1;
    avcodec_open2(cc, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwrContext* swr = nullptr;
    int channels = 2;
    std::vector<float> buffer;
    const auto convert = [&](const AVFrame* f) {
        if (!swr) {
            AVChannelLayout in{};
            av_channel_layout_copy(&in, &f->ch_layout);
            channels = in.nb_channels == 1 ? 1 : 2;
            AVChannelLayout outLayout{};
            av_channel_layout_default(&outLayout, channels);
            swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, 44100, &in,
                                AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
            swr_init(swr);
            av_channel_layout_uninit(&in);
        }
        const int room = swr_get_out_samples(swr, f ? f->nb_samples : 0) + 16;
        buffer.resize(size_t(room) * size_t(channels));
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
        const int got = f ? swr_convert(swr, planes, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples)
                          : swr_convert(swr, planes, room, nullptr, 0);
        for (int i = 0; i < got; ++i) {
            out.push_back(buffer[size_t(i * channels)]);
            out.push_back(buffer[size_t(i * channels + channels - 1)]);
        }
    };
    bool draining = false;
    for (;;) {
        if (avcodec_receive_frame(cc, frame) == 0) {
            convert(frame);
            continue;
        }
        if (draining) break;
        if (av_read_frame(fmt, pkt) < 0) {
            avcodec_send_packet(cc, nullptr);
            draining = true;
            continue;
        }
        if (pkt->stream_index == idx) avcodec_send_packet(cc, pkt);
        av_packet_unref(pkt);
    }
    if (swr) convert(nullptr);
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&cc);
    avformat_close_input(&fmt);
    return out;
}

// Where the rate stays, the decoder converts samples itself instead of through the
// resampler: every sample format it does so for (16-bit, 24-bit in 32, float; interleaved
// and planar; mono doubled) gives the resampler's values bit for bit, and a file that is
// resampled still goes through it.
TEST(FileDecoder, ConvertsSamplesExactlyAsTheResamplerDoes) {
    QTemporaryDir dir;
    // Values that need every bit: noise over the whole range, some beyond full scale for
    // the float file (nothing is clipped here).
    std::vector<float> noise;
    uint32_t state = 12345;
    for (int i = 0; i < 2 * 30'000; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.push_back(float(int32_t(state)) / 1.5e9f);
    }
    std::vector<float> clipped = noise;
    for (float& v : clipped) v = std::clamp(v, -1.0f, 1.0f);
    testing::writeWav(dir.filePath(QStringLiteral("f32.wav")), noise, 44100, 2, true);
    testing::writeWav24(dir.filePath(QStringLiteral("s24.wav")), clipped, 44100, 2);
    testing::writeWav(dir.filePath(QStringLiteral("s16-mono.wav")), clipped, 44100, 1);
    testing::writeWav(dir.filePath(QStringLiteral("s16-48k.wav")), clipped, 48000, 2);
    const QString cases[] = {
        fixture("tone.wav"),                          // 16-bit interleaved
        fixture("tone.flac"),                         // 16-bit interleaved, from FLAC
        fixture("vbr-xing.mp3"),                      // planar float
        fixture("tone.ogg"),                          // planar float
        fixture("tone.m4a"),                          // planar float
        dir.filePath(QStringLiteral("f32.wav")),      // interleaved float
        dir.filePath(QStringLiteral("s24.wav")),      // 32-bit interleaved
        dir.filePath(QStringLiteral("s16-mono.wav")), // one channel on both sides
        fixture("tone.opus"),                         // 48 kHz: resampled
        dir.filePath(QStringLiteral("s16-48k.wav")),  // resampled
    };
    for (const QString& path : cases) {
        FileDecoder dec(path, 44100);
        const auto mine = decodeAll(dec);
        const auto reference = decodeThroughResampler(path);
        ASSERT_FALSE(reference.empty()) << path.toStdString();
        ASSERT_EQ(mine.size(), reference.size()) << path.toStdString();
        size_t differ = 0;
        for (size_t i = 0; i < mine.size(); ++i) {
            // Compared as bits, so that a NaN or a signed zero counts as well.
            uint32_t a = 0, b = 0;
            std::memcpy(&a, &mine[i], 4);
            std::memcpy(&b, &reference[i], 4);
            differ += a != b;
        }
        EXPECT_EQ(differ, 0u) << path.toStdString();
    }
}

TEST(FileDecoder, RefusesWhatIsNotAPlainAudioFile) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.mp3"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are not the frames you are looking for\n");
    }
    const QString wav = QString::fromUtf8(ORLUN_FIXTURES_DIR "/audio/tone.wav");
    struct Case {
        QString path;
        const char* why;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.flac")), "missing file"},
        {text, "not audio"},
        {QString(), "empty path"},
        // FFmpeg protocols would read these as other sources; here they are plain
        // (missing) file names.
        {QStringLiteral("concat:") + wav + QStringLiteral("|") + wav, "concat protocol"},
        {QStringLiteral("subfile,,start,0,end,0,,:") + wav, "subfile protocol"},
        {QStringLiteral("http://127.0.0.1:9/x.mp3"), "network protocol"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(FileDecoder(c.path, 44100), FormatException) << c.why;
    }
}

TEST(FileDecoder, ReadsMonoSamplesOfAWindowWithoutAveraging) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ramp.wav"));
    // Left and right differ: the window reads their mean.
    std::vector<float> s;
    for (int i = 0; i < 8000; ++i) {
        s.push_back(float(i) / 16384.0f);
        s.push_back(float(i) / 16384.0f + 0.125f);
    }
    testing::writeWav(path, s, 8000, 2, true);
    const auto at = [](int i) { return float(i) / 16384.0f + 0.0625f; };
    // One sample per source sample from 0.25 s to 0.75 s.
    auto window = readMonoSamples(path, 4000, 0.25, 0.75);
    ASSERT_EQ(window.size(), 4000u);
    EXPECT_FLOAT_EQ(window[0], at(2000));
    EXPECT_FLOAT_EQ(window[3999], at(5999));
    // Every other source sample when fewer are asked for; beyond the end reads 0.
    window = readMonoSamples(path, 1000, 0.75, 1.25);
    EXPECT_FLOAT_EQ(window[0], at(6000));
    EXPECT_FLOAT_EQ(window[1], at(6004));
    EXPECT_FLOAT_EQ(window[999], 0.0f);
    EXPECT_THROW(readMonoSamples(path, 100'000'000, 0, 1), ArgumentError);
}

}  // namespace
}  // namespace orlun::audio
