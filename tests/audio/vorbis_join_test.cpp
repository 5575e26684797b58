// Ogg Vorbis files longer than one Ogg page, cut from one sine at odd frames, join without a
// gap: compared sample by sample with FFmpeg's own decode of the same files.

#include <gtest/gtest.h>

#include <memory>

#include "audio/audio_layer.h"
#include "audio/file_decoder.h"
#include "audio/manual_sink.h"
#include "audio/test_wait.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orlun::audio {
namespace {

QString fixture(const char* name) {
    return QStringLiteral(ORLUN_FIXTURES_DIR "/audio/") + QString::fromUtf8(name);
}

// Every frame FFmpeg's decoder gives for a stereo float-planar file, interleaved.
std::vector<float> referenceDecode(const QString& path) {
    std::vector<float> out;
    AVFormatContext* fmt = nullptr;
    const QByteArray name = path.toLocal8Bit();
    // A file that can't be opened gives an empty vector, which the caller's length check then
    // reports with the file's name.
    if (avformat_open_input(&fmt, name.constData(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(fmt, nullptr);
    const int idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[idx]->codecpar->codec_id);
    AVCodecContext* cc = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(cc, fmt->streams[idx]->codecpar);
    // Packet timestamps count in the stream's time base; the decoder is told so before it is
    // opened.
    cc->pkt_timebase = fmt->streams[idx]->time_base;
    avcodec_open2(cc, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may give no frame or several, so frames are taken until the decoder has none
    // left. Planar audio keeps one array per channel, hence the left and right samples are woven
    // together here to match the sink's layout.
    auto drain = [&] {
        while (avcodec_receive_frame(cc, frame) == 0) {
            EXPECT_EQ(frame->format, AV_SAMPLE_FMT_FLTP);
            EXPECT_EQ(frame->ch_layout.nb_channels, 2);
            const auto* l = reinterpret_cast<const float*>(frame->extended_data[0]);
            const auto* r = reinterpret_cast<const float*>(frame->extended_data[1]);
            for (int i = 0; i < frame->nb_samples; ++i) {
                out.push_back(l[i]);
                out.push_back(r[i]);
            }
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == idx) avcodec_send_packet(cc, pkt);
        av_packet_unref(pkt);
        drain();
    }
    // A null packet tells the decoder that the input has ended, and it hands out what it still
    // holds. Without it the tail could be missing and the count would fall short of the cut.
    avcodec_send_packet(cc, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&cc);
    avformat_close_input(&fmt);
    return out;
}

TEST(VorbisJoins, MultiPageFilesCutAtOddFramesJoinSampleExactly) {
    const char* names[] = {"vorbis-cut-1.ogg", "vorbis-cut-2.ogg", "vorbis-cut-3.ogg"};
    const int64_t cuts[] = {17641, 17638, 17642};  // the frames each part was encoded from
    AudioLayer layer([] { return std::make_unique<ManualSink>(); });
    testing::finish(layer.initialise());
    auto* sink = dynamic_cast<ManualSink*>(layer.sink());
    ASSERT_NE(sink, nullptr);

    std::vector<float> reference;
    const int64_t start = 1000;
    // Runs through 1000, 18641 and 36279 as the parts are placed, and ends at 53921. A length that
    // is off by one frame would shift the parts after it.
    int64_t at = start;
    for (int i = 0; i < 3; ++i) {
        const QString path = fixture(names[i]);
        const auto ref = referenceDecode(path);
        // Two floats make one frame. The reference's own length is checked first, so a wrong
        // reference isn't taken for a wrong join.
        ASSERT_EQ(int64_t(ref.size() / 2), cuts[i]) << names[i];
        reference.insert(reference.end(), ref.begin(), ref.end());
        EXPECT_EQ(FileDecoder(path, 44100).outFrames(), cuts[i]) << names[i];
        const auto source = testing::finish(layer.loadFile(path));
        ASSERT_EQ(layer.lengthFrames(source), cuts[i]) << names[i];
        layer.playAt(source, AudioLayer::framesToTime(at));
        at += layer.lengthFrames(source);
    }
    const int64_t total = int64_t(reference.size() / 2);
    // 1000 frames of lead, 52921 of sound and 500 of tail: 54421 frames, or 108842 samples.
    const auto out = sink->render(int(start + total + 500));
    // The comparisons are exact, without a tolerance, so a fade, a gain or a resampling step at a
    // join would show.
    for (int64_t n = 0; n < start * 2; ++n) ASSERT_EQ(out[size_t(n)], 0.0f) << n;
    for (int64_t k = 0; k < total * 2; ++k)
        ASSERT_EQ(out[size_t(start * 2 + k)], reference[size_t(k)]) << "frame " << k / 2;
    for (int64_t k = (start + total) * 2; k < int64_t(out.size()); ++k) ASSERT_EQ(out[size_t(k)], 0.0f);
}

}  // namespace
}  // namespace orlun::audio
