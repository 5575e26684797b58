// The mini view: its box and zoom geometry, the background and title strip of each kind and
// theme, the cross-fade from one song to the next on the manual frame clock, and the ring
// view of the jacket kind with its animal.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <memory>

#include "core/clock.h"
#include "core/dual_text.h"
#include "core/pref_store.h"
#include "playback/fake_audio_engine.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "support/manual_frames.h"
#include "ui/animals/animal_kind.h"
#include "ui/band/effect_bar.h"
#include "ui/mini_view/mini_pip_view.h"
#include "ui/mini_view/mini_title_strip.h"
#include "ui/mini_view/ring_pip_view.h"
#include "ui/turntables/animal_runner.h"
#include "ui/turntables/ring_animal.h"
#include "ui/turntables/turntable.h"
#include "widgets/animation_gate.h"
#include "widgets/desk_theme.h"
#include "widgets/or_palette.h"

namespace orlun {
namespace {

// Everything runs on virtual time: the engine and the player share one manual clock, and the views
// take their frames from a manual source, so nothing moves until a test steps it. Member order
// matters here. The clock is built before the engine, player and settings that are given it, and
// the window is declared after them so that it is destroyed first.
class MiniViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(true);
        window.resize(600, 600);
        theme = new DeskTheme(&window, true);
        window.show();
        run(player.setup(EqSettings::flat()));
    }
    void TearDown() override {
        engine.openGates();
        // The gate is one instance for the whole process. A flag left on by one test would change
        // how the next one animates, so both are cleared here, even when a test stopped early at
        // an ASSERT.
        AnimationGate::instance().setReducedMotion(false);
        AnimationGate::instance().setMini(false);
    }
    // Loads the settings with these stored values first.
    void loadSettings(std::initializer_list<std::pair<QString, QString>> strings,
                      std::initializer_list<std::pair<QString, bool>> flags = {}) {
        for (const auto& [k, v] : strings) store.setString(k, v);
        for (const auto& [k, v] : flags) store.setBool(k, v);
        settings.load(store);
    }
    std::unique_ptr<MiniPipView> view(QSize size = {300, 300}) {
        auto v = std::make_unique<MiniPipView>(nullptr, &player, &settings, *theme, nullptr,
                                               frames.frames(), &window);
        // Sized before it is shown, so the first visible layout already has the size under test.
        v->resize(size);
        v->show();
        return v;
    }
    TrackRef song(const QString& title) {
        Track t;
        // Ids count up from 1, so two songs with the same title still differ. The tests tell songs
        // apart by id.
        t.id = ++ids;
        t.path = QStringLiteral("/music/%1.mp3").arg(title);
        t.title = title;
        t.artist = QStringLiteral("Artist ") + title;
        t.duration = std::chrono::milliseconds(180'000);
        return std::make_shared<const Track>(t);
    }
    // Adds no virtual time. Twenty rounds are used because one finished step can queue the next,
    // and a single pass would stop partway through such a chain.
    void pump() {
        for (int i = 0; i < 20; ++i) {
            clock.advance(0);
            QApplication::processEvents();
        }
    }
    // Drives a coroutine to its end from plain test code: a wrapper awaits it and sets a flag,
    // while up to 50 pumps keep the events moving. The flag is shared because a wrapper that is
    // still waiting after the last pump outlives this call.
    template <typename T>
    void run(QCoro::Task<T> task) {
        auto done = std::make_shared<bool>(false);
        // The lambda takes the task and the flag as parameters, not captures. Parameters move into
        // the coroutine's own frame, while captures would live in this temporary lambda, which is
        // gone as soon as the statement ends.
        [](QCoro::Task<T> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await std::move(t);
            *d = true;
        }(std::move(task), done);
        for (int i = 0; i < 50 && !*done; ++i) pump();
        ASSERT_TRUE(*done);
    }

    test::ManualFrames frames;
    ManualClock clock;
    testing::FakeAudioEngine engine{clock};
    Player player{engine, clock};
    MemoryPrefStore store;
    AppSettings settings{clock};
    QWidget window;
    DeskTheme* theme = nullptr;
    qint64 ids = 0;
};

TEST(MiniViewGeometry, TheBoxFitsTheViewAndTheZoomKeepsTheRecordCentre) {
    struct Case {
        QSizeF view;
        QRectF box;
    };
    // The box is the largest centred square. For 400 x 200 the side is 200 and the left edge (400
    // - 200) / 2 = 100; for 160 x 500 the top is (500 - 160) / 2 = 170.
    const Case cases[] = {
        {{300, 300}, {0, 0, 300, 300}},
        {{400, 200}, {100, 0, 200, 200}},
        {{160, 500}, {0, 170, 160, 160}},
    };
    for (const Case& c : cases) EXPECT_EQ(MiniPipView::contentBox(c.view), c.box) << c.view.width();

    EXPECT_EQ(MiniPipView::playerSquare(false, 300), QRectF(0, 0, 300, 300));
    // Zoomed twice about (180, 206) of the 400 box: that point stays where it was.
    const QRectF zoomed = MiniPipView::playerSquare(true, 400);
    EXPECT_EQ(zoomed, QRectF(-180, -206, 800, 800));
    EXPECT_EQ(zoomed.topLeft() + QPointF(180, 206) * 2, QPointF(180, 206));
    // The fixed point scales with the box: half the size gives (90, 103), so the doubled square
    // starts at (-90, -103).
    const QRectF small = MiniPipView::playerSquare(true, 200);
    EXPECT_EQ(small.topLeft() + QPointF(90, 103) * 2, QPointF(90, 103));
}

TEST(MiniViewGeometry, BackgroundStripAndRingColours) {
    // With no player kind the colour ignores the theme; the other kinds are checked with one theme
    // each.
    EXPECT_EQ(MiniPipView::backgroundFor(PlayerKind::none, false), argb(0xFF141821));
    EXPECT_EQ(MiniPipView::backgroundFor(PlayerKind::none, true), argb(0xFF141821));
    EXPECT_EQ(MiniPipView::backgroundFor(PlayerKind::standard, true), argb(0xFF0F1A2A));
    EXPECT_EQ(MiniPipView::backgroundFor(PlayerKind::jacket, false), argb(0xFFE8EEF9));

    struct SizeCase {
        double m, text;
    };
    // The values fit 7.5 % of the side, held between 9 and 14: 100 would give 7.5 and is raised to
    // 9, 186 gives 13.95 just under the cap, and 300 would give 22.5 and is cut to 14.
    for (const SizeCase c : {SizeCase{100, 9}, {160, 12}, {186.0, 13.95}, {300, 14}})
        EXPECT_DOUBLE_EQ(MiniTitleStrip::textSize(c.m), c.text) << c.m;
    EXPECT_EQ(MiniTitleStrip::padding(200), QMarginsF(12, 8, 12, 16));

    EXPECT_EQ(RingPipView::ringColor(std::nullopt, true), argb(0xFF7FD6FF));
    EXPECT_EQ(RingPipView::ringColor(std::nullopt, false), argb(0xFF4F9BFF));
    // 45 % of the way to white: 0 -> 115, 200 -> 225, 255 stays.
    EXPECT_EQ(RingPipView::ringColor(QColor(0, 200, 255), true), QColor(115, 225, 255));
    // (360 / 2 - 6) x 0.55 = 174 x 0.55 = 95.7.
    EXPECT_DOUBLE_EQ(RingPipView::animalRadius(360), 95.7);
}

TEST(MiniViewGeometry, RandomAnimalsAreKindsAndNotAlwaysTheSame) {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = RingPipView::randomAnimal();
        // Looking the id up has to give the same id back; an id that resolved to some other kind
        // would fail here.
        EXPECT_EQ(animalKindOf(id).id, id);
        seen.insert(id);
    }
    EXPECT_GT(seen.size(), 4);
}

TEST_F(MiniViewFixture, OneSongFollowingAnotherCrossFadesRecordAndTitle) {
    loadSettings({});
    const TrackRef a = song(QStringLiteral("Alpha"));
    const TrackRef b = song(QStringLiteral("Beta"));
    auto v = view();
    EXPECT_FALSE(v->titleStrip()->isVisibleTo(v.get()));  // no song, no strip
    // The turntable is there even with no song; only the strip waits for one.
    ASSERT_NE(v->turntable(), nullptr);

    // The first song after an empty player does not fade.
    run(player.playList({a, b}, 0));
    EXPECT_FALSE(v->fading());
    EXPECT_FALSE(v->ticking());
    ASSERT_TRUE(v->titleStrip()->isVisibleTo(v.get()));
    EXPECT_EQ(v->titleStrip()->text(), QStringLiteral("Alpha · Artist Alpha"));
    EXPECT_EQ(v->titleStrip()->progress(), 1);
    EXPECT_EQ(v->turntable()->config().fadeTrack, nullptr);

    run(player.next());
    ASSERT_EQ(player.current()->id, b->id);
    // No frame has run since the change, so the fade stands at its very start: the old song is
    // still fully opaque although the new one is already the current track.
    EXPECT_TRUE(v->fading());
    EXPECT_EQ(v->previousSong()->id, a->id);
    EXPECT_DOUBLE_EQ(v->fadeOpacity(), 1);
    EXPECT_EQ(v->titleStrip()->text(), QStringLiteral("Beta · Artist Beta"));
    EXPECT_EQ(v->titleStrip()->previousText(), QStringLiteral("Alpha · Artist Alpha"));
    EXPECT_EQ(v->turntable()->config().track->id, b->id);
    EXPECT_EQ(v->turntable()->config().fadeTrack->id, a->id);

    frames.frame();  // the first frame starts the run
    // A frame is 16 ms: 19 x 16 = 304 of the 600 ms fade.
    frames.frame(19);  // 304 ms in
    EXPECT_NEAR(v->fade(), 304.0 / 600, 1e-9);
    EXPECT_NEAR(v->fadeOpacity(), 0.5, 0.02);  // the ease is symmetric about the middle
    // The strip is given the plain linear progress, while the turntable below gets the eased
    // opacity of the old song. Swapping the two would still look right near the middle, but not
    // towards the ends.
    EXPECT_NEAR(v->titleStrip()->progress(), 304.0 / 600, 1e-9);
    EXPECT_NEAR(v->turntable()->config().fade, v->fadeOpacity(), 1e-12);
    // 28 x 16 = 448 ms is 0.747 of the way. A linear fade would leave 0.253, so a value below 0.2
    // shows that the ease is applied.
    frames.frame(9);  // 448 ms in
    EXPECT_LT(v->fadeOpacity(), 0.2);  // easing: slow at the ends
    EXPECT_TRUE(v->fading());

    // 38 x 16 = 608 passes 600, so the run ends on this frame: the old track is dropped from the
    // turntable and the view stops asking for frames.
    frames.frame(10);  // 608 ms in
    EXPECT_FALSE(v->fading());
    EXPECT_FALSE(v->ticking());
    EXPECT_EQ(v->fadeOpacity(), 0);
    EXPECT_EQ(v->titleStrip()->progress(), 1);
    EXPECT_EQ(v->turntable()->config().fadeTrack, nullptr);
}

TEST_F(MiniViewFixture, WithMotionReducedTheSongChangesAtOnce) {
    loadSettings({});
    run(player.playList({song(QStringLiteral("A")), song(QStringLiteral("B"))}, 0));
    auto v = view();
    // Set after the view is built, so the setting has to be read when the song changes and not
    // only at construction. No frame is run afterwards, so the end state must be there at once.
    AnimationGate::instance().setReducedMotion(true);
    run(player.next());
    EXPECT_FALSE(v->fading());
    EXPECT_FALSE(v->ticking());
    EXPECT_EQ(v->titleStrip()->progress(), 1);
}

TEST_F(MiniViewFixture, MiniModeDoesNotStopTheMiniViewButStopsOtherPlayers) {
    loadSettings({});
    run(player.playList({song(QStringLiteral("A"))}, 0));
    auto v = view();
    // Same config and same frame source as the inner turntable. It sits on the window and not in
    // the mini view, and that is what makes the gate treat it differently.
    Turntable outside(nullptr, v->turntable()->config(), frames.frames(), &window);
    AnimationGate::instance().setMini(true);
    EXPECT_TRUE(AnimationGate::instance().allowedIn(v->turntable()));
    EXPECT_FALSE(AnimationGate::instance().allowedIn(&outside));
    EXPECT_TRUE(v->turntable()->spinTicking());
    EXPECT_FALSE(outside.spinTicking());
    // Clearing the flag has to start the spin again by itself; nothing is called on the turntable.
    AnimationGate::instance().setMini(false);
    EXPECT_TRUE(outside.spinTicking());
}

TEST_F(MiniViewFixture, TheTitleStripNeedsMoreThan110PixelsOnTheShorterSide) {
    loadSettings({});
    run(player.playList({song(QStringLiteral("A"))}, 0));
    struct Case {
        QSize size;
        bool strip;
    };
    // The limit is exclusive and applies to either side: 110 hides the strip whether it is the
    // width or the height, and 111 x 111 shows it.
    for (const Case c : {Case{{110, 300}, false}, {{300, 110}, false}, {{111, 111}, true}, {{400, 300}, true}}) {
        auto v = view(c.size);
        EXPECT_EQ(v->titleStrip()->isVisibleTo(v.get()), c.strip) << c.size.width() << "x" << c.size.height();
        if (!c.strip) continue;
        // The strip spans the whole view and not the centred box: at 400 x 300 the box is 300 wide
        // but the strip is 400.
        EXPECT_EQ(v->titleStrip()->width(), c.size.width());
        EXPECT_EQ(v->titleStrip()->y(), 0);
    }
}

TEST_F(MiniViewFixture, TheZoomDoublesTheRecordAndTheBoxCutsItOff) {
    loadSettings({}, {{QStringLiteral("miniZoom"), true}});
    auto v = view({300, 300});
    ASSERT_NE(v->turntable(), nullptr);
    EXPECT_EQ(v->turntable()->config().size, 600);
    EXPECT_TRUE(v->turntable()->config().clip);
    // The square is given in the turntable's own coordinates, so its position is added to compare
    // in the view's. The record centre lies at 0.45 and 0.515 of the box, which for 300 is (135,
    // 154.5), and doubling about it puts the corner at minus that. The 1 px tolerance covers
    // widget positions being whole pixels.
    const QRectF square = v->turntable()->squareRect().translated(v->turntable()->pos());
    EXPECT_NEAR(square.left(), -135, 1);
    EXPECT_NEAR(square.top(), -154.5, 1);
}

TEST_F(MiniViewFixture, TheJacketKindShowsTheRingWithTheChosenOrAFallbackAnimal) {
    loadSettings({{QStringLiteral("miniKind"), QStringLiteral("jacket")}, {QStringLiteral("animal"), QString()}},
                 {{QStringLiteral("miniSame"), false}});
    ASSERT_EQ(settings.shownAnimal(), std::nullopt);
    auto v = view({300, 300});
    EXPECT_EQ(v->kind(), PlayerKind::jacket);
    // The jacket kind has the ring in place of the turntable, so code that reaches for the
    // turntable must expect null.
    EXPECT_EQ(v->turntable(), nullptr);
    ASSERT_NE(v->ring(), nullptr);
    EXPECT_EQ(v->ring()->geometry(), QRect(0, 0, 300, 300));
    // Read from the view and not written as a fixed name, then compared again after a song starts.
    const QString fallback = v->fallbackAnimal();
    EXPECT_EQ(v->ring()->ringAnimal()->runner().kind(), fallback);
    // The fallback stays while the view is shown.
    run(player.playList({song(QStringLiteral("A"))}, 0));
    EXPECT_EQ(v->ring()->ringAnimal()->runner().kind(), fallback);
    EXPECT_TRUE(v->ring()->ringAnimal()->runner().running());
    // Padding 20 of 400 on each side; radius (270 / 2 - 6) x 0.55.
    EXPECT_EQ(v->ring()->effectBar()->geometry(), QRect(15, 15, 270, 270));
    EXPECT_NEAR(v->ring()->ringAnimal()->box().width(),
                RingAnimal::runnerBox(RingPipView::animalRadius(270)).width(), 1);

    // A choice made in the settings replaces the fallback in the view already on screen.
    settings.setAnimal(QStringLiteral("duck"));
    EXPECT_EQ(v->ring()->ringAnimal()->runner().kind(), QStringLiteral("duck"));
    EXPECT_EQ(v->background(), argb(0xFF0F1A2A));
}

TEST_F(MiniViewFixture, TheBackgroundMovesToTheNewThemeOver200Ms) {
    loadSettings({});
    auto v = view();
    EXPECT_EQ(v->background(), argb(0xFF0F1A2A));
    theme->setDark(false);
    EXPECT_TRUE(v->ticking());
    frames.frame();
    frames.frame(6);  // 96 of 200 ms
    // The mix is linear: 96 / 200 = 0.48, so red goes from 15 towards 232 and stands at 15 + 217 x
    // 0.48 = 119.16. The tolerance of 1 allows for rounding to a whole channel value.
    EXPECT_NEAR(v->background().red(), 0x0F + (0xE8 - 0x0F) * 96 / 200.0, 1);
    EXPECT_NEAR(v->background().blue(), 0x2A + (0xF9 - 0x2A) * 96 / 200.0, 1);
    // 13 x 16 = 208 ms is past the end, and the colour has to land exactly on the target, not
    // beyond it.
    frames.frame(7);
    EXPECT_EQ(v->background(), argb(0xFFE8EEF9));
    EXPECT_FALSE(v->ticking());
}

}  // namespace
}  // namespace orlun
