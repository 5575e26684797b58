/*
 * Runs whole AnimalView widgets on hand-moved frames and checks when they ask for frames and what
 * their motion ends up doing. Each frame the view turns its input, a spectrum, the demo cycle or a
 * controller, into a gait and a beat and steps its motion. It stops ticking once it has nothing
 * left to animate, so many checks pair the pose with the state of the frame clock. Settings reach
 * the view through its options or setters, and some of them must act before the next frame.
 */
#include "ui/animal_view/animal_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "fake_spectrum.h"
#include "widgets/animation_gate.h"
#include "support/manual_frames.h"

namespace orlun {
namespace {

// Chains settings in one expression; each setter returns the object itself, and the conversion at
// the end hands the result to the view. Spectrum and controller are passed as pointers, so the
// tests declare them before the view and they are destroyed after it.
struct Opts {
    AnimalViewOptions o;
    Opts(const char* kind, bool running) {
        o.kindId = QString::fromLatin1(kind);
        o.running = running;
    }
    Opts& color(QColor c) { return o.color = c, *this; }
    Opts& spectrum(test::FakeSpectrum* s) {
        return o.spectrum = SpectrumStream::of(s, &test::FakeSpectrum::fft), *this;
    }
    Opts& demo() { return o.demo = true, *this; }
    Opts& still() { return o.still = true, *this; }
    Opts& controller(AnimalController* c) { return o.controller = c, *this; }
    operator AnimalViewOptions() const { return o; }
};

struct AnimalViewTest : ::testing::Test {
    test::ManualFrames frames;

    // Moves time frame by frame until the view stops ticking (at most `limitMs`); answers
    // the time it took.
    qint64 untilStopped(AnimalView& view, qint64 limitMs) {
        // Answers 0 for a view that has already stopped. The limit keeps a view that goes on
        // ticking from hanging the test; the caller then sees a time as long as the limit.
        qint64 spent = 0;
        while (view.ticking() && spent < limitMs) {
            frames.frame();
            spent += FrameClock::frameMs;
        }
        return spent;
    }
};

TEST_F(AnimalViewTest, StopsAfterPlaybackWithTheAnimalSeated) {
    for (const char* kind : {"cat", "shiba", "hamster", "duck"}) {
        SCOPED_TRACE(kind);
        AnimalView view(Opts(kind, true));
        EXPECT_TRUE(view.ticking());
        // Almost two seconds, ample for the gallop to take over from the seated start.
        frames.frame(120);
        EXPECT_GT(view.motion().gallopWeight, 0.9);
        view.setRunning(false);
        // The act may be playing already or still be waiting, so either state will do.
        EXPECT_TRUE(view.motion().act || view.motion().pendingAct);  // the stop act
        const qint64 spent = untilStopped(view, 10'000);
        EXPECT_GE(spent, AnimalView::stopMinMs);
        EXPECT_LT(spent, AnimalView::stopMaxMs);
        EXPECT_FALSE(view.ticking());
        // Exactly 1, because the view may not stop in a half-blended pose: with no frames to come,
        // it would stay that way.
        EXPECT_EQ(view.motion().sitWeight, 1);
        EXPECT_FALSE(view.motion().act);
        // Idle: nothing asks for frames any more.
        EXPECT_FALSE(frames.frames().running());
    }
}

TEST_F(AnimalViewTest, RestartWithinTheStopFadesTheStopActOut) {
    AnimalView view(Opts("cat", true));
    frames.frame(30);
    view.setRunning(false);
    // Gives the stop act time to move from pending to playing, which the restart below needs in
    // order to fade it.
    frames.frame(2);
    ASSERT_TRUE(view.motion().act);
    view.setRunning(true);
    ASSERT_TRUE(view.motion().act);
    // The restart marks the act as fading instead of removing it, so the pose does not jump.
    EXPECT_TRUE(view.motion().act->fade);
    frames.frame(20);  // 0.32 s: the fade of 0.25 s is over
    EXPECT_FALSE(view.motion().act);
    EXPECT_TRUE(view.ticking());
}

TEST_F(AnimalViewTest, DroppedDriverActsAfterAStop) {
    AnimalController controller;
    controller.driven = true;
    AnimalView view(Opts("shiba", true).controller(&controller));
    frames.frame(10);
    view.setRunning(false);
    frames.frame(70);  // past the stop act of the minimum time, still possibly ticking
    // The view may have come to rest by now, and then no frame would pick up the request. While it
    // still ticks, the request has to be taken off the controller even if nothing is played for
    // it.
    if (view.ticking()) {
        controller.requestedAct = QStringLiteral("bark");
        frames.frame();
        EXPECT_FALSE(controller.requestedAct);
        if (!view.motion().act) {
            EXPECT_FALSE(view.motion().pendingAct);
        }
    }
    untilStopped(view, 10'000);
    // Stopped with no stop pending: a requested act is taken when playback runs.
    view.setRunning(true);
    controller.requestedAct = QStringLiteral("bark");
    frames.frame();
    EXPECT_FALSE(controller.requestedAct);
    // With playback on, the same request does lead to an act, though it may first have to wait for
    // its beat.
    EXPECT_TRUE(view.motion().act || view.motion().pendingAct);
}

TEST_F(AnimalViewTest, StillViewNeverTicksAndShowsItsFixedPose) {
    test::FakeSpectrum spectrum;
    // Running and a spectrum are both set, to show that still overrides them: no ticking and no
    // tracker. The pose is built without a frame ever passing.
    AnimalView view(Opts("rabbit", true).color(Qt::white).spectrum(&spectrum).still());
    EXPECT_FALSE(view.ticking());
    EXPECT_FALSE(view.tracker());
    EXPECT_FALSE(view.motion().parts.empty());
    EXPECT_TRUE(view.calm());
    frames.frame(10);
    EXPECT_FALSE(frames.frames().running());
    // A new colour must be taken over without starting the clock.
    view.setColor(QColor(Qt::red));
    EXPECT_EQ(view.options().color, QColor(Qt::red));
    EXPECT_FALSE(view.ticking());
}

TEST_F(AnimalViewTest, ReducedMotionStopsARunningAnimalSeated) {
    AnimalView view(Opts("cat", true));
    frames.frame(60);
    ASSERT_TRUE(view.ticking());
    // No frame is moved after this switch, so the view has to seat the animal at once instead of
    // easing it down over frames it will not get.
    AnimationGate::instance().setReducedMotion(true);
    EXPECT_FALSE(view.ticking());
    EXPECT_TRUE(view.calm());
    EXPECT_EQ(view.motion().sitWeight, 1);
    EXPECT_FALSE(frames.frames().running());
    // The gate is shared by the whole process, so it has to be released for the tests that follow.
    // The view is still set to running and picks up ticking by itself.
    AnimationGate::instance().setReducedMotion(false);
    EXPECT_TRUE(view.ticking());
    EXPECT_FALSE(view.calm());
}

TEST_F(AnimalViewTest, DemoCyclesGallopWalkSitAtOneHundredTwenty) {
    AnimalController controller;
    AnimalView view(Opts("cat", true).demo().controller(&controller));
    frames.frame();  // the first frame advances nothing
    struct Mark {
        double seconds;
        const char* gait;
    };
    double at = 0;
    // The cycle is 4 s of gallop, 3 s of walk and 3 s of sitting, then it starts over at 10 s. The
    // marks lie 0.1 s from each switch, about six frames, so overshooting a mark by part of a
    // frame does no harm.
    for (const Mark m : {Mark{1, "gallop"}, Mark{3.9, "gallop"}, Mark{4.1, "walk"},
                         Mark{6.9, "walk"}, Mark{7.1, "sit"}, Mark{9.9, "sit"}, Mark{10.1, "gallop"}}) {
        while (at < m.seconds) {
            frames.frame();
            at += FrameClock::frameMs / 1000.0;
        }
        EXPECT_EQ(view.ownGait(), QString::fromLatin1(m.gait)) << m.seconds;
        // At 120 beats a minute the phase grows by 2 per second, counted from the second frame on.
        EXPECT_NEAR(controller.beatPhase, 2 * at, 1e-6);
        EXPECT_EQ(controller.tempo, 120);
        EXPECT_FALSE(controller.beatDriven);
    }
}

TEST_F(AnimalViewTest, FollowsTheSpectrumWithItsOwnTracker) {
    test::FakeSpectrum spectrum, other;
    AnimalController controller;
    AnimalView view(Opts("cat", true).spectrum(&spectrum).controller(&controller));
    ASSERT_TRUE(view.tracker());
    const BeatTracker* tracker = view.tracker();
    // Loud flat frames at 43 Hz: the level stays inside its range, energy 70 -> gallop.
    const QVector<float> loud(1024, 0.3f);
    for (int i = 0; i < 120; ++i) {
        Q_EMIT spectrum.fft(loud);
        frames.frame();
    }
    EXPECT_TRUE(controller.beatDriven);
    ASSERT_TRUE(controller.spectrum);
    EXPECT_EQ(controller.spectrum->size(), 1024u);
    EXPECT_GT(controller.energy, 0);

    // The same source wrapped anew keeps the tracker; another source replaces it.
    AnimalViewOptions o = view.options();
    // Makes a new stream object around the same source. The view has to compare sources, not
    // wrappers, or each update of the options would throw away what the tracker has learned.
    o.spectrum = SpectrumStream::of(&spectrum, &test::FakeSpectrum::fft);
    view.setOptions(o);
    EXPECT_EQ(view.tracker(), tracker);
    o.spectrum = SpectrumStream::of(&other, &test::FakeSpectrum::fft);
    view.setOptions(o);
    // Asks just for a tracker, not for another address, since a new object may be given the memory
    // of the old one.
    EXPECT_NE(view.tracker(), nullptr);
    // The spectrum is still set, but the demo makes its own beat and needs no tracker.
    o.demo = true;
    view.setOptions(o);
    EXPECT_EQ(view.tracker(), nullptr);
}

TEST_F(AnimalViewTest, EnergyMustHoldBeforeTheGaitChanges) {
    test::FakeSpectrum spectrum;
    AnimalView view(Opts("cat", true).spectrum(&spectrum));
    // Silence proposes "sit"; the view takes it only after more than 1.2 s.
    const QVector<float> quiet(1024, 0.0f);
    int frameCount = 0;
    while (view.ownGait() == QLatin1String("gallop") && frameCount < 300) {
        // Silence is sent before each frame so the proposal holds without a break.
        Q_EMIT spectrum.fft(quiet);
        frames.frame();
        ++frameCount;
    }
    EXPECT_EQ(view.ownGait(), QStringLiteral("sit"));
    // Frames are 16 ms, so 75 of them make exactly 1200 ms, which is not yet more than the hold
    // time. The two bounds allow a change after 76 to 81 frames.
    EXPECT_GT(frameCount * FrameClock::frameMs, 1200);
    EXPECT_LT(frameCount * FrameClock::frameMs, 1300);
}

TEST_F(AnimalViewTest, PaintsItsAnimalInItsBox) {
    AnimalView view(Opts("shiba", false));
    // Places the box, not the widget: the view is larger than its box because the animal draws
    // beyond it.
    view.placeBox(QRectF(100, 100, 112, 56));
    EXPECT_EQ(view.box().size(), QSizeF(112, 56));
    QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Leaves out the window background, which would otherwise fill the image and make each pixel
    // count as covered.
    view.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    int covered = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) covered += qAlpha(img.pixel(x, y)) > 128;
    // About 8 % of the 112 x 56 box, enough to tell an animal from stray pixels without tying the
    // test to its exact shape.
    EXPECT_GT(covered, 500);
}

}  // namespace
}  // namespace orlun
