// ot_read over the fixture files against a raw TagLib open of the same files (the format's
// file class, audio properties off, as ot_read opens them), measured in the same run in CPU
// time of this process (both sides run on this thread alone; the time others take of a
// busy machine does not count). Goal: ratio <= 1.05.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include "bench_harness.h"
#include "orlun_tags.h"

namespace {

std::unique_ptr<TagLib::File> openRaw(const std::string& path) {
    const std::string ext = path.substr(path.rfind('.') + 1);
    const char* p = path.c_str();
    if (ext == "mp3") return std::make_unique<TagLib::MPEG::File>(p, false);
    if (ext == "flac") return std::make_unique<TagLib::FLAC::File>(p, false);
    if (ext == "ogg") return std::make_unique<TagLib::Vorbis::File>(p, false);
    if (ext == "opus") return std::make_unique<TagLib::Ogg::Opus::File>(p, false);
    if (ext == "m4a") return std::make_unique<TagLib::MP4::File>(p, false);
    if (ext == "wav") return std::make_unique<TagLib::RIFF::WAV::File>(p, false);
    return nullptr;
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs candidate and baseline in turn (after one warm-up each) and answers the medians of
// their CPU times.
orlun::bench::Comparison compareCpu(const std::function<void()>& candidate,
                                    const std::function<void()>& baseline, int runs) {
    candidate();
    baseline();
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        double t0 = cpuSeconds();
        candidate();
        a.push_back(cpuSeconds() - t0);
        t0 = cpuSeconds();
        baseline();
        b.push_back(cpuSeconds() - t0);
    }
    return {orlun::bench::median(a), orlun::bench::median(b)};
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path dir = argc > 1 ? argv[1] : ORLUN_FIXTURES_DIR "/audio";
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.is_regular_file()) files.push_back(e.path().string());
    }
    if (files.empty()) {
        std::fprintf(stderr, "no fixture files in %s\n", dir.c_str());
        return 1;
    }
    constexpr int rounds = 200;
    size_t sink = 0;
    const auto candidate = [&] {
        for (int r = 0; r < rounds; ++r) {
            for (const std::string& f : files) {
                char* answer = ot_read(f.c_str());
                sink += answer[2];
                ot_free(answer);
            }
        }
    };
    const auto baseline = [&] {
        for (int r = 0; r < rounds; ++r) {
            for (const std::string& f : files) {
                const auto file = openRaw(f);
                sink += file && file->isValid();
            }
        }
    };
    const orlun::bench::Comparison c = compareCpu(candidate, baseline, 21);
    std::printf("%zu files x %d rounds per run (checksum %zu)\n", files.size(), rounds, sink);
    orlun::bench::report("ot_read vs raw TagLib open (CPU)", c, 1.05);
    return 0;
}
