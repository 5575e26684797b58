#include "ui/animal_music/motion_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "motion_song.h"

namespace orlun {
namespace {

using test::flatFrame;
using test::MotionSong;

// A song of 100 s at 120 BPM: a verse to 50 s, a dip from 50 s, the drop at 54 s into a
// loud chorus with heavy bass until 80 s, then the verse again.
MotionFrame scriptedSong(double t) {
    const bool beat = std::floor(t * 2) != std::floor((t - MotionSong::frameDt) * 2);
    if (t < 50 || t >= 80) return flatFrame(0.2, 60, beat);
    if (t < 54) return flatFrame(0.1, 60, beat);
    MotionFrame f = flatFrame(0.4, 80, beat);
    (*f.bands)[0] = 0.6;
    return f;
}

TEST(MotionEngineTest, ScriptedSongDropsIntoAChorusThatLastsAndJumpsOnTheBeat) {
    MotionSong song;
    song.start();
    double chorusFrom = -1, chorusTo = -1;
    song.run(100, scriptedSong, [&](double t) {
        if (song.engine.state().section == MotionSection::chorus) {
            if (chorusFrom < 0) chorusFrom = t;
            chorusTo = t;
            EXPECT_DOUBLE_EQ(song.engine.state().speed, 1.3);
        }
    });
    std::vector<double> drops;
    for (const auto& [t, a] : song.acts)
        if (a == MotionAct::drop) drops.push_back(t);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_GT(drops[0], 54);
    EXPECT_LT(drops[0], 55);
    EXPECT_NEAR(chorusFrom, drops[0], 1e-9);
    EXPECT_GE(chorusTo - chorusFrom, 4);
    EXPECT_GT(chorusTo, 80);  // the chorus lasts while the loud part does
    EXPECT_LT(chorusTo, 84);

    // Inside the chorus every second beat jumps (one a second at 120 BPM), small and big
    // in turn.
    std::vector<std::pair<double, MotionAct>> jumps;
    for (const auto& [t, a] : song.acts)
        if (t > drops[0] + 1 && t < 79.9) jumps.emplace_back(t, a);
    ASSERT_GE(jumps.size(), 23u);
    for (size_t i = 1; i < jumps.size(); ++i) {
        EXPECT_NE(jumps[i].second, jumps[i - 1].second) << i;
        EXPECT_NEAR(jumps[i].first - jumps[i - 1].first, 1.0, 0.02) << i;
    }
    for (const auto& [t, a] : jumps)
        EXPECT_TRUE(a == MotionAct::smallJump || a == MotionAct::bigJump) << t;
    EXPECT_NE(song.engine.state().section, MotionSection::chorus);
    EXPECT_TRUE(song.engine.typeDecided());
}

TEST(MotionEngineTest, NoDropWithoutFiveSecondsOfMusicNorTwiceWithinTwentySeconds) {
    // The bass comes in 0.3 s after the music began: too early for a drop, and 5 s later
    // it no longer stands out.
    MotionSong early;
    early.start();
    early.run(30, [](double t) {
        MotionFrame f = flatFrame(t < 0.3 ? 0.2 : 0.5);
        if (t >= 0.3) (*f.bands)[0] = 0.9;
        return f;
    });
    EXPECT_TRUE(std::none_of(early.acts.begin(), early.acts.end(),
                             [](const auto& a) { return a.second == MotionAct::drop; }));

    // Two equal drops 10 s apart: the second is no fresh drop and its low level does not
    // rise 8 above the first's.
    MotionSong twice;
    twice.start();
    twice.run(90, [](double t) {
        const bool loud = (t >= 54 && t < 60) || (t >= 64 && t < 70);
        if (!loud) return flatFrame(t >= 50 && t < 54 ? 0.1 : 0.2);
        MotionFrame f = flatFrame(0.4);
        (*f.bands)[0] = 0.6;
        return f;
    });
    const auto drops = std::count_if(twice.acts.begin(), twice.acts.end(),
                                     [](const auto& a) { return a.second == MotionAct::drop; });
    EXPECT_EQ(drops, 1);
}

TEST(MotionEngineTest, TwentyMinutesOfPlayGiveAStretchAndAPauseRestartsTheCount) {
    MotionSong song;
    song.start();
    MotionFrame silent;
    silent.energy = 60;
    song.run(1199.9, [&](double) { return silent; });
    EXPECT_TRUE(song.acts.empty());
    song.run(0.2, [&](double) { return silent; });
    ASSERT_EQ(song.acts.size(), 1u);
    EXPECT_EQ(song.acts[0].second, MotionAct::stretch);
    EXPECT_NEAR(song.acts[0].first, 1200, 0.02);
    EXPECT_EQ(song.engine.state().gait, Gait::sit);  // seated for the stretch
    song.run(2.4, [&](double) { return silent; });
    EXPECT_EQ(song.engine.state().gait, Gait::gallop);

    // A pause starts the play time from 0; the next stretch needs 2400 s in one go.
    song.engine.setPlaying(false);
    song.run(1, [&](double) { return silent; });
    song.engine.setPlaying(true);
    song.run(2399.8, [&](double) { return silent; });
    EXPECT_EQ(song.acts.size(), 1u);
    song.run(0.4, [&](double) { return silent; });
    ASSERT_EQ(song.acts.size(), 2u);
    EXPECT_EQ(song.acts[1].second, MotionAct::stretch);
}

TEST(MotionEngineTest, GaitFollowsPlaybackHoldsHoverAndTheEndOfTheSong) {
    MotionSong song;
    auto gait = [&] { return song.engine.state().gait; };
    song.run(0.1, [](double) { return flatFrame(0.2); });
    EXPECT_EQ(gait(), Gait::sit);  // not playing
    song.engine.setPlaying(true);
    song.run(0.9, [](double) { return flatFrame(0.2); });
    EXPECT_EQ(gait(), Gait::walk);  // walks for 1 s after a start
    song.run(0.2, [](double) { return flatFrame(0.2); });
    EXPECT_EQ(gait(), Gait::gallop);
    EXPECT_DOUBLE_EQ(song.engine.state().drive, 1);

    song.engine.hover = true;
    song.run(0.1, [](double) { return flatFrame(0.2); });
    EXPECT_EQ(gait(), Gait::sit);
    EXPECT_TRUE(song.engine.state().look);
    song.engine.hover = false;

    song.engine.setPosition(std::chrono::milliseconds(177'000), std::chrono::milliseconds(180'000));
    song.run(0.1, [](double) { return flatFrame(0.2); });
    EXPECT_EQ(gait(), Gait::walk);
    song.engine.setPosition(std::chrono::milliseconds(100), std::chrono::milliseconds(0));
    song.run(0.1, [](double) { return flatFrame(0.2); });
    EXPECT_EQ(gait(), Gait::gallop);  // a song without a length is never near its end

    song.run(3.1, [](double) { return flatFrame(0.2, 10); });
    EXPECT_EQ(gait(), Gait::walk);  // low energy for 3 s
    song.run(0.6, [](double) { return MotionFrame{}; });
    EXPECT_EQ(gait(), Gait::sit);  // silence for more than 0.5 s

    // Back to an earlier song: backwards and walking for 1.2 s; forward: sitting 0.4 s.
    song.engine.trackChanged(QStringLiteral("7"), true);
    song.run(1.1, [](double) { return flatFrame(0.2); });
    EXPECT_EQ(gait(), Gait::walk);
    EXPECT_TRUE(song.engine.state().backwards);
    song.run(0.2, [](double) { return flatFrame(0.2); });
    EXPECT_FALSE(song.engine.state().backwards);
    EXPECT_EQ(gait(), Gait::gallop);
    song.engine.trackChanged(QStringLiteral("8"), false);
    song.run(0.3, [](double) { return flatFrame(0.2); });
    EXPECT_EQ(gait(), Gait::sit);
    song.run(0.2, [](double) { return flatFrame(0.2); });
    EXPECT_EQ(gait(), Gait::gallop);

    song.engine.setPlaying(false);
    song.run(0.4, [](double) { return flatFrame(0.2); });
    EXPECT_EQ(gait(), Gait::walk);  // walks out for 0.5 s, then sits
    song.run(0.2, [](double) { return flatFrame(0.2); });
    EXPECT_EQ(gait(), Gait::sit);
    EXPECT_DOUBLE_EQ(song.engine.state().drive, 0);
}

TEST(MotionEngineTest, DisabledEngineSitsStillAndFiresNothing) {
    MotionSong song;
    song.start();
    song.run(30, scriptedSong);
    song.engine.enabled = false;
    const double clock = song.engine.clock();
    const size_t before = song.acts.size();
    song.run(60, scriptedSong);
    EXPECT_EQ(song.acts.size(), before);
    EXPECT_TRUE(song.engine.click().empty());
    EXPECT_TRUE(song.engine.seek().empty());
    const MotionState& s = song.engine.state();
    EXPECT_EQ(s.gait, Gait::sit);
    EXPECT_FALSE(s.look);
    EXPECT_EQ(s.drive, 0);
    EXPECT_EQ(s.wag, 0);
    EXPECT_NEAR(song.engine.clock(), clock + 60, 1e-6);
}

TEST(MotionEngineTest, TextForms) {
    EXPECT_EQ(gaitText(Gait::gallop), QStringLiteral("Gait.gallop"));
    EXPECT_EQ(motionSectionText(MotionSection::chorus), QStringLiteral("MotionSection.chorus"));
    EXPECT_EQ(motionActText(MotionAct::smallJump), QStringLiteral("MotionAct.smallJump"));
    EXPECT_EQ(motionActText(MotionAct::drop), QStringLiteral("MotionAct.drop"));
}

}  // namespace
}  // namespace orlun
