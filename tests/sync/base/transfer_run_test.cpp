// The transfer run model: items from the plan and the events, finish orders, liveness and
// the lane the screen shows.
#include "sync/base/transfer_run.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

// Both the run and its events take their time as an argument, so one fixed instant makes every age
// in these tests exact, with no dependence on the real clock.
const QDateTime kT0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

// The defaults describe a download with no byte counts and no reason. Side is "client" in every
// event, even when a test applies it to a run created for the server.
TransferEvent ev(TransferEventKind kind, const QString& track, const QString& direction = QStringLiteral("down"),
                 qint64 bytes = 0, qint64 size = 0, std::optional<QString> reason = std::nullopt) {
    TransferEvent e;
    e.kind = kind;
    e.deviceId = QStringLiteral("peer");
    e.side = QStringLiteral("client");
    e.trackId = track;
    e.direction = direction;
    e.bytes = bytes;
    e.size = size;
    e.reason = std::move(reason);
    return e;
}

TEST(TransferRunModel, EventsMoveItemsAndNumberTheirFinishes) {
    TransferRun run(QStringLiteral("client"),
                    {{QStringLiteral("t1"), QStringLiteral("down"), 100},
                     {QStringLiteral("t1"), QStringLiteral("down"), 999},  // the first one wins
                     {QStringLiteral("t2"), QStringLiteral("up"), 50}},
                    kT0);
    ASSERT_EQ(run.items().size(), 2u);
    EXPECT_EQ(run.items()[0].second.size, 100);
    EXPECT_EQ(run.laneDirection(), QStringLiteral("down"));
    EXPECT_TRUE(run.busy());

    // 40 of 100 bytes gives the fraction 0.4 and makes t1 the active item.
    run.apply(ev(TransferEventKind::progress, QStringLiteral("t1"), QStringLiteral("down"), 40, 100), kT0);
    ASSERT_TRUE(run.current());
    EXPECT_DOUBLE_EQ(run.current()->frac(), 0.4);
    run.apply(ev(TransferEventKind::progress, QStringLiteral("t2"), QStringLiteral("up"), 10), kT0);
    EXPECT_EQ(run.current()->trackId, QStringLiteral("t1"));  // the first active one
    // The event carries no byte counts, yet the finished item later shows 100 done, because the
    // planned size fills in. With t1 finished, the lane turns to t2, the item still active.
    run.apply(ev(TransferEventKind::done, QStringLiteral("t1"), QStringLiteral("down")), kT0);
    EXPECT_EQ(run.laneDirection(), QStringLiteral("up"));
    run.apply(ev(TransferEventKind::done, QStringLiteral("t2"), QStringLiteral("up")), kT0);
    // An item the plan did not name joins the run.
    run.apply(ev(TransferEventKind::failed, QStringLiteral("t3"), QStringLiteral("down"), 0, 0,
                 QStringLiteral("missing")),
              kT0);
    EXPECT_FALSE(run.busy());
    // Failures take a finish number as well: t1 gets 1, t2 gets 2 and t3 gets 3.
    EXPECT_EQ(run.finishCount, 3);
    // The latest finish comes first, so t2 with order 2 precedes t1 with order 1.
    const auto done = run.finished(RunItemState::done);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].trackId, QStringLiteral("t2"));
    EXPECT_EQ(done[0].order, 2);
    EXPECT_EQ(done[1].order, 1);
    EXPECT_EQ(done[1].done, 100);
    const auto failed = run.of(RunItemState::failed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].reason, QStringLiteral("missing"));
    EXPECT_EQ(failed[0].order, 3);
    // Both halves of the pair include the failed t3 beside the finished t1, which gives 2 and 2
    // for "down".
    EXPECT_EQ(run.count(QStringLiteral("down")), std::make_pair(2, 2));
    EXPECT_EQ(run.count(QStringLiteral("up")), std::make_pair(1, 1));
    EXPECT_EQ(run.laneDirection(), QStringLiteral("down"));  // the latest finish
    // A failed download still counts as left to fetch. The finished t1 does not, nor does t2,
    // which is an upload.
    EXPECT_EQ(run.downLeft(), QSet<QString>{QStringLiteral("t3")});

    // A paused failure and an interruption put the item back; a later progress revives it.
    run.apply(ev(TransferEventKind::failed, QStringLiteral("t3"), QStringLiteral("down"), 0, 0,
                 QStringLiteral("paused")),
              kT0);
    // The pointer is read again after the next progress event and after the cancel, so both must
    // change this item in place.
    const RunItem* t3 = run.item(QStringLiteral("down"), QStringLiteral("t3"));
    ASSERT_TRUE(t3);
    EXPECT_EQ(t3->state, RunItemState::waiting);
    EXPECT_FALSE(t3->reason);
    // Going back to waiting also gives up the finish number; 0 means that the item has no place in
    // the finish order.
    EXPECT_EQ(t3->order, 0);
    run.apply(ev(TransferEventKind::progress, QStringLiteral("t3"), QStringLiteral("down"), 5, 0), kT0);
    EXPECT_EQ(t3->state, RunItemState::active);
    EXPECT_DOUBLE_EQ(t3->frac(), 0.0);  // no size: no fraction
    // Cancelling returns the active item to waiting and ends liveness at once: the check uses kT0,
    // when no time has passed since the last event.
    run.cancel();
    EXPECT_TRUE(run.cancelled);
    EXPECT_EQ(t3->state, RunItemState::waiting);
    EXPECT_FALSE(run.isLive(kT0));
}

// With no items to go by, the lane follows the side: "up" for a server and "down" for a client.
// The done event then adds its unplanned item and numbers it 1. It reports 0 bytes but a size of
// 7, and the item ends with 7 done.
TEST(TransferRunModel, AnEmptyPlanThenADoneGivesOrderOne) {
    TransferRun run(QStringLiteral("server"), {}, kT0);
    EXPECT_EQ(run.laneDirection(), QStringLiteral("up"));
    EXPECT_EQ(TransferRun(QStringLiteral("client"), {}, kT0).laneDirection(), QStringLiteral("down"));
    run.apply(ev(TransferEventKind::done, QStringLiteral("t"), QStringLiteral("down"), 0, 7), kT0);
    ASSERT_EQ(run.items().size(), 1u);
    EXPECT_EQ(run.items()[0].second.order, 1);
    EXPECT_EQ(run.items()[0].second.done, 7);
}

TEST(TransferRunModel, Liveness) {
    // The limit is exclusive: at 59,999 ms a client run is live, at 60,000 ms it is not. A server
    // run that has not ended ignores age, so an hour (3,600,000 ms) changes nothing. Once ended,
    // it stays live for the same minute only if every item finished; with items left it is over
    // even at age 0.
    struct Case {
        const char* what;
        QString side;
        bool ended;
        bool leftBusy;
        qint64 ageMs;
        bool live;
    } cases[] = {
        {"client, 59 s", QStringLiteral("client"), false, false, 59'999, true},
        {"client, 60 s", QStringLiteral("client"), false, false, 60'000, false},
        {"server, session open, old", QStringLiteral("server"), false, true, 3'600'000, true},
        {"server ended with items left", QStringLiteral("server"), true, true, 0, false},
        {"server ended, all finished, 59 s", QStringLiteral("server"), true, false, 59'000, true},
        {"server ended, all finished, 60 s", QStringLiteral("server"), true, false, 60'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start and the optional done event both happen at kT0, so ageMs is the time since the
        // last activity whether or not the item finished.
        TransferRun run(c.side, {{QStringLiteral("t"), QStringLiteral("down"), 10}}, kT0);
        if (!c.leftBusy) run.apply(ev(TransferEventKind::done, QStringLiteral("t")), kT0);
        run.ended = c.ended;
        EXPECT_EQ(run.isLive(kT0.addMSecs(c.ageMs)), c.live);
    }
}

}  // namespace
}  // namespace orlun
