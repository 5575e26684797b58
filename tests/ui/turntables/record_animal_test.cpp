// The animal on the record: a real animal driven by record rules, drawn into the
// turntable's stack, moving only while the record plays and the gate allows; and the
// turntable's two HDR hide requests.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <numbers>

#include "core/channel_hub.h"
#include "support/manual_frames.h"
#include "support/offscreen_render.h"
#include "ui/animal_music/animal_rules.h"
#include "ui/animal_view/animal_view.h"
#include "ui/nowplaying/hdr_link.h"
#include "ui/turntables/animal_runner.h"
#include "ui/turntables/turntable.h"
#include "widgets/animation_gate.h"

namespace orlun {
namespace {

using test::ManualFrames;

// Fills in only the kind, animal, play state and size; a test sets any other field, such as
// hideDisc or the hub, on the returned config before building its turntable.
TurntableConfig withAnimal(PlayerKind kind, bool playing, double size = 200) {
    TurntableConfig c;
    c.look.kind = kind;
    c.look.animal = QStringLiteral("cat");
    c.playing = playing;
    c.size = size;
    return c;
}

// The animal alone, as the turntable draws it, at one scale.
QImage animalImage(const AnimalRunner& runner) {
    // The box spans y 50 to 110 of a 120 high canvas, so pixels drawn up to 50 above it or 10
    // below it still count when two images are compared.
    return test::renderAt(1, QSizeF(120, 120), [&](QPainter& p) {
        runner.paint(p, QRectF(0, 50, 120, 60), 1);
    });
}

// The bounding box of the pixels that differ between two images of one size.
QRect differences(const QImage& a, const QImage& b) {
    // A default QRect is null and uniting it with a pixel gives that pixel, so equal images return
    // an empty box, which callers must check before using its centre.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

// The gate is one shared instance, so a state left behind would reach later cases. The destructor
// puts it back even when a failed assertion leaves the scope early.
struct GateGuard {
    ~GateGuard() {
        AnimationGate::instance().setWindowVisible(true);
        AnimationGate::instance().setMini(false);
    }
};

TEST(RecordAnimal, RunsWithTheRecordAndRestsWithoutFramesWhenPaused) {
    ManualFrames frames;
    TurntableConfig cfg = withAnimal(PlayerKind::standard, true);
    // The turntable takes its frames from the manual clock, so time passes only where the test
    // calls frame() and the frame counts below are exact.
    Turntable tt(nullptr, cfg, frames.frames());
    AnimalRunner* animal = tt.animal();
    ASSERT_NE(animal, nullptr);
    EXPECT_TRUE(animal->rules().engine().onRecord()) << "an animal on the record only hops";
    EXPECT_FALSE(animal->view().isVisibleTo(&tt)) << "drawn into the stack, below the arm";
    EXPECT_TRUE(animal->view().ticking());
    EXPECT_TRUE(tt.animalTicking());

    frames.frame(10);
    const QImage a = animalImage(*animal);
    const int at = animal->view().frame();
    frames.frame(7);
    EXPECT_GT(animal->view().frame(), at);
    EXPECT_NE(animalImage(*animal), a) << "the animal moves while the record plays";

    // Paused: a stop act may finish, then the animal sits and nothing asks for frames.
    cfg.playing = false;
    tt.setConfig(cfg);
    // The cast drops any fraction of a frame; the 2 added frames make up for it and leave one
    // spare after the longest stop act.
    frames.frame(int(AnimalView::stopMaxMs / FrameClock::frameMs) + 2);
    EXPECT_FALSE(animal->view().ticking());
    EXPECT_FALSE(tt.animalTicking());
    // Counts subscribers on the whole clock, so this also fails if another part of the turntable
    // still asks for frames while paused.
    EXPECT_EQ(frames.frames().subscribers(), 0);
    const QImage seated = animalImage(*animal);
    frames.frame(5);
    EXPECT_EQ(animalImage(*animal), seated);

    // Playing again: the same animal runs on.
    cfg.playing = true;
    tt.setConfig(cfg);
    // A change of play state must reuse the runner: the pointer taken at the start is used again
    // below and would dangle if setConfig built a new one.
    EXPECT_EQ(tt.animal(), animal);
    EXPECT_TRUE(tt.animalTicking());
    frames.frame(10);
    EXPECT_NE(animalImage(*animal), seated);
}

TEST(RecordAnimal, MovesOnlyWhereTheGateAllows) {
    const struct {
        const char* name;
        bool windowVisible;
        bool mini;
        bool onMiniStage;
        bool moves;
    } cases[] = {
        {"open window", true, false, false, true},
        {"hidden window", false, false, false, false},
        {"mini mode, main window's player", true, true, false, false},
        {"mini mode, the mini window's player", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the turntable and so destroyed after it: the gate is reset once the
        // case's widgets are gone.
        GateGuard guard;
        ManualFrames frames;
        QWidget stage;
        // The stage is marked before the turntable becomes its child, so the mark is already there
        // when the animal first meets the gate.
        if (c.onMiniStage) AnimationGate::markMiniStage(&stage);
        Turntable tt(nullptr, withAnimal(PlayerKind::dj, true), frames.frames(), &stage);
        frames.frame(3);
        AnimationGate::instance().setWindowVisible(c.windowVisible);
        AnimationGate::instance().setMini(c.mini);
        // Read after the gate has changed, so the three frames run while it was open do not count
        // as movement.
        const int at = tt.animal()->view().frame();
        frames.frame(5);
        // One step is allowed for a frame already under way when the gate closed. From frame 3,
        // reaching 4 counts as still and reaching 5 as moved.
        const bool moved = tt.animal()->view().frame() > at + 1;
        EXPECT_EQ(moved, c.moves);
        EXPECT_EQ(tt.animal()->view().ticking(), c.moves);
        EXPECT_EQ(tt.animalTicking(), c.moves);

        // The gate opens again: the animal runs on.
        AnimationGate::instance().setWindowVisible(true);
        AnimationGate::instance().setMini(false);
        // No frame is driven between opening the gate and these checks, so ticking has to resume
        // from the gate's change itself.
        EXPECT_TRUE(tt.animalTicking());
        EXPECT_TRUE(tt.animal()->view().ticking());
    }
}

TEST(RecordAnimal, ShownOnlyWithAnAnimalOnAVisibleRecord) {
    const struct {
        const char* name;
        // A missing value and an empty string are separate rows because both must mean no animal.
        std::optional<QString> animal;
        bool recordOnly;
        bool hideDisc;
        bool shown;
    } cases[] = {
        {"an animal", QStringLiteral("shiba"), false, false, true},
        {"no animal", std::nullopt, false, false, false},
        {"an empty animal", QString(), false, false, false},
        {"the record alone", QStringLiteral("shiba"), true, false, false},
        {"the disc hidden", QStringLiteral("shiba"), false, true, false},
    };
    ManualFrames frames;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is paused in every row, which shows that having an animal does not depend on
        // playing.
        TurntableConfig cfg = withAnimal(PlayerKind::wood, false);
        cfg.look.animal = c.animal;
        cfg.recordOnly = c.recordOnly;
        cfg.hideDisc = c.hideDisc;
        Turntable tt(nullptr, cfg, frames.frames());
        EXPECT_EQ(tt.animal() != nullptr, c.shown);
        // Hiding the disc later takes the animal away; showing it brings one back.
        cfg.hideDisc = !c.hideDisc;
        tt.setConfig(cfg);
        // cfg now holds the opposite of c.hideDisc, so the animal is expected where the row began
        // hidden. The first row goes from shown to gone, the last from gone to shown, and the
        // other three stay without one.
        EXPECT_EQ(tt.animal() != nullptr,
                  c.animal && !c.animal->isEmpty() && !c.recordOnly && c.hideDisc);
    }
}

TEST(RecordAnimal, StandsOnTheRecordsEdgeAtItsAngle) {
    // With the animal seated (paused), the scene with and without it differs only around
    // its box: 120 x 60 with its bottom centre 7 units inside the rim, turned by the angle.
    const struct {
        // In radians, clockwise on screen from the bottom of the record: the centre goes from
        // (180, 327) at 0 to (59, 206) at a quarter turn.
        double angle;
        QPointF boxCentre;  // design units
    } cases[] = {
        {0, QPointF(180, 206 + 151 - 30)},                 // bottom of the record
        {std::numbers::pi / 2, QPointF(180 - 151 + 30, 206)},  // left edge, a quarter turn
    };
    ManualFrames frames;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        TurntableConfig cfg = withAnimal(PlayerKind::standard, false, 400);
        cfg.look.animalAngle = c.angle;
        Turntable with(nullptr, cfg, frames.frames());
        cfg.look.animal.reset();
        Turntable without(nullptr, cfg, frames.frames());
        const auto scene = [](Turntable& tt) {
            return test::renderAt(1, QSizeF(400, 400), [&](QPainter& p) { tt.paintScene(p); });
        };
        // Both turntables share every setting but the animal, so whatever differs was drawn by the
        // animal or because of it.
        const QRect diff = differences(scene(with), scene(without));
        ASSERT_FALSE(diff.isEmpty());
        // One limit serves both sides because the turn swaps them: the box is 120 by 60 at angle 0
        // and 60 by 120 after a quarter turn.
        EXPECT_LE(diff.width(), 130);
        EXPECT_LE(diff.height(), 130);
        // The animal fills only part of its box, so the centre of its pixels may lie well away
        // from the box's centre.
        EXPECT_NEAR(diff.center().x(), c.boxCentre.x(), 35);
        EXPECT_NEAR(diff.center().y(), c.boxCentre.y(), 35);
        // Drawn in the runner's colour (no glow colour, dark look).
        const QImage img = scene(with);
        // One matching pixel is enough. The search stays inside the differing box, so the same
        // colour elsewhere in the scene cannot satisfy it.
        bool runnerColour = false;
        for (int y = diff.top(); y <= diff.bottom() && !runnerColour; ++y)
            for (int x = diff.left(); x <= diff.right() && !runnerColour; ++x)
                runnerColour = test::colorDistance(img.pixelColor(x, y), QColor::fromRgba(0xFF7FD6FF)) <= 12;
        EXPECT_TRUE(runnerColour);
    }
}

TEST(TurntableHdr, SendsItsTwoHideRequestsOnlyWhenTheLinksResend) {
    ManualFrames frames;
    ChannelHub hub;
    QObject owner;
    QStringList calls;
    // Each request is kept as its method, a space and compact JSON. QJsonObject sorts its keys, so
    // the text does not depend on the order in which the sender filled the map.
    hub.setHostHandler(HdrLink::channel, &owner,
                       [&](QString method, QVariant arg) -> QCoro::Task<QVariant> {
                           calls.append(method + " " +
                                        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(
                                                              arg.toMap())).toJson(QJsonDocument::Compact)));
                           co_return QVariant();
                       });
    // Runs both frame work and queued events, since a request may wait on either; without this an
    // empty list would prove nothing.
    const auto settle = [&] {
        frames.frame(2);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    {
        TurntableConfig cfg = withAnimal(PlayerKind::dj, true);
        cfg.hub = &hub;
        Turntable tt(nullptr, cfg, frames.frames());
        tt.setConfig(cfg);
        settle();
        EXPECT_TRUE(calls.isEmpty()) << "nothing is lit, so nothing is sent";

        // Two resends before settling must give one request of each kind, so repeats within a
        // frame are merged.
        HdrLink::resendAll();
        HdrLink::resendAll();
        settle();
        EXPECT_EQ(calls, (QStringList{R"(spots {"group":"tt","items":[]})",
                                      R"(iconHide {"id":"tt-logo"})"}));
        calls.clear();
        tt.setConfig(cfg);
        settle();
    }
    // The turntable was destroyed at the end of the block above, while the hub and its handler
    // still live, so a request sent on disposal would be recorded here.
    settle();
    EXPECT_TRUE(calls.isEmpty()) << "hidden links send nothing more, not even when disposed";
}

}  // namespace
}  // namespace orlun
