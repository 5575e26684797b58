/*
 * These tests follow changes between stores: applyRemote takes a peer's batch in, changesSince
 * hands out what a given version vector lacks, and knownVector says how far each origin has been
 * stored without a gap. Most build remote changes by hand and feed them to one in-memory store
 * named "me", then look at the counts, the clock and the merged records. The last one lets three
 * harness peers exchange until they settle. Sequence numbers decide what is accepted, while the
 * clock stamps decide which value of a field wins.
 */
#include "sync/store/sync_store.h"
#include "sync_harness.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

using testing::seededSource;
using testing::SyncHarness;

Change remote(const QString& origin, qint64 seq, const QString& id, Json data,
              qint64 wall = SyncHarness::kStart) {
    Change c;
    c.origin = origin;
    c.seq = seq;
    // The sequence number doubles as the clock counter, so of two changes by one origin with the
    // same wall the later one also has the later stamp and wins.
    c.hlc = Hlc(wall, seq, origin);
    c.kind = QStringLiteral("track");
    c.id = id;
    c.data = std::move(data);
    return c;
}

struct Exchange : ::testing::Test {
    ManualClock clock{SyncHarness::kStart};
    std::unique_ptr<SyncStore> store =
        SyncStore::open(QStringLiteral("me"), QStringLiteral(":memory:"), clock, seededSource(9));
};

TEST_F(Exchange, PagesFollowOriginOrderAndStopAtTheLimit) {
    std::vector<Change> batch;
    // "o2" goes in first, so the order checked below cannot come from the order of arrival.
    for (int i = 1; i <= 1000; ++i) batch.push_back(remote("o2", i, "b", Json{{"n", i}}));
    for (int i = 1; i <= 1500; ++i) batch.push_back(remote("o1", i, "a", Json{{"n", i}}));
    EXPECT_EQ(store->log().applyRemote(batch).applied, 2500);

    const auto first = store->log().changesSince({});
    // The page holds 2000 changes: all 1500 of "o1", then the first 500 of "o2". A page may
    // therefore end in the middle of an origin.
    ASSERT_EQ(first.size(), 2000u);
    EXPECT_EQ(first.front().origin, "o1");
    EXPECT_EQ(first[1499].seq, 1500);
    EXPECT_EQ(first[1500].origin, "o2");
    EXPECT_EQ(first.back().seq, 500);

    // Asking again with the vector reached so far continues at "o2" number 501 and returns the
    // remaining 500.
    const auto second = store->log().changesSince({{"o1", 1500}, {"o2", 500}});
    ASSERT_EQ(second.size(), 500u);
    EXPECT_EQ(second.front().seq, 501);
    EXPECT_TRUE(store->log().changesSince(store->log().knownVector()).empty());
    // A peer ahead of us on some origin gets nothing of it.
    EXPECT_EQ(store->log().changesSince({{"o1", 9999}, {"o2", 999}}).size(), 1u);
}

TEST_F(Exchange, GapsStopAnOriginAndHeldChangesCountNothing) {
    store->log().applyRemote(
        {remote("o", 1, "t", Json{{"title", "1"}}), remote("o", 2, "t", Json{{"title", "2"}})});
    auto r = store->log().applyRemote({remote("o", 5, "t", Json{{"title", "5"}}),
                                 remote("o", 3, "t", Json{{"title", "3"}}),
                                 remote("p", 1, "u", Json{{"title", "p"}})});
    // Number 3 of "o" and number 1 of "p" are stored. Number 5 has no 4 before it, so it is left
    // out and "o" is reported as a gap, without holding up "p".
    EXPECT_EQ(r.applied, 2);
    EXPECT_EQ(r.gaps, std::set<QString>{"o"});
    EXPECT_EQ(store->log().knownVector(), (VersionVector{{"o", 3}, {"p", 1}}));

    r = store->log().applyRemote({remote("o", 2, "t", Json{{"title", "again"}})});
    // A number at or below the known one is a repeat: it is neither applied nor reported as a gap,
    // and its title "again" is dropped.
    EXPECT_EQ(r.applied, 0);
    EXPECT_TRUE(r.gaps.empty());

    // Unsorted changes of one origin are applied in sequence order.
    r = store->log().applyRemote({remote("o", 6, "t", Json{{"title", "6"}}),
                            remote("o", 4, "t", Json{{"title", "4"}}),
                            remote("o", 5, "t", Json{{"title", "5"}})});
    EXPECT_EQ(r.applied, 3);
    EXPECT_TRUE(r.gaps.empty());
    EXPECT_EQ(store->songs().track("t")->title(), "6");
}

TEST_F(Exchange, ChangesInThisDevicesNameAreRefusedAsAResetSignal) {
    store->lists().createPlaylist("mine");  // me#1
    const auto held = store->log().changesSince({});
    ASSERT_EQ(held.size(), 1u);
    // Our own change coming back is skipped quietly.
    auto r = store->log().applyRemote(held);
    EXPECT_EQ(r.applied, 0);
    EXPECT_FALSE(r.selfReset);

    // A peer holding more of "our" changes than we do: never adopted.
    Change forged = remote("me", 2, "t", Json{{"deleted", true}, {"trashFiles", true}});
    r = store->log().applyRemote({forged, remote("p", 1, "u", Json{{"title", "kept"}})});
    // The flag tells the caller that a peer knows more of this device's changes than the device
    // does. The rest of the batch is still applied, hence the count of 1.
    EXPECT_TRUE(r.selfReset);
    EXPECT_EQ(r.applied, 1);
    // Were the refused change counted here, the next own edit would skip number 2.
    EXPECT_EQ(store->log().knownVector().at("me"), 1);
    EXPECT_FALSE(store->songs().track("t"));
    EXPECT_EQ(store->songs().track("u")->title(), "kept");
    // The next own change still gets number 2.
    EXPECT_EQ(store->log()._edit("playlist", "x", Json{{"name", "n"}}).seq, 2);
}

TEST_F(Exchange, ClockValuesFarAheadAreStoredButNotAdopted) {
    // One millisecond past the limit, the nearest value that the clock must refuse.
    const qint64 ahead = clock.nowMs() + HlcClock::kMaxAheadMs + 1;
    store->log().applyRemote({remote("o", 1, "t", Json{{"title", "future"}}, ahead)});
    // The change keeps its stamp unaltered; only this device's clock declines to follow it.
    EXPECT_EQ(store->log().changeHlc("o", 1), Hlc(ahead, 1, "o").toString());
    EXPECT_LT(store->clock().last().wall(), ahead);
    const qint64 near = clock.nowMs() + 5000;
    store->log().applyRemote({remote("o", 2, "t", Json{{"title", "soon"}}, near)});
    // The accepted stamp was (near, 2), its counter being the sequence number, so the next own
    // stamp at that wall counts on to 3.
    EXPECT_EQ(store->clock().now(), Hlc(near, 3, "me"));
    // The answer is the stamp of the highest sequence number, not the greatest stamp: number 1
    // lies further in the future.
    EXPECT_EQ(store->log().latestHlcFrom("o"), Hlc(near, 2, "o").toString());
    EXPECT_FALSE(store->log().latestHlcFrom("nobody"));
    EXPECT_FALSE(store->log().changeHlc("o", 3));
}

// A counter too wide for the clock text is not adopted, but its wall is: an edit made here
// afterwards is stamped later and wins over the remote value.
TEST_F(Exchange, AnOversizedRemoteCounterStillMovesTheWallForLaterEdits) {
    const qint64 near = clock.nowMs() + 5000;
    Change c = remote("o", 1, "t", Json{{"title", "remote"}}, near);
    c.hlc = Hlc(near, Hlc::kMaxCounter + 1, "o");
    ASSERT_EQ(store->log().applyRemote({c}).applied, 1);
    const Change local = store->log()._edit(QStringLiteral("track"), QStringLiteral("t"), Json{{"title", "local"}});
    // The clock moved to the remote wall with its counter at the maximum. It cannot count further
    // there, so the edit is stamped one millisecond later with counter 0.
    EXPECT_EQ(local.hlc, Hlc(near + 1, 0, "me"));
    EXPECT_GT(local.hlc, c.hlc);
    const auto rows = store->_q("SELECT value FROM fields WHERE kind = 'track' AND id = 't' AND field = 'title'");
    // A field has one row, so the local title has replaced the remote one.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("value"), encodeValue(Json("local")));
}

TEST_F(Exchange, AFailureRollsBackTheWholeBatch) {
    // Without this table the count change fails inside the batch, after a title change that is
    // valid by itself.
    store->_x("DROP TABLE counters");
    Change count = remote("o", 2, "t", Json{{"n", 1}});
    count.kind = "count";
    EXPECT_THROW(store->log().applyRemote({remote("o", 1, "t", Json{{"title", "x"}}), count}),
                 SqliteError);
    // The valid change has to vanish as well, or the origin would be known up to 1 from a batch
    // that failed.
    EXPECT_TRUE(store->log().knownVector().empty());
    EXPECT_FALSE(store->songs().track("t"));
    EXPECT_EQ(store->transactionDepth(), 0);
}

TEST_F(Exchange, DuplicateMergeRunsOnlyWhenSomethingWasStored) {
    // Two records of one song arrive through the write path alone (no merge yet).
    store->_tx([&] {
        store->log()._store(remote("o", 1, "b-song", Json{{"audioHash", "a1:x"}, {"deleted", false}}));
        store->log()._store(remote("o", 2, "a-song", Json{{"audioHash", "a1:x"}, {"deleted", false}}));
    });
    // Number 2 is already known, so nothing is stored and the two records with the same audioHash
    // stay apart.
    store->log().applyRemote({remote("o", 2, "a-song", Json{})});
    EXPECT_FALSE(store->log().knownVector().count("me")) << "nothing applied, no merge";
    store->log().applyRemote({remote("o", 3, "c", Json{{"title", "x"}})});
    // The merge writes a change of its own under "me", which makes it visible in the version
    // vector.
    EXPECT_EQ(store->log().knownVector().at("me"), 1);
    EXPECT_EQ(store->songs().canonicalTrackId("b-song"), "a-song");
}

TEST(ExchangeHarness, PeersConvergeAndTrustedSelectionsTakeEffect) {
    SyncHarness h;
    // The reference is used after further calls of add, so the harness has to keep its peers in
    // place as it grows.
    auto& base = h.add("base-1", 0, "base");
    auto& phone = h.add("phone-1", 1500, "mobile");
    auto& other = h.add("base-2", -900, "base");
    const QString song = base->songs().addTrack(testing::trackInfo("a1:s", "f1:s", "Song"));
    h.settle();
    EXPECT_TRUE(phone->songs().isTrackLive(song));

    // The base excludes the song for the phone; the phone does not trust it yet.
    base->selection().setTrackSelection(song, false, QStringLiteral("phone-1"));
    h.settle();
    EXPECT_FALSE(phone->selection().isExcludedOn("phone-1", song));
    EXPECT_TRUE(base->selection().isExcludedOn("phone-1", song));
    // No settle follows: the phone already holds the selection and only has to apply it.
    phone->log().setTrustedBase("base-1", true);
    EXPECT_TRUE(phone->selection().isExcludedOn("phone-1", song)) << "trust replays earlier selections";
    // Still equal after the trust was set, so setting it adds no change to the exchange.
    EXPECT_EQ(phone->log().knownVector(), other->log().knownVector());
    EXPECT_EQ(phone->log().knownVector(), base->log().knownVector());
}

}  // namespace
}  // namespace orlun
