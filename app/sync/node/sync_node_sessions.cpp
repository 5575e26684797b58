// SyncNode: server sessions (begin, exchange, end, sweep), reset checks, heads and holds.

#include "sync/node/sync_node.h"
#include "core/json_field.h"

#include "core/errors.h"
#include "sync/transport/cert_pem.h"
#include "sync/transport/http_connection.h"
#include "sync/transport/http_request.h"
#include "sync/transport/sync_protocol.h"
#include "sync/store/sync_store.h"

#include <QRegularExpression>

namespace orlun {

namespace sp = sync_protocol;

namespace {

// A reason sent by the client is passed on when it matches this short pattern of lowercase
// letters, digits and underscores. Other input, such as a number, null or "Disk full" (a capital
// and a space), becomes "failed", so free text from the body does not reach the session event.
QString safeReason(const Json& value) {
    static const QRegularExpression re(QStringLiteral("^[a-z0-9_]{1,32}$"));
    if (value.is_string()) {
        const QString text = toQ(value.get<std::string>());
        if (re.match(text).hasMatch()) return text;
    }
    return QStringLiteral("failed");
}

}  // namespace

// ---- sessions ----

QCoro::Task<> SyncNode::_begin(HttpRequest& request, const Peer& peer) {
    auto read = readJson(request);
    const Json body = co_await std::move(read);
    if (_refuseIfIncompatible(request, peer.deviceId, PeerSyncLevel::fromMap(body))) co_return;
    _notePeerHold(peer.deviceId, body);

    // The rounds this device itself has running towards the same peer, past their hello and not
    // yet yielded. The pointers are shared, so a round collected here stays valid even if it
    // leaves _outgoing in the meantime.
    std::vector<std::shared_ptr<Outgoing>> mine;
    if (auto it = _outgoing.find(peer.deviceId); it != _outgoing.end()) {
        for (const auto& round : it->second) {
            if (round->pastHello && !round->yielded) mine.push_back(round);
        }
    }
    // Both devices may start a round at once. If the client asks for a yield, the smaller device
    // id keeps its own round: device "a1" answers "b2" with a collision, while "b2" lets "a1" in.
    // A round whose exchange is already finished is kept whatever the ids are, since giving it up
    // would throw away done work.
    const bool yield = jsonField(body, "yield").is_boolean() && jsonField(body, "yield").get<bool>();
    if (yield && !mine.empty()) {
        const bool finished = std::any_of(mine.begin(), mine.end(),
                                          [](const auto& r) { return r->exchangeFinished; });
        if (finished || _identity.deviceId() < peer.deviceId) {
            _reply(request, 409, {{"reason", sp::reason::kCollision}});
            co_return;
        }
    }
    // The body is checked before the gate is asked and before older sessions are closed, so a
    // begin that these calls reject leaves the peer's present session as it was.
    const QString sessionId = wire::requireString(body, "sessionId");
    wire::requireString(body, "localDate");
    wire::optionalBool(body, "initial");

    const GateDecision decision = _gate->onBegin(peer, BeginRequest{sessionId});
    const qint64 now = _clock->nowMs();
    // A peer has at most one session here, so its older one is closed as replaced. The same pass
    // clears sessions of other peers that outlived kSessionLifetimeMs. erase() returns the next
    // iterator, which is why the step forward is taken just in the last branch.
    for (auto it = _sessions.begin(); it != _sessions.end();) {
        if (it->second.deviceId == peer.deviceId) {
            _closeSession(it->first, it->second, ServerSessionKind::ended, false,
                          QStringLiteral("replaced"));
            it = _sessions.erase(it);
        } else if (now - it->second.startedMs > kSessionLifetimeMs) {
            _closeSession(it->first, it->second, ServerSessionKind::expired, std::nullopt,
                          QStringLiteral("lifetime"));
            it = _sessions.erase(it);
        } else {
            ++it;
        }
    }
    ServerSession session;
    session.deviceId = peer.deviceId;
    session.initialFullTransfer = decision.initialFullTransfer;
    session.startedMs = now;
    session.lastActiveMs = now;
    _sessions[sessionId] = session;
    _reply(request, 200, {{"allowed", true}, {"initialFullTransfer", decision.initialFullTransfer}});
    // Our own rounds are marked as yielded after the begin has been accepted. A collision reply or
    // a rejected body leaves them running.
    if (yield) {
        for (const auto& round : mine) round->yielded = true;
    }
    _emitSession({ServerSessionKind::begun, peer.deviceId, sessionId, std::nullopt, std::nullopt});
}

QCoro::Task<> SyncNode::_exchange(HttpRequest& request, const Peer& peer) {
    auto read = readJson(request);
    const Json body = co_await std::move(read);
    const Json& sid = jsonField(body, "sessionId");
    const QString sessionId = sid.is_string() ? toQ(sid.get<std::string>()) : QString();
    // A sessionId that is not a string goes straight to end() and is not looked up as an empty
    // key. The iterator is taken after the co_await, because other requests may change _sessions
    // while the body is being read.
    auto it = sid.is_string() ? _sessions.find(sessionId) : _sessions.end();
    // An unknown id, a session of another device and one past its lifetime get the same answer.
    // closedAs is not looked at, so a session that the sweep has marked idle can still go on
    // exchanging until its lifetime runs out.
    if (it == _sessions.end() || it->second.deviceId != peer.deviceId ||
        _clock->nowMs() - it->second.startedMs > kSessionLifetimeMs) {
        _reply(request, 409, {{"reason", sp::reason::kUnknownSession}});
        co_return;
    }
    const VersionVector known = wire::readVector(jsonField(body, "known"));
    // The reset check comes before applyRemote, so nothing from this page is stored when the two
    // histories disagree. The session is copied first because erase() destroys the entry that
    // _closeSession still needs.
    if (const auto reason = _resetCheck(peer.deviceId, known, jsonField(body, "heads"), true)) {
        ServerSession session = it->second;
        _sessions.erase(it);
        _closeSession(sessionId, session, ServerSessionKind::ended, false, *reason);
        _reply(request, 409, {{"reason", toStd(*reason)}});
        co_return;
    }
    const std::vector<Change> changes = wire::readChanges(body);
    const ApplyResult result = _store->log().applyRemote(changes);
    if (result.applied > 0) _emitPeerDataChanged(peer.deviceId);
    if (result.selfReset) {
        // The client holds changes in this device's name that this device lost: its numbers
        // must not be reused, so the round ends as a reset of this (the client's peer) side.
        _emitSelfReset(peer.deviceId);
        // The session is searched for again and the earlier iterator is not reused: the events
        // emitted since then run other code, which may have ended the session.
        auto again = _sessions.find(sessionId);
        if (again != _sessions.end()) {
            ServerSession session = again->second;
            _sessions.erase(again);
            _closeSession(sessionId, session, ServerSessionKind::ended, false,
                          QString::fromLatin1(sp::reason::kPeerReset));
        }
        _reply(request, 409, {{"reason", sp::reason::kPeerReset}});
        co_return;
    }
    // The page is built from what the client said it knew. A page shorter than kPageSize means
    // nothing is left to send, so the exchange counts as done; a full page keeps it open for
    // another request, even when it happened to hold the last change.
    const std::vector<Change> page = _store->log().changesSince(known);
    if (int(page.size()) < SyncStore::kPageSize) {
        auto again = _sessions.find(sessionId);
        if (again != _sessions.end()) _exchangeDone(again->second, peer, sessionId);
    }
    Json reply = Json::object();
    // The vector is read after applyRemote, so it covers the changes just taken in and tells the
    // client how far its own were received.
    reply["known"] = wire::vectorJson(_store->log().knownVector());
    reply["heads"] = _heads(peer.deviceId);
    reply["changes"] = wire::changesJson(page);
    reply["applied"] = result.applied;
    Json gaps = Json::array();
    for (const QString& g : result.gaps) gaps.push_back(toStd(g));
    reply["gaps"] = gaps;
    _reply(request, 200, reply);
}

// Ends a phase or the whole session. "exchange" marks the exchange as done and keeps the session,
// while "done" and "failed" remove it; another phase is answered with ok and changes nothing. The
// lifetime is not checked here, so a long round can still report its result as long as its entry
// exists.
QCoro::Task<> SyncNode::_end(HttpRequest& request, const Peer& peer) {
    auto read = readJson(request);
    const Json body = co_await std::move(read);
    const Json& sid = jsonField(body, "sessionId");
    const QString sessionId = sid.is_string() ? toQ(sid.get<std::string>()) : QString();
    auto it = sid.is_string() ? _sessions.find(sessionId) : _sessions.end();
    if (it == _sessions.end() || it->second.deviceId != peer.deviceId) {
        _reply(request, 409, {{"reason", sp::reason::kUnknownSession}});
        co_return;
    }
    const QString phase = wire::requireString(body, "phase");
    std::optional<ServerSession> removed;
    if (phase == QLatin1String("exchange")) {
        _exchangeDone(it->second, peer, sessionId);
    } else if (phase == QLatin1String("done") || phase == QLatin1String("failed")) {
        // Copied out before the erase, because the reply goes out first and the closing event,
        // which needs the session's data, comes after it.
        removed = it->second;
        _sessions.erase(it);
    }
    _reply(request, 200, {{"ok", true}});
    if (removed && phase == QLatin1String("done")) {
        _closeSession(sessionId, *removed, ServerSessionKind::ended, true);
    } else if (removed) {
        _closeSession(sessionId, *removed, ServerSessionKind::ended, false,
                      safeReason(jsonField(body, "reason")));
    }
}

// Reached both from a short page in _exchange and from the "exchange" phase in _end, so the flag
// makes the second call do nothing. It is set before the event, which keeps a listener that leads
// back here from repeating the work.
void SyncNode::_exchangeDone(ServerSession& session, const Peer& peer, const QString& sessionId) {
    if (session.exchangeDone) return;
    session.exchangeDone = true;
    // Read before the event is emitted: session refers into _sessions, and a listener could remove
    // the entry. After the emit just this copy and the peer are used.
    const bool initial = session.initialFullTransfer;
    _emitSession({ServerSessionKind::exchanged, session.deviceId, sessionId, std::nullopt, std::nullopt});
    _gate->onExchangeDone(peer, initial);
    if (initial && !peer.initialSyncDone) {
        std::optional<Peer> current;
        try {
            // The record is read again so that the save builds on its present state and does not
            // undo changes made since the request's peer was loaded. That peer is the fallback
            // when the book gives no record, and a record already marked is not written again.
            current = _book.byId(peer.deviceId);
        } catch (const std::exception&) {
        }
        const Peer base = current ? *current : peer;
        if (!base.initialSyncDone) _book.save(base.copyWith({.initialSyncDone = true}));
    }
}

// Reports the end of a session once: closedAs remembers the first outcome and later ones are
// dropped. The one exception is a session reported as expired whose client then ends it with
// success, such as a "done" arriving after the idle sweep; that corrects the earlier report.
void SyncNode::_closeSession(const QString& sessionId, ServerSession& session,
                             ServerSessionKind kind, std::optional<bool> ok,
                             std::optional<QString> reason) {
    if (session.closedAs) {
        const bool lateSuccess = *session.closedAs == ServerSessionKind::expired &&
                                 kind == ServerSessionKind::ended && ok == true;
        if (!lateSuccess) return;
    }
    session.closedAs = kind;
    _emitSession({kind, session.deviceId, sessionId, ok, reason});
}

// Marks idle sessions as expired but leaves them in the map, so that a late "done" can still find
// its session in _end and be reported as a success. The entries are removed later by a new begin,
// an end, a reset or endPeer.
void SyncNode::_sweepSessions() {
    const qint64 now = _clock->nowMs();
    for (auto& [id, session] : _sessions) {
        if (!session.closedAs && now - session.lastActiveMs > kSessionIdleMs) {
            _closeSession(id, session, ServerSessionKind::expired, std::nullopt, QStringLiteral("idle"));
        }
    }
}

std::optional<QString> SyncNode::activeServerSessionOf(const QString& deviceId) const {
    std::optional<QString> best;
    qint64 bestStart = 0;
    for (const auto& [id, session] : _sessions) {
        if (session.deviceId != deviceId || session.closedAs) continue;
        // The newest open session wins. With equal start times the one later in the map's order is
        // taken, because of the >=.
        if (!best || session.startedMs >= bestStart) {
            best = id;
            bestStart = session.startedMs;
        }
    }
    return best;
}

// The fingerprint is read first because it is needed to find the peer's connections. The sessions
// are taken out of the map before their events go out, so a listener sees them gone and cannot
// disturb the loop. Without a fingerprint no connection can be matched, and the method stops after
// the sessions.
void SyncNode::endPeer(const QString& deviceId, const QString& reason) {
    std::optional<QString> fingerprint;
    try {
        if (const auto peer = _book.byId(deviceId)) fingerprint = peer->fingerprint();
    } catch (const std::exception&) {
        // an unreadable record: its sessions still end
    }
    std::vector<std::pair<QString, ServerSession>> ended;
    for (auto it = _sessions.begin(); it != _sessions.end();) {
        if (it->second.deviceId == deviceId) {
            ended.emplace_back(it->first, it->second);
            it = _sessions.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [id, session] : ended) _closeSession(id, session, ServerSessionKind::ended, false, reason);
    if (!fingerprint) return;
    // The loop runs over a copy of the set, because abort() may lead to the connection being
    // removed from _connections.
    for (HttpConnection* c : QSet<HttpConnection*>(_connections)) {
        if (!c->isClosed() && !c->clientCertificate().isEmpty() &&
            derFingerprint(c->clientCertificate()) == *fingerprint) {
            c->abort();
        }
    }
}

// Activity moves just the idle limit that _sweepSessions checks. The lifetime is counted from
// startedMs and is not extended.
void SyncNode::touchPeer(const QString& deviceId) {
    const qint64 now = _clock->nowMs();
    for (auto& [id, session] : _sessions) {
        if (session.deviceId == deviceId) session.lastActiveMs = now;
    }
}

// ---- reset checks and heads ----

std::optional<QString> SyncNode::_resetCheck(const QString& peerId, const VersionVector& peerKnown,
                                             const Json& peerHeads, bool serverSide) {
    const VersionVector local = _store->log().knownVector();
    auto at = [](const VersionVector& v, const QString& k) -> qint64 {
        auto it = v.find(k);
        return it == v.end() ? 0 : it->second;
    };
    // Compares the peer's head for an origin with the change stored here under the same number.
    // Equal numbers with different hlc values mean that the number was given out twice, which the
    // counts alone cannot show. A missing or malformed head, or a change not stored here, counts
    // as no difference.
    auto differs = [&](const QString& origin) {
        if (!peerHeads.is_object()) return false;
        auto it = peerHeads.find(toStd(origin));
        if (it == peerHeads.end() || !it->is_object()) return false;
        const Json& seq = jsonField(*it, "seq");
        const Json& hlc = jsonField(*it, "hlc");
        const std::optional<qint64> n = seq.is_number_integer() ? jsonInt64(seq) : std::nullopt;
        if (!n || !hlc.is_string()) return false;
        const auto stored = _store->log().changeHlc(origin, *n);
        return stored && *stored != toQ(hlc.get<std::string>());
    };
    const QString self = _identity.deviceId();
    // A device must know its own changes best. If this side holds 7 changes of the peer and the
    // peer itself reports 5, the peer lost its data; if the peer knows 9 of ours and we hold 6, we
    // lost ours. An origin missing from a vector counts as 0.
    const bool peerWasReset = at(peerKnown, peerId) < at(local, peerId) || differs(peerId);
    const bool selfWasReset = at(peerKnown, self) > at(local, self) || differs(self);
    // The reasons are worded from the client's point of view, so both ends agree on them: a reset
    // of this device is a peer reset when it is the server and a device reset when it is the
    // client. If both sides look reset, this device's own reset is the one reported.
    if (selfWasReset) {
        _emitSelfReset(peerId);
        return QString::fromLatin1(serverSide ? sp::reason::kPeerReset : sp::reason::kDeviceReset);
    }
    if (peerWasReset) {
        return QString::fromLatin1(serverSide ? sp::reason::kDeviceReset : sp::reason::kPeerReset);
    }
    return std::nullopt;
}

Json SyncNode::_heads(const QString& peerId) {
    const VersionVector local = _store->log().knownVector();
    std::vector<std::pair<QString, wire::Head>> heads;
    for (const QString& origin : {_identity.deviceId(), peerId}) {
        // Guards against listing the same origin twice when peerId equals this device's id. An
        // origin with no known changes is left out, which _resetCheck on the other side reads as
        // no difference.
        if (!heads.empty() && heads.front().first == origin) continue;
        auto it = local.find(origin);
        if (it == local.end()) continue;
        heads.push_back({origin, {it->second, _store->log().changeHlc(origin, it->second)}});
    }
    return wire::headsJson(heads);
}

// ---- holds ----

Json SyncNode::_holdBody(const QString& deviceId) {
    std::optional<wire::HoldState> hold;
    if (holdSource) hold = holdSource(deviceId);
    return wire::holdBody(hold.value_or(wire::HoldState{}));
}

// Tells whether a stored hold still belongs to the present pairing. The fingerprint alone would
// not notice a peer that was removed and paired again with the same certificate; the removals
// value does once it has changed. An unreadable record counts as another pairing.
bool SyncNode::_samePairing(const PeerHoldRecord& record, const Peer& peer) {
    try {
        return record.fp == peer.fingerprint() && record.removals == _book.removals(peer.deviceId);
    } catch (const std::exception&) {
        return false;
    }
}

// A body without holdsYou says nothing about holds and leaves the record alone, while null or an
// empty string clears the reason. A value of another type is kept as "unknown", so a hold in an
// unfamiliar form still counts as one.
void SyncNode::_notePeerHold(const QString& deviceId, const Json& body) {
    if (!body.is_object() || !body.contains("holdsYou")) return;
    const Json& holds = body["holdsYou"];
    std::optional<QString> reason;
    if (holds.is_string()) {
        const QString text = toQ(holds.get<std::string>());
        if (!text.isEmpty()) reason = longTextCut(text);
    } else if (!holds.is_null()) {
        reason = QStringLiteral("unknown");
    }
    const Json& atValue = jsonField(body, "holdAt");
    // is_number_integer() is true for unsigned values too, so those are handled apart and capped
    // at INT64_MAX; a plain cast could turn a huge number negative and make it look old. A missing
    // or non-integer value gives 0.
    const qint64 at = atValue.is_number_integer() && !atValue.is_number_unsigned()
                          ? atValue.get<qint64>()
                          : (atValue.is_number_unsigned() ? qint64(std::min<quint64>(atValue.get<quint64>(), quint64(INT64_MAX))) : 0);
    std::optional<QString> boot;
    const Json& bootValue = jsonField(body, "holdBoot");
    if (bootValue.is_string() && !bootValue.get<std::string>().empty()) {
        boot = longTextCut(toQ(bootValue.get<std::string>()));
    }
    std::optional<Peer> peer;
    try {
        peer = _book.byId(deviceId);
    } catch (const std::exception&) {
    }
    if (!peer) return;
    std::optional<PeerHoldRecord> previous;
    if (auto it = _peerHolds.find(deviceId); it != _peerHolds.end()) previous = it->second;
    // Drops reports that arrive late or twice: with 50 on record, 40 or 50 from the same boot is
    // ignored. After a new boot value or a new pairing the numbers are not comparable, so the
    // report is taken whatever its number.
    if (previous && _samePairing(*previous, *peer) && previous->boot == boot && at <= previous->at) {
        return;
    }
    _peerHolds[deviceId] = PeerHoldRecord{at, boot, peer->fingerprint(), reason, _book.removals(deviceId)};
    const std::optional<QString> before = previous ? previous->reason : std::nullopt;
    if (before != reason && !_closed) emit onPeerHoldChanged(deviceId);
}

// A hold from an earlier pairing is forgotten when it is next asked for. The change is signalled
// just when a reason was on record, since otherwise the visible answer stays the same.
std::optional<QString> SyncNode::peerHold(const QString& deviceId) {
    auto it = _peerHolds.find(deviceId);
    if (it == _peerHolds.end()) return std::nullopt;
    std::optional<Peer> peer;
    try {
        peer = _book.byId(deviceId);
    } catch (const std::exception&) {
    }
    if (peer && _samePairing(it->second, *peer)) return it->second.reason;
    const bool hadReason = it->second.reason.has_value();
    _peerHolds.erase(it);
    if (hadReason && !_closed) emit onPeerHoldChanged(deviceId);
    return std::nullopt;
}

// ---- outgoing rounds ----

std::shared_ptr<SyncNode::Outgoing> SyncNode::_addOutgoing(const QString& deviceId) {
    auto round = std::make_shared<Outgoing>();
    _outgoing[deviceId].insert(round);
    return round;
}

// An emptied set is removed as well, so a device stays in _outgoing just while it has rounds.
// Unknown devices and rounds already removed do no harm.
void SyncNode::_removeOutgoing(const QString& deviceId, const std::shared_ptr<Outgoing>& round) {
    auto it = _outgoing.find(deviceId);
    if (it == _outgoing.end()) return;
    it->second.erase(round);
    if (it->second.empty()) _outgoing.erase(it);
}

}  // namespace orlun
