// The joining side of pairing: pairWith an invite, cancelling a pairing that waits for its
// code, and re-asking whether the code was typed.
#include "sync/node/sync_pairing.h"
#include "core/json_field.h"

#include "core/errors.h"
#include "sync/transport/address_race.h"
#include "sync/transport/cert_pem.h"
#include "sync/transport/peer_http.h"
#include "sync/transport/sync_control.h"
#include "sync/transport/sync_exception.h"
#include "sync/node/sync_node.h"
#include "sync/transport/sync_protocol.h"
#include "sync/node/wire_bodies.h"
#include "sync/store/sync_store.h"

#include <QPointer>
#include <QRegularExpression>

namespace orlun {

namespace sp = sync_protocol;

namespace {

constexpr qint64 kPairConnectMs = 5'000;
constexpr qint64 kWithdrawMs = 3'000;
constexpr qint64 kCancelConnectMs = 3'000;
constexpr qint64 kCancelMs = 6'000;
constexpr int kDefaultPort = 53530;

std::optional<QString> text(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return toQ(value.get<std::string>());
}

// A POST limited to `ms` of the clock; past it the client is closed and the call fails.
QCoro::Task<Json> limitedPost(Clock& clock, PeerHttp& client, QString path, qint64 ms) {
    SyncControl limit;
    limit.attach(&client);
    ClockTimer timer(clock);
    timer.start(ms, [&limit] { limit.cancel(); });
    std::exception_ptr failure;
    std::optional<Json> reply;
    try {
        auto post = client.postJson(path, Json::object());
        reply = co_await std::move(post);
    } catch (...) {
        failure = std::current_exception();
    }
    timer.stop();
    limit.detach(&client);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*reply);
}

}  // namespace

QCoro::Task<Peer> SyncPairing::pairWith(QString text) {
    PairingInvite invite;
    try {
        invite = PairingInvite::parse(text);
    } catch (const FormatException& e) {
        throw SyncException(QStringLiteral("bad_invite"), e.message());
    }
    if (invite.id == _node->identity().deviceId()) {
        throw SyncException(QString::fromLatin1(sp::reason::kBadRequest), QStringLiteral("自分の QR は読めない"));
    }
    if (invite.ip.isEmpty()) throw SyncException(QStringLiteral("network"), QStringLiteral("つなぐ先のアドレスが無い"));

    AddressRace race(invite.ip, invite.port);
    std::exception_ptr last;
    while (true) {
        auto nextHost = race.next();
        const std::optional<QString> host = co_await std::move(nextHost);
        if (!host) break;
        PeerHttp client(*host, _node->identity(), invite.fp, invite.port,
                        PeerHttpOptions{.withOwnCert = false, .connectTimeoutMs = kPairConnectMs,
                                        .connectRetries = 0, .clock = &_node->clock()});
        std::exception_ptr failure;
        std::optional<Peer> paired;
        try {
            auto attempt = _pairAt(client, invite, *host);
            paired = co_await std::move(attempt);
        } catch (...) {
            failure = std::current_exception();
        }
        client.close();
        if (paired) co_return std::move(*paired);
        try {
            std::rethrow_exception(failure);
        } catch (const UpdateRequiredException&) {
            throw;
        } catch (const SyncException& e) {
            if (e.reason() == QLatin1String("update_required")) {
                const bool known = _peer(invite.id).has_value();
                std::rethrow_exception(
                    _node->_fromRefusal(failure, known ? std::optional(invite.id) : std::nullopt, invite.id));
            }
            if (e.reason() == QLatin1String("bad_code")) throw;
            if (e.reason() == QLatin1String("network") && client.bodySent()) throw;
            last = failure;
        }
    }
    if (last) std::rethrow_exception(last);
    throw SyncException(QStringLiteral("network"),
                        QStringLiteral("どのアドレスにもつながらない（候補 %1 件）").arg(invite.ip.size()));
}

QCoro::Task<Peer> SyncPairing::_pairAt(PeerHttp& client, PairingInvite invite, QString host) {
    SyncNode& node = *_node;
    const QString ownId = node.identity().deviceId();
    Json body = Json::object();
    body["code"] = toStd(invite.code);
    body["deviceId"] = toStd(ownId);
    body["cert"] = toStd(node.identity().cert());
    body["role"] = sp::kRoleBase;
    body["platform"] = SyncStore::kOwnPlatform;
    if (auto name = node.store().devices().deviceName(ownId)) body["name"] = toStd(*name);
    wire::append(body, wire::levelBody());
    auto post = client.postJson(QString::fromLatin1(sp::kPair), body);
    const Json reply = co_await std::move(post);

    const QString cert = text(jsonField(reply, "cert")).value_or(QString());
    bool sameCert = false;
    if (singleCertificate(cert)) {
        try {
            sameCert = certFingerprint(cert) == invite.fp;
        } catch (const FormatException&) {
        }
    }
    if (!sameCert || text(jsonField(reply, "deviceId")) != invite.id) {
        throw SyncException(QStringLiteral("tls"), QStringLiteral("相手の証明書が QR と違う"));
    }
    const PeerSyncLevel level = PeerSyncLevel::fromMap(reply);
    if (compatibilityOf(level) != SyncCompat::ok && jsonField(reply, "confirm").is_string()) {
        auto withdraw = _withdraw(host, invite);
        co_await std::move(withdraw);
    }
    const std::optional<QString> platform = SyncNode::_namedPlatform(jsonField(reply, "platform"));
    const std::optional<QString> name = StoreDevices::normalizeDeviceName(jsonField(reply, "name"));
    std::optional<Peer> old = _peer(invite.id);
    std::optional<QString> oldPlatform = old ? std::optional(old->platform) : std::nullopt;
    if (oldPlatform == QLatin1String("unknown")) oldPlatform.reset();
    const std::optional<QString> oldName = old ? node.displayNameOf(invite.id) : std::nullopt;
    node._requireCompatible(invite.id, level, oldName ? oldName : name, oldPlatform ? oldPlatform : platform,
                            old.has_value());

    old = _peer(invite.id);
    std::optional<QString> confirm = text(jsonField(reply, "confirm"));
    static const QRegularExpression six(QStringLiteral("^[0-9]{6}$"));
    if (confirm && !six.match(*confirm).hasMatch()) confirm.reset();
    PairingTrust& trust = node.trust();

    if (confirm && old && old->cert == cert) {
        const Peer kept = old->copyWith({.lastHost = host, .lastPort = invite.port});
        node.book().save(kept);
        node._noteLevel(invite.id, level);
        trust.nextGeneration(invite.id);
        trust.startCodeWait(invite.id, true, kept.pairedAt);
        co_return kept.copyWith({.confirmCode = confirm});
    }
    const std::optional<QString> role = text(jsonField(reply, "role"));
    if (!role) throw SyncException(QStringLiteral("protocol"), QStringLiteral("ペアリングの返事の role が無い"));
    const bool oldSameCert = old && old->cert == cert;
    Peer peer;
    peer.deviceId = invite.id;
    peer.cert = cert;
    peer.role = *role;
    peer.platform = platform.value_or(QStringLiteral("unknown"));
    peer.pairedAt = QDateTime::fromMSecsSinceEpoch(node.clock().nowMs(), Qt::UTC);
    peer.lastHost = host;
    peer.lastPort = invite.port;
    peer.initialSyncDone = oldSameCert && old->initialSyncDone;
    peer.scanned = true;
    const Json& trustsYou = jsonField(reply, "trustsYou");
    peer.theyScanned = (trustsYou.is_boolean() && trustsYou.get<bool>()) || (oldSameCert && old->theyScanned);
    peer.pairedName = name;
    peer.awaitingConfirm = confirm.has_value();

    node.book().save(peer);
    node._noteLevel(invite.id, level);
    trust.nextGeneration(invite.id);
    if (confirm) {
        trust.startCodeWait(invite.id, false, peer.pairedAt);
    } else {
        trust.dropCodeWait(invite.id);
    }
    co_return peer.copyWith({.confirmCode = confirm});
}

QCoro::Task<> SyncPairing::_withdraw(QString host, PairingInvite invite) {
    PeerHttp client(host, _node->identity(), invite.fp, invite.port,
                    PeerHttpOptions{.withOwnCert = true, .connectRetries = 0, .clock = &_node->clock()});
    try {
        auto post = limitedPost(_node->clock(), client, QString::fromLatin1(sp::kPairCancel), kWithdrawMs);
        co_await std::move(post);
    } catch (const std::exception&) {
        // The pending confirmation over there runs out on its own.
    }
    client.close();
}

QCoro::Task<CancelPairingResult> SyncPairing::cancelPairing(QString deviceId) {
    SyncNode& node = *_node;
    PairingTrust& trust = node.trust();
    const std::optional<Peer> peer = _peer(deviceId);
    if (!peer) co_return CancelPairingResult{};
    const bool awaiting = peer->awaitingConfirm;
    const std::optional<CodeWait> wait = awaiting ? std::nullopt : trust.liveCodeWait(*peer);
    if (!awaiting && !(wait && wait->kept)) co_return CancelPairingResult{};
    CancelPairingResult result;
    result.expired = awaiting && trust.codeWaitRanOut(*peer);
    const std::optional<QString> host = peer->lastHost;
    const int port = peer->lastPort.value_or(kDefaultPort);
    QString fingerprint;
    try {
        fingerprint = peer->fingerprint();
    } catch (const FormatException&) {
    }
    if (awaiting) {
        node.book().remove(deviceId);
        result.removedPair = true;
        node.peerHold(deviceId);  // forgets the removed pairing's hold, announcing a dropped reason
    }
    trust.dropCodeWait(deviceId);
    trust.nextGeneration(deviceId);
    if (!host) co_return result;

    PeerHttp client(*host, node.identity(), fingerprint, port,
                    PeerHttpOptions{.withOwnCert = true, .connectTimeoutMs = kCancelConnectMs, .connectRetries = 0,
                                    .clock = &node.clock()});
    try {
        auto post = limitedPost(node.clock(), client, QString::fromLatin1(sp::kPairCancel), kCancelMs);
        const Json reply = co_await std::move(post);
        const Json& cancelled = jsonField(reply, "cancelled");
        const Json& paired = jsonField(reply, "paired");
        result.notified = cancelled.is_boolean() && cancelled.get<bool>();
        result.peerKeepsPair = paired.is_boolean() && paired.get<bool>();
        result.reached = true;
    } catch (const SyncException&) {
        result.notified = result.peerKeepsPair = result.reached = false;
    }
    client.close();
    co_return result;
}

QCoro::Task<> SyncPairing::refreshConfirmation(QString deviceId) {
    if (!_peer(deviceId) || _refreshing.contains(deviceId)) co_return;
    _refreshing.insert(deviceId);
    QPointer<SyncPairing> self(this);
    try {
        auto find = _node->findReachableHost(deviceId);
        co_await std::move(find);
    } catch (const SyncException&) {
    }
    if (self) _refreshing.remove(deviceId);
}

}  // namespace orlun
