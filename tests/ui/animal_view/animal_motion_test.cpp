/*
 * Steps an AnimalMotion by hand, without a widget or a timer, and checks its public fields
 * afterwards. Elapsed time and beat go into step as separate arguments, so a test can freeze one,
 * move the other or leave both alone. A gait is either put in place at once with settle or eased
 * in over many steps, while play leaves a request that later steps turn into an act or a leap. The
 * order of calls matters: the beat and gait of the step after play decide how the request is met.
 */
#include "ui/animal_view/animal_motion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orlun {
namespace {

const QString kGallop = QStringLiteral("gallop"), kWalk = QStringLiteral("walk"),
              kSit = QStringLiteral("sit");

// Steps at 60 Hz with the beat at `tempo` from `beat`; answers the beat reached.
double run(AnimalMotion& m, const QString& gait, int frames, double tempo = 120, double beat = 0,
           bool glitches = false) {
    // The beat moves before the step, so the first step already sees one frame of progress: at
    // tempo 120 that is 120 / 60 / 60 = 1/30 beat. Feed the returned beat into a later call to go
    // on without a jump.
    for (int i = 0; i < frames; ++i) {
        beat += tempo / 60 / 60;
        m.step(false, gait, true, 1.0 / 60, beat, tempo, glitches);
    }
    return beat;
}

TEST(AnimalMotionTest, LeapTimingsAtFourTempos) {
    struct Row {
        double tempo, crouch, air, height, landing, total;
    };
    // The rows cover both ends of the limits. The crouch lasts 0.64 beat, 0.32 s at 120, but is
    // held at 0.36 s at tempo 70 and at 0.22 s at 175. Landing is about 0.143 beat throughout.
    // Height is 4.1 times air squared, 0.8488 for 0.455 s, until the last row, where 1.417 is held
    // at 1.4. The total is crouch, air and landing added: 0.32 + 0.455 + 0.0715 = 0.8465.
    for (const Row r : {Row{70, 0.36, 0.455, 0.8488, 0.1226, 0.9376},
                        Row{120, 0.32, 0.455, 0.8488, 0.0715, 0.8465},
                        Row{150, 0.256, 0.5275, 1.1409, 0.0572, 0.8407},
                        Row{175, 0.22, 0.5879, 1.4, 0.049, 0.8569}}) {
        SCOPED_TRACE(r.tempo);
        const auto t = AnimalMotion::leapTiming(r.tempo);
        EXPECT_NEAR(t.crouch, r.crouch, 5e-5);
        EXPECT_NEAR(t.air, r.air, 5e-5);
        EXPECT_NEAR(t.height, r.height, 5e-5);
        EXPECT_NEAR(t.landing, r.landing, 5e-5);
        EXPECT_NEAR(t.total, r.total, 5e-5);
    }
}

TEST(AnimalMotionTest, FlashesOnEveryWholeBeat) {
    AnimalMotion m(animalKindOf("cat"));
    double beat = 0;
    int flashes = 0;
    for (int i = 1; i <= 600; ++i) {  // 10 s at 60 Hz, 120 BPM: 20 beats
        const double before = beat;
        // Computed from the frame number instead of summed up, so whole beats come out exact:
        // frame 30 gives 60 / 60 = 1, and the floor below changes on that very frame.
        beat = i * 2.0 / 60;
        m.step(false, kGallop, true, 1.0 / 60, beat, 120, false);
        const bool whole = std::floor(beat + 1e-9) != std::floor(before + 1e-9);
        if (std::floor(beat) != std::floor(before)) {
            ++flashes;
            // The flash starts at 1 on the beat and has already decayed by this frame's share when
            // it is read: 0.02 to the power 1/60 is about 0.937. At that rate 2 % is left after a
            // second.
            EXPECT_NEAR(m.flash, std::pow(0.02, 1.0 / 60), 1e-12) << "frame " << i;
        } else {
            EXPECT_LT(m.flash, 0.94) << "frame " << i;
        }
        (void)whole;
    }
    EXPECT_EQ(flashes, 20);
    // Not running: no flash.
    AnimalMotion still(animalKindOf("cat"));
    still.step(false, kGallop, false, 1.0 / 60, 1.01, 120, false);
    EXPECT_EQ(still.flash, 0);
}

TEST(AnimalMotionTest, GaitWeightsEaseAndHoldWhileLooking) {
    AnimalMotion m(animalKindOf("shiba"));
    run(m, kGallop, 18);  // 0.3 s
    // The weights move in a straight line, and 0.3 s brings them halfway, so a full change of gait
    // takes 0.6 s. The motion starts seated, which is why the sitting weight gives up exactly what
    // the gallop gains.
    EXPECT_NEAR(m.gallopWeight, 0.5, 1e-9);
    EXPECT_NEAR(m.sitWeight, 0.5, 1e-9);
    m.look = true;
    run(m, kWalk, 30);
    // Half a second of asking for a walk leaves the half-finished blend untouched, because looking
    // freezes the gait weights while the look weight itself rises to 1.
    EXPECT_NEAR(m.gallopWeight, 0.5, 1e-9);
    EXPECT_NEAR(m.lookWeight, 1, 1e-9);
    m.look = false;
    run(m, kGallop, 60);
    // Exact equality is meant: one second is more than the 0.3 s still needed, and the ease has to
    // stop at the end value instead of hovering near it.
    EXPECT_EQ(m.gallopWeight, 1);
    EXPECT_EQ(m.sitWeight, 0);
    // Not running means sitting, whatever the gait asked.
    for (int i = 0; i < 60; ++i) m.step(false, kGallop, false, 1.0 / 60, 0, 120, false);
    EXPECT_EQ(m.sitWeight, 1);
    // No step follows, so the weights must jump inside settle itself.
    m.settle(kWalk);
    EXPECT_EQ(m.walkWeight, 1);
    EXPECT_EQ(m.sitWeight, 0);
}

TEST(AnimalMotionTest, StepWithoutTimeChangesNothingButTheParts) {
    AnimalMotion m(animalKindOf("cat"));
    // Forty frames from beat 0.1 end near beat 1.43, past a whole beat, so the flash is in the
    // middle of its decay and any unwanted progress in the next step would show.
    const double beat = run(m, kGallop, 40, 120, 0.1);
    const auto before = m.parts;
    const double flash = m.flash, gw = m.gallopWeight, idle = m.idleTime, timer = m.actTimer;
    // Emptied so that the comparison at the end proves the parts were built again from the same
    // state, not merely left over.
    m.parts.clear();
    m.step(false, kGallop, true, 0, beat, 120, false);
    EXPECT_EQ(m.flash, flash);
    EXPECT_EQ(m.gallopWeight, gw);
    EXPECT_EQ(m.idleTime, idle);
    EXPECT_EQ(m.actTimer, timer);
    EXPECT_EQ(m.parts, before);
}

TEST(AnimalMotionTest, JumpWhileGallopingWaitsForTheStrideWindow) {
    AnimalMotion m(animalKindOf("cat"));
    m.settle(kGallop);
    double beat = 0.7;  // gallop time 1.56: fraction 0.56 is inside, so move past it first
    // Ten frames bring the beat to 1.033 and the gallop time to 1.893, fraction 0.893. The window
    // from 0.5 to 0.62 is then about 19 frames away, which gives the leap time to be seen pending.
    beat = run(m, kGallop, 10, 120, beat);
    m.play(QStringLiteral("jump"));
    bool started = false;
    for (int i = 0; i < 60 && !started; ++i) {
        beat += 2.0 / 60;
        m.step(false, kGallop, true, 1.0 / 60, beat, 120, false);
        if (m.leap) {
            started = true;
            EXPECT_TRUE(m.leap->inStride);
            // One frame moves the fraction by 0.033, less than the window's width of 0.12, so
            // stepping at 60 Hz cannot jump over it.
            EXPECT_GE(m.leap->from, 0.5);
            EXPECT_LT(m.leap->from, 0.62);
            const double g = 0.86 + beat;
            EXPECT_NEAR(m.leap->from, g - std::floor(g), 1e-9);
        } else {
            EXPECT_TRUE(m.leapPending);
        }
    }
    ASSERT_TRUE(started);
    EXPECT_FALSE(m.act);
    // The leap ends after its total time and the gallop resumes at clip phase 0.3.
    const double total = AnimalMotion::leapTiming(120).total;
    int frames = 0;
    while (m.leap && frames < 120) {
        beat += 2.0 / 60;
        m.step(false, kGallop, true, 1.0 / 60, beat, 120, false);
        ++frames;
    }
    // Leaps end on a frame, not between two: 0.8465 s is 50.8 frames, so the count may be off by
    // up to one frame's time.
    EXPECT_NEAR(frames / 60.0, total, 1.0 / 60 + 1e-9);
    // The lag takes up the difference between where the beat has run to during the leap and where
    // the gallop clip has to resume.
    const double g = m.gallopLag + 0.86 + beat;
    EXPECT_NEAR(g - std::floor(g), 0.3, 1e-9);
}

TEST(AnimalMotionTest, JumpElsewhereStartsAtOnceOrPlaysAsAnAct) {
    {  // walking: a blended leap at once
        AnimalMotion m(animalKindOf("cat"));
        m.settle(kWalk);
        m.play(QStringLiteral("jump"));
        m.step(false, kWalk, true, 1.0 / 60, 0.01, 120, false);
        ASSERT_TRUE(m.leap);
        EXPECT_FALSE(m.leap->inStride);
        // Outside a gallop there is no stride phase to take over, so the leap starts from a fixed
        // 0.55.
        EXPECT_EQ(m.leap->from, 0.55);
        // Playback stopping ends it at once, leaving the gallop lag.
        m.step(false, kWalk, false, 1.0 / 60, 0.02, 120, false);
        EXPECT_FALSE(m.leap);
        EXPECT_EQ(m.gallopLag, 0);
    }
    struct Case {
        const char* kind;
        QString gait;
    };
    // A sitting cat jumps as an act, and a duck does not leap even at a gallop. For the duck the
    // test asks just that no leap runs or stays pending.
    for (const Case& c : {Case{"cat", kSit}, Case{"duck", kGallop}}) {
        SCOPED_TRACE(c.kind);
        AnimalMotion m(animalKindOf(c.kind));
        m.settle(c.gait);
        m.play(QStringLiteral("jump"));
        m.step(false, c.gait, true, 1.0 / 60, 1.01, 120, false);  // a new beat
        EXPECT_FALSE(m.leap);
        EXPECT_FALSE(m.leapPending);
        if (QString::fromLatin1(c.kind) == QLatin1String("cat")) {
            ASSERT_TRUE(m.act);
            EXPECT_EQ(m.act->name, QStringLiteral("jump"));
        }
    }
}

TEST(AnimalMotionTest, ActsStartOnTheBeatAndUnknownOnesVanish) {
    AnimalMotion m(animalKindOf("cat"));
    m.settle(kGallop);
    m.play(QStringLiteral("punch"));
    m.step(false, kGallop, true, 1.0 / 60, 0.2, 120, false);
    EXPECT_FALSE(m.act);  // waits for the beat
    m.play(QStringLiteral("hiss"));  // replaces the pending one
    m.step(false, kGallop, true, 1.0 / 60, 1.02, 120, false);
    ASSERT_TRUE(m.act);
    EXPECT_EQ(m.act->name, QStringLiteral("hiss"));
    m.play(QStringLiteral("punch"));  // ignored while an act plays
    EXPECT_FALSE(m.pendingAct);
    // The hiss act glitches from 10 % to 94 % of its length.
    run(m, kGallop, int(m.act->dur * 60 * 0.5), 120, 1.02);
    EXPECT_EQ(m.glitch, 1);
    m.fadeOutAct();
    // A single frame of fading is enough to silence the glitch, long before the act itself is
    // gone. With the 15 frames below that makes 16, or 0.267 s.
    run(m, kGallop, 1, 120, 1.02);
    EXPECT_EQ(m.glitch, 0);
    run(m, kGallop, 15, 120, 1.02);
    EXPECT_FALSE(m.act);  // faded out after 0.25 s

    AnimalMotion other(animalKindOf("cat"));
    other.play(QStringLiteral("bark"));  // not a cat's act
    // The unknown name is dropped on a step without playback or a new beat, so it cannot linger
    // and block later requests.
    other.step(false, kSit, false, 1.0 / 60, 0, 120, false);
    EXPECT_FALSE(other.act);
    EXPECT_FALSE(other.pendingAct);
}

TEST(AnimalMotionTest, PoseOverrideCancelsActsAndLeapsForGood) {
    AnimalMotion m(animalKindOf("shiba"));
    m.settle(kWalk);
    m.play(QStringLiteral("jump"));
    m.step(false, kWalk, true, 1.0 / 60, 0.01, 120, false);
    ASSERT_TRUE(m.leap);
    m.poseOverride = std::vector<AnimalPoseAt>{{"SIT", 0.2, 0, 0, 1}, {"WALK", 0.4, 0, 0, 0}};
    m.overrideGlitch = 0.3;
    const double idle = m.idleTime;
    // Glitches are switched on here, yet the glitch must be exactly overrideGlitch. The idle clock
    // also stands still although a full frame passes.
    m.step(false, kWalk, true, 1.0 / 60, 0.05, 120, true);
    EXPECT_FALSE(m.leap);
    EXPECT_EQ(m.idleTime, idle);
    EXPECT_EQ(m.glitch, 0.3);
    EXPECT_FALSE(m.parts.empty());
    m.poseOverride.reset();
    // The override drops the leap instead of pausing it: the same motion without an override must
    // not bring it back.
    m.step(false, kWalk, true, 1.0 / 60, 0.08, 120, false);
    EXPECT_FALSE(m.leap);
    EXPECT_FALSE(m.act);

    AnimalMotion duck(animalKindOf("duck"));
    duck.poseOverride = std::vector<AnimalPoseAt>{{"DUCK_SIT", 0.2}};
    duck.step(false, kSit, true, 1.0 / 60, 0, 120, false);
    EXPECT_FALSE(duck.parts.empty());
}

TEST(AnimalMotionTest, GlitchBurstsComeEveryFewSeconds) {
    AnimalMotion m(animalKindOf("hamster"));
    // A fixed seed makes the gaps between the bursts the same on each run.
    m.seed(7);
    int first = -1, bursts = 0;
    bool in = false;
    for (int i = 0; i < 60 * 20; ++i) {
        m.step(false, kGallop, true, 1.0 / 60, i / 30.0, 120, true);
        // Counts rising edges, so a burst that lasts several frames counts once.
        if (m.glitch > 0 && !in) {
            ++bursts;
            if (first < 0) first = i;
        }
        if (m.glitch > 0) {
            EXPECT_EQ(m.glitch, 0.45);
        }
        in = m.glitch > 0;
    }
    EXPECT_NEAR(first, 179, 1);  // after 3 s
    // With gaps of 7 s bursts begin near 3, 10 and 17 s, which makes 3; with gaps of 2.5 s six
    // more fit into the 17 s after the first, which makes 7.
    EXPECT_GE(bursts, 3);   // every 2.5 to 7 s
    EXPECT_LE(bursts, 7);
}

TEST(AnimalMotionTest, EveryKindPosesInEveryGait) {
    for (const AnimalKind& k : animalKinds()) {
        SCOPED_TRACE(k.id.toStdString());
        AnimalMotion m(k);
        for (const QString& g : {kGallop, kWalk, kSit}) {
            // Forty frames are 0.67 s, a little over the 0.6 s of a gait change, and the motion is
            // kept between gaits, so the blends on the way are posed as well as the pure gaits.
            run(m, g, 40, 150);
            EXPECT_FALSE(m.parts.empty());
        }
        m.look = true;
        run(m, kSit, 30);
        EXPECT_FALSE(m.parts.empty());
    }
}

}  // namespace
}  // namespace orlun
