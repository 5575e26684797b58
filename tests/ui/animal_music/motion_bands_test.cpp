#include "ui/animal_music/motion_bands.h"

#include <gtest/gtest.h>

#include <vector>

namespace orlun {
namespace {

std::vector<float> ramp(int n) {
    std::vector<float> f(size_t(n), 0.f);
    for (int i = 0; i < n; ++i) f[size_t(i)] = float(i);
    return f;
}

TEST(MotionBandsTest, RampSpectrumGivesTheMeanOfEachBandsBins) {
    // Bins 2-6, 8-36, 38-184, 186-742: the mean of a ramp is the middle bin.
    EXPECT_EQ(motionBandsFromFft(ramp(1024)), (MotionBandLevels{4, 22, 111, 464}));
    // 100 bins: the mid-high band ends at bin 99, the high band is out of reach.
    EXPECT_EQ(motionBandsFromFft(ramp(100)), (MotionBandLevels{4, 22, 68.5, 0}));
    EXPECT_EQ(motionBandsFromFft(ramp(2)), (MotionBandLevels{0, 0, 0, 0}));
    EXPECT_EQ(motionBandsFromFft({}), (MotionBandLevels{0, 0, 0, 0}));
}

TEST(MotionBandsTest, BinsBetweenBandsBelongToNone) {
    std::vector<float> f(1024, 0.f);
    f[7] = f[37] = f[185] = 1000.f;
    EXPECT_EQ(motionBandsFromFft(f), (MotionBandLevels{0, 0, 0, 0}));
    f[6] = 5.f;
    f[186] = 557.f;
    EXPECT_EQ(motionBandsFromFft(f), (MotionBandLevels{1, 0, 0, 1}));
    EXPECT_EQ(motionBands()[1].name, QStringLiteral("中低"));
}

}  // namespace
}  // namespace orlun
