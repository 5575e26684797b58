// Trust state of paired devices: hello answers applied to the peer book, confirmation waits
// in virtual time, pairing generations.

#include "net_test_support.h"
#include "sync/node/pairing_trust.h"
#include "sync/node/peer_book.h"

#include <gtest/gtest.h>

using namespace orlun;

namespace {

struct Trust {
    ManualClock clock;
    test::TempStore ts{QStringLiteral("self-device"), clock};
    PeerBook book{*ts.store};
    PairingTrust trust{book, clock};
    DeviceIdentity other = test::newIdentity();
    QString id = other.deviceId();

    Peer pair(bool awaiting, bool kept = false) {
        Peer p = test::peerOf(other).copyWith({.scanned = true, .awaitingConfirm = awaiting});
        p.pairedAt = QDateTime::fromMSecsSinceEpoch(clock.nowMs(), Qt::UTC);
        book.save(p);
        trust.nextGeneration(id);
        trust.startCodeWait(id, kept, p.pairedAt);
        return p;
    }
    Peer peer() { return *book.byId(id); }
};

Json reply(std::optional<bool> trusts, std::optional<bool> pending) {
    Json r = Json::object();
    if (trusts) r["trustsYou"] = *trusts;
    if (pending) r["confirmPending"] = *pending;
    return r;
}

}  // namespace

TEST(PairingTrust, HelloAnswersUpdateTrustOnlyWhenSafe) {
    Trust t;
    t.pair(true);
    const qint64 gen = t.trust.pairGenOf(t.id);
    EXPECT_EQ(gen, 1);

    // Still pending over there: nothing.
    t.trust.noteTrustsYou(t.id, reply(false, true), gen);
    EXPECT_TRUE(t.trust.liveCodeWait(t.peer()));
    // Not a boolean: nothing.
    t.trust.noteTrustsYou(t.id, Json{{"trustsYou", "yes"}, {"confirmPending", false}}, gen);
    EXPECT_TRUE(t.trust.liveCodeWait(t.peer()));
    // No "confirmPending" while a wait is live: nothing.
    t.trust.noteTrustsYou(t.id, reply(true, std::nullopt), gen);
    EXPECT_TRUE(t.peer().awaitingConfirm);
    // An answer read before a newer pairing: nothing.
    t.trust.nextGeneration(t.id);
    t.trust.noteTrustsYou(t.id, reply(true, false), gen);
    EXPECT_TRUE(t.peer().awaitingConfirm);
    const qint64 gen2 = t.trust.pairGenOf(t.id);
    EXPECT_EQ(gen2, 2);

    // Not pending, not trusted: the wait is dropped, the flag stays, so it has expired.
    t.trust.noteTrustsYou(t.id, reply(false, false), gen2);
    EXPECT_FALSE(t.trust.liveCodeWait(t.peer()));
    EXPECT_TRUE(t.peer().awaitingConfirm);
    EXPECT_TRUE(t.trust.confirmationExpired(t.id));

    // Typed over there: trusted and confirmed, and the store trusts the base.
    t.trust.noteTrustsYou(t.id, reply(true, false), gen2);
    EXPECT_TRUE(t.peer().theyScanned);
    EXPECT_FALSE(t.peer().awaitingConfirm);
    EXPECT_TRUE(t.ts.store->log().isTrustedBase(t.id));
    ASSERT_EQ(t.trust.pairedBases().size(), 1u);

    // Trust withdrawn: only theyScanned changes.
    t.trust.noteTrustsYou(t.id, reply(false, std::nullopt), gen2);
    EXPECT_FALSE(t.peer().theyScanned);
    EXPECT_FALSE(t.peer().awaitingConfirm);
    EXPECT_TRUE(t.trust.pairedBases().empty());
    // Unknown devices are ignored.
    t.trust.noteTrustsYou("nobody", reply(true, false), 0);
}

TEST(PairingTrust, WaitsRunOutInVirtualTimeAndStayRunOut) {
    Trust t;
    t.pair(true);
    t.clock.advance(599'999);
    EXPECT_TRUE(t.trust.liveCodeWait(t.peer()));
    EXPECT_FALSE(t.trust.confirmationExpired(t.id));
    t.clock.advance(1);
    EXPECT_FALSE(t.trust.liveCodeWait(t.peer()));
    EXPECT_TRUE(t.trust.codeWaitRanOut(t.peer()));
    EXPECT_TRUE(t.trust.confirmationExpired(t.id));
    t.clock.setNowMs(t.clock.nowMs() - 3'600'000);  // clock set back
    EXPECT_FALSE(t.trust.liveCodeWait(t.peer()));
    EXPECT_TRUE(t.trust.codeWaitRanOut(t.peer()));

    // A wait of another pairing is dropped when read.
    Trust u;
    u.pair(true);
    Peer newer = u.peer();
    newer.pairedAt = newer.pairedAt.addSecs(1);
    u.book.save(newer);
    EXPECT_FALSE(u.trust.liveCodeWait(u.peer()));
    EXPECT_FALSE(u.trust.codeWaitRanOut(u.peer()));
}

TEST(PairingTrust, AwaitingConfirmationsListAndCleanUp) {
    Trust t;
    t.pair(false, true);  // kept record, code asked over there
    ASSERT_EQ(t.trust.awaitingConfirmations().size(), 1u);
    t.clock.advance(600'000);
    EXPECT_TRUE(t.trust.awaitingConfirmations().empty());

    Trust u;
    u.pair(true);
    EXPECT_EQ(u.trust.awaitingConfirmations().size(), 1u);
    u.book.remove(u.id);
    EXPECT_TRUE(u.trust.awaitingConfirmations().empty());
    EXPECT_EQ(u.trust.pairGenOf(u.id), 0);  // generation forgotten with the peer
}
