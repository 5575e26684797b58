// The sync node's server over real TLS on loopback: listening and port fallback, access
// rules by client certificate, the route table, replies, limits and bad input.

#include "node_fixture.h"
#include "sync/transport/cert_pem.h"
#include "sync/node/mdns_discovery.h"
#include "sync/transport/sync_protocol.h"

#include "sync/transport/http_connection.h"
#include "sync/transport/tls_server.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace orlun;
using namespace orlun::test;

using SyncNodeServer = NodeFixture;

// Drives a SyncNode over real sockets and checks who gets in, what each route answers, and how
// broken, slow or numerous connections end. The fixture supplies a listening node, its paired peer
// `other`, a manual clock and a log of connection events. Requests go through call() with the
// paired certificate, through anonymous() with none, or through a Client that sends raw bytes.
// Waiting is done with spinUntil and waitFor, while timeouts are reached by advancing the clock.
// Tests that use data paths send a hello with levels first, because those paths are refused until
// the peer's level is known.
TEST_F(SyncNodeServer, ListensOnceAndFallsBackFromATakenPort) {
    EXPECT_EQ(test::waitFor(node->listen(QHostAddress::LocalHost)), port);
    EXPECT_EQ(node->port(), port);

    // Keeps a port busy, so the second node cannot bind the one its options ask for.
    QTcpServer occupier;
    ASSERT_TRUE(occupier.listen(QHostAddress::LocalHost));
    FakeGate g2;
    // The store is made for `other`, because a node refuses a store that belongs to a different
    // device.
    TempStore ts2(other.deviceId(), clock);
    SyncNode second(g2, other, *ts2.store, SyncNodeOptions{&clock, occupier.serverPort()});
    const quint16 p2 = test::waitFor(second.listen(QHostAddress::LocalHost));
    EXPECT_NE(p2, occupier.serverPort());
    // The roles are swapped here: this node runs as `other`, so it must have `self` in its book
    // before the Client presents that certificate.
    second.book().save(peerOf(self).copyWith({.scanned = true}));
    Client c(p2, &self);
    c.send(request("GET", "/orlun/v1/hello"));
    EXPECT_EQ(c.reply().status, 200);
    // Waited for while the store and gate the node refers to still exist.
    test::waitFor(second.close());
}

TEST_F(SyncNodeServer, AccessFollowsTheClientCertificate) {
    // No certificate: only the pairing routes.
    int pairCalls = 0;
    std::optional<QString> cancelFp;
    node->pairing.pair = [&](HttpRequest& r, std::optional<QString>) -> QCoro::Task<> {
        ++pairCalls;
        auto read = node->readJson(r);
        const Json body = co_await std::move(read);
        // Echoing the body proves that the handler really received and parsed it.
        node->_reply(r, 200, {{"echo", body}});
    };
    node->pairing.cancel = [&](HttpRequest& r, std::optional<QString> fp) -> QCoro::Task<> {
        cancelFp = fp;
        node->_reply(r, 200, {{"ok", true}});
        co_return;
    };
    // With no certificate the handshake still succeeds and the refusal comes as an HTTP reply, its
    // reason given both in the body and in a header.
    const RawReply hello = anonymous("GET", "/orlun/v1/hello");
    EXPECT_EQ(hello.status, 403);
    EXPECT_EQ(hello.json()["reason"], "not_paired");
    EXPECT_EQ(hello.header("x-orlun-reason"), "not_paired");
    EXPECT_EQ(hello.header("content-type"), "application/json; charset=utf-8");
    const RawReply pair = anonymous("POST", "/orlun/v1/pair", {{"a", 1}});
    EXPECT_EQ(pair.status, 200);
    EXPECT_EQ(pair.json()["echo"]["a"], 1);
    EXPECT_EQ(pairCalls, 1);
    EXPECT_EQ(anonymous("GET", "/orlun/v1/pair").status, 403);  // only POST is open

    // A certificate nobody trusts: the handshake fails.
    const DeviceIdentity stranger = newIdentity();
    Client s(port, &stranger);
    // In TLS 1.3 a client may consider the handshake finished before the server has judged its
    // certificate, so waitEncrypted alone proves nothing. What must not happen is a reply, and a
    // status of 0 means none came.
    EXPECT_FALSE(s.waitEncrypted() && (s.send(request("GET", "/orlun/v1/hello")), s.reply().status != 0));
    ASSERT_TRUE(spinUntil([&] { return !connections.empty() && connections.back().kind == ServerConnectionKind::rejected; }));

    // A pending confirmation's certificate: trusted for the handshake, 403 pending_confirm.
    const DeviceIdentity pending = newIdentity();
    // Two hooks are needed: this one lets the certificate through the handshake, where the
    // stranger's failed, and the next one lets the access rules recognise its fingerprint.
    node->pairing.pendingCertificates = [&] { return QStringList{pending.cert()}; };
    node->pairing.isPendingFingerprint = [&](const QString& fp) { return fp == pending.fingerprint(); };
    const RawReply p = call("GET", "/orlun/v1/hello", nullptr, &pending);
    EXPECT_EQ(p.status, 403);
    EXPECT_EQ(p.json()["reason"], "pending_confirm");
    // Cancelling is open to a pending peer even though hello is not, and the handler is told whose
    // fingerprint is asking.
    EXPECT_EQ(call("POST", "/orlun/v1/pair/cancel", Json::object(), &pending).status, 200);
    EXPECT_EQ(cancelFp, pending.fingerprint());

    // Secured connections name the paired device.
    connections.clear();
    EXPECT_EQ(call("GET", "/orlun/v1/hello").status, 200);
    // Searched by kind, since a connection also logs other events, such as its being accepted.
    const auto secured = std::find_if(connections.begin(), connections.end(), [](const auto& e) {
        return e.kind == ServerConnectionKind::secured;
    });
    ASSERT_NE(secured, connections.end());
    EXPECT_EQ(secured->deviceId, other.deviceId());
    EXPECT_TRUE(secured->toString().startsWith("ServerConnectionEvent(secured #"));
}

TEST_F(SyncNodeServer, BadPeerRecordsDoNotBreakHandshakes) {
    // Written straight into the store, past PeerBook::save, to plant records the book has to cope
    // with when it reads them back: first a PEM block without usable content, then one field
    // holding two certificates. Neither may spoil the handshake of `other`.
    ts.store->localSet("peer.broken", "{\"deviceId\":\"broken\",\"cert\":\"-----BEGIN CERTIFICATE-----\\n!!\\n\"}");
    ts.store->localSet("peer.two", QString::fromUtf8(jsonDump([&] {
        Json j = peerOf(newIdentity()).toJson();
        j["deviceId"] = "two";
        j["cert"] = toStd(self.cert() + other.cert());
        return j;
    }())));
    EXPECT_EQ(call("GET", "/orlun/v1/hello").status, 200);
}

TEST_F(SyncNodeServer, HelloAnswersTrustConfirmationAndLastHost) {
    // Captured by reference, so the same hook gives both answers in this test.
    bool awaiting = true;
    node->pairing.awaitsConfirmation = [&](const QString& id) { return awaiting && id == other.deviceId(); };
    // The query carries the peer's levels, which the node records, as the compatibility check
    // below shows. The last argument is the address the client connects from, and it ends up as
    // the peer's lastHost.
    const RawReply r = call("GET", "/orlun/v1/hello?confirm=1&level=3&min=3", nullptr, nullptr,
                            QStringLiteral("127.0.0.2"));
    ASSERT_EQ(r.status, 200);
    const Json j = r.json();
    std::string keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys += it.key() + ",";
    // The fields of the plain hello body come first, then those about this peer. There is no
    // holdBoot, because nobody holds the peer yet.
    EXPECT_EQ(keys, "deviceId,role,protocol,time,level,minLevel,pkg,trustsYou,confirmPending,holdsYou,holdAt,");
    EXPECT_EQ(j["deviceId"], toStd(self.deviceId()));
    EXPECT_EQ(j["role"], "base");
    EXPECT_EQ(j["trustsYou"], false);
    EXPECT_EQ(j["confirmPending"], true);
    EXPECT_EQ(node->compatibilityWith(other.deviceId()), SyncCompat::ok);
    EXPECT_EQ(node->book().byId(other.deviceId())->lastHost, QString("127.0.0.2"));

    awaiting = false;
    // Time, boot and reason, in that order; the reply shows them as holdAt, holdBoot and holdsYou.
    node->holdSource = [](const QString&) { return wire::HoldState{42, QString("boot"), QString("paused")}; };
    const Json plain = call("GET", "/orlun/v1/hello").json();
    // Once nothing is pending the key is left out, not set to false.
    EXPECT_FALSE(plain.contains("confirmPending"));
    EXPECT_EQ(plain["trustsYou"], true);
    EXPECT_EQ(plain["holdsYou"], "paused");
    EXPECT_EQ(plain["holdBoot"], "boot");
    // The address of the latest request replaces the earlier one.
    EXPECT_EQ(node->book().byId(other.deviceId())->lastHost, QString("127.0.0.1"));
}

TEST_F(SyncNodeServer, IncompatiblePeersReachOnlyNonDataPaths) {
    // No level known yet: a data path is refused as assumed.
    const RawReply assumed = call("POST", "/orlun/v1/sync/exchange", {{"sessionId", "x"}});
    EXPECT_EQ(assumed.status, 409);
    EXPECT_EQ(assumed.header("x-orlun-reason"), "update_required");
    // Marks a refusal that rests on the fallback level, not on one the peer has stated.
    EXPECT_EQ(assumed.json()["assumed"], true);
    EXPECT_EQ(assumed.json()["platform"], "linux");
    // An old peer: hold is accepted, exchange refused without "assumed".
    call("GET", "/orlun/v1/hello?level=2");
    EXPECT_EQ(node->compatibilityWith(other.deviceId()), SyncCompat::updatePeer);
    // Hold carries no data, so even a peer that must update can still send it.
    EXPECT_EQ(call("POST", "/orlun/v1/hold", {{"holdsYou", nullptr}}).status, 200);
    const RawReply refused = call("POST", "/orlun/v1/sync/exchange", {{"sessionId", "x"}});
    EXPECT_EQ(refused.status, 409);
    // The peer has stated its level by now, so nothing is assumed any more.
    EXPECT_FALSE(refused.json().contains("assumed"));
    // begin checks the levels of its own body.
    const RawReply begin = call("POST", "/orlun/v1/sync/begin", [&] { Json b = beginBody("s1"); b["level"] = 2; return b; }());
    EXPECT_EQ(begin.status, 409);
    EXPECT_EQ(begin.json()["reason"], "update_required");
}

TEST_F(SyncNodeServer, RoutesAreTriedInOrderThen404) {
    std::vector<QString> seen;
    // Prepended, so it runs before the other routes. Returning false passes the request on, which
    // lets this one watch without answering.
    node->routes().prepend([&](HttpRequest& r, const Peer&) -> QCoro::Task<bool> {
        seen.push_back("observer " + r.path());
        co_return false;
    });
    // append returns a handle, which is needed below to take the route out again.
    const auto files = node->routes().append([&](HttpRequest& r, const Peer& p) -> QCoro::Task<bool> {
        if (!r.path().startsWith("/orlun/v1/files/")) co_return false;
        seen.push_back("files " + p.deviceId);
        r.send(200, {{"Content-Type", "application/octet-stream"}}, "bytes!");
        co_return true;
    });
    node->routes().append([&](HttpRequest& r, const Peer&) -> QCoro::Task<bool> {
        if (r.path() != "/orlun/v1/boom") co_return false;
        // The reply is already out when the exception comes; the client must still receive this
        // 200 and not an error in its place.
        node->_reply(r, 200, {{"sent", true}});
        throw StateError("after the reply");
    });
    // Makes the data path below reachable. The observer does not see this hello, as the later
    // check of seen.front() shows, so it is answered without going through the added routes.
    call("GET", "/orlun/v1/hello?level=3&min=3");
    const RawReply f = call("GET", "/orlun/v1/files/t1/h1");
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.body, "bytes!");
    // The same handler runs for HEAD: Content-Length still says 6, the size of "bytes!", but the
    // bytes themselves are withheld.
    const RawReply head = call("HEAD", "/orlun/v1/files/t1/h1");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-length"), "6");
    EXPECT_TRUE(head.body.isEmpty());
    const RawReply boom = call("GET", "/orlun/v1/boom");
    EXPECT_EQ(boom.status, 200);
    EXPECT_EQ(boom.json()["sent"], true);
    // With its handler gone, the path falls through the whole table to the 404.
    node->routes().remove(files);
    const RawReply none = call("GET", "/orlun/v1/files/t1/h1");
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.json()["reason"], "not_found");
    EXPECT_EQ(seen.front(), "observer /orlun/v1/files/t1/h1");
    EXPECT_EQ(seen[1], "files " + other.deviceId());
}

TEST_F(SyncNodeServer, BodyLimits) {
    auto padded = [](qint64 size) {
        // {"holdsYou":null,"p":"aaa…"} of exactly `size` bytes.
        const QByteArray head = R"({"holdsYou":null,"p":")";
        // The 2 stands for the closing quote and brace. For a size of 100, the 22 bytes of head
        // are followed by 76 of filler and those 2, so size must be at least 24.
        return head + QByteArray(size - head.size() - 2, 'a') + "\"}";
    };
    // Declared larger than 32 MiB: refused before the body is read.
    Client declared(port, &other);
    // 33554433 is 32 × 1024 × 1024 + 1. A single byte of body is sent, so a server that waited for
    // the rest would not answer at all.
    declared.send("POST /orlun/v1/hold HTTP/1.1\r\nContent-Length: 33554433\r\n\r\n{");
    const RawReply o = declared.reply();
    EXPECT_EQ(o.status, 400);
    EXPECT_EQ(o.json()["reason"], "bad_request");
    EXPECT_EQ(o.header("x-orlun-reason"), "bad_request");
    // The pairing routes take 64 KiB.
    node->pairing.pair = [&](HttpRequest& r, std::optional<QString>) -> QCoro::Task<> {
        // The handler sets no limit of its own, so the refusal of an oversized body has to come
        // before its 200 is sent.
        auto read = node->readJson(r);
        co_await std::move(read);
        node->_reply(r, 200, {{"ok", true}});
    };
    Client small(port, nullptr);
    // Exactly the limit is still accepted; one byte more, below, is not.
    small.send(request("POST", "/orlun/v1/pair", padded(sync_protocol::kMaxPairBody)));
    EXPECT_EQ(small.reply().status, 200);
    Client chunked(port, nullptr);
    const QByteArray body = padded(sync_protocol::kMaxPairBody + 1);
    // A chunked request declares no total length, so the excess shows up only as the chunks are
    // read. The chunk size is written in hexadecimal.
    chunked.send("POST /orlun/v1/pair HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                 QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.reply().status, 400);
    // Not an object, not JSON.
    EXPECT_EQ(call("POST", "/orlun/v1/hold", Json::array()).json()["reason"], "bad_request");
    // A raw Client, because call() takes a Json value and could not send text that is not JSON.
    Client junk(port, &other);
    junk.send(request("POST", "/orlun/v1/hold", "{nope"));
    EXPECT_EQ(junk.reply().status, 400);
}

TEST_F(SyncNodeServer, BadInputEndsCleanlyAndOthersAreServed) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // In the last case the server reads two bytes of body, a complete `{}`, and then meets the
    // rest where the next request should begin. That may produce an earlier reply before the
    // connection ends.
    const Case cases[] = {
        {"garbage", "\x16\x03 hello there\r\n\r\n"},
        {"bad version", "GET /orlun/v1/hello HTTP/9\r\n\r\n"},
        {"header flood", "GET /orlun/v1/hello HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n"},
        {"body longer than declared",
         "POST /orlun/v1/hold HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}trailing junk that is no request\r\n\r\n"},
    };
    for (const Case& c : cases) {
        Client client(port, &other);
        client.send(c.bytes);
        EXPECT_TRUE(spinUntil([&] { return client.closed; })) << c.name;
        // Whatever was answered before, the last reply (if any) is a 400.
        const qsizetype last = client.received.lastIndexOf("HTTP/1.1 ");
        // Closing without any reply is accepted too. Twelve characters cover "HTTP/1.1 " and the
        // three digits of the status.
        if (last >= 0) {
            EXPECT_EQ(client.received.mid(last, 12), "HTTP/1.1 400") << c.name;
        }
    }
    // A slow client: one byte per second never completes its header within the idle time.
    Client slow(port, &other);
    // The handshake is finished first, so the time measured below counts against the request
    // header and not against the handshake.
    ASSERT_TRUE(slow.waitEncrypted());
    const QByteArray req = request("GET", "/orlun/v1/hello");
    // Even the shortest form of this request is 32 bytes long, so 31 cannot complete it. They take
    // 31 seconds on the clock, just past the idle limit of 30, and the close shows that arriving
    // bytes do not keep extending it.
    for (int i = 0; i < 31 && !slow.closed; ++i) {
        slow.send(req.mid(i, 1));
        // A condition that is never true merely lets the event loop run briefly, so that each byte
        // can arrive before the clock moves on.
        spinUntil([] { return false; }, 5);
        clock.advance(1000);
    }
    EXPECT_TRUE(spinUntil([&] { return slow.closed; }));
    EXPECT_EQ(call("GET", "/orlun/v1/hello").status, 200);
}

TEST_F(SyncNodeServer, HandshakesAreTimedAndAnonymousConnectionsBounded) {
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, port);
    // The server must have accepted the connection before the clock is advanced, or the time would
    // pass before its handshake limit had begun to run.
    ASSERT_TRUE(spinUntil([&] { return !connections.empty(); }));
    clock.advance(10'000);
    ASSERT_TRUE(spinUntil([&] { return connections.back().kind == ServerConnectionKind::rejected; }));
    EXPECT_EQ(connections.back().reason, QString("handshake timed out"));

    std::vector<std::unique_ptr<Client>> anonymous;
    // Fills this address's whole allowance with finished handshakes that send no request.
    for (int i = 0; i < TlsServer::kMaxAnonymousPerAddress; ++i) {
        anonymous.push_back(std::make_unique<Client>(port, nullptr));
        ASSERT_TRUE(anonymous.back()->waitEncrypted()) << i;
    }
    Client excess(port, nullptr);
    excess.send(request("POST", "/orlun/v1/pair", "{}"));
    // The connection over the limit is closed without an HTTP reply, which shows as status 0.
    EXPECT_EQ(excess.reply().status, 0);
    EXPECT_TRUE(spinUntil([&] { return excess.closed; }));
    // Paired peers are still served.
    EXPECT_EQ(call("GET", "/orlun/v1/hello").status, 200);
    anonymous.clear();
    // A place becomes free once the server notices that a client has gone, so a new connection is
    // tried on each turn until one succeeds.
    ASSERT_TRUE(spinUntil([&] { return node->port() && Client(port, nullptr).waitEncrypted(); }));
}

TEST_F(SyncNodeServer, AFloodKeepsNeitherPairedPeersNorPairingOut) {
    // Counts logged events of one kind, over all connections since the test began.
    const auto count = [this](ServerConnectionKind kind) {
        return std::count_if(connections.begin(), connections.end(), [kind](const auto& e) { return e.kind == kind; });
    };
    // One address opens more idle TCP connections than the server takes handshakes at all.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < TlsServer::kMaxHandshakes + 2; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        // The flood gets an address of its own, because the limits are kept per address; the
        // paired and pairing requests below come from a different one.
        ASSERT_TRUE(s->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
        s->connectToHost(QHostAddress::LocalHost, port);
        idle.push_back(std::move(s));
    }
    // Accepted is logged for connections beyond the handshake limit too, so all of them can be
    // waited for here.
    ASSERT_TRUE(spinUntil([&] { return count(ServerConnectionKind::accepted) >= TlsServer::kMaxHandshakes + 2; }));
    // Another holds the most anonymous connections it may, each with unfinished headers, and
    // asks for more.
    std::vector<std::unique_ptr<Client>> holders;
    for (int i = 0; i < TlsServer::kMaxAnonymous; ++i) {
        holders.push_back(std::make_unique<Client>(port, nullptr, QStringLiteral("127.0.0.3")));
        Client& h = *holders.back();
        // Waits until each attempt is settled one way or the other, so the holders do not
        // themselves pile up as unfinished handshakes.
        ASSERT_TRUE(spinUntil([&] { return h.socket.isEncrypted() || h.closed; })) << i;
        // The blank line that would end the header is missing, so the server keeps waiting and the
        // connection keeps its place.
        if (h.socket.isEncrypted()) h.send("POST /orlun/v1/pair HTTP/1.1\r\nHost: x\r\n");
    }
    const auto open = [](const auto& list, auto isOpen) {
        return std::count_if(list.begin(), list.end(), [&](const auto& p) { return isOpen(*p); });
    };
    const auto holding = [&] { return open(holders, [](const Client& c) { return !c.closed; }); };
    // Out of kMaxAnonymous attempts, one address keeps just its own share, which leaves room for
    // anonymous clients from elsewhere.
    ASSERT_TRUE(spinUntil([&] { return holding() == TlsServer::kMaxAnonymousPerAddress; }));

    // While the flood holds: a paired hello and a pairing attempt are served.
    EXPECT_EQ(call("GET", "/orlun/v1/hello").status, 200);
    const RawReply pairing = anonymous("POST", "/orlun/v1/pair", Json::object());
    // Any status will do: the question is whether the connection was served at all, and 0 would
    // mean it was turned away.
    EXPECT_GT(pairing.status, 0) << pairing.raw.toStdString();
    EXPECT_GE(open(idle, [](const QTcpSocket& s) { return s.state() == QAbstractSocket::ConnectedState; }),
              TlsServer::kMaxHandshakesPerAddress);
    // Checked again after the requests, to show that they were served while the flood was still in
    // place and not because it had let go.
    EXPECT_EQ(holding(), TlsServer::kMaxAnonymousPerAddress);

    // Connections that never start their handshake go after the short silence limit.
    const auto rejectedBefore = count(ServerConnectionKind::rejected);
    // The idle sockets have sent nothing since connecting. Earlier rejections are subtracted
    // below, since connections beyond the limits were already turned away.
    clock.advance(TlsServer::kSilentMs);
    ASSERT_TRUE(spinUntil([&] {
        return count(ServerConnectionKind::rejected) - rejectedBefore >= TlsServer::kMaxHandshakesPerAddress;
    }));
    EXPECT_EQ(connections.back().reason, QString("handshake timed out"));
    EXPECT_EQ(call("GET", "/orlun/v1/hello").status, 200);
}

TEST_F(SyncNodeServer, StopListeningCutsConnectionsAndRefusesLateHandshakes) {
    // A bare socket keeps the TCP connection and the start of TLS apart, so listening can be
    // stopped between the two.
    QSslSocket late;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    late.setSslConfiguration(conf);
    late.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(spinUntil([&] { return late.state() == QAbstractSocket::ConnectedState; }));
    // The client may be connected while the server has not yet picked the connection up; the event
    // shows that it has.
    ASSERT_TRUE(spinUntil([&] { return !connections.empty(); }));
    test::waitFor(node->stopListening());
    EXPECT_FALSE(node->isListening());
    // The handshake begins after the stop, and the connection must be turned away with a reason of
    // its own instead of running into the timeout.
    late.startClientEncryption();
    ASSERT_TRUE(spinUntil([&] {
        return connections.back().kind == ServerConnectionKind::rejected;
    }));
    EXPECT_EQ(connections.back().reason, QString("not_listening"));
    // Listening again works.
    port = test::waitFor(node->listen(QHostAddress::LocalHost));
    // call() uses the fixture's port, which is why it was assigned anew: listening again need not
    // give the same number.
    EXPECT_EQ(call("GET", "/orlun/v1/hello").status, 200);
}
TEST_F(SyncNodeServer, EveryPairedPeerPassesItsHandshake) {
    // All certificates carry the same subject: each must still be recognised as itself.
    std::vector<DeviceIdentity> peers{newIdentity(), newIdentity(), newIdentity()};
    // All are saved before the first handshake, so each certificate has to be picked out among
    // several with the same subject. A lookup that stopped at the first matching name would turn
    // the others away.
    for (const auto& p : peers) node->book().save(peerOf(p).copyWith({.scanned = true}));
    for (const auto& p : peers) {
        const RawReply r = call("GET", "/orlun/v1/hello", nullptr, &p);
        EXPECT_EQ(r.status, 200) << p.deviceId().toStdString();
    }
    EXPECT_EQ(call("GET", "/orlun/v1/hello").status, 200);
}

TEST_F(SyncNodeServer, KeepAliveServesRequestsInTurn) {
    Client c(port, &other);
    // HTTP/1.1 with no Connection header, so the connection is meant to stay open after the reply.
    const QByteArray get = "GET /orlun/v1/hello HTTP/1.1\r\nHost: x\r\n\r\n";
    // Two pipelined requests, then a third after the first two were answered.
    c.send(get + "POST /orlun/v1/hold HTTP/1.1\r\nHost: x\r\nContent-Length: 17\r\n\r\n{\"holdsYou\":null}");
    // The declared 17 is exactly the length of the hold body. Were the server to read more or less
    // than that, the third request would start in the wrong place and its 200 would be missing.
    ASSERT_TRUE(spinUntil([&] { return c.received.count("HTTP/1.1 200") == 2; }));
    c.send(get);
    ASSERT_TRUE(spinUntil([&] { return c.received.count("HTTP/1.1 200") == 3; }));
    EXPECT_FALSE(c.closed);
    // The connection idles out after 30 s.
    clock.advance(30'000);
    EXPECT_TRUE(spinUntil([&] { return c.closed; }));
}

// The body of a chunked reply, once its last chunk has arrived.
std::optional<QByteArray> unchunked(const QByteArray& body) {
    QByteArray out;
    qsizetype at = 0;
    while (true) {
        const qsizetype line = body.indexOf("\r\n", at);
        if (line < 0) return std::nullopt;
        bool ok = false;
        const qsizetype size = body.mid(at, line - at).toLongLong(&ok, 16);
        // Demands the chunk's data and its closing line break as well. For "5\r\nhello\r\n" the
        // line ends at 1, so 1 + 2 + 5 + 2 = 10 bytes must be there, and the next chunk starts at
        // 10. Anything less returns nothing, and the caller tries again with more data.
        if (!ok || body.size() < line + 2 + size + 2) return std::nullopt;
        // Tested after the length check, so the final line break has arrived too and nothing of
        // this reply is left to be mistaken for the next one.
        if (size == 0) return out;
        out += body.mid(line + 2, size);
        at = line + 2 + size + 2;
    }
}

TEST_F(SyncNodeServer, StreamedRepliesArriveWholeAndInOrderWhateverTheirPieces) {
    // A few times the send window, written in pieces around a TLS record, the file routes'
    // piece and the window itself; each reply is followed by another request on the same
    // connection.
    constexpr qint64 kTotal = 3 * HttpConnection::kSendWindow + 5;
    QByteArray body(kTotal, Qt::Uninitialized);
    // i * 7 alone would repeat every 256 bytes, and two swapped pieces of 256 KiB would look the
    // same. The slowly growing i / 251 makes such pieces differ.
    for (qint64 i = 0; i < kTotal; ++i) body[i] = char(i * 7 + i / 251);
    struct Case {
        const char* name;
        qint64 piece;
        bool chunked;
    };
    const Case cases[] = {
        {"small pieces", 4000, false},
        {"just over a TLS record", 16 * 1024 + 1, false},
        {"file route pieces", 256 * 1024, false},
        {"pieces larger than the window", 2 * HttpConnection::kSendWindow + 3, false},
        {"chunked", 256 * 1024 - 1, true},
    };
    // One route serves all cases; the loop points this at the current case before it sends the
    // request.
    const Case* current = nullptr;
    node->routes().append([&](HttpRequest& r, const Peer&) -> QCoro::Task<bool> {
        if (r.path() != "/orlun/v1/files/t1/stream") co_return false;
        // Copied into the coroutine, so the handler keeps its own values while it is suspended.
        const Case c = *current;
        // With no length given the reply goes out chunked; otherwise the total is declared up
        // front.
        r.begin(200, {{"Content-Type", "application/octet-stream"}},
                c.chunked ? std::nullopt : std::optional<qint64>(kTotal));
        for (qint64 at = 0; at < kTotal; at += c.piece) {
            // mid stops at the end of the body, so the last piece may be shorter than the others.
            auto w = r.write(body.mid(at, c.piece));
            if (!co_await std::move(w)) break;
        }
        r.end();
        co_return true;
    });
    call("GET", "/orlun/v1/hello?level=3&min=3");
    for (const Case& c : cases) {
        current = &c;
        Client client(port, &other);
        client.send("GET /orlun/v1/files/t1/stream HTTP/1.1\r\nHost: x\r\n\r\n");
        // Gives the decoded body once it is complete and nothing before that, so it serves both as
        // the condition to wait for and as the result.
        auto received = [&]() -> std::optional<QByteArray> {
            const qsizetype end = client.received.indexOf("\r\n\r\n");
            if (end < 0) return std::nullopt;
            const QByteArray rest = client.received.mid(end + 4);
            if (c.chunked) return unchunked(rest);
            if (rest.size() < kTotal) return std::nullopt;
            return rest.left(kTotal);
        };
        // A generous bound: only a lost reply reaches it.
        ASSERT_TRUE(spinUntil([&] { return client.closed || received(); }, 60'000)) << c.name;
        ASSERT_TRUE(client.received.startsWith("HTTP/1.1 200")) << c.name;
        const auto got = received();
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->size(), kTotal) << c.name;
        EXPECT_TRUE(*got == body) << c.name;
        // This reply can only be found if the streamed one ended exactly where it should. It also
        // asks the server to close the connection afterwards.
        client.send("GET /orlun/v1/hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(spinUntil([&] { return client.received.count("HTTP/1.1 200") == 2; }, 60'000)) << c.name;
    }
}

TEST_F(SyncNodeServer, AStreamedReplyToAClientThatLeavesEndsItsHandler) {
    // Far more than the kernel's buffers on both ends hold, so the handler is still writing
    // when the client goes.
    constexpr qint64 kTotal = 256LL * 1024 * 1024;
    constexpr qint64 kPiece = 256 * 1024;
    // Stays empty until a first write has finished, which keeps "no write yet" apart from
    // "failed".
    std::optional<bool> lastWrite;
    bool ended = false;
    node->routes().append([&](HttpRequest& r, const Peer&) -> QCoro::Task<bool> {
        if (r.path() != "/orlun/v1/files/t1/endless") co_return false;
        r.begin(200, {{"Content-Type", "application/octet-stream"}}, kTotal);
        const QByteArray piece(kPiece, 'x');
        for (qint64 at = 0; at < kTotal; at += kPiece) {
            auto w = r.write(piece);
            lastWrite = co_await std::move(w);
            // A write that yields false means the client is gone; without the break the loop would
            // go on through all 1024 pieces.
            if (!*lastWrite) break;
        }
        // Reached after a failed write as well, so end() has to cope with a connection that no
        // longer exists.
        r.end();
        ended = true;
        co_return true;
    });
    call("GET", "/orlun/v1/hello?level=3&min=3");
    Client leaving(port, &other);
    leaving.send(request("GET", "/orlun/v1/files/t1/endless"));
    // More than 1 MiB has arrived, so the handler is well into its loop and has been suspended in
    // write by now.
    ASSERT_TRUE(spinUntil([&] { return leaving.received.size() > 4 * kPiece || leaving.closed; }, 60'000));
    // Drops the connection at once, without the orderly end of a TLS session.
    leaving.socket.abort();
    ASSERT_TRUE(spinUntil([&] { return ended; }, 60'000));
    // False, not merely unset or true: the handler stopped because a write failed, not because it
    // had sent everything.
    EXPECT_EQ(lastWrite, false);
    EXPECT_EQ(call("GET", "/orlun/v1/hello").status, 200);
}

TEST(MdnsDiscovery, UsableAddressesLeaveOutLoopbackAndLinkLocal) {
    for (const QHostAddress& a : MdnsDiscovery::usableAddresses()) {
        EXPECT_FALSE(a.isLoopback() || a.isLinkLocal()) << a.toString().toStdString();
    }
    for (const QHostAddress& a : MdnsDiscovery::usableAddresses(QAbstractSocket::IPv4Protocol)) {
        EXPECT_EQ(a.protocol(), QAbstractSocket::IPv4Protocol);
    }
}

TEST(SyncNodeConstruction, RefusesAStoreOfAnotherDevice) {
    const DeviceIdentity a = newIdentity();
    // The store is opened for a device ID that is not the one in the identity.
    TempStore ts(QStringLiteral("someone-else"));
    FakeGate gate;
    try {
        SyncNode node(gate, a, *ts.store);
        FAIL() << "constructed";
    } catch (const StateError& e) {
        // The whole message is compared, so a change to its wording has to be made here too.
        EXPECT_EQ(e.message(), QStringLiteral("同期のデータベースと端末の ID が合わない"));
    }
    // A matching store: role and platform are declared once.
    TempStore own(a.deviceId());
    SyncNode node(gate, a, *own.store);
    EXPECT_EQ(own.store->devices().roleOf(a.deviceId()), QString("base"));
    EXPECT_EQ(own.store->devices().devicePlatform(a.deviceId()), QString("linux"));
    // The highest sequence known for this device after the first construction. A second node on
    // the same store must leave it unchanged, which shows that role and platform were not written
    // to the log again.
    const auto seq = own.store->log().knownVector()[a.deviceId()];
    SyncNode again(gate, a, *own.store);
    EXPECT_EQ(own.store->log().knownVector()[a.deviceId()], seq);
}
