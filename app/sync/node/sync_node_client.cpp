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

const QString kWrongId = QStringLiteral("相手の ID が違う");
const QString kYielded = QStringLiteral("相手から来た同期の回に譲った");
const QString kCollided = QStringLiteral("相手が同時に同期を始めていた");
const QString kNumbersDiffer = QStringLiteral("同期のデータの番号が相手と食い違う");

SyncException notPaired(const QString& deviceId) { return SyncException(QString::fromLatin1(sp::reason::kNotPaired), deviceId); }

QUrlQuery helloQuery() {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("confirm"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("level"), QString::number(sp::kLevel));
    q.addQueryItem(QStringLiteral("min"), QString::number(sp::kMinLevel));
    return q;
}

bool isString(const Json& value, const QString& text) {
    return value.is_string() && toQ(value.get<std::string>()) == text;
}

// The operation's result within `ms` of the clock; past it the client is closed and the
// call fails with "network" and a time-out message.
template <class T>
QCoro::Task<T> limited(Clock& clock, PeerHttp& client, QCoro::Task<T> operation, qint64 ms) {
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
        late = limit.requested().has_value();
        failure = std::current_exception();
    }
    limit.detach(&client);
    if (late) throw SyncException(QStringLiteral("network"), QStringLiteral("時間切れ: no answer within %1 ms").arg(ms));
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*value);
}

}  // namespace

// ---- names and platforms ----

std::optional<QString> SyncNode::displayNameOf(const QString& deviceId) {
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

std::optional<QString> SyncNode::_recordPlatform(const QString& deviceId) {
    try {
        auto peer = _book.byId(deviceId);
        if (peer && !peer->platform.isEmpty() && peer->platform != QLatin1String("unknown")) return peer->platform;
    } catch (const FormatException&) {
    }
    return std::nullopt;
}

std::optional<QString> SyncNode::_namedPlatform(const Json& value) {
    static const QRegularExpression named(QStringLiteral("^[a-z0-9_-]{1,32}$"));
    if (!value.is_string()) return std::nullopt;
    const QString text = toQ(value.get<std::string>());
    if (!named.match(text).hasMatch()) return std::nullopt;
    return text;
}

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
    if (known) shownName = displayNameOf(deviceId);
    if (!shownName) shownName = name;
    throw UpdateRequiredException(compat, shownPlatform, shownName);
}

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
    if (level.given && !incompatible && jsonField(body, "assumed") == Json(true)) {
        return std::make_exception_ptr(SyncException(
            QStringLiteral("network"),
            QStringLiteral("相手がこの端末の通信の段階を覚えていなかった（もう一度同期すると通る）")));
    }
    const SyncCompat verdict = level.given && incompatible ? judged : SyncCompat::updateSelf;
    if (deviceId) _compat.storeCompat(*deviceId, verdict, level);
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

QCoro::Task<SyncReport> SyncNode::_syncWith(QString deviceId, AfterExchange hook, SyncControl& control,
                                            QString host) {
    const std::optional<Peer> found = _book.byId(deviceId);
    if (!found) throw notPaired(deviceId);
    const int port = found->lastPort.value_or(sp::kDefaultPort);
    const QString pin = found->fingerprint();
    auto client = std::make_unique<PeerHttp>(host, _identity, pin, port, PeerHttpOptions{.clock = _clock});
    control.attach(client.get());

    SyncReport report;
    report.deviceId = deviceId;
    const bool firstSyncDone = found->initialSyncDone;
    const QString sessionId = _ids.uuid();
    const std::shared_ptr<Outgoing> round = _addOutgoing(deviceId);
    QPointer<SyncNode> self(this);
    bool begun = false;
    std::exception_ptr failure;

    try {
        const qint64 generation = _trust.pairGenOf(deviceId);
        // Hello.
        auto helloCall = control.guard(client->getJson(helloQuery()));
        const Json hello = co_await std::move(helloCall);
        if (!isString(jsonField(hello, "deviceId"), deviceId)) throw SyncException(QStringLiteral("tls"), kWrongId);
        _requireCompatible(deviceId, PeerSyncLevel::fromMap(hello));
        round->pastHello = true;

        const std::optional<Peer> peer = _book.byId(deviceId);
        if (!peer) throw notPaired(deviceId);
        if (peer->lastHost != host || peer->lastPort != port) {
            _book.save(peer->copyWith({.lastHost = host, .lastPort = port}));
        }
        _noteTrustsYou(deviceId, hello, generation);
        _notePeerHold(deviceId, hello);

        control.check();
        if (round->yielded) throw SyncException(QStringLiteral("yielded"), kYielded);

        // Begin.
        Json begin = Json::object();
        begin["sessionId"] = toStd(sessionId);
        begin["localDate"] = toStd(dateKey(QDateTime::fromMSecsSinceEpoch(_clock->nowMs()).toLocalTime().date()));
        begin["initial"] = !firstSyncDone;
        begin["yield"] = true;
        wire::append(begin, _holdBody(deviceId));
        wire::append(begin, wire::levelBody());
        Json begun_reply;
        bool collided = false;
        try {
            auto beginCall = control.guard(client->postJson(QString::fromLatin1(sp::kBegin), begin));
            begun_reply = co_await std::move(beginCall);
        } catch (const SyncException& e) {
            if (e.reason() != QLatin1String(sp::reason::kCollision)) throw;
            collided = true;
        }
        if (collided) throw SyncException(QStringLiteral("yielded"), kCollided);
        begun = true;
        report.initialFullTransfer = jsonField(begun_reply, "initialFullTransfer") == Json(true);
        if (!firstSyncDone && !report.initialFullTransfer) {
            auto now = _book.byId(deviceId);
            if (now && !now->initialSyncDone) _book.save(now->copyWith({.initialSyncDone = true}));
        }

        // Exchange until both sides are level.
        VersionVector peerKnown;
        for (int i = 0; i < 10'000; ++i) {
            control.check();
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await std::move(pause);
            if (!self) throw SyncException(QStringLiteral("network"), QStringLiteral("the node was closed"));
            if (round->yielded) throw SyncException(QStringLiteral("yielded"), kYielded);
            const std::vector<Change> out = i == 0 ? std::vector<Change>{} : _store->log().changesSince(peerKnown);
            Json body = Json::object();
            body["sessionId"] = toStd(sessionId);
            body["known"] = wire::vectorJson(_store->log().knownVector());
            body["heads"] = _heads(deviceId);
            body["changes"] = wire::changesJson(out);
            Json reply;
            bool reset = false;
            try {
                auto exchangeCall = control.guard(client->postJson(QString::fromLatin1(sp::kExchange), body));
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
            if (auto why = _resetCheck(deviceId, peerKnown, jsonField(reply, "heads"), false)) {
                throw SyncException(*why, kNumbersDiffer);
            }
            if (!jsonField(reply, "changes").is_array()) {
                throw FormatException(QStringLiteral("the exchange reply holds no list of changes"));
            }
            const std::vector<Change> in = wire::readChanges(reply);
            const ApplyResult applied = _store->log().applyRemote(in);
            report.changesReceived += applied.applied;
            if (applied.applied > 0) _emitPeerDataChanged(deviceId);
            if (applied.selfReset) {
                // The peer holds changes in this device's name that this device lost.
                _emitSelfReset(deviceId);
                throw SyncException(QString::fromLatin1(sp::reason::kDeviceReset), kNumbersDiffer);
            }
            if (i >= 1 && out.empty() && in.empty()) break;
        }
        if (round->yielded) throw SyncException(QStringLiteral("yielded"), kYielded);
        round->exchangeFinished = true;

        auto endExchange = control.guard(client->postJson(
            QString::fromLatin1(sp::kEnd), Json{{"sessionId", toStd(sessionId)}, {"phase", "exchange"}}));
        co_await std::move(endExchange);
        if (report.initialFullTransfer && !firstSyncDone) {
            auto now = _book.byId(deviceId);
            if (now && !now->initialSyncDone) _book.save(now->copyWith({.initialSyncDone = true}));
        }

        control.check();
        if (hook) {
            auto after = hook(*client, sessionId, report);
            co_await std::move(after);
        }
        control.check();

        bool endFailed = false;
        try {
            auto endDone = control.guard(client->postJson(
                QString::fromLatin1(sp::kEnd), Json{{"sessionId", toStd(sessionId)}, {"phase", "done"}}));
            co_await std::move(endDone);
        } catch (const SyncException& e) {
            const bool harmless = e.reason() == QLatin1String("network") ||
                                  e.reason() == QLatin1String(sp::reason::kUnknownSession);
            if (control.requested() || !harmless) throw;
            endFailed = true;
        }
        (void)endFailed;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        if (self) _removeOutgoing(deviceId, round);
        control.detach(client.get());
        client->close();
        co_return report;
    }

    // The failure path: tell the peer when the round was begun there and it can be reached.
    std::optional<QString> reason = control.reason();
    if (!reason) {
        try {
            std::rethrow_exception(failure);
        } catch (const SyncException& e) {
            if (e.reason() != QLatin1String("network") && e.reason() != QLatin1String("tls")) reason = e.reason();
        } catch (...) {
            reason = QStringLiteral("error");
        }
    }
    if (begun && reason && self) {
        std::unique_ptr<PeerHttp> fresh;
        if (control.requested()) {
            fresh = std::make_unique<PeerHttp>(host, _identity, pin, port, PeerHttpOptions{.clock = _clock});
        }
        PeerHttp& notice = fresh ? *fresh : *client;
        try {
            auto post = notice.postJson(QString::fromLatin1(sp::kEnd),
                                        Json{{"sessionId", toStd(sessionId)}, {"phase", "failed"}, {"reason", toStd(*reason)}},
                                        kEndNoticeMs);
            auto within = limited(*_clock, notice, std::move(post), kEndNoticeMs);
            co_await std::move(within);
        } catch (...) {
        }
        if (fresh) fresh->close();
    }
    if (self) _removeOutgoing(deviceId, round);
    control.detach(client.get());
    client->close();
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

// ---- small client operations ----

QCoro::Task<std::optional<QString>> SyncNode::findReachableHost(QString deviceId) {
    const std::optional<Peer> peer = _book.byId(deviceId);
    if (!peer) throw notPaired(deviceId);
    if (!peer->lastHost) co_return std::nullopt;
    const QString host = *peer->lastHost;
    const int port = peer->lastPort.value_or(sp::kDefaultPort);
    const qint64 generation = _trust.pairGenOf(deviceId);
    QPointer<SyncNode> self(this);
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
    if (!winner || !self) co_return std::nullopt;
    _noteTrustsYou(deviceId, *winner, generation);
    _notePeerHold(deviceId, *winner);
    _noteLevel(deviceId, PeerSyncLevel::fromMap(*winner));
    co_return host;
}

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

QCoro::Task<bool> SyncNode::announceHold(QString deviceId) {
    std::optional<Peer> peer;
    try {
        peer = _book.byId(deviceId);
    } catch (const FormatException&) {
    }
    if (!peer || !peer->lastHost) co_return false;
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
