// The file stream against a plain decode of the same file: what the mixer pulls is every
// frame, in order, however the decoder's output falls on the stream's ring.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <vector>

#include "audio/file_decoder.h"
#include "audio/file_stream.h"
#include "audio/test_wav.h"

namespace orlun::audio {
namespace {

constexpr int kOutRate = 44100;

std::vector<float> decodeAll(const QString& path) {
    FileDecoder dec(path, kOutRate);
    std::vector<float> all, chunk;
    while (dec.read(chunk)) all.insert(all.end(), chunk.begin(), chunk.end());
    all.resize(size_t(dec.outFrames()) * 2, 0.0f);  // cut or padded to the exact length
    return all;
}

// Pulls `frames` frames (or up to the end) in chunks of awkward sizes, as an offline mixer.
std::vector<float> pullAll(FileStream& stream, int64_t frames) {
    const int sizes[] = {1, 4097, 2048, 333, 65536, 7};
    std::vector<float> out, chunk;
    for (int i = 0; int64_t(out.size() / 2) < frames && !stream.finished(); ++i) {
        const int want = int(std::min<int64_t>(sizes[i % 6], frames - int64_t(out.size() / 2)));
        chunk.resize(size_t(want) * 2);
        stream.waitForData(want);
        const int got = stream.pull(chunk.data(), want);
        out.insert(out.end(), chunk.begin(), chunk.begin() + 2 * got);
    }
    return out;
}

void expectSame(const std::vector<float>& got, const std::vector<float>& want, size_t from,
                const char* what) {
    for (size_t k = 0; k < got.size(); ++k)
        ASSERT_EQ(got[k], want[from + k]) << what << ": sample " << k << " after " << from;
}

// Files longer than the ring (about 3 s) wrap around it twice. The decoder writes straight
// into the ring up to its end and keeps the rest of a decoded frame for the next write, so a
// frame cut at the wrap, a resampled file and a mono file doubled to stereo all have to come
// out unchanged; so does the place a seek lands on.
TEST(FileStream, LongFilesReachTheMixerWholeAcrossTheRingsWrap) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        bool asFloat;
    };
    const Case cases[] = {
        {"44.1 kHz stereo float", 44100, 2, true},
        {"48 kHz mono, resampled and doubled", 48000, 1, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const int64_t fileFrames = int64_t(c.rate) * 7 + 13;
        std::vector<float> samples(size_t(fileFrames) * size_t(c.channels));
        uint32_t state = 12345;
        for (float& s : samples) {
            state = state * 1664525u + 1013904223u;
            s = float(int32_t(state >> 8) - (1 << 23)) / float(1 << 24);  // -0.5 .. 0.5
        }
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".wav"));
        testing::writeWav(path, samples, c.rate, c.channels, c.asFloat);
        const auto reference = decodeAll(path);

        FileStream stream(std::make_unique<FileDecoder>(path, kOutRate));
        ASSERT_EQ(stream.totalFrames() * 2, int64_t(reference.size())) << c.name;
        const auto played = pullAll(stream, stream.totalFrames());
        ASSERT_EQ(played.size(), reference.size()) << c.name;
        expectSame(played, reference, 0, c.name);
        EXPECT_TRUE(stream.finished()) << c.name;

        if (c.rate != kOutRate) continue;  // a resampler starts afresh after a seek
        for (int64_t target : {int64_t(200001), int64_t(131071), int64_t(5)}) {
            stream.seek(target).moved.waitForFinished();
            stream.sync();
            const auto after = pullAll(stream, 70000);
            ASSERT_EQ(after.size(), 140000u) << c.name << " after a seek to " << target;
            expectSame(after, reference, size_t(2 * target), c.name);
        }
    }
}

}  // namespace
}  // namespace orlun::audio
