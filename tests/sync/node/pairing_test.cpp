// Two real nodes on loopback pairing by invite link, both halves.
#include "client_test_support.h"
#include "node_fixture.h"
#include "sync/transport/peer_http.h"
#include "sync/transport/sync_control.h"
#include "sync/node/sync_pairing.h"
#include "sync/transport/sync_protocol.h"

namespace orlun::test {
namespace {

const QString kLocal = QStringLiteral("127.0.0.1");

// Gives the refresh a bool result, so that run, whose outcome holds a value, can drive it. The id
// is taken by value because the coroutine keeps its parameters across suspension.
QCoro::Task<bool> refreshed(SyncPairing& pairing, QString deviceId) {
    auto task = pairing.refreshConfirmation(std::move(deviceId));
    co_await std::move(task);
    co_return true;
}

// Node a invites and node b joins, each with its own identity, store and gate. Both share one
// clock, so advancing it ages the waits on both sides together. What the nodes are built from is
// declared before them and is therefore destroyed after them.
struct Pairing : ::testing::Test {
    ManualClock clock;
    DeviceIdentity aId = newIdentity();  // inviting
    DeviceIdentity bId = newIdentity();  // joining
    TempStore as{aId.deviceId(), clock};
    TempStore bs{bId.deviceId(), clock};
    FakeGate gateA;
    FakeGate gateB;
    std::unique_ptr<SyncNode> a;
    std::unique_ptr<SyncNode> b;
    std::unique_ptr<SyncPairing> pa;
    std::unique_ptr<SyncPairing> pb;
    quint16 portA = 0;
    // Both lists collect events of the inviting side; the joiner's signals are not recorded.
    std::vector<PairingEvent> paired;
    std::vector<PairingEvent> cancelled;

    // Only a listens, since b is the side that connects. The port is known once listen has
    // finished, and the tests compare it with the one b stores.
    void SetUp() override {
        a = std::make_unique<SyncNode>(gateA, aId, *as.store, SyncNodeOptions{&clock, 0});
        b = std::make_unique<SyncNode>(gateB, bId, *bs.store, SyncNodeOptions{&clock, 0});
        pa = std::make_unique<SyncPairing>(*a);
        pb = std::make_unique<SyncPairing>(*b);
        QObject::connect(pa.get(), &SyncPairing::onPaired, [this](const PairingEvent& e) { paired.push_back(e); });
        QObject::connect(pa.get(), &SyncPairing::onPairingCancelled,
                         [this](const PairingEvent& e) { cancelled.push_back(e); });
        portA = orlun::test::waitFor(a->listen(QHostAddress::LocalHost));
    }
    // The pairing objects go before the nodes they were built on. Closing is asynchronous, so each
    // node is closed and waited for while it still exists.
    void TearDown() override {
        pa.reset();
        pb.reset();
        orlun::test::waitFor(a->close());
        orlun::test::waitFor(b->close());
    }
    QString link(bool asText, QStringList ips = {kLocal}) { return pa->invite(ips, asText).toUri(); }
    // Starts the task and spins the event loop until it is done or the bound is reached. A failure
    // stays in the outcome instead of being thrown, so callers can look at either the value or the
    // error.
    template <class T>
    std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task) {
        auto out = launch(std::move(task));
        EXPECT_TRUE(spinUntil([&] { return out->done; }, 20'000));
        return out;
    }
    // For links that must work. A failure is reported with its text and a blank Peer is returned,
    // which lets the test reach its own checks without reading an empty value.
    Peer pair(const QString& text) {
        auto out = run(pb->pairWith(text));
        if (out->error) ADD_FAILURE() << failureOf(out->error).toString().toStdString();
        return out->value.value_or(Peer{});
    }
    // For links that must fail: the error is handed on without first checking that there is one.
    SyncException pairFails(const QString& text) { return failureOf(run(pb->pairWith(text))->error); }
    // One sync started by b towards a. Each round gets a new control, so a stop can't carry over
    // from an earlier one.
    bool round() {
        SyncControl control;
        auto out = run(b->syncWith(aId.deviceId(), {}, control, kLocal));
        if (out->error) ADD_FAILURE() << failureOf(out->error).toString().toStdString();
        return !out->error;
    }
    // Pending confirmations are kept apart from the peer book, so an empty book alone would not
    // show that a has dropped the attempt.
    void expectNoRecords() {
        EXPECT_FALSE(a->book().byId(bId.deviceId()).has_value());
        EXPECT_FALSE(b->book().byId(aId.deviceId()).has_value());
        EXPECT_TRUE(pa->pendingPairings().empty());
    }
};

TEST_F(Pairing, QrInviteTrustsBothWaysAtOnceThenARoundRuns) {
    const QString qr = link(false);
    const Peer peer = pair(QStringLiteral("scanned: ") + qr);
    EXPECT_FALSE(peer.confirmCode.has_value());
    // On this path scanned and theyScanned are set on both sides by the one exchange, and no code
    // has to be typed.
    EXPECT_TRUE(peer.scanned && peer.theyScanned && !peer.awaitingConfirm);
    EXPECT_EQ(peer.lastHost, kLocal);
    EXPECT_EQ(peer.lastPort, portA);
    ASSERT_EQ(b->pairedBases().size(), 1u);
    const std::optional<Peer> there = a->book().byId(bId.deviceId());
    ASSERT_TRUE(there.has_value());
    EXPECT_TRUE(there->scanned && there->theyScanned);
    EXPECT_EQ(there->platform, QStringLiteral("linux"));
    // One event, already final. A text invite raises two: first pending, then confirmed.
    ASSERT_EQ(paired.size(), 1u);
    EXPECT_FALSE(paired[0].pending);
    EXPECT_TRUE(round());
    // The code was used up.
    EXPECT_EQ(pairFails(qr).reason(), QStringLiteral("bad_code"));
}

// Follows a text invite through both phases. The joiner stores a record that awaits confirmation
// and shows a code, while the inviter holds the joiner as pending, outside its book. Typing the
// code at the inviter makes the joiner a peer there, and the joiner picks this up with a refresh.
TEST_F(Pairing, TextInviteWaitsForTheCodeTypedOverThere) {
    const QString text = link(true);
    const int mid = int(text.size() / 2);
    const Peer peer = pair(QStringLiteral("Link:\n") + text.left(mid) + QStringLiteral("\n") + text.mid(mid) + QStringLiteral("\nbye"));
    ASSERT_TRUE(peer.confirmCode.has_value());
    EXPECT_TRUE(peer.awaitingConfirm);
    EXPECT_EQ(b->awaitingConfirmations().size(), 1u);
    EXPECT_TRUE(b->pairedBases().empty());
    ASSERT_EQ(pa->pendingPairings().size(), 1u);
    EXPECT_FALSE(a->book().byId(bId.deviceId()).has_value());
    ASSERT_EQ(paired.size(), 1u);
    EXPECT_TRUE(paired[0].pending);

    // Not a peer there yet: its hello is refused as pending, which changes nothing here.
    SyncControl control;
    auto early = run(b->syncWith(aId.deviceId(), {}, control, kLocal));
    EXPECT_EQ(failureOf(early->error).reason(), QStringLiteral("pending_confirm"));

    const QString code = *peer.confirmCode;
    // A well-formed code that is sure to be wrong, even if the real one happens to be 000000.
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // Malformed input does not count as a try. With this call and four wrong codes there are five
    // refusals, yet the right code is still accepted below, whereas five wrong codes end the
    // attempt.
    EXPECT_EQ(pa->confirmPairing(bId.deviceId(), QStringLiteral("12345")), PairingConfirmResult::malformed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pa->confirmPairing(bId.deviceId(), wrong), PairingConfirmResult::wrong);
    QString fullWidth;
    // U+FF10 is the full-width zero, so 7 becomes U+FF17. With the blank put in at index 3, the
    // code looks like "123 456" in wide digits and must still be recognised.
    for (QChar c : code) fullWidth.append(QChar(0xFF10 + (c.unicode() - u'0')));
    fullWidth.insert(3, QLatin1Char(' '));
    EXPECT_EQ(pa->confirmPairing(bId.deviceId(), fullWidth), PairingConfirmResult::confirmed);
    const std::optional<Peer> there = a->book().byId(bId.deviceId());
    ASSERT_TRUE(there.has_value());
    EXPECT_TRUE(there->scanned && there->theyScanned);
    ASSERT_EQ(paired.size(), 2u);
    EXPECT_FALSE(paired[1].pending);

    // The confirmation happened at a, and b does not listen for connections, so b has to ask
    // before its own record stops waiting and counts as a paired base.
    run(refreshed(*pb, aId.deviceId()));
    EXPECT_TRUE(b->awaitingConfirmations().empty());
    EXPECT_EQ(b->pairedBases().size(), 1u);
    EXPECT_TRUE(round());
}

TEST_F(Pairing, FiveWrongCodesEndTheAttemptAndTheJoinerCancelsItsRecord) {
    const Peer peer = pair(link(true));
    ASSERT_TRUE(peer.confirmCode.has_value());
    const QString wrong = *peer.confirmCode == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int i = 0; i < 4; ++i) pa->confirmPairing(bId.deviceId(), wrong);
    // The fifth wrong code closes the attempt, after which even the right code finds nothing
    // pending.
    EXPECT_EQ(pa->confirmPairing(bId.deviceId(), wrong), PairingConfirmResult::rejected);
    EXPECT_EQ(pa->confirmPairing(bId.deviceId(), *peer.confirmCode), PairingConfirmResult::notPending);
    // Its certificate is no longer trusted over there, so the notice fails the handshake.
    auto out = run(pb->cancelPairing(aId.deviceId()));
    ASSERT_TRUE(out->value.has_value());
    // The cancel still does its local part when the notice can't be delivered: b's record goes,
    // while reached and notified stay false.
    EXPECT_FALSE(out->value->reached);
    EXPECT_TRUE(out->value->removedPair);
    EXPECT_FALSE(out->value->notified);
    EXPECT_FALSE(out->value->peerKeepsPair);
    expectNoRecords();
}

TEST_F(Pairing, JoinerCancelDropsThePendingConfirmationOverThere) {
    const Peer peer = pair(link(true));
    ASSERT_TRUE(peer.confirmCode.has_value());
    clock.advance(PairingTrust::kCodeWaitMs);
    // Once run out, b's wait stays that way when the clock is set back, which is why the cancel
    // below still reports it as expired.
    EXPECT_TRUE(b->confirmationExpired(aId.deviceId()));
    clock.setNowMs(clock.nowMs() - PairingTrust::kCodeWaitMs);  // the pending one over there stays live
    auto out = run(pb->cancelPairing(aId.deviceId()));
    ASSERT_TRUE(out->value.has_value());
    EXPECT_TRUE(out->value->expired);
    EXPECT_TRUE(out->value->notified && out->value->reached && out->value->removedPair);
    // The notice makes a raise its own cancel event, naming the joiner's device.
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].deviceId, bId.deviceId());
    expectNoRecords();
    // Nothing left to cancel.
    auto again = run(pb->cancelPairing(aId.deviceId()));
    // Cancelling twice is no error: the call returns a value with nothing reached and nothing
    // removed.
    EXPECT_FALSE(again->value->reached || again->value->removedPair);
}

TEST_F(Pairing, ADeadAddressBeforeALiveOneStillPairs) {
    const Peer peer = pair(link(false, {QStringLiteral("127.0.0.2"), QStringLiteral("::1"), kLocal, kLocal}));
    EXPECT_EQ(peer.lastHost, kLocal);
    EXPECT_TRUE(round());
}

TEST_F(Pairing, FailuresLeaveNoHalfPairedRecord) {
    // No address answers.
    SyncException none = pairFails(link(false, {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")}));
    EXPECT_EQ(none.reason(), QStringLiteral("network"));
    EXPECT_EQ(none.message(), QStringLiteral("どのアドレスにもつながらない（候補 2 件）"));
    // A server with another certificate than the invite's.
    PairingInvite forged = pa->invite({kLocal});
    // Changed before toUri, so the checksum fits the forged fingerprint. The link parses and the
    // failure comes from the certificate check instead.
    forged.fp = newIdentity().fingerprint();
    EXPECT_EQ(pairFails(forged.toUri()).reason(), QStringLiteral("tls"));
    // Damaged link, no address, own invite.
    QString damaged = link(false);
    damaged[damaged.size() - 1] = damaged.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    SyncException bad = pairFails(damaged);
    EXPECT_EQ(bad.reason(), QStringLiteral("bad_invite"));
    EXPECT_EQ(bad.message(), QStringLiteral("招待の文字が壊れている（確かめの文字が合わない）"));
    // With no addresses the link has no ip key, which parse accepts; it is pairWith that refuses
    // it.
    EXPECT_EQ(pairFails(link(false, {})).message(), QStringLiteral("つなぐ先のアドレスが無い"));
    PairingInvite own = pa->invite({kLocal});
    own.id = bId.deviceId();
    EXPECT_EQ(pairFails(own.toUri()).message(), QStringLiteral("自分の QR は読めない"));
    // An expired code: "bad_code" at once.
    const QString expired = pa->invite({kLocal}, true).toUri();
    // Exactly the full life, the first moment at which the code is dead. The reason is the same as
    // for a used code.
    clock.advance(PairingCodes::kLifeMs);
    EXPECT_EQ(pairFails(expired).reason(), QStringLiteral("bad_code"));
    expectNoRecords();
    // None of the failures above raised an event at the inviter, not even a pending one.
    EXPECT_TRUE(paired.empty());
}

TEST_F(Pairing, MalformedPairRequestsAreRefusedAndKeepTheCode) {
    const PairingInvite invite = pa->invite({kLocal});
    // Posts a raw pair request without going through SyncPairing, so bodies that it would not
    // build can reach a. The result is folded into one string: the failure reason, or "ok".
    auto post = [&](Json body) {
        PeerHttp client(kLocal, bId, aId.fingerprint(), portA, PeerHttpOptions{.withOwnCert = false, .clock = &clock});
        auto out = run(client.postJson(QString::fromLatin1(sync_protocol::kPair), std::move(body)));
        client.close();
        return out->error ? failureOf(out->error).reason() : QStringLiteral("ok");
    };
    // Builds a new valid body on each call, so a case differs from a good request in one field.
    auto good = [&] {
        Json body = {{"code", toStd(invite.code)}, {"deviceId", toStd(bId.deviceId())}, {"cert", toStd(bId.cert())},
                     {"role", "base"}, {"platform", "linux"}, {"level", 3}, {"minLevel", 3}};
        return body;
    };
    // The first row is a code of the right length that was not issued, hence bad_code and not
    // bad_request. Other rows include two certificates in one field, a path as the id and the
    // inviter's own id. A level of 1 is refused as too old, not as malformed.
    const struct {
        const char* key;
        Json value;
        const char* reason;
    } cases[] = {
        {"code", "0123456789abcdef0123456789abcdef", "bad_code"},
        {"cert", "not a certificate", "bad_request"},
        {"cert", toStd(bId.cert() + aId.cert()), "bad_request"},
        {"deviceId", "../peer", "bad_request"},
        {"deviceId", std::string(200, 'x'), "bad_request"},
        {"deviceId", toStd(aId.deviceId()), "bad_request"},
        {"role", "phone", "bad_request"},
        {"cert", std::string(70'000, 'x'), "bad_request"},
        {"level", 1, "update_required"},
    };
    for (const auto& c : cases) {
        Json body = good();
        body[c.key] = c.value;
        EXPECT_EQ(post(body), QString::fromLatin1(c.reason)) << c.key;
    }
    // A missing role is refused like an unknown one.
    Json noRole = good();
    noRole.erase("role");
    EXPECT_EQ(post(noRole), QStringLiteral("bad_request"));
    EXPECT_FALSE(a->book().byId(bId.deviceId()).has_value());
    EXPECT_TRUE(pa->pendingPairings().empty());
    // The code is still live for the well-formed request.
    EXPECT_EQ(post(good()), QStringLiteral("ok"));
    EXPECT_TRUE(a->book().byId(bId.deviceId()).has_value());
}

}  // namespace
}  // namespace orlun::test
