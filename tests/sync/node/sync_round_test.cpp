/*
 * Runs complete sync rounds from the side that starts them and checks the report, the error and
 * what the other side saw. TwoNodes joins two real nodes over loopback: `b` starts each round, `a`
 * listens, and both share one manual clock. ScriptedPeer puts a TLS server with canned replies in
 * place of the listener, for answers a real node would not readily give. In both, a round is
 * launched without blocking and the event loop is spun until its Outcome is done, after which the
 * value or the error can be read.
 */
#include "client_test_support.h"
#include "node_fixture.h"
#include "scripted_tls_server.h"
#include "sync/transport/peer_http.h"
#include "sync/transport/sync_control.h"
#include "sync/store/hlc.h"

namespace orlun::test {
namespace {

// `count` changes of `origin` (sequence numbers from `first`), applied in one page per 2,000.
void addRemote(SyncStore& store, const QString& origin, int count, int first = 1) {
    std::vector<Change> page;
    for (int i = first; i < first + count; ++i) {
        Change c;
        c.origin = origin;
        c.seq = i;
        // The clock value rises with the sequence number, so the changes of an origin stay in
        // order on both counts.
        c.hlc = Hlc(1'700'000'000'000 + i, 0, origin);
        c.kind = QStringLiteral("track");
        // The ids repeat after 50, so thousands of changes land on 50 records while each keeps its
        // own sequence number.
        c.id = origin + QLatin1Char('-') + QString::number(i % 50);
        c.data = Json{{"n", i}};
        page.push_back(std::move(c));
        if (page.size() == 2000) {
            store.log().applyRemote(page);
            page.clear();
        }
    }
    // Applies the remainder: 3,999 changes go in as 2,000 and 1,999. An exact multiple leaves
    // nothing to apply.
    if (!page.empty()) store.log().applyRemote(page);
}

// These edits go through the store's own log, which gives them this device's id and the next
// sequence numbers. One transaction covers them all.
void addOwn(SyncStore& store, int count) {
    store._tx([&] {
        for (int i = 0; i < count; ++i) store.log()._edit(QStringLiteral("track"), QStringLiteral("own-%1").arg(i % 7), Json{{"n", i}});
    });
}

// The nodes are declared after the clock, gates and stores they are built from. Members are
// destroyed in reverse order, so the nodes go first; keep that order when adding fields.
struct TwoNodes : ::testing::Test {
    ManualClock clock;
    DeviceIdentity aId = newIdentity();
    DeviceIdentity bId = newIdentity();
    TempStore as{aId.deviceId(), clock};
    TempStore bs{bId.deviceId(), clock};
    FakeGate gateA;
    FakeGate gateB;
    std::unique_ptr<SyncNode> a;
    std::unique_ptr<SyncNode> b;
    quint16 portA = 0;
    // Counts the secured connections `a` has accepted. Each request opens its own connection, so
    // this is also the number of requests.
    int secured = 0;
    std::vector<ServerSessionEvent> sessionsA;

    void SetUp() override {
        a = std::make_unique<SyncNode>(gateA, aId, *as.store, SyncNodeOptions{&clock, 0});
        b = std::make_unique<SyncNode>(gateB, bId, *bs.store, SyncNodeOptions{&clock, 0});
        QObject::connect(a.get(), &SyncNode::connectionEvents, [this](const ServerConnectionEvent& e) {
            if (e.kind == ServerConnectionKind::secured) ++secured;
        });
        QObject::connect(a.get(), &SyncNode::serverSessions,
                         [this](const ServerSessionEvent& e) { sessionsA.push_back(e); });
        // Listening comes first because the port it returns goes into b's record of `a`. Only the
        // port is stored: the host stays unknown until a round or a test fills it in.
        portA = orlun::test::waitFor(a->listen(QHostAddress::LocalHost));
        a->book().save(peerOf(bId).copyWith({.scanned = true, .theyScanned = true}));
        b->book().save(peerOf(aId).copyWith({.lastPort = portA, .scanned = true, .theyScanned = true}));
    }
    void TearDown() override {
        orlun::test::waitFor(a->close());
        orlun::test::waitFor(b->close());
    }
    // The pause test acts on `control` while the round runs, so the caller keeps it in scope until
    // the outcome is done.
    std::shared_ptr<Outcome<SyncReport>> start(SyncControl& control, SyncNode::AfterExchange hook = {}) {
        return launch(b->syncWith(aId.deviceId(), std::move(hook), control, QStringLiteral("127.0.0.1")));
    }
    SyncReport round(SyncNode::AfterExchange hook = {}) {
        SyncControl control;
        auto out = start(control, std::move(hook));
        EXPECT_TRUE(spinUntil([&] { return out->done; }, 60'000));
        // A failed round is recorded as a test failure and yields an empty report, so the caller's
        // checks still run without reading a missing value.
        if (out->error) ADD_FAILURE() << failureOf(out->error).toString().toStdString();
        return out->value.value_or(SyncReport{});
    }
    std::optional<ServerSessionEvent> lastEnded() const {
        // Searches from the newest event and passes over begun and expired ones. The result is
        // empty if no session has ended.
        for (auto it = sessionsA.rbegin(); it != sessionsA.rend(); ++it) {
            if (it->kind == ServerSessionKind::ended) return *it;
        }
        return std::nullopt;
    }
};

TEST_F(TwoNodes, TenThousandChangesLevelInOneRoundThenALevelRoundCostsSixRequests) {
    addRemote(*as.store, QStringLiteral("o-a"), 5000);
    addOwn(*as.store, 1000);
    addRemote(*bs.store, QStringLiteral("o-b"), 3999);
    addOwn(*bs.store, 1);
    // Besides these, each node holds its own role and platform records.
    auto total = [](const VersionVector& v) {
        // A version vector holds the last sequence number per origin. Numbers start at 1 without
        // gaps, so their sum is the number of changes.
        int n = 0;
        for (const auto& [origin, seq] : v) n += int(seq);
        return n;
    };
    const int fromA = total(as.store->log().knownVector());
    const int fromB = total(bs.store->log().knownVector());
    EXPECT_GE(fromA + fromB, 10'000);
    int hookRuns = 0;
    QString hookSession;
    // The hook runs while the session is still open, and the received count is already final at
    // that point: it equals everything `a` had.
    const SyncReport first = round([&](PeerHttp& client, const QString& sid, const SyncReport& r) -> QCoro::Task<> {
        ++hookRuns;
        hookSession = sid;
        EXPECT_EQ(client.port(), portA);
        EXPECT_EQ(r.changesReceived, fromA);
        co_return;
    });
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(first.changesReceived, fromA);
    EXPECT_EQ(first.changesSent, fromB);
    EXPECT_EQ(as.store->log().knownVector(), bs.store->log().knownVector());
    // Four origins: o-a, o-b and the two devices themselves.
    EXPECT_EQ(as.store->log().knownVector().size(), 4u);
    ASSERT_TRUE(lastEnded());
    EXPECT_EQ(lastEnded()->ok, true);
    EXPECT_EQ(lastEnded()->sessionId, hookSession);
    // The round remembered where the peer answered and that the first sync is done.
    const Peer peer = *b->book().byId(aId.deviceId());
    EXPECT_EQ(peer.lastHost, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(peer.initialSyncDone);

    // Cleared so that only the connections of the second, level round are counted.
    secured = 0;
    const SyncReport level = round();
    EXPECT_EQ(level.rounds, 2);
    EXPECT_EQ(level.changesSent + level.changesReceived, 0);
    EXPECT_EQ(secured, 6);  // hello, begin, two exchanges, two end notices
    EXPECT_EQ(level.toString(), QStringLiteral("SyncReport(%1 送った 0・受け取った 0・往復 2)").arg(aId.deviceId()));
}

// The same two nodes go through a pause first and then a cancel. `a` has over 5,000 changes, which
// take three pages of 2,000, so a round stopped in its exchange leaves `b` behind.
TEST_F(TwoNodes, PauseAndCancelInTheMiddleOfAnExchangeTellThePeer) {
    addRemote(*as.store, QStringLiteral("o-a"), 5000);
    addRemote(*bs.store, QStringLiteral("o-b"), 100);
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        SyncControl control;
        // Pause once the first page arrived; cancel while a request is with the peer.
        SyncNode* when = cancel ? a.get() : b.get();
        auto c = QObject::connect(when, &SyncNode::onPeerDataChanged, [&] { cancel ? control.cancel() : control.pause(); });
        auto out = start(control);
        ASSERT_TRUE(spinUntil([&] { return out->done; }, 30'000));
        // The handler refers to this pass's control, so it must be gone before the pass ends.
        QObject::disconnect(c);
        const SyncException e = failureOf(out->error);
        EXPECT_EQ(e.reason(), cancel ? "cancelled" : "paused");
        EXPECT_EQ(e.message(), QStringLiteral("利用者が止めた"));
        // The end notice can reach `a` after b's round is already done, hence the second wait.
        ASSERT_TRUE(spinUntil([&] { return lastEnded().has_value(); }));
        EXPECT_EQ(lastEnded()->ok, false);
        EXPECT_EQ(lastEnded()->reason, cancel ? QStringLiteral("cancelled") : QStringLiteral("paused"));
        // Without this the second pass could find the ended event of the first and stop waiting
        // too early.
        sessionsA.clear();
    }
    EXPECT_NE(as.store->log().knownVector(), bs.store->log().knownVector());
}

TEST_F(TwoNodes, APeerHoldingThisDevicesLostChangesSignalsAReset) {
    addRemote(*as.store, bId.deviceId(), 5);  // changes in B's name that B no longer has
    const VersionVector before = bs.store->log().knownVector();
    int resets = 0;
    QObject::connect(b.get(), &SyncNode::onSelfReset, [&](const QString& id) {
        EXPECT_EQ(id, aId.deviceId());
        ++resets;
    });
    SyncControl control;
    auto out = start(control);
    ASSERT_TRUE(spinUntil([&] { return out->done; }, 30'000));
    const SyncException e = failureOf(out->error);
    EXPECT_EQ(e.reason(), "device_reset");
    EXPECT_EQ(e.message(), QStringLiteral("同期のデータの番号が相手と食い違う"));
    EXPECT_EQ(resets, 1);
    // The round only signals the reset. b's log stays as it was, and the five changes held by `a`
    // are not taken over.
    EXPECT_EQ(bs.store->log().knownVector(), before);
}

TEST_F(TwoNodes, SmallClientOperations) {
    EXPECT_FALSE(orlun::test::waitFor(b->announceHold(aId.deviceId())));  // no address known yet
    auto host = orlun::test::waitFor(b->findReachableHost(aId.deviceId()));
    EXPECT_FALSE(host.has_value());  // no address known yet
    // Copies the current record, so the port and the pairing flags are kept and just the host is
    // added.
    b->book().save(b->book().byId(aId.deviceId())->copyWith({.lastHost = QStringLiteral("127.0.0.1")}));
    EXPECT_EQ(orlun::test::waitFor(b->findReachableHost(aId.deviceId())), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(orlun::test::waitFor(b->announceHold(aId.deviceId())));
    auto client = orlun::test::waitFor(b->openPeer(aId.deviceId(), QStringLiteral("127.0.0.1"), portA));
    ASSERT_TRUE(client);
    client->close();
    // An unreachable peer gives an empty result, but an unpaired one is an error. launch keeps the
    // exception in the outcome, where its reason and message can be read.
    auto missing = launch(b->findReachableHost(QStringLiteral("nobody")));
    ASSERT_TRUE(spinUntil([&] { return missing->done; }));
    const SyncException e = failureOf(missing->error);
    EXPECT_EQ(e.reason(), "not_paired");
    EXPECT_EQ(e.message(), QStringLiteral("nobody"));
}

// A peer whose replies are scripted per request.
struct ScriptedPeer : ::testing::Test {
    ManualClock clock;
    DeviceIdentity me = newIdentity();
    DeviceIdentity fake = newIdentity();
    TempStore ts{me.deviceId(), clock};
    FakeGate gate;
    std::unique_ptr<SyncNode> node;
    std::map<QByteArray, QByteArray> answers;  // step -> raw reply
    QList<QByteArray> steps;                   // "hello", "begin", "exchange", "end:<phase>"
    // Declared after `answers` and `steps`, which its handler uses, so the server is destroyed
    // before them.
    ScriptedTlsServer server{fake, [this](const QByteArray& request) {
                                 // Takes the path, drops the query and keeps the last part: "GET
                                 // /orlun/v1/hello?level=3 HTTP/1.1" gives "hello".
                                 QByteArray step = request.split(' ').value(1).split('?').first();
                                 step = step.mid(step.lastIndexOf('/') + 1);
                                 if (step == "end") {
                                     const Json body = jsonParse(request.mid(request.indexOf("\r\n\r\n") + 4)).value_or(Json());
                                     // The phase is added so that the closing notices can be told
                                     // apart and scripted separately, as in "end:done".
                                     step += ":" + QByteArray::fromStdString(body.value("phase", std::string()));
                                 }
                                 steps.append(step);
                                 auto it = answers.find(step);
                                 // A scripted answer goes before the defaults below. The lost
                                 // connection is scripted as an empty reply.
                                 if (it != answers.end()) return it->second;
                                 if (step == "exchange") {
                                     // Level: the peer knows what this device knows and has nothing new.
                                     const Json body = jsonParse(request.mid(request.indexOf("\r\n\r\n") + 4)).value_or(Json());
                                     return ScriptedTlsServer::reply(
                                         200, jsonDump(Json{{"known", body.value("known", Json::object())},
                                                            {"heads", Json::object()}, {"changes", Json::array()}}));
                                 }
                                 return ScriptedTlsServer::reply(200, "{}");
                             }};

    void SetUp() override {
        node = std::make_unique<SyncNode>(gate, me, *ts.store, SyncNodeOptions{&clock, 0});
        node->book().save(peerOf(fake).copyWith({.lastPort = server.port(), .scanned = true}));
        answers["hello"] = hello(fake.deviceId());
    }
    void TearDown() override { orlun::test::waitFor(node->close()); }
    // One number serves as both level and minimum level, so 9 describes a peer that accepts
    // nothing lower.
    static QByteArray hello(const QString& id, int level = 3) {
        return ScriptedTlsServer::reply(200, jsonDump(Json{{"deviceId", toStd(id)}, {"role", "base"}, {"protocol", 1},
                                                           {"level", level}, {"minLevel", level}, {"pkg", "0.9.22"},
                                                           {"trustsYou", true}}));
    }
    std::shared_ptr<Outcome<SyncReport>> run() {
        SyncControl control;
        auto out = launch(node->syncWith(fake.deviceId(), {}, control, QStringLiteral("127.0.0.1")));
        EXPECT_TRUE(spinUntil([&] { return out->done; }, 20'000));
        return out;
    }
};

// Each case scripts one departure from a good round and lists the exact requests that must follow.
// An end notice goes out only once a session has begun, and a lost connection sends none.
TEST_F(ScriptedPeer, FailuresOfARoundAndTheEndNoticesTheySend) {
    const QByteArray refusal409 = "x-orlun-reason: update_required\r\n";
    struct Case {
        const char* name;
        std::map<QByteArray, QByteArray> answers;
        QString reason;  // empty: the round succeeds
        // When empty, the message is not checked.
        QString message;
        QList<QByteArray> steps;
    };
    const std::vector<Case> cases = {
        {"another device answers", {{"hello", hello(QStringLiteral("someone-else"))}}, "tls", "相手の ID が違う", {"hello"}},
        {"begin collides", {{"begin", ScriptedTlsServer::reply(409, R"({"reason":"collision"})")}}, "yielded",
         "相手が同時に同期を始めていた", {"hello", "begin"}},
        {"connection lost in the exchange", {{"exchange", QByteArray("")}}, "network", "", {"hello", "begin", "exchange"}},
        {"peer refuses an exchange", {{"exchange", ScriptedTlsServer::reply(400, R"({"reason":"bad_request"})")}},
         "bad_request", "", {"hello", "begin", "exchange", "end:failed"}},
        {"the peer forgot the round at the end", {{"end:done", ScriptedTlsServer::reply(409, R"({"reason":"unknown_session"})")}},
         "", "", {"hello", "begin", "exchange", "exchange", "end:exchange", "end:done"}},
        {"level assumed by the peer",
         {{"begin", ScriptedTlsServer::reply(409, R"({"reason":"update_required","level":3,"minLevel":3,"assumed":true})", refusal409)}},
         "network", "相手がこの端末の通信の段階を覚えていなかった（もう一度同期すると通る）", {"hello", "begin"}},
        {"refused without levels", {{"begin", ScriptedTlsServer::reply(409, R"({"reason":"update_required"})", refusal409)}},
         "update_required", "この端末を更新する", {"hello", "begin"}},
        {"peer too new", {{"hello", hello(fake.deviceId(), 9)}}, "update_required", "この端末を更新する", {"hello"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        // Removes what the previous case scripted. The hello is set again instead of erased,
        // because the default "{}" would carry no device id.
        answers.erase("begin");
        answers.erase("end:done");
        answers.erase("exchange");
        answers["hello"] = hello(fake.deviceId());
        for (const auto& [k, v] : c.answers) answers[k] = v;
        // Levels learned in one case would otherwise affect the next.
        node->compat().clear();
        auto out = run();
        // The condition is never true, so this just runs the event loop for 30 ms. A late or
        // unexpected notice is then recorded before the steps are compared.
        spinUntil([] { return false; }, 30);
        EXPECT_EQ(steps, c.steps);
        if (c.reason.isEmpty()) {
            EXPECT_FALSE(out->error);
            continue;
        }
        const SyncException e = failureOf(out->error);
        EXPECT_EQ(e.reason(), c.reason);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(e.message(), c.message);
        }
        if (c.reason == "update_required") {
            // `e` is a plain SyncException copy. Rethrowing the stored error gives access to the
            // derived type with its verdict and platform.
            try {
                std::rethrow_exception(out->error);
            } catch (const UpdateRequiredException& u) {
                EXPECT_EQ(u.compat(), SyncCompat::updateSelf);
                EXPECT_EQ(u.platform(), QStringLiteral("linux"));
            } catch (...) {
                ADD_FAILURE() << "not an UpdateRequiredException";
            }
            // The verdict outlives the failed round and can be asked for afterwards.
            EXPECT_EQ(node->compatibilityWith(fake.deviceId()), SyncCompat::updateSelf);
        }
        // The message check singles out the case with assumed levels, since the lost connection is
        // "network" as well. A refusal based on assumed levels must not mark the peer as
        // incompatible, so a later round can go through.
        if (c.reason == "network" && !c.message.isEmpty()) {
            EXPECT_EQ(node->compatibilityWith(fake.deviceId()), SyncCompat::ok);
        }
    }
}

}  // namespace
}  // namespace orlun::test
