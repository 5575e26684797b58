/*
 * Plays the part of the player and the animal view to check which acts and gaits the music rules
 * ask for. update() tells the rules the kind, the player and whether it plays; each frame then
 * moves the clock, fills the controller with beat and spectrum, and calls onTick, after which the
 * rules' answer is read back from the same controller. The playing state is passed in by hand, so
 * a test calls update() again after it changes the player.
 */
#include "ui/animal_music/animal_rules.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>
#include <vector>

#include "rules_player.h"
#include "ui/animals/animal_kind.h"

namespace orlun {
namespace {

using namespace std::chrono_literals;

struct AnimalRulesTest : ::testing::Test {
    test::RulesPlayer p;
    // Takes its clock from the player above, so the player has to be declared first.
    AnimalRules rules{p.frames.clock()};
    double beat = 0;
    std::vector<float> sound = std::vector<float>(1024, 0.2f);

    void update(const QString& kind = QStringLiteral("cat")) {
        rules.update(true, kind, &p.player, p.player.isPlaying());
    }
    // One frame of the view as it drives its controller: 16 ms, a beat every 0.5 s.
    std::optional<QString> frame(bool withSound = true) {
        // The clock moves before the tick, so the rules see 16 ms gone by. At 120 beats a minute a
        // beat lasts 0.5 s, and 0.016 / 0.5 = 0.032 beats pass in a frame.
        p.frames.clock().advance(16);
        beat += 0.032;
        AnimalController& c = rules.controller();
        c.beatDriven = true;
        c.beatPhase = beat;
        c.tempo = 120;
        c.confidence = 0.5;
        c.energy = withSound ? 60 : 0;
        if (withSound)
            c.spectrum = sound;
        else
            c.spectrum = std::vector<float>(1024, 0.f);
        c.onTick(0.016);
        // Takes the act out as it is read; otherwise one request would be counted again in each
        // later frame.
        return std::exchange(c.requestedAct, std::nullopt);
    }
    // Frames for `seconds`; answers every act requested with its time.
    std::vector<std::pair<double, QString>> frames(double seconds, bool withSound = true) {
        std::vector<std::pair<double, QString>> out;
        // Rounds to whole frames, so 2 s are 125 frames. The times reported count from 0 at the
        // start of each call.
        for (int i = 0; i < int(std::lround(seconds / 0.016)); ++i)
            if (auto act = frame(withSound)) out.emplace_back(i * 0.016, *act);
        return out;
    }
};

TEST_F(AnimalRulesTest, ActNamesAndDurationsPerKind) {
    struct Case {
        const char* kind;
        const char* big;
        const char* small;
        const char* roll;
        double jumpSec, rollSec, stretchSec;
    };
    const Case cases[] = {
        {"cat", "jump", "jump", "jump", 1, 1, 2.4},  // no "hop": 1 s; roll as long as a jump
        {"dog", "jump", "jump", "jump", 1, 1, 2.4},  // the shiba's
        {"hedgehog", "jump", "jump", "roll", 1, 1.8, 2.2},  // stretches by standing up
        {"duck", "hop", "hop", "hop", 1.0, 1.0, 1.7},       // stretches its wings
        {"nobody", "jump", "jump", "jump", 1, 1, 2.4},      // the cat's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        rules.update(true, QString::fromLatin1(c.kind), nullptr, false);
        // Looks the kind up by the id the rules settled on, as "dog" and "nobody" are replaced by
        // other kinds.
        const AnimalKind& kind = animalKindOf(rules.kindId());
        EXPECT_EQ(AnimalRules::actName(kind, MotionAct::bigJump), QString::fromLatin1(c.big));
        EXPECT_EQ(AnimalRules::actName(kind, MotionAct::smallJump), QString::fromLatin1(c.small));
        EXPECT_EQ(AnimalRules::actName(kind, MotionAct::roll), QString::fromLatin1(c.roll));
        EXPECT_EQ(AnimalRules::actName(kind, MotionAct::drop), QString::fromLatin1(c.roll));
        EXPECT_EQ(AnimalRules::actName(kind, MotionAct::stretch), kind.stretchAct);
        EXPECT_FALSE(AnimalRules::actName(kind, MotionAct::look));
        EXPECT_FALSE(AnimalRules::actName(kind, MotionAct::wag));
        const MotionEngine& e = rules.engine();
        // The gap kept after an act is as long as the act itself, so the next one can't cut it
        // off. Looking has no act name but still gets 0.7 s.
        EXPECT_DOUBLE_EQ(e.actGap(MotionAct::bigJump), c.jumpSec);
        EXPECT_DOUBLE_EQ(e.actGap(MotionAct::smallJump), c.jumpSec);
        EXPECT_DOUBLE_EQ(e.actGap(MotionAct::roll), c.rollSec);
        EXPECT_DOUBLE_EQ(e.actGap(MotionAct::drop), c.rollSec);
        EXPECT_DOUBLE_EQ(e.actGap(MotionAct::stretch), c.stretchSec);
        EXPECT_DOUBLE_EQ(e.actGap(MotionAct::look), 0.7);
    }
    EXPECT_EQ(rules.kindId(), QStringLiteral("cat"));
    rules.update(true, QStringLiteral("dog"), nullptr, false);
    EXPECT_EQ(rules.kindId(), QStringLiteral("shiba"));
}

TEST_F(AnimalRulesTest, ViewWithoutBeatTrackerIsLeftAlone) {
    update();
    AnimalController& c = rules.controller();
    // Values as an earlier driven frame might have left them. A tick without a beat has to clear
    // them, or the animal would go on walking at double speed.
    c.gait = QStringLiteral("walk");
    c.driven = true;
    c.speed = 2;
    c.beatDriven = false;
    c.onTick(0.016);
    EXPECT_FALSE(c.gait);
    EXPECT_FALSE(c.driven);
    EXPECT_EQ(c.speed, 1);
}

TEST_F(AnimalRulesTest, PositionJumpsBeyondTwoSecondsRoll) {
    p.playFrom(0);
    update(QStringLiteral("hedgehog"));
    // Steady play alone must not cause a roll; this also gives the rules a position to measure the
    // jumps from.
    EXPECT_TRUE(frames(2).empty());
    EXPECT_EQ(rules.controller().gait, QStringLiteral("gallop"));
    EXPECT_TRUE(rules.controller().driven);

    // Exactly 2 s beyond the time that passed is no seek; more is, backwards too.
    p.engine.setPosition(p.player.position() + 2000ms);
    EXPECT_FALSE(frame());
    p.engine.setPosition(p.player.position() + 2001ms);
    EXPECT_EQ(frame(), QStringLiteral("roll"));
    p.engine.setPosition(p.player.position() - 5000ms);
    EXPECT_EQ(frame(), QStringLiteral("roll"));  // a user act: no pause between

    // Paused, the standing position is no drift, not even when play resumes long after the
    // view stopped asking for frames.
    p.run(p.player.pause());
    update(QStringLiteral("hedgehog"));
    EXPECT_TRUE(frames(1, false).empty());
    // The view is silent for 30 s while the clock runs on. Measured against that time the standing
    // position would look like a jump far beyond 2 s.
    p.frames.clock().advance(30'000);
    p.run(p.player.play());
    update(QStringLiteral("hedgehog"));
    EXPECT_TRUE(frames(0.5).empty());
}

TEST_F(AnimalRulesTest, ClickJumpsOnTheRecordOnlyHopsAndNothingWhenDisabled) {
    update();
    rules.click();
    EXPECT_EQ(rules.controller().requestedAct, QStringLiteral("jump"));
    // No frame runs here to take the request, so it is cleared by hand.
    rules.controller().requestedAct.reset();

    AnimalRules record(p.frames.clock(), true);
    record.update(true, QStringLiteral("duck"), nullptr, false);
    record.click();
    EXPECT_EQ(record.controller().requestedAct, QStringLiteral("hop"));  // smallJump

    rules.update(false, QStringLiteral("cat"), &p.player, false);
    rules.click();
    EXPECT_FALSE(rules.controller().requestedAct);
}

TEST_F(AnimalRulesTest, GoingBackFacesBackwardsForAWhile) {
    p.playFrom(1);
    update();
    QSignalSpy facing(&rules, &AnimalRules::facingChanged);
    frames(2);
    p.run(p.player.next());
    update();
    frames(0.2);
    EXPECT_EQ(rules.controller().gait, QStringLiteral("sit"));  // forward: sits 0.4 s
    EXPECT_EQ(facing.count(), 0);
    frames(1);
    // Song 2 is playing by now, so going to song 0 is a step back, and the animal walks instead of
    // sitting.
    p.run(p.player.playAt(0));
    update();
    frame();
    EXPECT_TRUE(rules.facing());
    EXPECT_EQ(rules.controller().gait, QStringLiteral("walk"));
    frames(1.3);
    EXPECT_FALSE(rules.facing());
    // One signal for turning round and one for turning back, however many frames lie between.
    ASSERT_EQ(facing.count(), 2);
    EXPECT_EQ(facing[0][0].toBool(), true);
    EXPECT_EQ(facing[1][0].toBool(), false);
}

TEST_F(AnimalRulesTest, SeatedAnimalPlaysStopActsUnlessItLooks) {
    p.playFrom(0);
    update();
    frames(1.5);
    // The music falls silent: the animal sits; its first idle act after 6 s seated.
    auto acts = frames(40, false);
    // The first act comes after about 6.1 s and later gaps stay below 15 s, so the third is due by
    // about 36 s at the latest, within the 40 s played.
    ASSERT_GE(acts.size(), 3u);
    const auto& stops = animalKindOf(QStringLiteral("cat")).stopActs;
    for (const auto& [t, act] : acts)
        EXPECT_NE(std::find(stops.begin(), stops.end(), act), stops.end()) << act.toStdString();
    // Seated 0.5 s into the silence; the 0.4 s seated after the song change counted too.
    EXPECT_NEAR(acts[0].first, 0.5 + 6 - 0.4, 0.05);
    for (size_t i = 1; i < acts.size(); ++i) {
        // Gaps lie between 8 and 15 s; the 0.02 allows for times that fall on 16 ms frames.
        EXPECT_GE(acts[i].first - acts[i - 1].first, 8 - 0.02);
        EXPECT_LT(acts[i].first - acts[i - 1].first, 15 + 0.02);
    }
    rules.hover(true);
    // 20 s is longer than the longest gap, so an act would have been due if hovering did not hold
    // it back.
    EXPECT_TRUE(frames(20, false).empty());
    EXPECT_TRUE(rules.controller().look);
}

}  // namespace
}  // namespace orlun
