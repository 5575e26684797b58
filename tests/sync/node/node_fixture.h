/*
 * Runs a real SyncNode on loopback and talks to it over TLS with hand-built HTTP bytes, so tests
 * can check replies down to the header. SetUp stores the paired peer and then listens; the
 * resulting port is what each client connects to. The request helpers open a fresh connection,
 * queue the bytes and run the event loop until the reply is complete, the connection closes or
 * time runs out. Meanwhile the node's session and connection events collect in vectors, and the
 * gate records what it was asked.
 */
#pragma once
// A listening sync node on loopback with one paired peer, and a raw TLS client that can show
// any certificate (or none), bind a local address and send any bytes.

#include "net_test_support.h"
#include "support/wait_for.h"
#include "sync/transport/http_request.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace orlun::test {

// Accepts every begin and passes on `initial`, which a test can change between requests. The
// counter shows whether a request got as far as the gate or was turned away before it.
struct FakeGate : SyncGate {
    bool initial = false;
    int begins = 0;
    std::vector<std::pair<QString, bool>> exchangeDone;
    GateDecision onBegin(const Peer&, const BeginRequest&) override {
        ++begins;
        return {true, initial};
    }
    void onExchangeDone(const Peer& peer, bool full) override {
        exchangeDone.push_back({peer.deviceId, full});
    }
};

// Spins the loop until the predicate holds or the wall-clock budget runs out.
inline bool spinUntil(const std::function<bool()>& done, int budgetMs = 5000) {
    QElapsedTimer t;
    t.start();
    // The predicate is tested before the clock, so a condition that already holds returns at once,
    // and one met during the last round still counts.
    while (!done()) {
        if (t.elapsed() > budgetMs) return false;
        // Sleeping here would stall the socket signals the predicate depends on. The 2 ms timer
        // ends the inner loop so the predicate is tested again.
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct RawReply {
    QByteArray raw;
    bool closed = false;
    int status = 0;
    QByteArray body;
    QByteArray header(const QByteArray& name) const {
        const qsizetype end = raw.indexOf("\r\n\r\n");
        // Splitting at the line feed leaves a carriage return on each line, which trimming
        // removes: "Content-Length: 12\r" yields "12". Names match in any letter case, and the
        // first match wins.
        for (const QByteArray& line : raw.left(end).split('\n')) {
            const qsizetype c = line.indexOf(':');
            if (c > 0 && line.left(c).trimmed().toLower() == name.toLower()) return line.mid(c + 1).trimmed();
        }
        return {};
    }
    Json json() const { return jsonParse(body).value_or(Json()); }
};

// A TLS client connection to the node.
class Client {
public:
    // `as`: the certificate to show, or none.
    Client(quint16 port, const DeviceIdentity* as, const QString& bindHost = QStringLiteral("127.0.0.1")) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (as) {
            conf.setLocalCertificate(QSslCertificate(as->cert().toLatin1()));
            conf.setPrivateKey(QSslKey(as->key().toLatin1(), QSsl::Ec));
        }
        socket.setSslConfiguration(conf);
        // The local address has to be bound before connecting, since the connection fixes its
        // source address.
        if (bindHost != QLatin1String("127.0.0.1")) socket.bind(QHostAddress(bindHost));
        QObject::connect(&socket, &QSslSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QSslSocket::disconnected, [this] { closed = true; });
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }
    bool waitEncrypted() {
        // A refused or closed connection also ends the wait, so a failed handshake returns early;
        // the second check tells the two outcomes apart. Under TLS 1.3 the client can count as
        // encrypted before the node has judged its certificate.
        return spinUntil([this] { return socket.isEncrypted() || closed || socket.state() == QAbstractSocket::UnconnectedState; }) &&
               socket.isEncrypted();
    }
    void send(const QByteArray& bytes) {
        // This may be called before the handshake ends, as the fixture's helpers do: QSslSocket
        // holds the bytes and sends them once the connection is encrypted.
        socket.write(bytes);
        socket.flush();
    }
    // Waits until the reply is complete (by Content-Length) or the connection closes.
    RawReply reply(int budgetMs = 5000) {
        // A timeout is not reported separately. The reply then holds whatever arrived, with closed
        // false, and status stays 0 if the headers never ended.
        spinUntil([this] { return closed || complete(); }, budgetMs);
        RawReply r;
        r.raw = received;
        r.closed = closed;
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end >= 0) {
            // "HTTP/1.1 " is nine characters long, so the three digits of the status code start at
            // index 9.
            r.status = received.mid(9, 3).toInt();
            r.body = received.mid(end + 4);
        }
        return r;
    }
    bool complete() const {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0) return false;
        RawReply tmp;
        tmp.raw = received;
        const QByteArray len = tmp.header("content-length");
        // The 4 is the blank line after the headers. With headers ending at 40 and a length of 5,
        // the reply is complete at 49 bytes. Without a Content-Length only the closing of the
        // connection, or the time budget, ends the wait.
        return !len.isEmpty() && received.size() - end - 4 >= len.toLongLong();
    }

    QSslSocket socket;
    QByteArray received;
    bool closed = false;
};

inline QByteArray request(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                          bool withBody = false) {
    QByteArray r = method + ' ' + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    // `withBody` makes an empty body explicit with "Content-Length: 0"; otherwise an empty body
    // sends no length header.
    if (withBody || !body.isEmpty()) r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// Declaration order matters: the store is built from `self` and `clock`, so both must come before
// it.
struct NodeFixture : ::testing::Test {
    ManualClock clock;
    DeviceIdentity self = newIdentity();
    DeviceIdentity other = newIdentity();
    TempStore ts{self.deviceId(), clock};
    FakeGate gate;
    std::unique_ptr<SyncNode> node;
    quint16 port = 0;
    std::vector<ServerSessionEvent> sessions;
    std::vector<ServerConnectionEvent> connections;

    void SetUp() override {
        node = std::make_unique<SyncNode>(gate, self, *ts.store, SyncNodeOptions{&clock, 0});
        QObject::connect(node.get(), &SyncNode::serverSessions,
                         [this](const ServerSessionEvent& e) { sessions.push_back(e); });
        QObject::connect(node.get(), &SyncNode::connectionEvents,
                         [this](const ServerConnectionEvent& e) { connections.push_back(e); });
        // The peer is saved before the node listens, so the first connection already finds it in
        // the book.
        node->book().save(peerOf(other).copyWith({.scanned = true}));
        port = orlun::test::waitFor(node->listen(QHostAddress::LocalHost));
    }
    void TearDown() override {
        // The node is closed and destroyed while the gate, the store and the event vectors it uses
        // still exist.
        orlun::test::waitFor(node->close());
        node.reset();
    }

    // One request over a fresh connection as `as` (the paired peer by default).
    RawReply call(const QByteArray& method, const QByteArray& path, const Json& body = nullptr,
                  const DeviceIdentity* as = nullptr, const QString& bindHost = QStringLiteral("127.0.0.1")) {
        // A null `as` stands for the paired peer, so a connection without a certificate needs
        // anonymous() instead.
        Client c(port, as ? as : &other, bindHost);
        const QByteArray bytes = body.is_null() ? QByteArray() : jsonDump(body);
        c.send(request(method, path, bytes, !body.is_null()));
        return c.reply();
    }
    RawReply anonymous(const QByteArray& method, const QByteArray& path, const Json& body = nullptr) {
        Client c(port, nullptr);
        c.send(request(method, path, body.is_null() ? QByteArray() : jsonDump(body), !body.is_null()));
        return c.reply();
    }
    static Json levels() { return {{"level", 3}, {"minLevel", 3}, {"pkg", "0.9.22"}}; }
    Json beginBody(const QString& sid, bool yield = true) {
        Json b = {{"sessionId", toStd(sid)}, {"localDate", "2026-03-05"}, {"initial", false}, {"yield", yield}};
        const Json l = levels();
        for (auto it = l.begin(); it != l.end(); ++it) b[it.key()] = it.value();
        return b;
    }
};

}  // namespace orlun::test
