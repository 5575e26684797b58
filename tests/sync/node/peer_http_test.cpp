/*
 * Drives the HTTPS client used between peers against a scripted TLS server on loopback, which can
 * answer with broken, oversized or no replies. A test launches a request, spins the event loop
 * until its outcome is done, and then inspects the value or the error. Time-outs and retries
 * follow a manual clock that moves when a test advances it, while short real spins let socket
 * events arrive. The later tests cover the control that stops running calls and closes their
 * clients, and the text forms of the errors.
 */
#include "client_test_support.h"
#include "node_fixture.h"
#include "scripted_tls_server.h"
#include "sync/transport/peer_http.h"
#include "sync/transport/sync_control.h"

namespace orlun::test {
namespace {

struct PeerHttpTest : ::testing::Test {
    ManualClock clock;
    DeviceIdentity self = newIdentity();
    DeviceIdentity server = newIdentity();

    // Builds a client that expects the server certificate to have the given fingerprint. The clock
    // is put into whatever options are passed, so no test can end up waiting on real time-outs by
    // leaving it out.
    std::unique_ptr<PeerHttp> client(quint16 port, const QString& pin, PeerHttp::Options o = {}) {
        o.clock = &clock;
        return std::make_unique<PeerHttp>(QStringLiteral("127.0.0.1"), self, pin, port, o);
    }
    // The failure (or reply) of one POST against a server with a fixed raw reply.
    std::shared_ptr<Outcome<Json>> postTo(ScriptedTlsServer&, PeerHttp& c) {
        auto out = launch(c.postJson(QStringLiteral("/orlun/v1/sync/end"), Json{{"x", 1}}));
        // A bound for a lost reply only: 32 MiB through TLS under the sanitizers takes long on
        // a busy machine.
        EXPECT_TRUE(spinUntil([&] { return out->done; }, 50'000));
        return out;
    }
};

TEST_F(PeerHttpTest, RepliesMapToTheirReasons) {
    // One raw reply and what the client must make of it. bodyKept says whether the exception
    // carries the JSON sent by the server.
    struct Case {
        const char* name;
        QByteArray raw;
        QString reason;  // empty: success
        std::optional<QString> message;
        bool bodyKept = false;
    };
    // An object with an error status keeps its body and uses its reason, or http_ plus the status
    // if it has none, as in http_500. Anything that is not an object is a protocol error whatever
    // the status. A reply without a length counts as complete when the connection closes.
    const std::vector<Case> cases = {
        {"ok", ScriptedTlsServer::reply(200, R"({"ok":true})"), {}, {}},
        {"403 with reason", ScriptedTlsServer::reply(403, R"({"reason":"not_paired"})"), "not_paired", std::nullopt, true},
        {"409 with detail", ScriptedTlsServer::reply(409, R"({"reason":"collision","detail":"busy"})"), "collision", "busy", true},
        {"500 with an empty object", ScriptedTlsServer::reply(500, "{}"), "http_500", std::nullopt, true},
        {"200 with a list", ScriptedTlsServer::reply(200, "[1]"), "protocol", "返事の形が違う"},
        {"500 with a list", ScriptedTlsServer::reply(500, "[]"), "protocol", "返事の形が違う"},
        {"204 empty", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", "protocol", "返事が JSON ではない（204）"},
        {"bad UTF-8", ScriptedTlsServer::reply(200, "{\"a\":\"\xff\"}"), "protocol", "返事が JSON ではない（200）"},
        {"bad UTF-8 outside strings", ScriptedTlsServer::reply(200, "{}\xc3\xa9"), "protocol", "返事が JSON ではない（200）"},
        {"reply framed by the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"ok\":true}", {}, {}},
        {"garbage", "NOT HTTP\r\n\r\n", "network", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTlsServer s(server, [&](const QByteArray&) { return c.raw; });
        auto http = client(s.port(), server.fingerprint());
        auto out = postTo(s, *http);
        http->close();
        // Holds for the failures too: it tells that the request body went out, not that the reply
        // was good.
        EXPECT_TRUE(http->bodySent());
        if (c.reason.isEmpty()) {
            EXPECT_FALSE(out->error) << (out->error ? failureOf(out->error).toString().toStdString() : "");
            EXPECT_TRUE(out->value && out->value->is_object());
            continue;
        }
        const SyncException e = failureOf(out->error);
        EXPECT_EQ(e.reason(), c.reason);
        // For network failures the reason is enough; their message text is not pinned.
        if (c.reason != "network") {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(e.body().has_value(), c.bodyKept);
    }
}

TEST_F(PeerHttpTest, RepliesUpTo32MiBAreRead) {
    // Two braces plus kMaxReply - 2 blanks make valid JSON of exactly the limit, since blanks may
    // follow a JSON value. One more blank in the second pass goes over it, so size alone decides.
    const QByteArray exact = "{}" + QByteArray(PeerHttp::kMaxReply - 2, ' ');
    ASSERT_EQ(exact.size(), PeerHttp::kMaxReply);
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        ScriptedTlsServer s(server, [&](const QByteArray&) { return ScriptedTlsServer::reply(200, exact + QByteArray(extra, ' ')); });
        auto http = client(s.port(), server.fingerprint());
        auto out = postTo(s, *http);
        if (extra == 0) {
            EXPECT_TRUE(out->value && out->value->is_object());
        } else {
            const SyncException e = failureOf(out->error);
            EXPECT_EQ(e.reason(), "protocol");
            EXPECT_EQ(e.message(), QStringLiteral("返事が大きすぎる"));
        }
    }
}

TEST_F(PeerHttpTest, RequestCarriesJsonAndAsksToClose) {
    ScriptedTlsServer s(server, [](const QByteArray&) { return ScriptedTlsServer::reply(200, "{}"); });
    auto http = client(s.port(), server.fingerprint());
    // getJson is given just a query here, and the request goes to the hello path.
    auto out = launch(http->getJson(QUrlQuery(QStringLiteral("confirm=1&level=3"))));
    ASSERT_TRUE(spinUntil([&] { return out->done; }));
    ASSERT_FALSE(out->error);
    // A GET has no body, so the flag stays false even though the request succeeded.
    EXPECT_FALSE(http->bodySent());
    ASSERT_EQ(s.requests.size(), 1);
    EXPECT_TRUE(s.requests[0].startsWith("GET /orlun/v1/hello?confirm=1&level=3 HTTP/1.1\r\n"));
    EXPECT_TRUE(s.requests[0].contains("\r\nConnection: close\r\n"));
    EXPECT_EQ(http->uri(QStringLiteral("/orlun/v1/hello")), QStringLiteral("https://127.0.0.1:%1/orlun/v1/hello").arg(s.port()));

    auto post = postTo(s, *http);
    ASSERT_FALSE(post->error);
    EXPECT_EQ(s.connections, 2);  // one connection per request
    EXPECT_TRUE(s.requests[1].contains("Content-Type: application/json; charset=utf-8\r\n"));
    // The compact JSON follows the blank line directly and nothing comes after it.
    EXPECT_TRUE(s.requests[1].endsWith("\r\n\r\n{\"x\":1}"));
}

TEST_F(PeerHttpTest, AWrongPinFailsTheHandshakeBeforeAnyRequestByte) {
    ScriptedTlsServer s(server, [](const QByteArray&) { return ScriptedTlsServer::reply(200, "{}"); });
    // The fingerprint of a new identity, which the server's certificate can't match.
    auto http = client(s.port(), newIdentity().fingerprint());
    auto out = postTo(s, *http);
    EXPECT_EQ(failureOf(out->error).reason(), "tls");
    // Spins for a moment before the counts are read, so bytes that arrive late would still be
    // seen.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(s.connections, 1);
    EXPECT_EQ(s.bytesReceived, 0);
    EXPECT_FALSE(http->bodySent());
}

TEST_F(PeerHttpTest, ARefusedPortFailsAtOnceWithoutRetry) {
    // Listens briefly to be given a free port, then closes it, so that connecting there is
    // refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    auto http = client(port, server.fingerprint());
    auto out = launch(http->getJson({}));
    ASSERT_TRUE(spinUntil([&] { return out->done; }));
    const SyncException e = failureOf(out->error);
    EXPECT_EQ(e.reason(), "network");
    // No timer is left, so neither a retry nor a connect time-out is still waiting on the clock.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(PeerHttpTest, AConnectTimeOutIsRetriedOnce300msLater) {
    // With one retry the call takes 12 000 ms, a pause of 300 and another 12 000, so 24 300 ms on
    // the clock. With none it ends after the first 12 000.
    for (int retries : {1, 0}) {
        SCOPED_TRACE(retries);
        ScriptedTlsServer s(server, [](const QByteArray&) { return QByteArray(); });
        s.silent = true;
        auto http = client(s.port(), server.fingerprint(), {.connectRetries = retries});
        EXPECT_EQ(http->connectRetries(), retries);
        auto out = launch(http->getJson({}));
        // The attempt must be under way before the clock moves, or the step could pass before its
        // timer has been set.
        ASSERT_TRUE(spinUntil([&] { return s.connections == 1; }));
        clock.advance(11'999);
        spinUntil([] { return false; }, 30);
        EXPECT_FALSE(out->done);
        clock.advance(1);
        if (retries == 1) {
            spinUntil([] { return false; }, 30);
            EXPECT_FALSE(out->done);
            EXPECT_EQ(s.connections, 1);
            // One millisecond short of the pause, so the second connection must not exist yet.
            clock.advance(299);
            spinUntil([] { return false; }, 30);
            EXPECT_EQ(s.connections, 1);
            clock.advance(1);
            ASSERT_TRUE(spinUntil([&] { return s.connections == 2; }));
            // The second attempt gets the full connect time again, not what was left of the first.
            clock.advance(12'000);
        }
        ASSERT_TRUE(spinUntil([&] { return out->done; }));
        const SyncException e = failureOf(out->error);
        EXPECT_EQ(e.reason(), "network");
        EXPECT_TRUE(e.message().value_or(QString()).startsWith(QStringLiteral("時間切れ: ")));
        EXPECT_EQ(s.connections, retries + 1);
    }
}

TEST_F(PeerHttpTest, AReplyThatNeverComesTimesOutOnTheClock) {
    ScriptedTlsServer s(server, [](const QByteArray&) { return QByteArray(); });
    auto http = client(s.port(), server.fingerprint());
    auto out = launch(http->postJson(QStringLiteral("/x"), Json::object(), 60'000));
    // Waiting for the request shows that connecting is over. From here its 12 000 ms limit no
    // longer applies, and the 59 999 ms below leave the call open.
    ASSERT_TRUE(spinUntil([&] { return s.requests.size() == 1; }));
    clock.advance(59'999);
    spinUntil([] { return false; }, 30);
    EXPECT_FALSE(out->done);
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return out->done; }));
    EXPECT_EQ(failureOf(out->error).message(), QStringLiteral("時間切れ: no reply within 60000 ms"));
}

TEST_F(PeerHttpTest, ControlStopsFailGuardedCallsAtOnceAndCloseClients) {
    ScriptedTlsServer s(server, [](const QByteArray&) { return QByteArray(); });  // never answers
    for (bool cancel : {false, true}) {
        SyncControl control;
        auto http = client(s.port(), server.fingerprint());
        // Attaching the same client again returns false, so the result tells whether it was newly
        // added.
        EXPECT_TRUE(control.attach(http.get()));
        EXPECT_FALSE(control.attach(http.get()));
        auto out = launch(control.guard(http->getJson({})));
        ASSERT_TRUE(spinUntil([&] { return !s.requests.isEmpty(); }));
        // The server is shared by both passes. Without this, the second would take the first one's
        // request for its own and stop too early.
        s.requests.clear();
        // Both stops end the call and close the client with the same message; the reason alone
        // tells them apart.
        cancel ? control.cancel() : control.pause();
        ASSERT_TRUE(spinUntil([&] { return out->done; }));
        const SyncException e = failureOf(out->error);
        EXPECT_EQ(e.reason(), cancel ? "cancelled" : "paused");
        EXPECT_EQ(e.message(), QStringLiteral("利用者が止めた"));
        EXPECT_TRUE(http->isClosed());
        EXPECT_THROW(control.check(), SyncException);
        // Later guards fail at once; clients attached later are closed at once.
        auto later = launch(control.guard(http->getJson({})));
        ASSERT_TRUE(spinUntil([&] { return later->done; }));
        EXPECT_EQ(failureOf(later->error).reason(), cancel ? "cancelled" : "paused");
        auto another = client(s.port(), server.fingerprint());
        control.attach(another.get());
        EXPECT_TRUE(another->isClosed());
        // The control was given plain pointers, so both clients are detached while they still
        // exist.
        control.detach(http.get());
        control.detach(another.get());
    }
}

TEST_F(PeerHttpTest, StopKindsAndTextForms) {
    SyncControl a;
    EXPECT_EQ(a.reason(), std::nullopt);
    // Cancel outranks pause in either order: it replaces an earlier pause, and a later pause does
    // not weaken it.
    a.pause();
    a.cancel();
    EXPECT_EQ(a.reason(), QStringLiteral("cancelled"));
    SyncControl b;
    b.cancel();
    b.pause();
    EXPECT_EQ(b.reason(), QStringLiteral("cancelled"));

    // Without a message the text form leaves out the colon as well.
    EXPECT_EQ(SyncException(QStringLiteral("network")).toString(), QStringLiteral("SyncException(network)"));
    EXPECT_EQ(SyncException(QStringLiteral("tls"), QStringLiteral("相手の ID が違う")).toString(),
              QStringLiteral("SyncException(tls: 相手の ID が違う)"));
    // The reason is the same for both kinds, so the message is what tells the user which device to
    // update.
    const UpdateRequiredException self(SyncCompat::updateSelf);
    EXPECT_EQ(self.reason(), QStringLiteral("update_required"));
    EXPECT_EQ(self.message(), QStringLiteral("この端末を更新する"));
    EXPECT_EQ(UpdateRequiredException(SyncCompat::updatePeer).message(), QStringLiteral("相手を更新する"));
}

}  // namespace
}  // namespace orlun::test
