/*
 * Checks how a song's type follows from tempo, loudness and the split of its level over four
 * bands: first with given values, then with a SongTypeMeter that adds up the split frame by frame.
 * Unknown values are empty optionals. Many cases sit next to a limit or fit two rules, so a moved
 * limit or a changed rule order shows.
 */
#include "ui/animal_music/song_type_meter.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace orlun {
namespace {

// Shares from the low share and the high share (bands 2 and 3 together); the rest mid-low.
BandShares shares(double low, double high) { return {low, 1 - low - high, high / 2, high / 2}; }

TEST(SongTypeTest, ClassifiesByTempoLoudnessAndShares) {
    struct Case {
        std::optional<double> bpm;
        std::optional<double> loudness;
        std::optional<BandShares> shares;
        SongType want;
    };
    // Tempos of 170 and 200 are tried at half first: 200 already finds a type at 100, while 170
    // finds none at 85 and is then judged at 170.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, SongType::groovy},
        {std::nullopt, std::nullopt, shares(0.3, 0.2), SongType::sparkly},
        {128, std::nullopt, shares(0.6, 0.1), SongType::groovy},  // fierce needs 130
        {130, std::nullopt, shares(0.55, 0.1), SongType::fierce},
        {140, std::nullopt, shares(0.5, 0.2), SongType::sparkly},
        {140, std::nullopt, shares(0.5, 0.1), SongType::groovy},  // no rule: the end rule
        {90, std::nullopt, shares(0.75, 0.1), SongType::heavyBass},
        {90, std::nullopt, shares(0.7, 0.2), SongType::sparkly},  // sparkly before heavy bass
        {200, std::nullopt, shares(0.9, 0.0), SongType::groovy},  // tried at 100 first
        {170, std::nullopt, shares(0.6, 0.1), SongType::fierce},  // 85 matches nothing
        {90, -20, shares(0.75, 0.1), SongType::calm},
        {90, -10, shares(0.75, 0.1), SongType::heavyBass},
        {90, -10, shares(0.3, 0.2), SongType::sparkly},
        {160, std::nullopt, shares(0.6, 0.0), SongType::fierce},  // 160 is not halved
        {99.9, std::nullopt, shares(0.5, 0.1), SongType::groovy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.bpm ? *c.bpm : -1) << " "
                                        << (c.loudness ? *c.loudness : 0));
        // Compared as text so that a failure prints the type's name.
        EXPECT_EQ(songTypeText(classifySong(c.bpm, c.loudness, c.shares)),
                  songTypeText(c.want));
    }
}

TEST(SongTypeTest, MeterSharesAndDecision) {
    SongTypeMeter meter;
    EXPECT_FALSE(meter.share());
    meter.add(std::array<double, 4>{0, 0, 0, 0});
    EXPECT_FALSE(meter.share());  // silent frames only
    meter.add(std::array<double, 4>{6, 2, 1, 1});
    meter.add(std::array<double, 2>{2, 0});  // a shorter list adds what it has
    ASSERT_TRUE(meter.share());
    const BandShares s = *meter.share();
    // Levels are summed before dividing: (6 + 2) / (10 + 2). Averaging the shares of the two
    // frames would give 0.8 instead, so louder frames weigh more.
    EXPECT_DOUBLE_EQ(s[0], 8.0 / 12);
    EXPECT_DOUBLE_EQ(s[1], 2.0 / 12);
    EXPECT_DOUBLE_EQ(s[0] + s[1] + s[2] + s[3], 1.0);
    // The silent frame counts too, though it adds nothing to the shares.
    EXPECT_EQ(meter.count(), 3);
    // Low is 0.67 and high 0.17, which fits both fierce and sparkly; at 140 fierce wins, and
    // without a tempo it cannot apply.
    EXPECT_EQ(meter.decide(140), SongType::fierce);
    EXPECT_EQ(meter.decide(std::nullopt), SongType::sparkly);  // high share 2/12
    EXPECT_EQ(songTypeText(SongType::heavyBass), QStringLiteral("SongType.heavyBass"));
}

}  // namespace
}  // namespace orlun
