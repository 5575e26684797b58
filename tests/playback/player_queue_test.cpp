// Queue edits: play next, add to queue, move, remove, remove by test and shuffle, as
// sequences of operations and the order they leave behind.

#include "player_fixture.h"

namespace orlun::testing {
namespace {

// Runs edits against a player that is already playing and compares what they leave behind. The
// player keeps two orders, the queue that plays and the chosen order that shuffle off goes back
// to, plus the current index and the size of the up-next block right behind the current song. Each
// case starts `list` at `start`, applies `ops` in turn and then checks all four. Later tests call
// the two order functions directly, or cover shuffle, starts and the calls the engine receives.
struct QueueCase {
    const char* what;
    const char* list;
    int start;
    std::vector<const char*> ops;
    const char* queue;
    int index;
    int added;
    const char* ordered;
};

// googletest finds this by argument lookup and prints a failing case by its description; without
// it the struct would appear as raw bytes.
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.what; }

class PlayerQueueTest : public PlayerFixture, public ::testing::WithParamInterface<QueueCase> {
protected:
    // "next x", "add x", "move f t", "remove i", "drop x" (remove by title),
    // "reach i" (the engine moved on to i by itself), "back i" (the engine restarted at i),
    // "shuffle on", "shuffle off".
    void apply(const QString& op) {
        // A failed ASSERT below returns from apply only, so the calling loop still goes on to the
        // next op.
        const QStringList w = op.split(u' ');
        if (w[0] == u"next") {
            ASSERT_TRUE(finish(player->playNext(song(w[1]))));
        } else if (w[0] == u"add") {
            ASSERT_TRUE(finish(player->addToQueue(song(w[1]))));
        } else if (w[0] == u"move") {
            ASSERT_TRUE(finish(player->move(w[1].toInt(), w[2].toInt())));
        } else if (w[0] == u"remove") {
            ASSERT_TRUE(finish(player->removeAt(w[1].toInt())));
        } else if (w[0] == u"drop") {
            const QString title = w[1];
            // Only the end of the operation is checked, not its count, because dropping the
            // current song's title may rightly remove nothing.
            ASSERT_TRUE(result(player->removeWhere([title](const Track& t) {
                            return t.title == title;
                        })).has_value());
        } else if (w[0] == u"reach") {
            // The flag tells a move onwards from a restart. From index 1 with three songs up next,
            // "reach 2" leaves two of them, so a following add lands at 2 + 2 + 1 = 5.
            engine.advanceTo(w[1].toInt(), true);
        } else if (w[0] == u"back") {
            engine.advanceTo(w[1].toInt(), false);
        } else if (w[0] == u"shuffle") {
            ASSERT_TRUE(finish(player->setShuffle(w[1] == u"on")));
        } else {
            FAIL() << "unknown op " << op.toStdString();
        }
    }
};

TEST_P(PlayerQueueTest, LeavesTheExpectedOrder) {
    const QueueCase& c = GetParam();
    playing(QString::fromUtf8(c.list), c.start);
    for (const char* op : c.ops) {
        SCOPED_TRACE(op);
        apply(QString::fromUtf8(op));
    }
    // The index and block size are checked along with the order, since a wrong one would only show
    // later, when the next edit lands in the wrong place.
    EXPECT_EQ(names(player->queue()), QString::fromUtf8(c.queue));
    EXPECT_EQ(player->index(), c.index);
    EXPECT_EQ(player->added(), c.added);
    EXPECT_EQ(names(player->ordered()), QString::fromUtf8(c.ordered));
}

// In the first case the current song c is at 1. "next a" and "next b" both insert at 2, giving c b
// a, and "add d" goes behind the block of two at 1 + 2 + 1 = 4, which makes the block three long.
// An edit before the current song shifts the index instead, and a removal inside the block shrinks
// it.
const QueueCase queueCases[] = {
    {"play next stacks in front of earlier ones, add goes behind them", "x c y", 1,
     {"next a", "next b", "add d"}, "x c b a d y", 1, 3, "x c b a d y"},
    {"songs reached leave the up-next block", "x c y", 1,
     {"next a", "next b", "add d", "reach 2", "add e"}, "x c b a d e y", 2, 3, "x c b a d e y"},
    {"a start that skipped unreadable songs leaves the block by as many", "x c y", 1,
     {"next a", "next b", "add d", "back 4", "add e"}, "x c b a d e y", 4, 1,
     "x c b a d e y"},
    {"going back empties the up-next block", "x c y", 1, {"next a", "back 0", "add d"},
     "x d c a y", 0, 1, "x d c a y"},
    {"add with nothing placed goes right after the current song", "a b c", 0, {"add d"},
     "a d b c", 0, 1, "a d b c"},
    {"the same song placed next stays two entries; removing it drops the later copy", "a b",
     0, {"next b", "remove 1"}, "a b", 0, 0, "a b"},
    {"moving the current song carries the index", "a b c d", 1, {"move 1 3"}, "a c d b", 3,
     0, "a c d b"},
    {"moving a song from before to after the current one", "a b c d", 2, {"move 0 3"},
     "b c d a", 1, 0, "b c d a"},
    {"moving a song from after to before the current one", "a b c d", 1, {"move 3 0"},
     "d a b c", 2, 0, "d a b c"},
    {"moves outside the queue change nothing", "a b c", 1, {"move 0 3", "move -1 0", "move 2 2"},
     "a b c", 1, 0, "a b c"},
    {"the current song cannot be removed", "a b c", 1, {"remove 1", "remove 3", "remove -1"},
     "a b c", 1, 0, "a b c"},
    {"removing before the current song moves the index back", "a b c", 1, {"remove 0"},
     "b c", 0, 0, "b c"},
    {"removing from the up-next block shrinks it", "x c y", 1,
     {"next a", "next b", "remove 3"}, "x c b y", 1, 1, "x c b y"},
    {"remove by test drops every copy before and after", "a b a c", 1, {"drop a"}, "b c", 0,
     0, "b c"},
    {"remove by test keeps the current song", "a b c", 1, {"drop b"}, "a b c", 1, 0, "a b c"},
    {"remove by test inside the up-next block", "x c y", 1, {"next a", "next b", "drop a"},
     "x c b y", 1, 1, "x c b y"},
    {"shuffle on and off keeps the up-next songs behind the current one", "a b c d e", 1,
     {"next x", "add y", "shuffle on", "shuffle off"}, "a b x y c d e", 1, 2,
     "a b x y c d e"},
};

// The generated test names end in the position within the array, so a case inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, PlayerQueueTest, ::testing::ValuesIn(queueCases));

using PlayerQueue = PlayerFixture;

// The order rules on their own, with crafted lists that the player's edits rarely produce;
// "shuffling" keeps the order so that the result is exact.
TEST_F(PlayerQueue, ShuffleArrangementTakesEachUpNextSongOutOfTheChosenOrderOnce) {
    // The block is the `added` entries after `index` in `queue`, and `ordered` is the chosen order
    // to arrange from. For queue "a y b" and chosen order "y a b", y is taken out of its old
    // place, leaving "a b", and put back behind a: "a y b" with index 0. With `on`, the current
    // song and its block come first and the rest follows.
    struct Case {
        const char* what;
        const char* queue;
        int index;
        int added;
        const char* ordered;
        bool on;
        const char* result;
        int resultIndex;
    } cases[] = {
        {"block song found after the current one", "a y b", 0, 1, "a y b", false, "a y b", 0},
        {"block song only before the current one", "a y b", 0, 1, "y a b", false, "a y b", 0},
        {"block song only before, shuffle on", "a y b", 0, 1, "y a b", true, "a y b", 0},
        {"current song missing from the chosen order", "c y", 0, 1, "a y b", false, "c y a b",
         0},
        {"block longer than the queue is cut at its end", "a b", 0, 5, "a b", false, "a b", 0},
        {"songs chosen before the current one go back before it", "a b c", 0, 0, "b c a",
         false, "b c a", 2},
        {"shuffle on puts the current song and its block first", "p q c y z", 2, 1,
         "p q c y z", true, "c y p q z", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both lists come from the fixture's song table, so the same letter in each is the same
        // Track object.
        const auto arranged = arrangeForShuffle(list(c.queue), c.index, c.added, list(c.ordered),
                                                c.on, [](QList<TrackRef>&) {});
        EXPECT_EQ(names(arranged.queue), c.result);
        EXPECT_EQ(arranged.index, c.resultIndex);
    }
}

TEST_F(PlayerQueue, RemovedSongLeavesTheChosenOrderAtTheRightPlace) {
    // `queuePos` is where the song stood in the queue, and `drop` is the entry to take out of the
    // chosen order, -1 for none. In "y a y" with a current, an up-next y is looked for behind a
    // first, which gives 2 and not 0. Without shuffle the queue position itself is used, but only
    // if that song is there: z at 1 in "a b" gives -1. Under shuffle positions don't correspond,
    // so the first copy goes.
    struct Case {
        const char* what;
        const char* ordered;
        const char* song;
        const char* current;
        bool inUpNext;
        bool shuffled;
        int queuePos;
        int drop;
    } cases[] = {
        {"up next: the copy after the current song", "y a y", "y", "a", true, false, 1, 2},
        {"up next: none after it, the first other copy", "y a", "y", "a", true, false, 1, 0},
        {"up next: never the current song's own entry", "a b", "a", "a", true, false, 1, -1},
        {"not shuffled: the same position", "y a y", "y", "a", false, false, 2, 2},
        {"shuffled: the first copy", "y a y", "y", "a", false, true, 2, 0},
        {"not there at all", "a b", "z", "a", false, false, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(orderedPositionToDrop(list(c.ordered), song(c.song), song(c.current),
                                        c.inUpNext, c.shuffled, c.queuePos),
                  c.drop);
    }
}

TEST_F(PlayerQueue, ShuffleOffAfterReachingARandomSongPutsItAtItsChosenPlace) {
    playing("a b c d e", 0);
    ASSERT_TRUE(finish(player->setShuffle(true)));
    ASSERT_EQ(player->queue().first(), song("a"));
    // Index 2 holds a random song here, so the test has to remember which one it is before shuffle
    // is switched off.
    engine.advanceTo(2, true);
    const TrackRef now = player->current();
    ASSERT_TRUE(finish(player->setShuffle(false)));
    EXPECT_EQ(names(player->queue()), "a b c d e");
    EXPECT_EQ(player->current(), now);
    // No song occurs twice in this list, so indexOf finds the current entry and not another copy.
    EXPECT_EQ(player->index(), int(player->queue().indexOf(now)));
}

TEST_F(PlayerQueue, ShuffleOnKeepsEverySongOnceWithTheCurrentFirst) {
    playing("a b c d e f g h", 3);
    ASSERT_TRUE(finish(player->playNext(song("x"))));
    ASSERT_TRUE(finish(player->setShuffle(true)));
    EXPECT_TRUE(player->shuffled());
    EXPECT_EQ(player->index(), 0);
    // This stops the test before the two lookups below could read past the end of a short queue.
    ASSERT_GE(player->queue().size(), 2);
    EXPECT_EQ(player->queue()[0], song("d"));
    EXPECT_EQ(player->queue()[1], song("x"));
    // The order behind the first two is random, so the names are sorted and compared as a set; a
    // lost or doubled song would still show.
    QStringList sorted = names(player->queue()).split(u' ');
    sorted.sort();
    EXPECT_EQ(sorted.join(u' '), "a b c d e f g h x");
    // The chosen order is kept for switching shuffle off.
    EXPECT_EQ(names(player->ordered()), "a b c d x e f g h");
}

// Index 9 is past the end of five songs and is clamped to 4, which is e. The chosen song moves to
// the front of the queue, so the index is 0 in each case, while the chosen order stays as given.
TEST_F(PlayerQueue, ShuffledListStartsWithTheChosenSong) {
    struct Case {
        int index;
        const char* first;
    } cases[] = {{2, "c"}, {0, "a"}, {9, "e"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Player::PlayOptions options;
        options.shuffled = true;
        ASSERT_EQ(result(player->playList(list("a b c d e"), c.index, options)), true);
        EXPECT_EQ(player->queue().first(), song(c.first));
        EXPECT_EQ(player->index(), 0);
        QStringList sorted = names(player->queue()).split(u' ');
        sorted.sort();
        EXPECT_EQ(sorted.join(u' '), "a b c d e");
        EXPECT_EQ(names(player->ordered()), "a b c d e");
    }
    // A negative index picks the first song at random among all of them.
    Player::PlayOptions options;
    options.shuffled = true;
    QSet<QString> firsts;
    // With an even pick, one given song stays away from the front in all 60 starts with a chance
    // of (2/3)^60, about 3 in 100 billion, so the test does not fail by bad luck.
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(result(player->playList(list("a b c"), -1, options)), true);
        firsts.insert(player->queue().first()->title);
        EXPECT_EQ(player->queue().size(), 3);
    }
    EXPECT_EQ(firsts.size(), 3);
}

TEST_F(PlayerQueue, EditsReachTheEngineOnlyWhileItHasASong) {
    playing("x c y", 1);
    ASSERT_TRUE(finish(player->playNext(song("a"))));
    ASSERT_TRUE(finish(player->cycleRepeat()));  // all
    ASSERT_TRUE(finish(player->cycleRepeat()));  // one: the engine holds only this song
    ASSERT_TRUE(finish(player->cycleRepeat()));  // off
    // The number after @ is the current index within the list sent. Repeating one song sends a
    // list of just c, hence @0, and turning repeat off has to send the full list again with @1.
    EXPECT_EQ(engine.calls, QStringList({"replaceQueue x,c,a,y @1", "replaceQueue x,c,a,y @1",
                                         "replaceQueue c @0", "replaceQueue x,c,a,y @1"}));

    // Stopping the engine directly leaves the player's queue and index as they were, so the edit
    // that follows has a place to go but no engine song to update.
    ASSERT_TRUE(finish(engine.stop()));
    engine.calls.clear();
    ASSERT_TRUE(finish(player->addToQueue(song("d"))));
    EXPECT_TRUE(engine.calls.isEmpty());
    // The next start passes the whole queue.
    ASSERT_TRUE(finish(player->play()));
    EXPECT_EQ(engine.calls, QStringList({"playQueue x,c,a,d,y @1 0ms"}));
}

TEST_F(PlayerQueue, RemoveWhereAnswersHowManyLeftTheQueue) {
    playing("a b a c b", 2);
    const TrackRef b = song("b");
    // The test compares addresses, which matches both copies because the fixture queues one object
    // per name. They stood at 1 and 4; only the first was before the current song, so the index
    // goes from 2 to 1.
    auto count = result(player->removeWhere([&](const Track& t) { return &t == b.get(); }));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(names(player->queue()), "a a c");
    EXPECT_EQ(player->index(), 1);
    count = result(player->removeWhere([](const Track&) { return false; }));
    // An operation that had not ended would give an empty optional, which does not equal 0.
    EXPECT_EQ(count, 0);
}

TEST_F(PlayerQueue, WithoutACurrentSongPlayNextAndAddStartTheSong) {
    ASSERT_TRUE(finish(player->playNext(song("a"))));
    EXPECT_EQ(names(player->queue()), "a");
    EXPECT_EQ(player->index(), 0);
    ASSERT_TRUE(finish(player->setShuffle(true)));
    // The end of the queue leaves the last song current, so the add below places b behind it
    // instead of starting it.
    engine.endQueue();
    clock.advance(0);
    ASSERT_TRUE(player->hasEnded());
    ASSERT_TRUE(finish(player->addToQueue(song("b"))));  // still current: placed behind it
    EXPECT_EQ(names(player->queue()), "a b");
}

TEST_F(PlayerQueue, PlayListRefusesAnEmptyListAndOneDuringAStart) {
    EXPECT_EQ(result(player->playList({}, 0)), false);
    // The next playQueue call waits until openGates, which holds the player in the middle of a
    // start.
    engine.hangNext("playQueue");
    auto first = launch(player->playList(list("a b"), 1));
    clock.advance(0);
    EXPECT_FALSE(first->has_value());
    ASSERT_TRUE(player->isStarting());
    EXPECT_EQ(result(player->playList(list("c d"), 0)), false);
    // The refused list must leave no trace: the queue is still the one being started.
    EXPECT_EQ(names(player->queue()), "a b");
    engine.openGates();
    EXPECT_EQ(*first, true);
    EXPECT_FALSE(player->isStarting());
    EXPECT_EQ(result(player->playList(list("c d"), 5)), true);
    EXPECT_EQ(player->index(), 1);  // clamped
}

}  // namespace
}  // namespace orlun::testing
