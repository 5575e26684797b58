// Server sessions through real requests: begin, replacement, collisions, exchange paging,
// idle and lifetime limits, resets, end reasons; and the holds that peers declare.

#include "node_fixture.h"

using namespace orlun;
using namespace orlun::test;

namespace {

// Each helper sends one request as the peer `other` and returns the raw reply, so a test can check
// a refusal as easily as a success. The session events of the node collect in `sessions`, oldest
// first.
struct SyncNodeSessions : NodeFixture {
    void SetUp() override {
        NodeFixture::SetUp();
        call("GET", "/orlun/v1/hello?level=3&min=3");  // levels known
    }
    RawReply begin(const QString& sid, bool yield = true) {
        return call("POST", "/orlun/v1/sync/begin", beginBody(sid, yield));
    }
    // With the defaults the peer claims to know nothing, so the reply pages through the node's
    // changes from the start.
    RawReply exchange(const QString& sid, const Json& known = Json::object(), const Json& heads = Json::object(),
                      const Json& changes = Json::array()) {
        return call("POST", "/orlun/v1/sync/exchange",
                    {{"sessionId", toStd(sid)}, {"known", known}, {"heads", heads}, {"changes", changes}});
    }
    // `phase` and `reason` are Json so that a test can send a wrong type. A null reason leaves the
    // key out of the body altogether.
    RawReply end(const QString& sid, const Json& phase, const Json& reason = nullptr) {
        Json b = {{"sessionId", toStd(sid)}, {"phase", phase}};
        if (!reason.is_null()) b["reason"] = reason;
        return call("POST", "/orlun/v1/sync/end", b);
    }
    std::vector<QString> texts() const {
        std::vector<QString> out;
        for (const auto& e : sessions) out.push_back(e.toString());
        return out;
    }
};

}  // namespace

TEST_F(SyncNodeSessions, BeginReplacesAndEndReports) {
    gate.initial = true;
    const RawReply r = begin("s1");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(jsonDump(r.json()), R"({"allowed":true,"initialFullTransfer":true})");
    EXPECT_EQ(node->activeServerSessionOf(other.deviceId()), QString("s1"));
    EXPECT_EQ(begin("s2").status, 200);
    const QString d = other.deviceId();
    // The second begin of the same device closes s1 as "replaced" before s2 is reported as begun,
    // so two begins give three events.
    EXPECT_EQ(texts(), (std::vector<QString>{"ServerSessionEvent(begun " + d + ")",
                                             "ServerSessionEvent(ended " + d + " ok=false replaced)",
                                             "ServerSessionEvent(begun " + d + ")"}));
    EXPECT_EQ(exchange("s1").json()["reason"], "unknown_session");
    // Exchange completes (short page): exchanged once, the gate told, the peer's first sync done.
    const RawReply x = exchange("s2");
    ASSERT_EQ(x.status, 200);
    std::string keys;
    const Json xj = x.json();
    // The keys are joined in the order they stand in the reply, so this pins the order as well as
    // the names. It relies on Json keeping insertion order: the expected list is not alphabetical.
    for (auto it = xj.begin(); it != xj.end(); ++it) keys += it.key() + ",";
    EXPECT_EQ(keys, "known,heads,changes,applied,gaps,");
    EXPECT_EQ(end("s2", "exchange").status, 200);
    EXPECT_EQ(gate.exchangeDone.size(), 1u);
    EXPECT_TRUE(node->book().byId(d)->initialSyncDone);
    // "done" closes the session, which is why the same notice sent a second time gets
    // "unknown_session".
    EXPECT_EQ(end("s2", "done").json()["ok"], true);
    EXPECT_EQ(texts().back(), "ServerSessionEvent(ended " + d + " ok=true)");
    EXPECT_EQ(end("s2", "done").json()["reason"], "unknown_session");

    // Failure reasons are kept only in their safe form.
    const std::vector<std::pair<Json, QString>> reasons = {
        {"network", "network"}, {"has space", "failed"}, {"Capital", "failed"},
        {std::string(33, 'a'), "failed"}, {5, "failed"}, {nullptr, "failed"}};
    for (const auto& [reason, expected] : reasons) {
        // A failed end closes the session, so every case needs a begin of its own and may use the
        // same id again.
        begin("sf");
        end("sf", "failed", reason);
        EXPECT_EQ(sessions.back().reason, expected) << reason.dump();
    }
    EXPECT_EQ(begin("bad").status, 200);
    EXPECT_EQ(end("bad", 7).json()["reason"], "bad_request");
    EXPECT_EQ(call("POST", "/orlun/v1/sync/begin", {{"sessionId", 1}, {"localDate", "x"}, {"level", 3}, {"minLevel", 3}}).status, 400);
    EXPECT_EQ(call("POST", "/orlun/v1/sync/begin", {{"sessionId", "a"}, {"localDate", "x"}, {"initial", "no"}, {"level", 3}}).status, 400);
}

// When both devices start a round at once, the comparison of their ids decides which round goes
// on. Either id may be the smaller here, so the test works out the order and checks the matching
// branch.
TEST_F(SyncNodeSessions, CollisionsFollowTheIdOrder) {
    auto round = node->_addOutgoing(other.deviceId());
    round->pastHello = true;
    const bool selfFirst = self.deviceId() < other.deviceId();
    const RawReply r = begin("c1");
    // With the smaller id this node keeps its own round and refuses the begin with 409. With the
    // larger one it accepts, and its own round is marked as yielded.
    if (selfFirst) {
        EXPECT_EQ(r.status, 409);
        EXPECT_EQ(r.json()["reason"], "collision");
        EXPECT_FALSE(round->yielded);
    } else {
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(round->yielded);
    }
    // A round past its exchange always keeps its place; one that yielded no longer counts.
    auto finished = node->_addOutgoing(other.deviceId());
    finished->pastHello = true;
    finished->exchangeFinished = true;
    // No branch on the ids is needed here: the finished exchange makes the node refuse in both
    // orders.
    EXPECT_EQ(begin("c2").json()["reason"], "collision");
    // Without "yield" both rounds go on.
    EXPECT_EQ(begin("c3", false).status, 200);
    EXPECT_FALSE(finished->yielded);
    // Both rounds belong to the same device, so each is removed by its pointer. With none left, a
    // yielding begin is accepted again.
    node->_removeOutgoing(other.deviceId(), round);
    node->_removeOutgoing(other.deviceId(), finished);
    EXPECT_EQ(begin("c4").status, 200);
}

// Time moves only when the test moves the clock, so the limits are met to the millisecond without
// waiting.
TEST_F(SyncNodeSessions, IdleAndLifetimeLimits) {
    ASSERT_EQ(begin("s1").status, 200);
    clock.advance(60'000);  // idle for exactly 60 s: not yet
    EXPECT_EQ(sessions.back().kind, ServerSessionKind::begun);
    clock.advance(5'000);  // the next sweep
    EXPECT_EQ(sessions.back().toString(), "ServerSessionEvent(expired " + other.deviceId() + " idle)");
    // Idle expiry is a report and not a removal: s1 still takes an exchange and an end, and then
    // reports a normal successful end.
    EXPECT_EQ(exchange("s1").status, 200);
    EXPECT_EQ(end("s1", "done").status, 200);
    EXPECT_EQ(sessions.back().kind, ServerSessionKind::ended);
    EXPECT_EQ(sessions.back().ok, true);

    // Requests keep a session active.
    ASSERT_EQ(begin("s2").status, 200);
    // Four steps of 30 s make 120 s, twice the idle limit, but no single gap exceeds 60 s. Even a
    // request answered with 404 counts as activity.
    for (int i = 0; i < 4; ++i) {
        clock.advance(30'000);
        call("POST", "/orlun/v1/sync/plan", Json::object());  // touches, then 404
    }
    EXPECT_NE(sessions.back().kind, ServerSessionKind::expired);

    // One hour and a millisecond after begin: refused.
    ASSERT_EQ(begin("s3").status, 200);
    // The time is set to 3,600,001 ms after begin in one jump. The lifetime is checked when a
    // request arrives, so the exchange is refused.
    clock.setNowMs(clock.nowMs() + 3'600'001);
    EXPECT_EQ(exchange("s3").json()["reason"], "unknown_session");
    // Another device's begin removes it as expired "lifetime".
    const DeviceIdentity third = newIdentity();
    node->book().save(peerOf(third).copyWith({.scanned = true}));
    EXPECT_EQ(call("POST", "/orlun/v1/sync/begin", beginBody("t1"), &third).status, 200);
    EXPECT_FALSE(node->sessions().count("s3"));
    bool lifetime = false;
    // The whole list is searched because the begin of t1 adds an event of its own, so the
    // "lifetime" one need not be last.
    for (const auto& e : sessions) lifetime |= e.reason == QString("lifetime");
    EXPECT_TRUE(lifetime);

    // Stopping reports open sessions as expired "not_listening".
    test::waitFor(node->stopListening());
    EXPECT_EQ(sessions.back().reason, QString("not_listening"));
    EXPECT_EQ(sessions.back().kind, ServerSessionKind::expired);
}

TEST_F(SyncNodeSessions, ExchangePagesAndResets) {
    // 2001 own changes: the first page (2000) does not finish the exchange.
    const qint64 existing = ts.store->log().knownVector()[self.deviceId()];
    ts.store->_tx([&] {
        for (qint64 i = existing; i < 2001; ++i) ts.store->songs().recordPlay(QStringLiteral("t%1").arg(i));
    });
    ASSERT_EQ(begin("p1").status, 200);
    const Json first = exchange("p1").json();
    EXPECT_EQ(first["changes"].size(), 2000u);
    // A full page may have more behind it, so the gate is not told yet.
    EXPECT_TRUE(gate.exchangeDone.empty());
    // The peer now declares 2000 as known, which leaves only change 2001. A page shorter than
    // 2,000 finishes the exchange.
    const Json second = exchange("p1", {{toStd(self.deviceId()), 2000}}).json();
    EXPECT_EQ(second["changes"].size(), 1u);
    EXPECT_EQ(gate.exchangeDone.size(), 1u);
    end("p1", "exchange");
    // The short page has already told the gate; the "exchange" notice must not tell it again.
    EXPECT_EQ(gate.exchangeDone.size(), 1u);
    const Json heads = second["heads"];
    EXPECT_EQ(heads[toStd(self.deviceId())]["seq"], 2001);

    // The peer sends changes of its own: applied, reported.
    int dataChanged = 0;
    QObject::connect(node.get(), &SyncNode::onPeerDataChanged, [&](const QString&) { ++dataChanged; });
    Json change = {{"o", toStd(other.deviceId())}, {"s", 1}, {"h", "001700000000000-000000-" + toStd(other.deviceId())},
                   {"k", "count"}, {"i", "t1"}, {"f", {{toStd(other.deviceId()), 3}}}};
    const Json applied = exchange("p1", {{toStd(self.deviceId()), 2001}}, Json::object(), Json::array({change})).json();
    EXPECT_EQ(applied["applied"], 1);
    EXPECT_EQ(dataChanged, 1);
    // A change that does not decode fails the whole request.
    Json bad = change;
    bad["k"] = "nope";
    const Json level = {{toStd(self.deviceId()), 2001}, {toStd(other.deviceId()), 1}};
    // The batch pairs a good change with a bad one, and the reply is a refusal, not a partial
    // success.
    EXPECT_EQ(exchange("p1", level, Json::object(), Json::array({change, bad})).json()["reason"], "bad_request");
    EXPECT_EQ(exchange("p1", level).status, 200);  // the session is left as it was

    // The peer lost its own data: device_reset, the session ends.
    EXPECT_EQ(exchange("p1", {{toStd(self.deviceId()), 2001}, {toStd(other.deviceId()), 0}}).json()["reason"],
              "device_reset");
    EXPECT_EQ(sessions.back().reason, QString("device_reset"));
    EXPECT_FALSE(node->sessions().count("p1"));

    // The peer knows more of this device than this device has: peer_reset and onSelfReset.
    std::vector<QString> resets;
    QObject::connect(node.get(), &SyncNode::onSelfReset, [&](const QString& id) { resets.push_back(id); });
    ASSERT_EQ(begin("p2").status, 200);
    // 5000 is beyond the 2001 changes this node has made, so the node itself must have lost some.
    // The signal carries the id of the peer that revealed it.
    EXPECT_EQ(exchange("p2", {{toStd(self.deviceId()), 5000}, {toStd(other.deviceId()), 1}}).json()["reason"],
              "peer_reset");
    EXPECT_EQ(resets, std::vector<QString>{other.deviceId()});
    // A head whose clock differs from the stored change also counts.
    ASSERT_EQ(begin("p3").status, 200);
    // Sequence 5 exists here and the known numbers agree, so the differing clock value is the only
    // sign of a reset.
    const Json wrongHead = {{toStd(self.deviceId()), {{"seq", 5}, {"hlc", "999999999999999-000000-x"}}}};
    EXPECT_EQ(exchange("p3", {{toStd(self.deviceId()), 2001}, {toStd(other.deviceId()), 1}}, wrongHead)
                  .json()["reason"], "peer_reset");
}

TEST_F(SyncNodeSessions, PeerHoldsAreOrderedByBootAndClock) {
    std::vector<QString> changed;
    QObject::connect(node.get(), &SyncNode::onPeerHoldChanged, [&](const QString& id) { changed.push_back(id); });
    const QString id = other.deviceId();
    // `reason` is the hold expected after the step, and `events` is the running total of change
    // signals, not the number for that step.
    struct Step {
        Json body;
        std::optional<QString> reason;
        size_t events;
    };
    // The steps build on each other and must keep their order. Within one boot holdAt has to grow;
    // a new boot starts afresh, so 1 under b2 is accepted after 6 under b1. A reason of 64
    // characters is kept whole, one of 65 is cut to 32, a number becomes "unknown", and an empty
    // text clears the hold.
    const std::vector<Step> steps = {
        {{{"holdsYou", "paused"}, {"holdAt", 5}, {"holdBoot", "b1"}}, QString("paused"), 1},
        {{{"holdsYou", nullptr}, {"holdAt", 5}, {"holdBoot", "b1"}}, QString("paused"), 1},  // same at: ignored
        {{{"holdsYou", nullptr}, {"holdAt", 4}, {"holdBoot", "b1"}}, QString("paused"), 1},  // older: ignored
        {{{"holdsYou", "full"}, {"holdAt", 6}, {"holdBoot", "b1"}}, QString("full"), 2},
        {{{"holdsYou", nullptr}, {"holdAt", 1}, {"holdBoot", "b2"}}, std::nullopt, 3},       // new run
        {{{"holdAt", 99}}, std::nullopt, 3},                                                 // no key: nothing
        {{{"holdsYou", 7}, {"holdAt", 2}, {"holdBoot", "b2"}}, QString("unknown"), 4},
        {{{"holdsYou", toStd(QString(65, 'r'))}, {"holdAt", 3}, {"holdBoot", "b2"}}, QString(32, 'r'), 5},
        {{{"holdsYou", toStd(QString(64, 'r'))}, {"holdAt", 4}, {"holdBoot", "b2"}}, QString(64, 'r'), 6},
        {{{"holdsYou", ""}, {"holdAt", 5}, {"holdBoot", "b2"}}, std::nullopt, 7},
    };
    int i = 0;
    for (const Step& s : steps) {
        // An ignored report is answered with 200 too, so the peer cannot tell it from an accepted
        // one.
        EXPECT_EQ(call("POST", "/orlun/v1/hold", s.body).status, 200) << i;
        EXPECT_EQ(node->peerHold(id), s.reason) << i;
        EXPECT_EQ(changed.size(), s.events) << i;
        ++i;
    }
    // Unpaired: the record is void and dropped.
    node->_notePeerHold(id, {{"holdsYou", "x"}, {"holdAt", 9}, {"holdBoot", "b3"}});
    node->book().remove(id);
    node->book().save(peerOf(other).copyWith({.scanned = true}));
    EXPECT_FALSE(node->peerHold(id));
    // Unknown devices are ignored.
    node->_notePeerHold("stranger", {{"holdsYou", "x"}});
    EXPECT_FALSE(node->peerHold("stranger"));
}
