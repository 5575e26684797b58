/*
 * Tests turning the record by hand, first the drag arithmetic alone and then the whole view with a
 * player and a recording engine. In seek mode the turning of the pointer's path counts, at 10 s of
 * song per turn; in scratch mode the angle around the record's centre counts, at 1.8 s of sound
 * per turn. The view tests press, feed a path of points and release, then read the engine's call
 * list to see what was sent and in which order. The list is cleared between phases so that each
 * check sees only its own calls.
 */
#include <gtest/gtest.h>

#include <QList>
#include <cmath>
#include <numbers>

#include "playback/player_fixture.h"
#include "core/pref_store.h"
#include "settings/app_settings.h"
#include "ui/turntables/seek_badge.h"
#include "ui/turntables/spin_turntable.h"
#include "widgets/desk_nav.h"
#include "widgets/frame_clock.h"

namespace orlun {
namespace {

using namespace std::chrono_literals;
constexpr double pi = std::numbers::pi;

// Points of `turns` turns around `c` at radius r, starting at `from` radians, 72 per turn
// (negative turns go anticlockwise on screen).
QList<QPointF> circle(QPointF c, double r, double turns, double from = 0) {
    QList<QPointF> out;
    // The count is rounded to whole steps of 5 degrees: 0.25 turns give 18 points and 0.1 turns
    // give 7, not 7.2.
    const int n = int(std::round(std::abs(turns) * 72));
    // Counting from 1 leaves out the starting point, because a drag has already been begun there.
    for (int i = 1; i <= n; ++i) {
        // Screen y grows downwards, so a growing angle runs clockwise.
        const double a = from + (turns < 0 ? -1 : 1) * 2 * pi * i / 72;
        out << c + QPointF(std::cos(a), std::sin(a)) * r;
    }
    return out;
}

TEST(SpinDrag, SeekFollowsTheHeadingOfThePath) {
    struct Case {
        const char* what;
        QList<QPointF> path;
        double turns;  // expected drag angle in turns
    };
    QList<QPointF> line;
    for (int i = 1; i <= 40; ++i) line << QPointF(100 + 3 * i, 100);
    // Runs 30 px to the right and straight back over the same points. The half turn of direction
    // must not count as turning.
    QList<QPointF> reversal;
    for (int i = 1; i <= 10; ++i) reversal << QPointF(100 + 3 * i, 100);
    for (int i = 1; i <= 10; ++i) reversal << QPointF(130 - 3 * i, 100);
    // The points cycle through x = 100, 100.3 and 100.6, so no move reaches 1 px.
    QList<QPointF> jitter;
    for (int i = 1; i <= 30; ++i) jitter << QPointF(100 + 0.3 * (i % 3), 100);
    const Case cases[] = {
        {"straight", line, 0},
        {"clockwise turn, anywhere", circle(QPointF(300, 40), 60, 1), 1},
        {"anticlockwise turn", circle(QPointF(100, 100), 60, -1), -1},
        {"sharp reversal", reversal, 0},
        {"moves under 1 px", jitter, 0},
    };
    for (const Case& c : cases) {
        SpinDrag d;
        d.begin(c.path.isEmpty() ? QPointF() : QPointF(100, 100), QPointF(180, 206), 0, false,
                false, 1);
        // A circle path has to begin on its own rim, or the jump from (100, 100) to its first
        // point would add a heading of its own. This second begin replaces the one above.
        if (c.path == circle(QPointF(300, 40), 60, 1)) d.begin(QPointF(360, 40), {}, 0, false, false, 1);
        if (c.path == circle(QPointF(100, 100), 60, -1)) d.begin(QPointF(160, 100), {}, 0, false, false, 1);
        for (QPointF p : c.path) d.update(p);
        // The drag angle is in radians and is compared in turns. Headings are taken over a stretch
        // of path, so 0.03 turns of error are allowed.
        EXPECT_NEAR(*d.angle() / (2 * pi), c.turns, 0.03) << c.what;
    }
    SpinDrag few;
    few.begin(QPointF(0, 0), {}, 0, false, false, 1);
    few.update(QPointF(5, 0));
    few.update(QPointF(9, 0));
    EXPECT_EQ(few.trail().size(), 3) << "no point is 10 px away yet: no heading";
    few.update(QPointF(12, 0));
    // From (12, 0) only the first point is at least 10 px away, (5, 0) being just 7, so the trail
    // must still hold it to give a heading.
    EXPECT_EQ(few.trail().first(), QPointF(0, 0));
}

TEST(SpinDrag, ScratchStepsTakeTheShortWayAcrossTheSeam) {
    SpinDrag d;
    const QPointF c(100, 100);
    d.begin(c + QPointF(-50, -1), c, 0, true, true, 1);  // just above the seam at +-pi
    const auto step = d.update(c + QPointF(-50, 1));
    ASSERT_TRUE(step);
    // The raw angles lie near -pi and +pi, almost a whole turn apart. The short way is about -0.04
    // radians, which at 1.8 s per turn is about -0.0115 s.
    EXPECT_NEAR(*step, -2 * std::atan(1 / 50.0) / (2 * pi) * 1.8, 1e-9)
        << "a tiny anticlockwise step, not a whole turn";
    double total = 0;
    // The circle starts at the angle where the last update left the pointer, so the 72 steps add
    // up to exactly one turn.
    for (QPointF p : circle(c, 50, 1, std::atan2(1, -50))) total += d.update(p).value();
    EXPECT_NEAR(total, 1.8, 0.01) << "one pointer turn moves the sound 1.8 s";
}

TEST(SpinDrag, TargetsClampToTheSongAndBadgeTextsKeepCounting) {
    // A turn is worth 10 s, so 30 s becomes 40 s. The next two would land at 275 s and -8 s and
    // are clamped to the song; the last is 0.64 ms and rounds up to 1.
    EXPECT_EQ(SpinDrag::targetMs(30'000, 2 * pi, 200'000), 40'000);
    EXPECT_EQ(SpinDrag::targetMs(180'000, 9.5 * 2 * pi, 200'000), 200'000);
    EXPECT_EQ(SpinDrag::targetMs(2'000, -2 * pi, 200'000), 0);
    EXPECT_EQ(SpinDrag::targetMs(0, 0.0004, 200'000), 1) << "rounded to a millisecond";
    const QString unit = dt(QStringLiteral(" 秒"), QStringLiteral(" s"));
    // The badge shows the angle's own offset, not the clamped target, so it may go past the end of
    // the song.
    EXPECT_EQ(SeekBadge::offsetText(9.5 * 2 * pi), "+95" + unit);
    // -0.2 radians are about -0.32 s. The number rounds to 0 but keeps the minus sign, U+2212
    // instead of a hyphen.
    EXPECT_EQ(SeekBadge::offsetText(-0.2), QString(QChar(0x2212)) + "0" + unit);
    EXPECT_EQ(SeekBadge::offsetText(0), "+0" + unit);
}

// Puts the view on top of the player fixture with two 200 s songs, a and b. Their ids differ, 100
// and 101, and only song a has a known sample rate.
class SpinTurntableTest : public testing::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        settings.load(store);
        // Songs with their own ids, so a song change shows.
        for (int i = 0; i < 2; ++i) {
            auto t = std::make_shared<Track>();
            t->id = 100 + i;
            t->path = QStringLiteral("/music/%1.mp3").arg(QChar(u'a' + i));
            t->title = QString(QChar(u'a' + i));
            t->duration = 200'000ms;
            songs[t->title] = t;
        }
        SpinTurntableServices s;
        s.player = player.get();
        s.engine = &engine;
        s.settings = &settings;
        s.nav = &nav;
        s.sampleRateOf = [](qint64 id) -> std::optional<int> {
            return id == 100 ? std::optional<int>(48000) : std::nullopt;
        };
        view = std::make_unique<SpinTurntable>(s, 400, PlayerLook{}, SpinTurntableIntro{}, frames);
    }
    void TearDown() override {
        // The view holds a plain pointer to the player, so it goes before the base fixture takes
        // its parts down.
        view.reset();
        PlayerFixture::TearDown();
    }
    // A point on the record, in square coordinates.
    QPointF onRecord() const { return QPointF(180, 206) + QPointF(100, 0); }
    void run(const QList<QPointF>& path) {
        for (QPointF p : path) view->dragUpdate(p);
    }
    // Ends the drag and checks that its task has finished without any time passing. The ASSERT
    // leaves only this helper, not the calling test.
    void release() {
        auto done = launch(view->dragEnd());
        clock.advance(0);
        ASSERT_TRUE(*done);
        clock.advance(0);
    }

    MemoryPrefStore store;
    AppSettings settings{clock};
    DeskNav nav{DeskPlayFn{}};
    FrameClock frames{clock};
    std::unique_ptr<SpinTurntable> view;
};

TEST_F(SpinTurntableTest, OneTurnSeeksTenSecondsAndPlaysOn) {
    playing("a b", 0);
    engine.setPosition(30s);
    view->dragStart(onRecord());
    clock.advance(0);
    EXPECT_TRUE(engine.calls.contains("pause"));
    EXPECT_FALSE(view->turntable().config().playing) << "the record stops under the hand";
    ASSERT_TRUE(view->drag().active());
    run(circle(QPointF(180, 206), 100, 1));
    // The 300 ms allowed are 0.03 turns, the same error the drag tests accept.
    EXPECT_NEAR(double(view->targetMs()), 40'000, 300);
    EXPECT_FALSE(view->badge().isHidden());
    EXPECT_EQ(view->badge().offsetLine(), "+10" + dt(QStringLiteral(" 秒"), QStringLiteral(" s")));
    if (qEnvironmentVariableIsSet("ORLUN_SHOT_DIR"))
        view->grab().save(qEnvironmentVariable("ORLUN_SHOT_DIR") + "/spin-seek.png");
    engine.calls.clear();
    // Read before the release, because the engine must be sent exactly the target shown during the
    // drag.
    const qint64 target = view->targetMs();
    release();
    EXPECT_EQ(engine.calls.value(0), QStringLiteral("seek %1ms").arg(target));
    EXPECT_TRUE(engine.calls.contains("resume"));
    EXPECT_FALSE(view->drag().active());
    EXPECT_TRUE(view->badge().isHidden());
}

TEST_F(SpinTurntableTest, SeeksStopAtTheSongsEndAndPausedStaysPaused) {
    playing("a", 0);
    engine.setPosition(180s);
    ASSERT_TRUE(finish(player->pause()));
    // Drops the pause sent just above, so the full comparison at the end sees only what the drag
    // caused.
    engine.calls.clear();
    view->dragStart(onRecord());
    run(circle(QPointF(180, 206), 100, 9.5));
    EXPECT_EQ(view->badge().offsetLine(), "+95" + dt(QStringLiteral(" 秒"), QStringLiteral(" s")));
    release();
    // The whole list is compared: one seek, clamped to the end, and no resume because the song was
    // paused before the press.
    EXPECT_EQ(engine.calls, QStringList{"seek 200000ms"});
}

TEST_F(SpinTurntableTest, ScratchMovesTheVoiceAndReturnsToTheStart) {
    settings.setSpinMode(SpinMode::scratch);
    playing("a b", 0);
    engine.setPosition(1500ms);
    view->dragStart(onRecord());
    clock.advance(0);
    EXPECT_TRUE(engine.calls.contains("scratchBegin a @1500ms 48000"));
    EXPECT_TRUE(view->badge().isHidden()) << "a scratch shows no seek badge";
    engine.calls.clear();
    run(circle(QPointF(180, 206), 100, 0.25));
    double moved = 0;
    // Adds up the number after the first space of each call, the seconds moved by that step. A
    // quarter turn gives 0.25 x 1.8 = 0.45 s.
    for (const QString& c : engine.calls) moved += c.section(u' ', 1).toDouble();
    EXPECT_NEAR(moved, 0.45, 0.01);
    engine.calls.clear();
    release();
    // The order matters: the scratch ends first, then the song goes back to where the press found
    // it, and only then does it play on.
    EXPECT_EQ(engine.calls.value(0), "scratchEnd");
    EXPECT_EQ(engine.calls.value(1), "seek 1500ms");
    EXPECT_TRUE(engine.calls.contains("resume"));
}

TEST_F(SpinTurntableTest, ASongChangeEndsTheDragWithoutSeeking) {
    settings.setSpinMode(SpinMode::scratch);
    playing("a b", 0);
    view->dragStart(onRecord());
    clock.advance(0);
    run(circle(QPointF(180, 206), 100, 0.1));
    engine.calls.clear();
    // The drag belonged to song a, so seeking now would move song b instead.
    ASSERT_TRUE(finish(player->next()));
    clock.advance(0);
    EXPECT_TRUE(engine.calls.contains("scratchEnd"));
    for (const QString& c : engine.calls) EXPECT_FALSE(c.startsWith("seek")) << c.toStdString();
    EXPECT_FALSE(view->drag().active());
    release();  // the pointer's release after that does nothing
}

TEST_F(SpinTurntableTest, PressesOffTheRecordOrWithoutASongAreIgnored) {
    view->dragStart(onRecord());
    EXPECT_FALSE(view->drag().active()) << "no current song";
    playing("a", 0);
    // The point is inside the 400 px square but about 286 px from the record's centre at (180,
    // 206).
    view->dragStart(QPointF(395, 395));
    EXPECT_FALSE(view->drag().active()) << "outside the record circle";
    release();
    EXPECT_TRUE(engine.calls.isEmpty());
}

TEST(SpinTurntableServices, MissingServicesAreRefused) {
    ManualClock clock;
    FrameClock frames(clock);
    EXPECT_THROW(SpinTurntable(SpinTurntableServices{}, 400, PlayerLook{}, SpinTurntableIntro{},
                               frames),
                 std::invalid_argument);
}

}  // namespace
}  // namespace orlun
