// One frame of the worst quadruped blend (walk, gallop, sit, look, leap and act poses, five
// blends) against one single gallop pose, both of the cat. Goal: under 0.1 ms per frame and
// at most 6 times the single pose.

#include <algorithm>
#include <cstdio>

#include "bench_harness.h"
#include "ui/animals/quadruped_pose.h"
#include "ui/animals/rig_table.h"

using namespace orlun;

int main() {
    const RigTable& table = rigTable();
    const RigShape& cat = table.shape("CAT");
    const RigClip& walk = table.clip("WALK");
    const RigClip& gallop = table.clip("GALLOP");
    const RigClip& sit = table.clip("SIT");
    const RigClip& look = table.clip("LOOK");
    const RigClip& hiss = table.clip("HISS");
    constexpr int kFrames = 2000;
    volatile double sink = 0;
    double beat = 0;

    auto blended = [&] {
        for (int i = 0; i < kFrames; ++i) {
            beat += 0.013;
            const PoseExtras ex{0, 0, -0.2, 0.3, beat};
            RigParts result = pose(walk, cat, beat / 2, ex);
            blendPartsInto(result, pose(gallop, cat, beat + 0.86, ex), 0.4);
            blendPartsInto(result, pose(sit, cat, beat * 0.25, ex), 0.3);
            blendPartsInto(result, pose(look, cat, beat * 0.25, ex), 0.2);
            blendPartsInto(result, pose(gallop, cat, 0.9, PoseExtras{0.3, 0.5}), 0.5);
            blendPartsInto(result, pose(hiss, cat, 0.4), 0.7);
            sink = sink + result[0].points[0];
        }
    };
    auto single = [&] {
        for (int i = 0; i < kFrames; ++i) {
            beat += 0.013;
            const PoseExtras ex{0, 0, -0.2, 0.3, beat};
            const RigParts result = pose(gallop, cat, beat + 0.86, ex);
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
