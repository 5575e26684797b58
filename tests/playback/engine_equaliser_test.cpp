/*
 * Checks how engine settings reach the fake package as numbered filter attributes: 0 switches the
 * filter, 1 is the preamp, 2 to 11 hold gains, 12 to 21 frequencies and 22 to 31 Q. A test calls
 * the engine, then reads either the stored values or the write log, which is cleared first where
 * order or extent matters. The fixture's engine is already initialised when a test begins; the
 * last test builds its own to see the uninitialised state.
 */
#include "engine_fixture.h"

namespace orlun::testing {
namespace {

class EngineEqualiser : public EngineFixture {};

TEST_F(EngineEqualiser, InitInstallsAFlatSwitchedOffEqualiserAndSpectrum) {
    EXPECT_TRUE(package.eqActive);
    EXPECT_EQ(package.eq.get(0), 0.0);  // off
    EXPECT_EQ(package.eq.get(1), 0.0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(package.eq.get(2 + i), 0.0);
    EXPECT_TRUE(package.visualising);
    std::vector<QVector<float>> frames;
    QObject::connect(&engine, &AudioEngine::fft, [&](const QVector<float>& f) { frames.push_back(f); });
    package.sendFrame({0.5f, 0.25f});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (QVector<float>{0.5f, 0.25f}));
    // Init again changes nothing.
    finish(engine.init());
    // The fixture already initialised the package once; a second pass through initialise would
    // make this 2 and wipe the filter state.
    EXPECT_EQ(package.initialiseCount, 1);
}

TEST_F(EngineEqualiser, SettingsBecomeAttributesInOrder) {
    package.eqLog.clear();
    engine.setEq(EqSettings::fromGains(true, 2.5, {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(package.eqLog.size(), 32u);  // preamp, 10 gains, 10 frequencies, 10 Q, wet
    EXPECT_EQ(package.eqLog.front(), std::make_pair(1, 2.5));
    EXPECT_EQ(package.eqLog[1], std::make_pair(2, -1.0));
    // Log entry i holds attribute i + 1 up to entry 30, so entry 11, after one preamp and ten
    // gains, is the first band's frequency.
    EXPECT_EQ(package.eqLog[11], std::make_pair(12, 31.25));
    EXPECT_EQ(package.eqLog[20], std::make_pair(21, 16000.0));
    EXPECT_EQ(package.eqLog[21], std::make_pair(22, 1.41421356));
    EXPECT_EQ(package.eqLog.back(), std::make_pair(0, 1.0));
}

TEST_F(EngineEqualiser, ValuesBeyondTheFilterBoundsLeaveTheAttribute) {
    struct Case {
        const char* what;
        EqSettings eq;
        int attribute;
        double expected;
    };
    engine.setEq(EqSettings::fromGains(true, -6, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const Case cases[] = {
        {"band gain 16 dB", EqSettings::fromGains(true, 0, {16, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 2, 3.0},
        {"band gain -15 dB is inside", EqSettings::fromGains(true, 0, {-15, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 2, -15.0},
        {"preamp 13 dB", EqSettings::fromGains(true, 13, {}), 1, 0.0},
        {"preamp -24 dB is inside", EqSettings::fromGains(true, -24, {}), 1, -24.0},
    };
    for (const Case& c : cases) {
        // Restores a known state before each case: gain 3 and preamp 0 are what must survive when
        // 16 dB or 13 dB is turned away.
        engine.setEq(EqSettings::fromGains(true, 0, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        engine.setEq(c.eq);
        EXPECT_EQ(package.eq.get(c.attribute), c.expected) << c.what;
    }
}

TEST_F(EngineEqualiser, BandCountsOtherThanTenAreTolerated) {
    engine.setEq(EqSettings::fromGains(true, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QList<EqBand> few{EqBand(100, -2), EqBand(200, -3)};
    engine.setEq(EqSettings(true, 0, few));
    EXPECT_EQ(package.eq.get(2), -2.0);
    EXPECT_EQ(package.eq.get(12), 100.0);
    EXPECT_EQ(package.eq.get(4), 3.0);  // bands 2..9 keep theirs
    QList<EqBand> many;
    for (int i = 0; i < 12; ++i) many << EqBand(100 + i, 1);
    package.eqLog.clear();
    engine.setEq(EqSettings(false, 0, many));
    // Twelve bands written in full would reach Q attribute 22 + 11 = 33, past the last one, 31.
    for (const auto& [attribute, value] : package.eqLog) EXPECT_LT(attribute, 32);
    EXPECT_EQ(package.eq.get(0), 0.0);
}

TEST_F(EngineEqualiser, EqualiserBeforeTheEngineStartsFailsTheCall) {
    ManualClock otherClock;
    FakePackage cold;
    SoloudEngine fresh(cold, otherClock);
    EXPECT_THROW(fresh.setEq(EqSettings::flat()), StateError);
    fresh.setVolume(0.5);  // remembered, nothing to apply yet
    EXPECT_EQ(cold.volume, 1.0);
}

}  // namespace
}  // namespace orlun::testing
