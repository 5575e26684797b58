/*
 * Checks lyric timing, per-line styling and the lyrics panel on a hand-driven clock, so glides and
 * frame requests can be followed frame by frame. The first two tests call pure functions with
 * tables of cases. The panel tests share a fixture that feeds lyric text through an embedded-text
 * reader, sets the engine position directly and then advances whole frames. From there the current
 * line, progress, scroll offset and ticking state are read back from the panel. Each panel is
 * built after the shared frame clock is set and destroyed before that clock is cleared.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <cmath>

#include "core/dual_text.h"
#include "lyrics/lyrics_service.h"
#include "playback/player_fixture.h"
#include "settings/l10n.h"
#include "ui/nowplaying/lyric_line_style.h"
#include "ui/nowplaying/lyrics_panel.h"
#include "widgets/animation_gate.h"
#include "widgets/frame_clock.h"

namespace orlun {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Two lines share 0:08; the last line runs over its 5 s; a blank line shows a note.
const QString kLrc = QStringLiteral(
    "[00:02.00]first line\n"
    "[00:05.00]second line\n"
    "[00:08.00]shared one\n"
    "[00:08.00]shared two\n"
    "[00:12.00]\n"
    "[00:15.00]after the pause\n"
    "[00:20.00]sixth\n"
    "[00:25.00]seventh\n"
    "[00:30.00]the last line\n");

TEST(LyricPosition, FollowsTheTimedLines) {
    const Lyrics lyrics = [] {
        Lyrics l;
        l.synced = true;
        for (auto [ms, text] : {std::pair{2000, "a"}, {5000, "b"}, {8000, "c"}, {8000, "d"}, {12000, "e"}})
            l.lines << LyricLine{milliseconds(ms), QString::fromLatin1(text)};
        return l;
    }();
    // Progress is the share of the line's span that has passed, where the span runs to the next
    // later time, not simply to the next line.
    struct Case {
        const char* what;
        qint64 at;
        LyricPosition want;
    };
    const Case cases[] = {
        {"before the first line", 1999, {-1, 0}},
        {"at a line's start", 2000, {0, 0}},
        {"a third of the way", 3000, {0, 1.0 / 3}},
        {"of two lines at one time only the last is current", 8000, {3, 0}},
        {"the shared line's span runs to the next time", 10000, {3, 0.5}},
        {"the last line spans 5 s", 14500, {4, 0.5}},
        {"past the last line's span", 60000, {4, 1}},
    };
    for (const Case& c : cases) {
        const LyricPosition got = lyricPositionAt(lyrics, milliseconds(c.at));
        EXPECT_EQ(got.line, c.want.line) << c.what;
        EXPECT_NEAR(got.progress, c.want.progress, 1e-9) << c.what;
    }
    // The copy keeps its timed lines, so the flag alone must rule out a current line.
    Lyrics plain = lyrics;
    plain.synced = false;
    EXPECT_EQ(lyricPositionAt(plain, 5000ms).line, -1) << "plain lyrics have no current line";
}

TEST(LyricLineStyle, SungLinesFadeWithDistance) {
    struct Case {
        bool synced;
        int current;
        int index;
        double opacity;
        double fontSize;
    };
    // Upcoming lines keep 0.78 however the song stands, also with no current line (-1). Sung lines
    // fade by distance: 0.42 one behind, 0.28 three behind, 0.16 nine behind. Plain lyrics get one
    // even 0.88.
    const Case cases[] = {
        {true, -1, 0, 0.78, 15},  {true, 5, 5, 1.0, 19},  {true, 5, 6, 0.78, 15},
        {true, 5, 4, 0.42, 15},   {true, 5, 2, 0.28, 15}, {true, 9, 0, 0.16, 15},
        {false, -1, 3, 0.88, 15},
    };
    for (const Case& c : cases) {
        const LyricLineStyle s = lyricLineStyle(c.synced, c.current, c.index);
        EXPECT_NEAR(s.opacity, c.opacity, 1e-9) << c.current << "/" << c.index;
        EXPECT_EQ(s.fontSize, c.fontSize) << c.current << "/" << c.index;
        EXPECT_EQ(s.glow, c.synced && c.index == c.current);
    }
    EXPECT_EQ(lyricLineStyle(true, 2, 2).weight, 800);
    EXPECT_EQ(lyricLineStyle(false, -1, 0).padding, 4);
    EXPECT_EQ(lyricLineStyle(false, -1, 0).lineHeight, 1.4);
}

// Holds what a panel depends on. The panel is handed pointers to the player and service, so tests
// keep it in the panel member, where TearDown can destroy it first.
class LyricsPanelTest : public testing::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        setEnglish(true);
        FrameClock::setShared(&frames);
        // Each call counts as a lookup before it can wait, so lookups also includes answers still
        // held back. A path without registered text gives an empty string inside the optional, not
        // nullopt.
        service.setEmbeddedReader([this](QString path) -> QCoro::Task<std::optional<QString>> {
            ++lookups;
            if (hold) {
                QFuture<void> wait = gate->future();
                co_await wait;
            }
            co_return texts.value(path);
        });
        texts[QStringLiteral("/music/a.mp3")] = kLrc;
        texts[QStringLiteral("/music/p.mp3")] = QStringLiteral("plain one\nplain two\nplain three\n"
                                                               "four\nfive\nsix\nseven\neight\nnine\nten");
        engine.stalled = true;  // the position moves only when a test sets it
        // QFuture relies on the promise being marked as started to treat the wait as running.
        gate->start();
    }
    void TearDown() override {
        // The order matters: the panel goes while the player, service and shared frame clock still
        // exist. A reader still held at the gate is then released so that its coroutine can end
        // before the base fixture is torn down.
        panel.reset();
        if (hold) { gate->finish(); clock.advance(0); }
        FrameClock::setShared(nullptr);
        PlayerFixture::TearDown();
    }
    Track track(const QString& name, qint64 id) {
        Track t = *song(name);
        t.id = id;
        return t;
    }
    // Advancing by zero lets the first lookup finish without moving time, so tests can read the
    // lyrics as soon as this returns.
    std::unique_ptr<LyricsPanel> make(const Track& t, double size = 300) {
        auto p = std::make_unique<LyricsPanel>(LyricsPanelServices{player.get(), &service, nullptr}, t, size, 12,
                                               nullptr, frames);
        p->show();
        clock.advance(0);
        return p;
    }
    // Moves the engine only. Tests follow it with frame(), which is when the panel picks the new
    // position up.
    void at(qint64 ms) { engine.setPosition(milliseconds(ms)); }
    // Steps one frame at a time instead of making one long jump, so that work counted in frames
    // runs as often as it would on screen.
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) clock.advance(FrameClock::frameMs);
    }
    // Where line i sits in the viewport, as a share of the room left beside it.
    double placeOf(int i) const {
        const QRectF box = panel->lineBox(i);
        return (box.top() - panel->scrollOffset()) / (panel->viewportHeight() - box.height());
    }

    FrameClock frames{clock};
    LyricsService service{nullptr};
    QHash<QString, QString> texts;
    int lookups = 0;
    // While true, new lookups wait for the gate. The gate can be finished only once, so a test
    // gets a single held period.
    bool hold = false;
    std::shared_ptr<QPromise<void>> gate = std::make_shared<QPromise<void>>();
    std::unique_ptr<LyricsPanel> panel;
};

TEST_F(LyricsPanelTest, SyncedLyricsFollowThePositionAndASeekBack) {
    playing(QStringLiteral("a"), 0);
    panel = make(track(QStringLiteral("a"), 1));
    ASSERT_TRUE(panel->lyrics() && panel->lyrics()->synced);
    EXPECT_EQ(panel->footerText(), QStringLiteral("Embedded lyrics"));
    EXPECT_TRUE(panel->ticking()) << "a playing song with synced lyrics ticks";

    at(1000);
    frame(3);
    EXPECT_EQ(panel->currentLine(), -1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(panel->lineStyle(i).opacity, 0.78, 1e-9);
    EXPECT_EQ(panel->scrollOffset(), 0) << "nothing scrolls before the first line";

    // One frame is enough to change the line and start the glide; the 40 frames after it outlast
    // the glide.
    at(8500);
    frame();
    EXPECT_EQ(panel->currentLine(), 3) << "the last of the lines sharing 0:08";
    EXPECT_TRUE(panel->following());
    frame(40);
    EXPECT_FALSE(panel->following());
    EXPECT_NEAR(placeOf(3), LyricsPanel::followAlignment, 0.01) << "the current line sits 38 % down";
    EXPECT_EQ(panel->lineStyle(3).fontSize, 19);
    EXPECT_NEAR(panel->lineStyle(2).opacity, 0.42, 1e-9);

    // The last line starts at 30 s, so 31 s is 1000 of 5000 ms, or 0.2.
    at(31000);
    frame(40);
    EXPECT_EQ(panel->currentLine(), 8);
    EXPECT_NEAR(panel->lineProgress(), 0.2, 0.01) << "the last line runs over 5 s";

    // Backwards: the earlier line becomes current again and the list glides back to it.
    const double down = panel->scrollOffset();
    at(5500);
    frame();
    EXPECT_EQ(panel->currentLine(), 1);
    frame(10);
    const double midway = panel->scrollOffset();
    EXPECT_LT(midway, down);
    EXPECT_TRUE(panel->following()) << "the glide takes 420 ms";
    frame(30);
    EXPECT_FALSE(panel->following());
    EXPECT_NEAR(placeOf(1), LyricsPanel::followAlignment, 0.01);
    EXPECT_LT(panel->scrollOffset(), midway);
}

TEST_F(LyricsPanelTest, ProgressRepaintsOnlyOnVisibleChangeAndTheTickerRests) {
    playing(QStringLiteral("a"), 0);
    panel = make(track(QStringLiteral("a"), 1));
    at(2000);
    frame(30);
    EXPECT_EQ(panel->currentLine(), 0);
    at(2010);  // 0.0033 of a 3 s line: below the step that is drawn
    frame();
    EXPECT_EQ(panel->lineProgress(), 0);
    // 1500 of the 3000 ms between 2 s and 5 s have passed, far above the smallest step that is
    // drawn.
    at(3500);
    frame();
    EXPECT_NEAR(panel->lineProgress(), 0.5, 1e-9);

    ASSERT_TRUE(finish(player->pause()));
    frame(40);
    EXPECT_FALSE(panel->ticking()) << "paused and at rest: no frames";
    // This goes through the player, not at(), and the line is checked before any frame runs: the
    // panel must react to the seek itself.
    ASSERT_TRUE(finish(player->seek(16s)));
    EXPECT_EQ(panel->currentLine(), 5) << "a seek while paused still moves the lyrics";
    EXPECT_TRUE(panel->ticking()) << "until the glide ends";
    frame(40);
    EXPECT_FALSE(panel->ticking());
    EXPECT_NEAR(placeOf(5), LyricsPanel::followAlignment, 0.01);

    // Playing synced lyrics would tick if the panel were visible, so hiding is the only reason
    // left for it to rest.
    panel->hide();
    ASSERT_TRUE(finish(player->play()));
    EXPECT_FALSE(panel->ticking()) << "a hidden panel asks for no frames";
}

TEST_F(LyricsPanelTest, ReducedMotionJumpsInsteadOfGliding) {
    // The gate is one instance for the whole process, so the setting is put back at the end or
    // later tests would jump instead of gliding.
    AnimationGate::instance().setReducedMotion(true);
    playing(QStringLiteral("a"), 0);
    panel = make(track(QStringLiteral("a"), 1));
    at(20500);
    frame();
    EXPECT_EQ(panel->currentLine(), 6);
    EXPECT_FALSE(panel->following());
    EXPECT_NEAR(placeOf(6), LyricsPanel::followAlignment, 0.01);
    AnimationGate::instance().setReducedMotion(false);
}

TEST_F(LyricsPanelTest, ANewSizeFollowsTheCurrentLineAgain) {
    playing(QStringLiteral("a"), 0);
    panel = make(track(QStringLiteral("a"), 1));
    at(20500);
    frame(40);
    panel->setCardSize(240);
    EXPECT_FALSE(panel->following()) << "the follow waits for the next turn";
    // The resize only queues the follow; running the event loop once starts it.
    QApplication::processEvents();
    EXPECT_TRUE(panel->following());
    frame(30);
    EXPECT_NEAR(placeOf(6), LyricsPanel::followAlignment, 0.01);
}

TEST_F(LyricsPanelTest, AnOffsetLeftOffTheLineIsHealedWithinThirtyFrames) {
    playing(QStringLiteral("a"), 0);
    panel = make(track(QStringLiteral("a"), 1));
    at(20500);
    frame(40);
    // A new size without the turn that follows it: only the periodic check puts it right.
    panel->setCardSize(260);
    // Multiplying the share by the free room turns it back into pixels, the unit of healSlack.
    // This proves the offset is wrong enough for the check to act on.
    EXPECT_GT(std::abs(placeOf(6) - LyricsPanel::followAlignment) * (panel->viewportHeight() - panel->lineBox(6).height()),
              LyricsPanel::healSlack);
    // Up to 30 frames pass before the periodic check comes round, then 27 more cover the glide it
    // starts.
    frame(30 + 27);
    EXPECT_NEAR(placeOf(6), LyricsPanel::followAlignment, 0.01);
}

TEST_F(LyricsPanelTest, CachedLyricsShowAtOnceAndALateAnswerIsDropped) {
    panel = make(track(QStringLiteral("a"), 1));
    EXPECT_TRUE(panel->lyrics());
    panel.reset();
    panel = make(track(QStringLiteral("a"), 1));
    EXPECT_FALSE(panel->loading()) << "from the cache, without a loading frame";
    // The second panel uses the same service, so the reader was asked only once for both.
    EXPECT_EQ(lookups, 1);

    // Set only after song a is cached. Going back to a therefore needs no lookup, while p stays
    // stuck at the gate.
    hold = true;
    panel->setTrack(track(QStringLiteral("p"), 2));
    EXPECT_TRUE(panel->loading()) << "a first lookup shows the cover alone";
    panel->setTrack(track(QStringLiteral("a"), 1));
    EXPECT_FALSE(panel->loading());
    // The answer for p arrives while a is shown. It is plain text, so a synced result proves that
    // it did not replace a's lyrics.
    gate->finish();
    clock.advance(0);
    QApplication::processEvents();
    ASSERT_TRUE(panel->lyrics());
    EXPECT_TRUE(panel->lyrics()->synced) << "the answer for the song left behind is ignored";
    // The gate is already finished, so TearDown must not finish it again.
    hold = false;
}

TEST_F(LyricsPanelTest, PlainLyricsScrollOnlyByHand) {
    playing(QStringLiteral("p"), 0);
    // The smaller card makes ten plain lines overflow, which gives the scroll limits something to
    // act on.
    panel = make(track(QStringLiteral("p"), 2), 200);
    ASSERT_TRUE(panel->lyrics());
    EXPECT_FALSE(panel->lyrics()->synced);
    EXPECT_EQ(panel->footerText(), QStringLiteral("Embedded lyrics (not synced)"));
    EXPECT_FALSE(panel->ticking());
    panel->scrollBy(50);
    EXPECT_EQ(panel->scrollOffset(), 50);
    at(60000);
    frame(40);
    EXPECT_EQ(panel->scrollOffset(), 50) << "the user's offset stays";
    // 50 - 500 would be negative, so the offset stops at 0; the huge step below stops at maxScroll
    // in the same way.
    panel->scrollBy(-500);
    EXPECT_EQ(panel->scrollOffset(), 0);
    panel->scrollBy(1e6);
    EXPECT_EQ(panel->scrollOffset(), panel->maxScroll());
    EXPECT_GT(panel->maxScroll(), 0);
}

TEST_F(LyricsPanelTest, NoLyricsShowTheEmptyCard) {
    panel = make(track(QStringLiteral("z"), 9));
    EXPECT_FALSE(panel->loading());
    EXPECT_FALSE(panel->lyrics());
    EXPECT_EQ(panel->footerText(), QString());
    EXPECT_FALSE(panel->ticking());
    // make() also passes null as the third service, so that one is not what makes the constructor
    // throw.
    EXPECT_THROW(LyricsPanel(LyricsPanelServices{player.get(), nullptr, nullptr}, Track{}, 300, 12),
                 std::invalid_argument);
}

}  // namespace
}  // namespace orlun
