// SyncNode, client half: outgoing rounds, reachability probes, checked clients and hold
// notices.

#include "sync/transport/peer_http.h"
#include "core/json_field.h"
#include "sync/transport/sync_control.h"
#include "sync/transport/sync_exception.h"
#include "sync/node/sync_node.h"
#include "sync/transport/sync_protocol.h"
#include "sync/store/sync_store.h"

#include <QDate>
#include <QRegularExpression>
#include <chrono>

#include <qcoro/qcorotimer.h>

namespace orlun {

namespace sp = sync_protocol;

namespace {

// The detail texts of the exceptions raised below. The code here branches on the reason code, the
// first argument of SyncException, and not on these texts.
const QString kWrongId = QStringLiteral("相手の ID が違う");
const QString kYielded = QStringLiteral("相手から来た同期の回に譲った");
const QString kCollided = QStringLiteral("相手が同時に同期を始めていた");
const QString kNumbersDiffer = QStringLiteral("同期のデータの番号が相手と食い違う");

SyncException notPaired(const QString& deviceId) { return SyncException(QString::fromLatin1(sp::reason::kNotPaired), deviceId); }

// Shared by the round's hello, the probe and openPeer, so each of them states this device's level
// and its lowest accepted level in the same way.
QUrlQuery helloQuery() {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("confirm"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("level"), QString::number(sp::kLevel));
    q.addQueryItem(QStringLiteral("min"), QString::number(sp::kMinLevel));
    return q;
}

// The type is tested before the value is read, so a missing or non-string "deviceId" in a reply
// compares as different and the caller's mismatch path runs instead of a JSON type error.
bool isString(const Json& value, const QString& text) {
    return value.is_string() && toQ(value.get<std::string>()) == text;
}

// The operation's result within `ms` of the clock; past it the client is closed and the
// call fails with "network" and a time-out message.
template <class T>
QCoro::Task<T> limited(Clock& clock, PeerHttp& client, QCoro::Task<T> operation, qint64 ms) {
    // The limit is a control of its own: when it fires, a round's control does not look stopped by
    // the user. The timer is declared after the control its callback captures, so it is destroyed
    // first.
    SyncControl limit;
    limit.attach(&client);
    ClockTimer timer(clock);
    timer.start(ms, [&limit] { limit.cancel(); });
    bool late = false;
    std::exception_ptr failure;
    std::optional<T> value;
    try {
        auto guarded = limit.guard(std::move(operation));
        value = co_await std::move(guarded);
    } catch (...) {
        // Whatever the failure's type, it counts as a time-out once the limit has fired, because
        // cancelling makes the operation fail in its own way. A result that came back normally is
        // kept, since this flag is set only here.
        late = limit.requested().has_value();
        failure = std::current_exception();
    }
    // The client belongs to the caller and outlives this frame, so the local control lets go of it
    // before either throw and before the return.
    limit.detach(&client);
    if (late) throw SyncException(QStringLiteral("network"), QStringLiteral("時間切れ: no answer within %1 ms").arg(ms));
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*value);
}

}  // namespace

// ---- names and platforms ----

std::optional<QString> SyncNode::displayNameOf(const QString& deviceId) {
    // The name in the store wins over the one recorded at pairing. A stored entry without a name
    // falls through to the peer book, and a book record that fails to parse counts as no name.
    if (_store->devices().hasDeviceName(deviceId)) {
        if (auto name = _store->devices().deviceName(deviceId)) return name;
    }
    try {
        if (auto peer = _book.byId(deviceId)) return peer->pairedName;
    } catch (const FormatException&) {
    }
    return std::nullopt;
}

std::optional<QString> SyncNode::platformOf(const QString& deviceId) {
    if (auto p = _store->devices().devicePlatform(deviceId)) return p;
    return _recordPlatform(deviceId);
}

// An empty platform and "unknown" both count as none, so that callers go on to their next source:
// _requireCompatible to the platform passed in, _fromRefusal to the one in the peer's reply.
std::optional<QString> SyncNode::_recordPlatform(const QString& deviceId) {
    try {
        auto peer = _book.byId(deviceId);
        if (peer && !peer->platform.isEmpty() && peer->platform != QLatin1String("unknown")) return peer->platform;
    } catch (const FormatException&) {
    }
    return std::nullopt;
}

// Filters a platform name that arrives from a peer before it is shown. "android-tv" is accepted;
// "Android" gives none because of the capital, and so does a name of 33 characters.
std::optional<QString> SyncNode::_namedPlatform(const Json& value) {
    static const QRegularExpression named(QStringLiteral("^[a-z0-9_-]{1,32}$"));
    if (!value.is_string()) return std::nullopt;
    const QString text = toQ(value.get<std::string>());
    if (!named.match(text).hasMatch()) return std::nullopt;
    return text;
}

// With `remember` the level goes into the compatibility book and the book's verdict counts;
// without it the level is only judged and no record changes. Only updateSelf and updatePeer throw,
// any other verdict passes.
void SyncNode::_requireCompatible(const QString& deviceId, const PeerSyncLevel& level,
                                  const std::optional<QString>& name, const std::optional<QString>& platform,
                                  bool remember) {
    const SyncCompat compat = remember ? _noteLevel(deviceId, level) : compatibilityOf(level);
    if (compat != SyncCompat::updateSelf && compat != SyncCompat::updatePeer) return;
    std::optional<QString> shownPlatform = _recordPlatform(deviceId);
    if (!shownPlatform) shownPlatform = platform;
    std::optional<QString> shownName;
    bool known = false;
    try {
        known = _book.byId(deviceId).has_value();
    } catch (const FormatException&) {
    }
    // The display name is looked up only for a device in the peer book. For a device that is not
    // paired, or a paired one without a name, the name passed in is used.
    if (known) shownName = displayNameOf(deviceId);
    if (!shownName) shownName = name;
    throw UpdateRequiredException(compat, shownPlatform, shownName);
}

// Rethrowing is the way to reach the exception's body. A refusal without a JSON object, or an
// exception of another type, leaves the body empty; a level that is not given then ends as
// updateSelf. The result is returned, not thrown, so the caller decides when to raise it.
std::exception_ptr SyncNode::_fromRefusal(const std::exception_ptr& refusal, std::optional<QString> deviceId,
                                          std::optional<QString> reportId) {
    Json body = Json::object();
    try {
        std::rethrow_exception(refusal);
    } catch (const SyncException& e) {
        if (e.body() && e.body()->is_object()) body = *e.body();
    } catch (...) {
    }
    const PeerSyncLevel level = PeerSyncLevel::fromMap(body);
    const SyncCompat judged = compatibilityOf(level);
    const bool incompatible = judged == SyncCompat::updateSelf || judged == SyncCompat::updatePeer;
    // The peer refused on an assumed level although the range it states fits this one. This is
    // reported as a "network" failure and returns before storeCompat, so no incompatibility is
    // remembered for a peer that can sync on the next try.
    if (level.given && !incompatible && jsonField(body, "assumed") == Json(true)) {
        return std::make_exception_ptr(SyncException(
            QStringLiteral("network"),
            QStringLiteral("相手がこの端末の通信の段階を覚えていなかった（もう一度同期すると通る）")));
    }
    // The refusal stands even when the stated level looks compatible. Given and judged updatePeer
    // stays updatePeer; given but compatible, without "assumed", becomes updateSelf, as does a
    // level that was not given.
    const SyncCompat verdict = level.given && incompatible ? judged : SyncCompat::updateSelf;
    if (deviceId) _compat.storeCompat(*deviceId, verdict, level);
    // `deviceId` decides where the verdict is stored, `reportId` only whose name and platform are
    // shown. With neither, nothing is stored and both come from the refusal body.
    const std::optional<QString> reportAs = reportId ? reportId : deviceId;
    std::optional<QString> name;
    std::optional<QString> platform;
    bool known = false;
    if (reportAs) {
        try {
            known = _book.byId(*reportAs).has_value();
        } catch (const FormatException&) {
        }
    }
    name = known ? displayNameOf(*reportAs) : StoreDevices::normalizeDeviceName(jsonField(body, "name"));
    if (reportAs) platform = _recordPlatform(*reportAs);
    if (!platform) platform = _namedPlatform(jsonField(body, "platform"));
    return std::make_exception_ptr(UpdateRequiredException(verdict, platform, name));
}

// ---- rounds ----

QCoro::Task<SyncReport> SyncNode::syncWith(QString deviceId, AfterExchange hook, SyncControl& control,
                                           QString host) {
    // An UpdateRequiredException from this device's own check passes unchanged. Only a
    // SyncException with the peer's "update_required" code is translated, after the handlers, from
    // the saved exception pointer.
    std::exception_ptr failure;
    bool refused = false;
    try {
        auto round = _syncWith(deviceId, std::move(hook), control, std::move(host));
        SyncReport report = co_await std::move(round);
        co_return report;
    } catch (const UpdateRequiredException&) {
        failure = std::current_exception();
    } catch (const SyncException& e) {
        refused = e.reason() == QLatin1String(sp::reason::kUpdateRequired);
        failure = std::current_exception();
    }
    if (refused) std::rethrow_exception(_fromRefusal(failure, deviceId, deviceId));
    std::rethrow_exception(failure);
}

// One of this device's rounds to a peer: where it goes, its client and session, and how far
// it got. It lives in the frame of _syncWith, which awaits each step at once.
struct SyncNode::Round {
    QString deviceId;
    QString host;
    int port = 0;
    QString pin;
    SyncControl& control;
    AfterExchange hook;
    // Becomes null when the node is destroyed while a step is suspended; code that resumes tests
    // it before touching members of the node.
    QPointer<SyncNode> self;
    std::unique_ptr<PeerHttp> client{};
    QString sessionId{};
    std::shared_ptr<Outgoing> outgoing{};
    // A snapshot from the start of the round. It stays false even after the book is updated during
    // the round, so _roundBegin and _roundEnd judge by the same state.
    bool firstSyncDone = false;
    bool begun = false;  // the peer opened the session
    SyncReport report{};
};

namespace {

// The reason a failed round is told to the peer with: the user's stop, else the failure's
// own reason; none for a network or TLS failure.
std::optional<QString> failedRoundReason(SyncControl& control, const std::exception_ptr& failure) {
    // The control comes first because a stop closes the client and the failure then often reads
    // "network". Without a stop, "yielded" is told as "yielded", "network" gives none as the peer
    // is likely out of reach, and a FormatException becomes "error".
    std::optional<QString> reason = control.reason();
    if (reason) return reason;
    try {
        std::rethrow_exception(failure);
    } catch (const SyncException& e) {
        if (e.reason() != QLatin1String("network") && e.reason() != QLatin1String("tls")) reason = e.reason();
    } catch (...) {
        reason = QStringLiteral("error");
    }
    return reason;
}

}  // namespace

QCoro::Task<SyncReport> SyncNode::_syncWith(QString deviceId, AfterExchange hook, SyncControl& control,
                                            QString host) {
    // An unknown device fails before a client exists or the round is registered, so this throw
    // needs no clean-up.
    const std::optional<Peer> found = _book.byId(deviceId);
    if (!found) throw notPaired(deviceId);
    Round round{.deviceId = deviceId,
                .host = std::move(host),
                .port = found->lastPort.value_or(sp::kDefaultPort),
                .pin = found->fingerprint(),
                .control = control,
                .hook = std::move(hook),
                .self = this};
    round.client = std::make_unique<PeerHttp>(round.host, _identity, round.pin, round.port,
                                              PeerHttpOptions{.clock = _clock});
    // Attached before the first request so that a stop can close the client under a pending call.
    // Each way out below detaches it before closing, so the control keeps no pointer to a client
    // about to be destroyed.
    control.attach(round.client.get());
    round.report.deviceId = deviceId;
    round.firstSyncDone = found->initialSyncDone;
    round.sessionId = _ids.uuid();
    // Registered before the hello so the server half sees the round from its first suspension on.
    // The record is shared: the steps poll `yielded` on it and report their own progress through
    // it.
    round.outgoing = _addOutgoing(deviceId);

    std::exception_ptr failure;
    // The failure is stored rather than handled in the catch block, because C++ allows no co_await
    // inside a handler and the failure path has to await the notice to the peer.
    try {
        auto hello = _roundHello(round);
        co_await std::move(hello);
        auto begin = _roundBegin(round);
        co_await std::move(begin);
        auto exchange = _roundExchange(round);
        co_await std::move(exchange);
        auto end = _roundEnd(round);
        co_await std::move(end);
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        if (round.self) _removeOutgoing(deviceId, round.outgoing);
        control.detach(round.client.get());
        round.client->close();
        co_return round.report;
    }

    // The failure path: tell the peer when the round was begun there and it can be reached.
    const std::optional<QString> reason = failedRoundReason(control, failure);
    if (round.begun && reason && round.self) {
        auto tell = _tellRoundFailed(round, *reason);
        co_await std::move(tell);
    }
    // The node is tested again, as it may have been destroyed while the notice was awaited.
    if (round.self) _removeOutgoing(deviceId, round.outgoing);
    control.detach(round.client.get());
    round.client->close();
    // After a stop the caller gets the stop's reason whatever actually broke: a "network" failure
    // from the closed client is replaced by it. A failure that already carries that reason is
    // rethrown as it is.
    if (control.requested()) {
        const QString stop = *control.reason();
        try {
            std::rethrow_exception(failure);
        } catch (const SyncException& e) {
            if (e.reason() != stop) throw SyncException(stop, kStoppedByUser);
            throw;
        } catch (...) {
            throw SyncException(stop, kStoppedByUser);
        }
    }
    std::rethrow_exception(failure);
}

// Hello: the peer must answer as the paired device at a compatible level; then its address,
// its trust in this device and its hold are noted.
QCoro::Task<> SyncNode::_roundHello(Round& round) {
    const QString& deviceId = round.deviceId;
    // Read before the request goes out, so the trust note carries the pairing generation the hello
    // was sent under and not one that began while the reply was on its way.
    const qint64 generation = _trust.pairGenOf(deviceId);
    auto helloCall = round.control.guard(round.client->getJson(helloQuery()));
    const Json hello = co_await std::move(helloCall);
    // Checked before anything is noted, otherwise the level, address, trust and hold of another
    // device would be recorded under this ID.
    if (!isString(jsonField(hello, "deviceId"), deviceId)) throw SyncException(QStringLiteral("tls"), kWrongId);
    _requireCompatible(deviceId, PeerSyncLevel::fromMap(hello));
    round.outgoing->pastHello = true;

    // Read afresh, since the peer may have been unpaired or changed during the hello. Copying from
    // this record keeps such changes, where the one _syncWith read earlier would undo them.
    const std::optional<Peer> peer = _book.byId(deviceId);
    if (!peer) throw notPaired(deviceId);
    if (peer->lastHost != round.host || peer->lastPort != round.port) {
        _book.save(peer->copyWith({.lastHost = round.host, .lastPort = round.port}));
    }
    _noteTrustsYou(deviceId, hello, generation);
    _notePeerHold(deviceId, hello);

    // A stop or a yield that came during the hello ends the round here, before a session is opened
    // at the peer; `begun` is still false, so no failure notice is sent.
    round.control.check();
    if (round.outgoing->yielded) throw SyncException(QStringLiteral("yielded"), kYielded);
}

// Begin: opens the session at the peer, which yields to a round it has already begun with
// this device. A first round the peer does not make a full transfer of counts as the
// initial sync at once.
QCoro::Task<> SyncNode::_roundBegin(Round& round) {
    const QString& deviceId = round.deviceId;
    Json begin = Json::object();
    begin["sessionId"] = toStd(round.sessionId);
    begin["localDate"] = toStd(dateKey(QDateTime::fromMSecsSinceEpoch(_clock->nowMs()).toLocalTime().date()));
    begin["initial"] = !round.firstSyncDone;
    begin["yield"] = true;
    wire::append(begin, _holdBody(deviceId));
    wire::append(begin, wire::levelBody());
    Json begun_reply;
    bool collided = false;
    try {
        auto beginCall = round.control.guard(round.client->postJson(QString::fromLatin1(sp::kBegin), begin));
        begun_reply = co_await std::move(beginCall);
    } catch (const SyncException& e) {
        // A collision is given the same "yielded" reason as a yield decided on this side, so
        // callers treat both alike. The peer opened no session for this round, and `begun` stays
        // false.
        if (e.reason() != QLatin1String(sp::reason::kCollision)) throw;
        collided = true;
    }
    if (collided) throw SyncException(QStringLiteral("yielded"), kCollided);
    round.begun = true;
    // Only a literal true counts; a missing field means no full transfer. On a first sync, false
    // marks the initial sync done here, while true leaves that to _roundEnd, once the peer has
    // confirmed the end of the exchange.
    round.report.initialFullTransfer = jsonField(begun_reply, "initialFullTransfer") == Json(true);
    if (!round.firstSyncDone && !round.report.initialFullTransfer) {
        auto now = _book.byId(deviceId);
        if (now && !now->initialSyncDone) _book.save(now->copyWith({.initialSyncDone = true}));
    }
}

// Exchanges pages of changes until both sides are level: the first page sends nothing and
// learns what the peer knows; the round ends after a later page that moved nothing either way.
QCoro::Task<> SyncNode::_roundExchange(Round& round) {
    const QString& deviceId = round.deviceId;
    SyncReport& report = round.report;
    VersionVector peerKnown;
    for (int i = 0; i < 10'000; ++i) {
        round.control.check();
        // A zero sleep goes through the event loop, so the server half, timers and the UI get a
        // turn between pages. The node may vanish or the round be yielded meanwhile, hence the two
        // tests after it.
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(pause);
        if (!round.self) throw SyncException(QStringLiteral("network"), QStringLiteral("the node was closed"));
        if (round.outgoing->yielded) throw SyncException(QStringLiteral("yielded"), kYielded);
        // `peerKnown` is still empty on page 0, so nothing is computed from it. If the peer lacks
        // 5 changes and has none to give, page 0 learns that, page 1 sends the 5, page 2 moves
        // nothing and ends the loop with `rounds` at 3.
        const std::vector<Change> out = i == 0 ? std::vector<Change>{} : _store->log().changesSince(peerKnown);
        Json body = Json::object();
        body["sessionId"] = toStd(round.sessionId);
        // Built anew for each page, because the changes applied from the previous reply have moved
        // this device's vector on.
        body["known"] = wire::vectorJson(_store->log().knownVector());
        body["heads"] = _heads(deviceId);
        body["changes"] = wire::changesJson(out);
        Json reply;
        bool reset = false;
        try {
            auto exchangeCall = round.control.guard(round.client->postJson(QString::fromLatin1(sp::kExchange), body));
            reply = co_await std::move(exchangeCall);
        } catch (const SyncException& e) {
            if (e.reason() != QLatin1String(sp::reason::kDeviceReset)) throw;
            reset = true;
        }
        if (reset) {
            _emitSelfReset(deviceId);
            throw SyncException(QString::fromLatin1(sp::reason::kDeviceReset), kNumbersDiffer);
        }
        ++report.rounds;
        report.changesSent += int(out.size());
        peerKnown = wire::readVector(jsonField(reply, "known"));
        // Runs before the peer's changes are applied, so a mismatch of numbers leaves the log as
        // it was. _resetCheck raises onSelfReset itself; the other two reset branches have to emit
        // it.
        if (auto why = _resetCheck(deviceId, peerKnown, jsonField(reply, "heads"), false)) {
            throw SyncException(*why, kNumbersDiffer);
        }
        // Such a reply must not pass for an empty page, since a page that is empty both ways is
        // what ends the loop as level.
        if (!jsonField(reply, "changes").is_array()) {
            throw FormatException(QStringLiteral("the exchange reply holds no list of changes"));
        }
        const std::vector<Change> in = wire::readChanges(reply);
        const ApplyResult applied = _store->log().applyRemote(in);
        // Counts what the log applied, not what arrived: 5 changes of which 3 apply add 3. The
        // loop's end looks at the arrived list instead, so a page with nothing new to apply still
        // leads to another.
        report.changesReceived += applied.applied;
        // Raised before the reset test, because these changes are already in the log even if the
        // round fails right after.
        if (applied.applied > 0) _emitPeerDataChanged(deviceId);
        if (applied.selfReset) {
            // The peer holds changes in this device's name that this device lost.
            _emitSelfReset(deviceId);
            throw SyncException(QString::fromLatin1(sp::reason::kDeviceReset), kNumbersDiffer);
        }
        if (i >= 1 && out.empty() && in.empty()) break;
    }
    // A yield can arrive during the last request. It has to be seen before `exchangeFinished`
    // tells the server half that this round's exchange is complete.
    if (round.outgoing->yielded) throw SyncException(QStringLiteral("yielded"), kYielded);
    round.outgoing->exchangeFinished = true;
}

// Ends the exchange phase, runs the hook (the file transfer), then ends the session; a lost
// link or a session the peer already dropped at that last step does not fail the round
// unless the user stopped it.
QCoro::Task<> SyncNode::_roundEnd(Round& round) {
    SyncControl& control = round.control;
    // Unlike the closing "done" below, a failure of this request fails the round, and the initial
    // sync is then not marked as done.
    auto endExchange = control.guard(round.client->postJson(
        QString::fromLatin1(sp::kEnd), Json{{"sessionId", toStd(round.sessionId)}, {"phase", "exchange"}}));
    co_await std::move(endExchange);
    if (round.report.initialFullTransfer && !round.firstSyncDone) {
        auto now = _book.byId(round.deviceId);
        if (now && !now->initialSyncDone) _book.save(now->copyWith({.initialSyncDone = true}));
    }

    control.check();
    // The hook works inside the session that is still open, on the round's own client. If it
    // throws, the round fails and _syncWith tells the peer.
    if (round.hook) {
        auto after = round.hook(*round.client, round.sessionId, round.report);
        co_await std::move(after);
    }
    control.check();

    try {
        auto endDone = control.guard(round.client->postJson(
            QString::fromLatin1(sp::kEnd), Json{{"sessionId", toStd(round.sessionId)}, {"phase", "done"}}));
        co_await std::move(endDone);
    } catch (const SyncException& e) {
        const bool harmless = e.reason() == QLatin1String("network") ||
                              e.reason() == QLatin1String(sp::reason::kUnknownSession);
        // A stop closes the client and so looks like a lost link; without the test of the control,
        // a stopped round would be reported as a success.
        if (control.requested() || !harmless) throw;
    }
}

// Tells the peer the round failed, within a short limit and on a fresh client when a stop
// closed the round's own; a notice that does not arrive is let go.
QCoro::Task<> SyncNode::_tellRoundFailed(Round& round, QString reason) {
    std::unique_ptr<PeerHttp> fresh;
    if (round.control.requested()) {
        fresh = std::make_unique<PeerHttp>(round.host, _identity, round.pin, round.port,
                                           PeerHttpOptions{.clock = _clock});
    }
    PeerHttp& notice = fresh ? *fresh : *round.client;
    try {
        auto post = notice.postJson(QString::fromLatin1(sp::kEnd),
                                    Json{{"sessionId", toStd(round.sessionId)}, {"phase", "failed"}, {"reason", toStd(reason)}},
                                    kEndNoticeMs);
        // Runs under the control inside `limited` and not the round's, which may already be
        // stopped. The 3,000 ms cover the whole call, so an unreachable peer delays the original
        // failure by about that much at most.
        auto within = limited(*_clock, notice, std::move(post), kEndNoticeMs);
        co_await std::move(within);
    } catch (...) {
    }
    if (fresh) fresh->close();
}

// ---- small client operations ----

QCoro::Task<std::optional<QString>> SyncNode::findReachableHost(QString deviceId) {
    const std::optional<Peer> peer = _book.byId(deviceId);
    if (!peer) throw notPaired(deviceId);
    if (!peer->lastHost) co_return std::nullopt;
    const QString host = *peer->lastHost;
    const int port = peer->lastPort.value_or(sp::kDefaultPort);
    const qint64 generation = _trust.pairGenOf(deviceId);
    QPointer<SyncNode> self(this);
    // Connecting may take up to 5,000 ms of the 10,000 ms that `limited` allows the whole probe.
    PeerHttp probe(host, _identity, peer->fingerprint(), port,
                   PeerHttpOptions{.connectTimeoutMs = 5'000, .clock = _clock});
    std::optional<Json> winner;
    try {
        auto hello = probe.getJson(helloQuery(), kProbeMs);
        auto within = limited(*_clock, probe, std::move(hello), kProbeMs);
        Json reply = co_await std::move(within);
        if (isString(jsonField(reply, "deviceId"), deviceId)) winner = std::move(reply);
    } catch (...) {
    }
    probe.close();
    // The probe lives in this frame and can be closed without the node, but the notes below write
    // to its members. A wrong device, a time-out and a destroyed node all answer none.
    if (!winner || !self) co_return std::nullopt;
    _noteTrustsYou(deviceId, *winner, generation);
    _notePeerHold(deviceId, *winner);
    // The level is noted without being enforced, so an incompatible peer still counts as
    // reachable; a later round or openPeer raises the error.
    _noteLevel(deviceId, PeerSyncLevel::fromMap(*winner));
    co_return host;
}

// Uses the address it is given and does not save it to the peer book, unlike a round's hello. When
// a check fails the client is closed here, and the caller owns only one that passed.
QCoro::Task<std::unique_ptr<PeerHttp>> SyncNode::openPeer(QString deviceId, QString host, int port) {
    const std::optional<Peer> peer = _book.byId(deviceId);
    if (!peer) throw notPaired(deviceId);
    auto client = std::make_unique<PeerHttp>(host, _identity, peer->fingerprint(), port,
                                             PeerHttpOptions{.clock = _clock});
    const qint64 generation = _trust.pairGenOf(deviceId);
    std::exception_ptr failure;
    try {
        auto helloCall = client->getJson(helloQuery());
        const Json hello = co_await std::move(helloCall);
        if (!isString(jsonField(hello, "deviceId"), deviceId)) throw SyncException(QStringLiteral("tls"), kWrongId);
        _requireCompatible(deviceId, PeerSyncLevel::fromMap(hello));
        _noteTrustsYou(deviceId, hello, generation);
        _notePeerHold(deviceId, hello);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        client->close();
        std::rethrow_exception(failure);
    }
    co_return client;
}

// Best effort: a record that fails to parse, a peer without a known host, a failed request and a
// reply whose "ok" is not literally true all give false.
QCoro::Task<bool> SyncNode::announceHold(QString deviceId) {
    std::optional<Peer> peer;
    try {
        peer = _book.byId(deviceId);
    } catch (const FormatException&) {
    }
    if (!peer || !peer->lastHost) co_return false;
    // One connection attempt of at most 3,000 ms, without retries, inside the 6,000 ms for the
    // whole notice. The hold is posted directly, with no hello before it.
    PeerHttp client(*peer->lastHost, _identity, peer->fingerprint(), peer->lastPort.value_or(sp::kDefaultPort),
                    PeerHttpOptions{.connectTimeoutMs = 3'000, .connectRetries = 0, .clock = _clock});
    bool ok = false;
    try {
        auto post = client.postJson(QString::fromLatin1(sp::kHold), _holdBody(deviceId), kHoldNoticeMs);
        auto within = limited(*_clock, client, std::move(post), kHoldNoticeMs);
        const Json reply = co_await std::move(within);
        ok = jsonField(reply, "ok") == Json(true);
    } catch (const std::exception&) {
    }
    client.close();
    co_return ok;
}

}  // namespace orlun
