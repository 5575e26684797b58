/*
 * Feeds made-up band levels to a MotionEngine, 60 frames a second, and checks which acts the band
 * combinations bring, when they come and what holds them back. Bands that jump close together form
 * a group; the group is looked up among the rows, and a random draw decides whether its act fires.
 * Many tests fix that draw at 0 to leave only timing and refusals open. Time runs on from one
 * run() to the next, so pulse times count from the song's start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "motion_song.h"
#include "ui/animal_music/motion_engine.h"
#include "ui/animal_music/motion_table.h"

namespace orlun {
namespace {

using test::MotionSong;

// Quiet frames with the bands of `set` jumping up in the one frame at each time of `at`.
auto pulses(std::vector<std::pair<double, unsigned>> at) {
    // The list is moved into the returned function, which can then outlive the argument.
    return [at = std::move(at)](double t) {
        MotionFrame f = test::flatFrame(0.01);
        // The window is half open and one frame wide: a pulse at 10 s covers 10 up to 10 + 1/60,
        // so the level leaps from 0.01 to 0.5 and is back a frame later.
        for (const auto& [when, set] : at)
            if (t >= when && t < when + MotionSong::frameDt)
                for (int b = 0; b < 4; ++b)
                    if (set & (1u << b)) (*f.bands)[size_t(b)] = 0.5;
        return f;
    };
}

TEST(MotionCombosTest, UserAndForcedActsOnAndOffTheRecord) {
    struct Case {
        bool onRecord;
        bool enabled;
        std::vector<MotionAct> click, seek;
    };
    const Case cases[] = {
        {false, true, {MotionAct::bigJump}, {MotionAct::roll}},
        {true, true, {MotionAct::smallJump}, {MotionAct::smallJump}},
        {false, false, {}, {}},
        {true, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.onRecord << c.enabled);
        // A new engine for each case, so a jump from one cannot affect the next.
        MotionEngine e(c.onRecord);
        e.enabled = c.enabled;
        EXPECT_EQ(e.click(), c.click);
        EXPECT_EQ(e.seek(), c.seek);  // user acts fire even during the click's jump
    }
}

TEST(MotionCombosTest, FirstMatchOfASongFiresByItsTargetRateWithTheSongsOwnAct) {
    std::optional<MotionAct> first;
    // The last two keys are the smallest signed and the largest unsigned 64-bit number, so ids at
    // both ends of the range have to work. "42" comes twice to compare two separate engines.
    for (const char* key : {"42", "42", "-9223372036854775808", "18446744073709551615"}) {
        SCOPED_TRACE(key);
        MotionSong song;
        // A draw of 0 lies below any positive chance, here 2.6 / 6 or about 0.43, so a matched row
        // is sure to fire.
        song.engine.setUniformForTest([] { return 0.0; });
        song.start(QString::fromLatin1(key));
        song.run(12, pulses({{10, bandSet({0, 1, 2, 3})}}));
        // Row "全部" at 10 s (groovy, boosted as a top row): 2 x 1.3 per 1/6 minute.
        EXPECT_NEAR(song.engine.lastChance(), 2 * 1.3 / 6, 1e-12);
        ASSERT_EQ(song.acts.size(), 1u);
        const MotionAct act = song.acts[0].second;
        EXPECT_TRUE(act == MotionAct::roll || act == MotionAct::bigJump);
        EXPECT_NEAR(song.acts[0].first, 10.1, 0.02);  // the group gathered for 0.1 s
        if (!first) first = act;
        if (std::string(key) == "42") {
            EXPECT_EQ(act, *first);  // same song, same act
        }
    }
}

TEST(MotionCombosTest, NothingBeforeEightSecondsAndForUnlistedPatterns) {
    MotionSong song;
    song.engine.setUniformForTest([] { return 0.0; });
    song.start();
    // Two pulses come too early, even counting the 0.1 s of gathering (7.5 becomes 7.6), and two
    // come late enough but with sets that no row lists.
    song.run(14, pulses({{5, bandSet({0, 1, 2, 3})},
                         {7.5, bandSet({0, 3})},
                         {10, bandSet({1, 3})},
                         {12, bandSet({1})}}));
    EXPECT_TRUE(song.acts.empty());
    EXPECT_EQ(song.engine.lastChance(), 0);  // no row was matched
}

TEST(MotionCombosTest, FollowUpFiresUnlessTheJumpStillRuns) {
    // The follow-up is due 0.6 s after the big jump. A jump of 0.5 s is over by then; one of 1.0 s
    // is not, and the follow-up is dropped, not delayed: the run goes on well past the jump's end
    // without it.
    for (double jump : {0.5, 1.0}) {
        SCOPED_TRACE(jump);
        MotionSong song;
        song.engine.setUniformForTest([] { return 0.0; });
        song.engine.setActGap(MotionAct::bigJump, jump);
        song.start();
        song.run(12, pulses({{10, bandSet({0, 2, 3})}}));
        std::vector<MotionAct> got;
        for (const auto& [t, a] : song.acts) got.push_back(a);
        if (jump < 0.6) {
            ASSERT_EQ(got, (std::vector<MotionAct>{MotionAct::bigJump, MotionAct::smallJump}));
            EXPECT_NEAR(song.acts[1].first - song.acts[0].first, 0.6, 0.02);
        } else {
            EXPECT_EQ(got, std::vector<MotionAct>{MotionAct::bigJump});
        }
    }
}

TEST(MotionCombosTest, QuietSectionRefusesBodyActsButNotQuirksOrUserActs) {
    MotionSong song;
    song.engine.setUniformForTest([] { return 0.0; });
    song.start();
    // Forty seconds at 0.4 come first, so that the 0.05 that follows counts as quiet by
    // comparison.
    song.run(40, [](double) { return test::flatFrame(0.4); });
    auto quiet = pulses({{50, bandSet({0, 2})}, {52, bandSet({3})}});
    auto base = [&quiet](double t) {
        MotionFrame f = quiet(t);
        // Lifts the floor from 0.01 to 0.05 and leaves the pulses at 0.5.
        for (double& l : *f.bands) l = l > 0.1 ? l : 0.05;
        return f;
    };
    // Ends at 49 s, before any pulse. The next run ends at 51, past the pulse at 50, and the last
    // at 52.5, past the one at 52.
    song.run(9, base);
    EXPECT_EQ(song.engine.state().section, MotionSection::quiet);
    EXPECT_EQ(song.engine.state().gait, Gait::walk);
    song.run(2, base);
    EXPECT_GT(song.engine.lastChance(), 0);  // the row matched, its small jump was refused
    EXPECT_TRUE(song.acts.empty());
    song.run(1.5, base);
    ASSERT_EQ(song.acts.size(), 1u);
    EXPECT_EQ(song.acts[0].second, MotionAct::wag);
    EXPECT_EQ(song.engine.click(), std::vector<MotionAct>{MotionAct::bigJump});
}

TEST(MotionCombosTest, ClickHoldsBackTheNextMusicDrivenJump) {
    MotionSong song;
    song.engine.setUniformForTest([] { return 0.0; });
    song.engine.setActGap(MotionAct::bigJump, 1.0);
    song.start();
    song.run(10, pulses({}));
    // Acts from click() are returned here and do not enter song.acts, which records only what
    // tick() gives.
    EXPECT_EQ(song.engine.click(), std::vector<MotionAct>{MotionAct::bigJump});
    EXPECT_EQ(song.engine.click(), std::vector<MotionAct>{MotionAct::bigJump});  // at once
    // The click at 10 s blocks until 11. The first group closes at 10.3 and is refused for good;
    // the second closes at 11.3 and jumps.
    auto twice = pulses({{10.2, bandSet({0, 2})}, {11.2, bandSet({0, 2})}});
    song.run(0.5, twice);
    EXPECT_TRUE(song.acts.empty());  // within the click's second
    song.run(1.5, twice);
    ASSERT_EQ(song.acts.size(), 1u);
    EXPECT_EQ(song.acts[0].second, MotionAct::smallJump);
    EXPECT_NEAR(song.acts[0].first, 11.3, 0.02);
}

TEST(MotionCombosTest, QuirkRowsSetLookNodAndWag) {
    MotionSong song;
    song.engine.setUniformForTest([] { return 0.0; });
    song.start();
    song.run(10.5, pulses({{10, bandSet({3})}}));
    EXPECT_EQ(song.engine.state().wag, 1);
    // The group closes at 10.1, so the wag ends at about 11.6; this run stops at 11.8.
    song.run(1.3, pulses({}));
    EXPECT_EQ(song.engine.state().wag, 0);  // a wag lasts 1.5 s
}

TEST(MotionCombosTest, LowOnlyOnsetsMakeABassRun) {
    MotionSong song;
    song.start();
    std::vector<std::pair<double, unsigned>> at;
    // Steps of 0.5 are exact in binary, so this gives six pulses, the last at 12.5.
    for (double t = 10; t <= 12.6; t += 0.5) at.emplace_back(t, bandSet({0}));
    song.run(12.7, pulses(at));  // groups closed at 10.1, 10.6 ... 12.6
    EXPECT_TRUE(song.engine.bassRun());
    EXPECT_DOUBLE_EQ(song.engine.state().speed, 1.3);
    // Reaches 13.3 s, 0.7 s after the last group closed at 12.6, so the bass run still holds; the
    // next run reaches 13.6, a full second after it.
    song.run(0.6, pulses(at));
    EXPECT_DOUBLE_EQ(song.engine.state().speed, 1.3);
    song.run(0.3, pulses(at));  // more than 0.8 s since the last group
    EXPECT_FALSE(song.engine.bassRun());
    EXPECT_DOUBLE_EQ(song.engine.state().speed, 1.0);
    EXPECT_TRUE(song.acts.empty());
}

TEST(MotionCombosTest, MotionTables) {
    const auto rows = comboRows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].label, QStringLiteral("全部"));
    // The kind of row changes between index 3 and 4. Quiet sections refuse body acts only, so the
    // order of the rows matters here.
    EXPECT_TRUE(rows[3].body());
    EXPECT_FALSE(rows[4].body());
    EXPECT_EQ(rows[6].label, QStringLiteral("高だけ"));
    EXPECT_DOUBLE_EQ(typeStyle(SongType::fierce).speed, 1.15);
    EXPECT_TRUE(typeStyle(SongType::calm).calm);
    EXPECT_DOUBLE_EQ(typeStyle(SongType::sparkly).quirkRate, 1.5);
}

}  // namespace
}  // namespace orlun
