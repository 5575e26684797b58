// One frame of the worst quadruped blend (walk, gallop, sit, look, leap and act poses, five
// blends) against one single pose, all of the cat. Goal: under 0.1 ms per frame and at most
// 6 times the single pose.
//
// The baseline is the same six poses made alone: frame k poses the k-th of them (in turn),
// each as a fresh list as a view takes it, so its median is the single pose of this blend
// and a ratio of 6 means the blending itself costs nothing. (One gallop pose alone is no fair
// floor: the sit and look poses fit their pitch to the ground and the act's bristles cost
// more.) The blended frame poses its first sample as a fresh list and blends the others in
// through the per-thread scratch list (blendPoseInto).

#include <algorithm>
#include <array>
#include <cstdio>

#include "bench_harness.h"
#include "ui/animals/quadruped_pose.h"
#include "ui/animals/rig_table.h"

using namespace orlun;

namespace {

struct Sample {
    const RigClip* clip;
    double t;
    PoseExtras extras;
    double weight;
};

}  // namespace

int main() {
    const RigTable& table = rigTable();
    const RigShape& cat = table.shape("CAT");
    const RigClip& walk = table.clip("WALK");
    const RigClip& gallop = table.clip("GALLOP");
    const RigClip& sit = table.clip("SIT");
    const RigClip& look = table.clip("LOOK");
    const RigClip& hiss = table.clip("HISS");
    constexpr int kFrames = 1998;  // a multiple of the six samples
    volatile double sink = 0;

    // The samples of frame `beat`: walk, then the five blended in.
    const auto samples = [&](double beat) {
        const PoseExtras ex{0, 0, -0.2, 0.3, beat};
        return std::array<Sample, 6>{Sample{&walk, beat / 2, ex, 1},
                                     Sample{&gallop, beat + 0.86, ex, 0.4},
                                     Sample{&sit, beat * 0.25, ex, 0.3},
                                     Sample{&look, beat * 0.25, ex, 0.2},
                                     Sample{&gallop, 0.9, PoseExtras{0.3, 0.5}, 0.5},
                                     Sample{&hiss, 0.4, PoseExtras{}, 0.7}};
    };

    double beat = 0;
    auto blended = [&] {
        for (int i = 0; i < kFrames; ++i) {
            beat += 0.013;
            const auto s = samples(beat);
            RigParts result = pose(*s[0].clip, cat, s[0].t, s[0].extras);
            for (size_t k = 1; k < s.size(); ++k)
                blendPoseInto(result, s[k].weight, *s[k].clip, cat, s[k].t, s[k].extras);
            sink = sink + result[0].points[0];
        }
    };
    auto single = [&] {
        for (int i = 0; i < kFrames; ++i) {
            beat += 0.013;
            const Sample s = samples(beat)[size_t(i % 6)];
            const RigParts result = pose(*s.clip, cat, s.t, s.extras);
            sink = sink + result[0].points[0];
        }
    };

    const bench::Comparison c = bench::compare(blended, single, 9);
    std::printf("animal pose: blended frame %.4f ms, single pose %.4f ms (medians)\n",
                c.candidate * 1e3 / kFrames, c.baseline * 1e3 / kFrames);
    // The fastest runs, less disturbed by a busy machine.
    double bestBlended = 1e9, bestSingle = 1e9;
    for (int i = 0; i < 9; ++i) {
        bestBlended = std::min(bestBlended, bench::secondsOf(blended));
        bestSingle = std::min(bestSingle, bench::secondsOf(single));
    }
    std::printf("animal pose: blended frame %.4f ms, single pose %.4f ms, ratio %.3f (fastest runs)\n",
                bestBlended * 1e3 / kFrames, bestSingle * 1e3 / kFrames, bestBlended / bestSingle);
    bench::report("animal pose (6 poses, 5 blends vs 1 pose)", c, 6.0);
    return 0;
}
