#include "ui/animal_view/beat_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "click_track.h"

namespace orlun {
namespace {

std::vector<float> flat(float v, int n = 128) { return std::vector<float>(size_t(n), v); }

// Feeds a click track's real spectrum and ticks at 60 Hz between the frames, as the view
// does; answers the tracker after `seconds`.
BeatTracker listen(double bpm, double seconds, std::vector<double>* beatTimes = nullptr) {
    const auto frames = test::spectrumOf(test::clickSamples(bpm, seconds));
    BeatTracker tracker;
    size_t next = 0;
    double before = 0;
    for (int tick = 0; tick * (1.0 / 60) < seconds; ++tick) {
        const double t = tick / 60.0;
        while (next < frames.size() && frames[next].t <= t) {
            tracker.add(frames[next].bins, frames[next].t);
            ++next;
        }
        tracker.tick(t);
        if (beatTimes && std::floor(tracker.phase) != std::floor(before)) beatTimes->push_back(t);
        before = tracker.phase;
    }
    return tracker;
}

TEST(BeatTrackerTest, LocksOnClickTracksOfThePlayersSpectrum) {
    // The frames come 23.2 ms apart, so onsets land on the 10 ms slots unevenly; at 175 BPM
    // (34.3 slots a beat, at the short end of the lag range) the measurement reads about
    // 172 at first and the tempo creeps up from there.
    struct Case {
        double bpm, seconds, within;
    };
    for (const Case c : {Case{70, 10, 1}, Case{120, 10, 1}, Case{175, 10, 2}, Case{175, 10.6, 1}}) {
        SCOPED_TRACE(c.bpm);
        const BeatTracker t = listen(c.bpm, c.seconds);
        EXPECT_NEAR(t.tempo, c.bpm, c.within);
        EXPECT_GE(t.confidence, 0.5);
    }
}

TEST(BeatTrackerTest, BeatsFallOnTheClicksAtOneHundredTwenty) {
    std::vector<double> beats;
    const BeatTracker t = listen(120, 16, &beats);
    EXPECT_EQ(t.bestLag(), 50);
    // The clicks sound at 0.1 s + k x 0.5 s; after the lock every beat is within a few
    // frames of one (the spectrum frame that carries a click ends up to 46 ms later).
    int checked = 0;
    for (double b : beats) {
        if (b < 10) continue;
        const double sinceClick = std::fmod(b - 0.1 + 0.5, 0.5);
        const double off = std::min(sinceClick, 0.5 - sinceClick);
        EXPECT_LT(off, 0.07) << "beat at " << b;
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

TEST(BeatTrackerTest, SlotsPassedOverAreClearedAndSharedSlotsAdd) {
    BeatTracker t;
    t.add(flat(0), 1.000);
    t.add(flat(1), 1.001);  // same slot as the first: flux 2 x 23 + 1 x 104 = 150
    t.add(flat(2), 1.005);  // same slot again
    EXPECT_DOUBLE_EQ(t.history()[100], 300);
    t.add(flat(3), 1.031);  // three slots on: 101 and 102 stay 0
    EXPECT_EQ(t.history()[101], 0);
    EXPECT_EQ(t.history()[102], 0);
    EXPECT_DOUBLE_EQ(t.history()[103], 150);
    EXPECT_EQ(t.lastSlot(), 103);
}

TEST(BeatTrackerTest, LongPausesClearTheHistory) {
    struct Case {
        double pause;
        bool oldestRemain;
    };
    for (const Case c : {Case{9, false}, Case{7, true}}) {
        SCOPED_TRACE(c.pause);
        BeatTracker t;
        t.add(flat(0), 0);
        // One onset in every slot for 8 s.
        for (int k = 1; k <= 800; ++k) t.add(flat(float(k % 2)), k / 100.0 + 0.001);
        t.add(flat(0), 8.0 + c.pause + 0.001);
        int nonZero = 0;
        for (double v : t.history()) nonZero += v != 0;
        // After 7 s the 700 slots passed over (and the new one) are cleared; after 9 s all.
        EXPECT_EQ(nonZero > 0, c.oldestRemain);
        if (c.oldestRemain) {
            EXPECT_LE(nonZero, 100);
            EXPECT_GE(nonZero, 49);
        }
    }
}

TEST(BeatTrackerTest, EnergyFollowsTheLevelWithinItsRange) {
    BeatTracker t;
    t.setRangeForTest(0.019, 0.019, 0.019);
    t.add(flat(0.019f), 0);  // level stays 0.019: silence
    EXPECT_EQ(t.energy, 0);

    BeatTracker steady;
    steady.setRangeForTest(0.3, 0.29, 0.31);
    for (int i = 0; i < 50; ++i) steady.add(flat(0.3f), i * 0.023);
    EXPECT_EQ(steady.energy, 70);  // no usable range yet

    BeatTracker ranged;
    ranged.setRangeForTest(0.5, 0.1, 0.5);
    ranged.add(flat(0.5f), 0);
    EXPECT_NEAR(ranged.energy, 100, 0.1);
    ranged.setRangeForTest(0.1, 0.1, 0.5);
    ranged.add(flat(0.1f), 1);
    EXPECT_NEAR(ranged.energy, 0, 0.1);
}

TEST(BeatTrackerTest, FarTempoNeedsTwoAgreeingMeasurements) {
    BeatTracker t;
    EXPECT_TRUE(t.measureTempoForTest(123.6));  // 3 % off: 30 % of the way
    EXPECT_NEAR(t.tempo, 121.08, 1e-9);

    BeatTracker far;
    EXPECT_FALSE(far.measureTempoForTest(132));  // 10 % off: pending
    EXPECT_EQ(far.tempo, 120);
    EXPECT_EQ(far.candidate(), 132);
    EXPECT_FALSE(far.measureTempoForTest(140));  // disagrees by more than 4 %: replaced
    EXPECT_EQ(far.candidate(), 140);
    EXPECT_TRUE(far.measureTempoForTest(137));   // agrees within 4 %: taken outright
    EXPECT_EQ(far.tempo, 137);
    EXPECT_EQ(far.candidate(), 0);
}

TEST(BeatTrackerTest, PhaseStepsClampAndCatchUp) {
    BeatTracker t;
    t.tick(3);
    EXPECT_EQ(t.phase, 0);  // the first tick advances nothing
    t.tick(3.5);            // counted as 0.1 s
    EXPECT_NEAR(t.phase, 0.2, 1e-12);
    t.tick(3.4);            // time going back advances nothing
    EXPECT_NEAR(t.phase, 0.2, 1e-12);

    BeatTracker c;
    c.setPhaseErrorForTest(0.4);
    c.tick(0);
    double before = c.phase;
    int steps = 0;
    for (; c.phaseError() > 1e-12; ++steps) {
        c.tick((steps + 1) / 60.0);
        const double step = c.phase - before;
        before = c.phase;
        if (c.phaseError() > 1e-12) {
            EXPECT_NEAR(step, 1.0 / 30 + 1.0 / 120, 1e-12);
        }
    }
    EXPECT_EQ(steps, 48);  // 0.4 / (1 / 120)

    BeatTracker back;
    back.setPhaseErrorForTest(-0.3);
    back.tick(0);
    back.tick(1.0 / 60);
    EXPECT_NEAR(back.phase, 1.0 / 30 - 1.0 / 120, 1e-12);  // slower, never backwards
}

TEST(BeatTrackerTest, SilenceAfterMusicDropsEnergyThenConfidence) {
    const auto frames = test::spectrumOf(test::clickSamples(120, 10));
    BeatTracker t;
    for (const auto& f : frames) t.add(f.bins, f.t);
    ASSERT_GE(t.confidence, 0.15);
    const double tempo = t.tempo;
    const std::vector<float> quiet(frames.front().bins.size(), 0.0f);
    double at = 10;
    for (; at < 14; at += 0.023) t.add(quiet, at);
    EXPECT_EQ(t.energy, 0);
    EXPECT_GT(t.confidence, 0);  // the music is still in the history
    for (; at < 19; at += 0.023) t.add(quiet, at);
    EXPECT_EQ(t.confidence, 0);
    EXPECT_NEAR(t.tempo, tempo, 1);  // refined by the analyses of the fading history
    const double stopped = t.tempo;
    for (; at < 21; at += 0.023) t.add(quiet, at);
    EXPECT_EQ(t.tempo, stopped);
}

}  // namespace
}  // namespace orlun
