/*
 * Runs the base's side of sync as an HTTP server over TLS. listen starts a TlsServer whose hook
 * wraps each secured socket in an HttpConnection, and requests from there pass through _handle,
 * which turns failures into replies, _pipeline, which identifies the peer by its certificate, and
 * _route, which picks the endpoint. Stopping raises _generation, so a handshake begun under the
 * former server cannot become a connection of the next. Work that suspends may outlive the node,
 * hence the QPointer checks after a wait, and signals fall silent once close has set _closed.
 */
#include "sync/node/sync_node.h"

#include "core/errors.h"
#include "sync/transport/cert_pem.h"
#include "sync/transport/http_connection.h"
#include "sync/transport/http_request.h"
#include "sync/node/mdns_discovery.h"
#include "sync/transport/net_log.h"
#include "sync/transport/sync_protocol.h"
#include "sync/transport/tls_server.h"
#include "sync/store/sync_store.h"

#include <QDateTime>

namespace orlun {

namespace sp = sync_protocol;

namespace {

QString failureText(const std::exception& e) {
    if (const auto* o = dynamic_cast<const OrlunError*>(&e)) return o->message();
    return QString::fromUtf8(e.what());
}

}  // namespace

SyncNode::SyncNode(SyncGate& gate, const DeviceIdentity& identity, SyncStore& store,
                   Options options, QObject* parent)
    : QObject(parent),
      _gate(&gate),
      _identity(identity),
      _store(&store),
      _clock(options.clock ? options.clock : &Clock::system()),
      _preferredPort(options.port),
      _book(store),
      _compat(_book),
      _trust(_book, *_clock),
      _sweep(*_clock) {
    // A store opened for another device id would mix two devices' data, so the node refuses to
    // exist with such a pair.
    if (store.deviceId() != identity.deviceId()) {
        throw StateError(QStringLiteral("同期のデータベースと端末の ID が合わない"));
    }
    _compat.onChanged = [this](const QString& id) {
        if (!_closed) emit onCompatibilityChanged(id);
    };
    store.devices().declareRole(QLatin1String(sp::kRoleBase));
    store.devices().declarePlatform();
    // This node always acts as the base, hence true. It runs before listening starts, so requests
    // meet records that already have the trust flags.
    _book.migrateLegacy(true);
}

SyncNode::~SyncNode() {
    _sweep.stop();
    for (HttpConnection* c : std::as_const(_connections)) {
        // Disconnected first: the closed handler removes the connection from _connections, which
        // would change the set during this loop.
        disconnect(c, nullptr, this, nullptr);
        c->abort();
    }
}

std::optional<quint16> SyncNode::port() const {
    if (!_server) return std::nullopt;
    return _server->serverPort();
}

QList<QHostAddress> SyncNode::usableAddresses() const {
    auto protocol = QAbstractSocket::AnyIPProtocol;
    // A server bound to IPv4 cannot be reached over IPv6, so only IPv4 addresses are offered then.
    if (_server && _server->serverAddress().protocol() == QAbstractSocket::IPv4Protocol) {
        protocol = QAbstractSocket::IPv4Protocol;
    }
    return MdnsDiscovery::usableAddresses(protocol);
}

// ---- listening ----

QCoro::Task<quint16> SyncNode::listen(QHostAddress bind) {
    auto task = _lane.run<quint16>([this, bind]() { return _listenNow(bind); });
    co_return co_await std::move(task);
}

QCoro::Task<> SyncNode::stopListening() {
    auto task = _lane.run<void>([this]() { return _stopNow(); });
    co_await std::move(task);
}

QCoro::Task<> SyncNode::close() {
    auto stop = stopListening();
    co_await std::move(stop);
    // Set after the stop, so that listeners still receive the expired events of sessions cut off
    // by it.
    _closed = true;
    _trust.clear();
    _peerHolds.clear();
    _compat.clear();
}

QCoro::Task<quint16> SyncNode::_listenNow(QHostAddress bind) {
    // A repeated listen answers the running server's port and ignores the new bind address.
    if (_server) co_return _server->serverPort();
    // The secured hook below captures this number; _onSecured compares it with the current one to
    // spot a handshake from before a stop.
    const quint64 generation = ++_generation;
    TlsServer::Hooks hooks;
    hooks.accepted = [this](int n, std::optional<QString> address) {
        _emitConnection({ServerConnectionKind::accepted, n, address, std::nullopt, 0, std::nullopt});
    };
    // Built from the book at each call, so a peer saved or removed since the last one is taken
    // into account. Pending certificates are added because a device in the middle of pairing has
    // no record in the book yet.
    hooks.configuration = [this] {
        QStringList trust;
        for (const Peer& p : _book.all()) trust.append(p.cert);
        if (pairing.pendingCertificates) trust.append(pairing.pendingCertificates());
        return _identity.context(trust);
    };
    hooks.secured = [this, generation](int n, QSslSocket* socket, qint64 elapsed) {
        _onSecured(generation, n, socket, elapsed);
    };
    hooks.rejected = [this](int n, std::optional<QString> address, qint64 elapsed, QString reason) {
        _emitConnection({ServerConnectionKind::rejected, n, address, std::nullopt, elapsed, reason});
        // This failure may have been the last handshake a stopped server was waiting for. The loop
        // walks a copy because _retire removes from _retired.
        for (TlsServer* s : QSet<TlsServer*>(_retired)) {
            if (s->handshakesInProgress() == 0) _retire(s);
        }
    };
    auto* server = new TlsServer(*_clock, std::move(hooks), this);
    // If the preferred port is taken, port 0 lets the system choose a free one, so callers must
    // use the returned port and not the one in the options.
    if (!server->listen(bind, _preferredPort) && !server->listen(bind, 0)) {
        const QString why = server->errorString();
        delete server;
        throw StateError(QStringLiteral("同期の待ち受けを始められない: ") + why);
    }
    _server = server;
    _sweep.startRepeating(kSweepMs, [this] { _sweepSessions(); });
    co_return server->serverPort();
}

void SyncNode::_retire(TlsServer* server) {
    _retired.remove(server);
    // Deferred, because this can run inside a hook called by the very server being deleted.
    server->deleteLater();
}

QCoro::Task<> SyncNode::_stopNow() {
    TlsServer* server = _server;
    _server = nullptr;
    ++_generation;  // the channel is closed: handshakes that finish now are refused
    _sweep.stop();
    for (auto& [id, session] : _sessions) {
        // A session that already has an outcome keeps it.
        if (!session.closedAs) {
            _closeSession(id, session, ServerSessionKind::expired, std::nullopt,
                          QStringLiteral("not_listening"));
        }
    }
    // A copy, since an abort may emit closed and its handler changes _connections.
    for (HttpConnection* c : QSet<HttpConnection*>(_connections)) c->abort();
    if (server) {
        server->close();
        // Handshakes still running belong to the server, so it stays in _retired until its count
        // reaches 0; the rejected hook and _onSecured check for that.
        if (server->handshakesInProgress() == 0) {
            server->deleteLater();
        } else {
            _retired.insert(server);
        }
    }
    co_return;
}

void SyncNode::_onSecured(quint64 generation, int n, QSslSocket* socket, qint64 elapsed) {
    const std::optional<QString> address = hostText(socket->peerAddress());
    // The handshake succeeded, but its server was stopped meanwhile. Nobody else takes this
    // socket, so it is dropped here and reported as rejected, even if a new server is already
    // listening.
    if (generation != _generation || !_server) {
        socket->abort();
        socket->deleteLater();
        _emitConnection({ServerConnectionKind::rejected, n, address, std::nullopt, elapsed,
                         QStringLiteral("not_listening")});
        for (TlsServer* s : QSet<TlsServer*>(_retired)) {
            if (s->handshakesInProgress() == 0) _retire(s);
        }
        return;
    }
    std::optional<QString> device;
    const QSslCertificate cert = socket->peerCertificate();
    if (!cert.isNull()) {
        try {
            // The id only enriches the event: a failed lookup leaves it out and the connection
            // goes on, since _pipeline identifies the peer again for each request.
            if (auto peer = _book.byFingerprint(derFingerprint(cert.toDer()))) device = peer->deviceId;
        } catch (const std::exception&) {
        }
    }
    _emitConnection({ServerConnectionKind::secured, n, address, device, elapsed, std::nullopt});
    auto* connection = new HttpConnection(
        socket, *_clock, kHttpIdleMs,
        [this](std::shared_ptr<HttpRequest> request) { return _handle(std::move(request)); }, this);
    _connections.insert(connection);
    connect(connection, &HttpConnection::closed, this, [this, connection] { _connections.remove(connection); });
}

// ---- events ----

void SyncNode::_emitSession(const ServerSessionEvent& event) {
    if (!_closed) emit serverSessions(event);
}

void SyncNode::_emitConnection(const ServerConnectionEvent& event) {
    if (!_closed) emit connectionEvents(event);
}

void SyncNode::_emitPeerDataChanged(const QString& deviceId) {
    if (!_closed) emit onPeerDataChanged(deviceId);
}

void SyncNode::_emitSelfReset(const QString& deviceId) {
    if (!_closed) emit onSelfReset(deviceId);
}

// ---- request pipeline ----

QCoro::Task<> SyncNode::_handle(std::shared_ptr<HttpRequest> request) {
    // The node can be destroyed while the pipeline is suspended. The shared pointer keeps the
    // request alive, but the node's members may be used after a wait only while self is set.
    QPointer<SyncNode> self(this);
    try {
        auto run = _pipeline(*request);
        co_await std::move(run);
    } catch (const std::exception& e) {
        if (!self) co_return;
        Json body = Json::object();
        body["reason"] = sp::reason::kBadRequest;
        body["detail"] = toStd(failureText(e));
        try {
            // If the failure came after the headers went out, _reply throws and the catch below
            // swallows it, so the client never gets two replies.
            _reply(*request, 400, body);
        } catch (const std::exception&) {
            // The handler had replied already: the reply stays as sent.
        }
    }
    // Closes a reply that a handler started but did not finish; a request with no headers sent is
    // left alone.
    if (self && !request->ended() && request->headersSent()) request->end();
}

QCoro::Task<> SyncNode::_pipeline(HttpRequest& request) {
    QPointer<SyncNode> self(this);
    std::optional<QString> fingerprint;
    if (!request.clientCertificate().isEmpty()) fingerprint = derFingerprint(request.clientCertificate());
    std::optional<Peer> peer;
    // Looked up for each request and not once per connection, so unpairing takes effect on a
    // connection that is still open.
    if (fingerprint) peer = _book.byFingerprint(*fingerprint);

    const bool post = request.method() == "POST";
    const QString& path = request.path();
    const bool pair = post && path == QLatin1String(sp::kPair);
    const bool cancel = post && path == QLatin1String(sp::kPairCancel);
    // These two come before the peer check, because a device that is still pairing has no record
    // and would get 403.
    if (pair || cancel) {
        // Open to anyone: the body is kept small.
        request.setBodyLimit(sp::kMaxPairBody);
        // A declared length over the limit is refused before the body is read. A body without a
        // declared length is held back by the limit set above, which readJson also applies.
        if (request.contentLength() && *request.contentLength() > sp::kMaxPairBody) {
            throw FormatException(QStringLiteral("要求が大きすぎる"));
        }
        const auto& handler = pair ? pairing.pair : pairing.cancel;
        if (!handler) {
            _reply(request, 404, {{"reason", sp::reason::kNotFound}});
            co_return;
        }
        auto task = handler(request, fingerprint);
        co_await std::move(task);
        co_return;
    }
    if (!peer) {
        // A device whose pairing waits for confirmation gets its own reason, so it can tell
        // waiting from not being paired.
        const bool pending = fingerprint && pairing.isPendingFingerprint &&
                             pairing.isPendingFingerprint(*fingerprint);
        _reply(request, 403, {{"reason", pending ? sp::reason::kPendingConfirm : sp::reason::kNotPaired}});
        co_return;
    }
    // Saved only when the host has changed, as a save writes to the database and drops the
    // fingerprint map.
    if (request.remoteHost() && peer->lastHost != request.remoteHost()) {
        peer = peer->copyWith({.lastHost = *request.remoteHost()});
        _book.save(*peer);
    }
    // Hello and hold do not count as activity of the peer. Other paths touch it before and after
    // the handler, on failure as well, so a long request also counts from its end.
    const bool touched = path != QLatin1String(sp::kHello) && path != QLatin1String(sp::kHold);
    if (touched) touchPeer(peer->deviceId);
    const QString deviceId = peer->deviceId;
    try {
        auto task = _route(request, *peer);
        co_await std::move(task);
    } catch (...) {
        if (self && touched) touchPeer(deviceId);
        throw;
    }
    if (self && touched) touchPeer(deviceId);
}

QCoro::Task<> SyncNode::_route(HttpRequest& request, const Peer& peer) {
    const QString& path = request.path();
    const QByteArray& method = request.method();
    // A POST to begin is exempt, so a peer whose level is not known yet can still reach _begin.
    // Plug-in paths that carry data are held back here too, before their route sees them.
    if (sp::carriesData(path) && !(method == "POST" && path == QLatin1String(sp::kBegin))) {
        if (_refuseDataIfIncompatible(request, peer)) co_return;
    }
    if (method == "GET" && path == QLatin1String(sp::kHello)) {
        auto t = _hello(request, peer);
        co_await std::move(t);
        co_return;
    }
    if (method == "POST") {
        if (path == QLatin1String(sp::kBegin)) {
            auto t = _begin(request, peer);
            co_await std::move(t);
            co_return;
        }
        if (path == QLatin1String(sp::kExchange)) {
            auto t = _exchange(request, peer);
            co_await std::move(t);
            co_return;
        }
        if (path == QLatin1String(sp::kEnd)) {
            auto t = _end(request, peer);
            co_await std::move(t);
            co_return;
        }
        if (path == QLatin1String(sp::kHold)) {
            auto t = _hold(request, peer);
            co_await std::move(t);
            co_return;
        }
    }
    QPointer<SyncNode> self(this);
    // Also reached by a built-in path with another method, such as a GET on exchange. The snapshot
    // keeps the loop valid when a route adds or removes routes while it runs.
    for (const RouteList::Route& route : _routes.snapshot()) {
        auto t = route(request, peer);
        const bool answered = co_await std::move(t);
        if (answered) co_return;
        // A route may have suspended long enough for the node to go away; past this point the
        // loop's end would use it again.
        if (!self) co_return;
    }
    _reply(request, 404, {{"reason", sp::reason::kNotFound}});
}

QCoro::Task<> SyncNode::_hello(HttpRequest& request, const Peer& peer) {
    const bool confirm = request.query().queryItemValue(QStringLiteral("confirm")) == QLatin1String("1");
    const bool awaiting = confirm && pairing.awaitsConfirmation && pairing.awaitsConfirmation(peer.deviceId);
    bool ok = false;
    const qint64 level = request.query().queryItemValue(QStringLiteral("level")).toLongLong(&ok);
    // A hello without a readable level changes nothing noted about the peer, and "min" alone is
    // ignored. "level=3&min=2" is noted as level 3 with minLevel 2.
    if (ok) {
        Json levels = {{"level", level}};
        bool minOk = false;
        const qint64 min = request.query().queryItemValue(QStringLiteral("min")).toLongLong(&minOk);
        if (minOk) levels["minLevel"] = min;
        _noteLevel(peer.deviceId, PeerSyncLevel::fromMap(levels));
    }
    Json body = wire::helloBody(_identity.deviceId(), QLatin1String(sp::kRoleBase),
                                QDateTime::fromMSecsSinceEpoch(_clock->nowMs(), Qt::UTC));
    // While the confirmation is pending, trust is denied even if the record says scanned. Without
    // "confirm=1" awaiting stays false, so the answer is the record's flag alone.
    body["trustsYou"] = peer.scanned && !awaiting;
    if (confirm) body["confirmPending"] = awaiting;
    wire::append(body, _holdBody(peer.deviceId));
    _reply(request, 200, body);
    co_return;
}

QCoro::Task<> SyncNode::_hold(HttpRequest& request, const Peer& peer) {
    auto read = readJson(request);
    // peer refers to a value in the frame of _pipeline, which waits for this task, so it stays
    // valid across the suspension.
    const Json body = co_await std::move(read);
    _notePeerHold(peer.deviceId, body);
    _reply(request, 200, {{"ok", true}});
}

// ---- replies and bodies ----

void SyncNode::_reply(HttpRequest& request, int status, const Json& body) {
    // _handle relies on this throw to leave a reply that is already under way untouched.
    if (request.headersSent()) throw StateError(QStringLiteral("Header already sent"));
    HttpRequest::Headers headers{{"Content-Type", sp::kJsonContentType}};
    // Errors repeat their reason in a header, so a client can read it without parsing the body.
    if (status >= 400 && body.is_object()) {
        auto it = body.find("reason");
        if (it != body.end() && it->is_string()) {
            headers.append({sp::kReasonHeader, QByteArray::fromStdString(it->get<std::string>())});
        }
    }
    request.send(status, headers, jsonDump(body));
}

QCoro::Task<Json> SyncNode::readJson(HttpRequest& request) {
    // The smaller limit wins: pairing requests keep the one set in _pipeline, others cannot exceed
    // kMaxBody.
    const qint64 limit = std::min<qint64>(request.bodyLimit(), sp::kMaxBody);
    if (request.contentLength() && *request.contentLength() > limit) {
        throw FormatException(QStringLiteral("要求が大きすぎる"));
    }
    QByteArray bytes;
    try {
        auto read = request.readAll(limit);
        bytes = co_await std::move(read);
    } catch (const HttpBodyError& e) {
        // Told apart by the exact text of the error, so this string must stay equal to the one
        // thrown for an oversized body.
        if (std::string_view(e.what()) == "body too large") {
            throw FormatException(QStringLiteral("要求が大きすぎる"));
        }
        throw FormatException(QStringLiteral("要求の本文を読めない: ") + QString::fromUtf8(e.what()));
    }
    const auto json = jsonParse(bytes);
    if (!json) throw FormatException(QStringLiteral("要求の本文が JSON ではない"));
    // Handlers look up keys, so valid JSON such as an array or a number is refused here.
    if (!json->is_object()) throw FormatException(QStringLiteral("要求の本文がオブジェクトではない"));
    co_return *json;
}

// ---- protocol levels ----

Json SyncNode::_refusalBody() {
    return wire::refusalBody(QLatin1String(SyncStore::kOwnPlatform), _store->devices().deviceName(_store->deviceId()));
}

bool SyncNode::_refuseIfIncompatible(HttpRequest& request, const std::optional<QString>& deviceId,
                                     const PeerSyncLevel& level) {
    // With a device id the level is also recorded for that peer; without one it is only judged.
    const SyncCompat compat = deviceId ? _noteLevel(*deviceId, level) : compatibilityOf(level);
    if (compat == SyncCompat::ok) return false;
    _reply(request, 409, _refusalBody());
    return true;
}

bool SyncNode::_refuseDataIfIncompatible(HttpRequest& request, const Peer& peer) {
    const auto live = _compat.liveCompat(peer.deviceId);
    PeerSyncLevel level;
    if (live) {
        level = live->peer;
    } else {
        // A peer with no live level is treated as speaking level 1 only, with given false to mark
        // this as an assumption. Whether that passes depends on compatibilityOf, as for a stated
        // level.
        level.level = 1;
        level.minLevel = 1;
        level.given = false;
    }
    const SyncCompat compat = compatibilityOf(level);
    if (compat == SyncCompat::ok) return false;
    _compat.storeCompat(peer.deviceId, compat, level);
    Json body = _refusalBody();
    // Tells the peer that the refusal rests on the assumed level and not on one it stated.
    if (!live) body["assumed"] = true;
    _reply(request, 409, body);
    return true;
}

}  // namespace orlun
