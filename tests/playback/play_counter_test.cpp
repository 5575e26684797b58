// Play counting against the real player over the fake engine, in virtual time.

#include "playback/fake_audio_engine.h"
#include "playback/play_counter.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

using namespace std::chrono_literals;
using Us = PlayCounter::Duration;

TEST(PlayCounterRules, Thresholds) {
    EXPECT_FALSE(PlayCounter::isShort(0s));
    EXPECT_TRUE(PlayCounter::isShort(1us));
    EXPECT_TRUE(PlayCounter::isShort(30s));
    EXPECT_FALSE(PlayCounter::isShort(30s + 1us));
    EXPECT_EQ(PlayCounter::needed(30s), std::nullopt);
    EXPECT_EQ(PlayCounter::needed(0s), std::nullopt);
    EXPECT_EQ(PlayCounter::needed(31s), Us(15'500'000));
    EXPECT_EQ(PlayCounter::needed(Us(30'000'001)), Us(15'000'000));  // rounded toward zero
    EXPECT_EQ(PlayCounter::needed(480s), 240s);
    EXPECT_EQ(PlayCounter::needed(600s), 240s);
    EXPECT_EQ(PlayCounter::shortNeeded(30s), 27s);
    EXPECT_EQ(PlayCounter::shortNeeded(Us(5)), Us(5));  // 4.5 rounds up
    EXPECT_EQ(PlayCounter::shortNeeded(Us(11)), Us(10));  // 9.9
}

// One song playing in a one-song queue; the counter ticks on the same manual clock.
class PlayCounterTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = std::make_unique<Player>(engine, clock);
        run(player->setup(EqSettings::flat()));
        counter = std::make_unique<PlayCounter>(*player, [this](const Track& t) { counted << t.path; },
                                                clock);
    }
    void TearDown() override {
        counter.reset();
        engine.openGates();
        clock.advance(0);
        player.reset();
        clock.advance(60'000);
    }
    // Starts an operation and runs the loop's pending turns (virtual time does not move).
    void run(QCoro::Task<> task) {
        [](QCoro::Task<> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task));
        clock.advance(0);
    }
    // Starts a song of the given length from 0:00.
    void playSong(std::chrono::milliseconds length) {
        auto song = std::make_shared<Track>();
        song->id = ++lastId;  // every play is another song: the counter follows it afresh
        song->path = QStringLiteral("/music/song.mp3");
        song->duration = length;
        engine.length = length;
        QList<TrackRef> list;
        list.append(song);
        run([](Player* p, QList<TrackRef> songs) -> QCoro::Task<> {
            auto playing = p->playList(std::move(songs), 0);
            co_await std::move(playing);
        }(player.get(), std::move(list)));
        ASSERT_TRUE(engine.isPlaying());
    }
    // Position of the engine, rounded to ms.
    qint64 atMs() const { return qint64(engine.position().count() / 1000); }

    ManualClock clock;
    testing::FakeAudioEngine engine{clock};
    std::unique_ptr<Player> player;
    std::unique_ptr<PlayCounter> counter;
    QStringList counted;
    qint64 lastId = 0;
};

// A script of playing, seeking, pausing and finishing, with the plays counted so far checked
// along the way. The counter starts with the song; its first tick (0:00.5) begins the play.
struct Step {
    enum Kind { play, seek, pause, resume, moveWhilePaused, finish, expect, expectListened } kind;
    qint64 ms;  // play: how long; seek, moveWhilePaused: where to; expect: plays; expectListened: ms
};

struct Case {
    const char* name;
    qint64 lengthMs;
    std::vector<Step> steps;
};

TEST_F(PlayCounterTest, ScriptsInVirtualTime) {
    using S = Step;
    const std::vector<Case> cases = {
        {"31 s song counts once 15.5 s were listened",
         31'000,
         {{S::play, 15'500}, {S::expectListened, 15'000}, {S::expect, 0},
          {S::play, 500}, {S::expectListened, 15'500}, {S::expect, 1},
          {S::play, 14'500}, {S::finish, 0}, {S::expect, 1}}},
        {"10 min song counts at 240 s, not at half its length",
         600'000,
         {{S::play, 240'000}, {S::expect, 0}, {S::play, 500}, {S::expect, 1},
          {S::play, 100'000}, {S::expect, 1}}},
        {"30 s song counts only when it finishes",
         30'000,
         {{S::play, 29'500}, {S::expect, 0}, {S::play, 500}, {S::finish, 0}, {S::expect, 1}}},
        {"30 s song with too little listened does not count",
         30'000,
         {{S::play, 2'000}, {S::seek, 20'000}, {S::play, 10'000}, {S::finish, 0}, {S::expect, 0}}},
        {"seeking forward adds nothing",
         60'000,
         {{S::play, 10'000}, {S::seek, 50'000}, {S::play, 5'000}, {S::expectListened, 14'000},
          {S::expect, 0}}},
        {"seeking back to 0:02 from 1:00 restarts the play",
         600'000,
         {{S::play, 60'000}, {S::seek, 2'000}, {S::play, 500}, {S::expectListened, 0},
          {S::play, 1'000}, {S::expectListened, 1'000}}},
        {"seeking back to 0:10 from 1:00 keeps the play",
         600'000,
         {{S::play, 60'000}, {S::seek, 10'000}, {S::play, 1'000}, {S::expectListened, 60'000}}},
        {"paused playback adds nothing even when the position moves",
         600'000,
         {{S::play, 10'000}, {S::pause, 0}, {S::moveWhilePaused, 11'000}, {S::play, 1'000},
          {S::moveWhilePaused, 12'000}, {S::play, 2'000}, {S::expectListened, 9'500},
          {S::resume, 0}, {S::play, 1'000}, {S::expectListened, 10'500}}},
        {"a song counted once is not counted again when it finishes",
         40'000,
         {{S::play, 21'000}, {S::expect, 1}, {S::play, 19'000}, {S::finish, 0}, {S::expect, 1}}},
        {"a song of length 0 never counts",
         0,
         {{S::play, 300'000}, {S::finish, 0}, {S::expect, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counted.clear();
        counter->stop();
        playSong(std::chrono::milliseconds(c.lengthMs));
        counter->start();
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::play: clock.advance(s.ms); break;
            case Step::seek: run(player->seek(std::chrono::milliseconds(s.ms))); break;
            case Step::pause: run(player->pause()); break;
            case Step::resume: run(player->play()); break;
            case Step::moveWhilePaused: engine.setPosition(std::chrono::milliseconds(s.ms)); break;
            case Step::finish: engine.endQueue(); clock.advance(0); break;
            case Step::expect: EXPECT_EQ(counted.size(), s.ms) << "at " << atMs() << " ms"; break;
            case Step::expectListened:
                EXPECT_EQ(counter->listened(), std::chrono::milliseconds(s.ms)) << "at " << atMs() << " ms";
                break;
            }
        }
        counter->stop();
        run(player->pause());
        clock.advance(1'000);
    }
}

// The last tick came 1.5 s before the end of a short song: the finish adds those 1.5 s only
// when the time since that tick, plus 0.5 s, covers them.
TEST_F(PlayCounterTest, FinishAddsTheLastStepOnlyWhenWallTimeCoversIt) {
    for (const auto& [wallMs, expected] : std::vector<std::pair<qint64, int>>{{1'000, 1}, {900, 0}}) {
        SCOPED_TRACE(wallMs);
        counted.clear();
        playSong(10s);  // needs 9 s
        // Ticks by hand: the play begins at 0:00 and 8.5 s are listened by 0:08.5.
        counter->_tick();
        for (int i = 0; i < 17; ++i) {
            clock.advance(500);
            counter->_tick();
        }
        ASSERT_EQ(counter->listened(), 8'500ms);
        // The engine then jumps to the end faster than real time.
        clock.advance(wallMs);
        counter->_onEnded(player->current());
        EXPECT_EQ(counted.size(), expected);
        run(player->pause());
    }
}

}  // namespace
}  // namespace orlun
