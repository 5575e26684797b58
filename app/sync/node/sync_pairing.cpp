// The inviting side of pairing: invites, the pair and pair/cancel routes, pending
// confirmations and the typing of their codes.
#include "sync/node/sync_pairing.h"

#include "core/errors.h"
#include "sync/transport/cert_pem.h"
#include "sync/transport/http_request.h"
#include "sync/node/sync_node.h"
#include "sync/transport/sync_protocol.h"
#include "sync/node/wire_bodies.h"
#include "sync/store/sync_store.h"

#include <QRegularExpression>
#include <algorithm>

namespace orlun {

namespace sp = sync_protocol;

namespace {
constexpr char kBadCode[] = "bad_code";
}  // namespace

// Accepts just the two role names of the protocol and throws ArgumentError for others, so in _pair
// an unknown role ends the request before the code is used up.
DeviceRole DeviceRole::byName(const QString& name) {
    if (name == QLatin1String(sp::kRoleBase) || name == QLatin1String(sp::kRoleMobile)) return DeviceRole{name};
    throw ArgumentError(QStringLiteral("知らない役割: ") + name);
}

// Hooks this object into the node, which calls these functions for the pairing routes and for its
// questions about pending peers. They capture this, so the destructor has to clear them, and the
// node must outlive this object.
SyncPairing::SyncPairing(SyncNode& node, QObject* parent)
    : QObject(parent), _node(&node), _codes(node.ids(), node.clock()) {
    node.pairing.pair = [this](HttpRequest& request, std::optional<QString> fp) { return _pair(request, std::move(fp)); };
    node.pairing.cancel = [this](HttpRequest& request, std::optional<QString> fp) {
        return _pairCancel(request, std::move(fp));
    };
    node.pairing.pendingCertificates = [this] {
        _dropExpiredPending();
        QStringList certs;
        for (const auto& [id, pending] : _pending) certs.append(pending.peer.cert);
        return certs;
    };
    node.pairing.isPendingFingerprint = [this](const QString& fp) { return _pendingByFingerprint(fp).has_value(); };
    node.pairing.awaitsConfirmation = [this](const QString& deviceId) {
        const std::optional<Peer> peer = _peer(deviceId);
        return peer && _awaitingCodeFrom(*peer);
    };
}

SyncPairing::~SyncPairing() { _node->pairing = {}; }

// After this no signal of this class is emitted, even by a request that was still waiting for its
// body. The open invite code and the unconfirmed pairings are dropped.
void SyncPairing::close() {
    _closed = true;
    _codes.cancel();
    _pending.clear();
}

std::optional<Peer> SyncPairing::_peer(const QString& deviceId) {
    try {
        return _node->book().byId(deviceId);
    } catch (const FormatException&) {
        return std::nullopt;  // an unreadable record counts as none
    }
}

// Needs a listening node, because the invite carries the actual port. That is checked before
// issue(), so a failed call does not touch the current code.
PairingInvite SyncPairing::invite(const QStringList& addresses, bool asText) {
    const std::optional<quint16> port = _node->port();
    if (!_node->isListening() || !port) throw StateError(QStringLiteral("先に listen() を呼ぶ"));
    PairingInvite invite;
    invite.id = _node->identity().deviceId();
    invite.fp = _node->identity().fingerprint();
    invite.code = _codes.issue(asText);
    invite.ip = addresses;
    invite.port = *port;
    return invite;
}

// ---- pending confirmations ----

void SyncPairing::_dropExpiredPending() {
    // An entry counts as expired in the very millisecond of expiresMs. There is no timer; the
    // methods that read _pending call this first.
    const qint64 now = _node->clock().nowMs();
    std::erase_if(_pending, [now](const auto& entry) { return entry.second.expiresMs <= now; });
}

void SyncPairing::_removePending(const QString& deviceId) {
    std::erase_if(_pending, [&](const auto& entry) { return entry.first == deviceId; });
}

// Returns a copy, so the caller may remove the entry and still use it. A pending certificate whose
// fingerprint cannot be read is skipped and does not stop the search.
std::optional<SyncPairing::PendingConfirm> SyncPairing::_pendingByFingerprint(const QString& fingerprint) {
    _dropExpiredPending();
    for (const auto& [id, pending] : _pending) {
        try {
            if (pending.peer.fingerprint() == fingerprint) return pending;
        } catch (const FormatException&) {
        }
    }
    return std::nullopt;
}

// The certificate must match as well as the id. A device paired earlier under another certificate
// is therefore not taken for the one that still has to confirm.
bool SyncPairing::_awaitingCodeFrom(const Peer& peer) {
    _dropExpiredPending();
    for (const auto& [id, pending] : _pending) {
        if (id == peer.deviceId) return pending.peer.cert == peer.cert;
    }
    return false;
}

std::vector<Peer> SyncPairing::pendingPairings() {
    _dropExpiredPending();
    std::vector<Peer> peers;
    for (const auto& [id, pending] : _pending) peers.push_back(pending.peer);
    return peers;
}

void SyncPairing::rejectPairing(const QString& deviceId) { _removePending(deviceId); }

PairingConfirmResult SyncPairing::confirmPairing(const QString& deviceId, const QString& typed) {
    _dropExpiredPending();
    auto it = std::find_if(_pending.begin(), _pending.end(), [&](const auto& e) { return e.first == deviceId; });
    if (it == _pending.end()) return PairingConfirmResult::notPending;
    QString digits;
    // Spaces are dropped and full-width digits, as Japanese keyboards produce them, become ASCII:
    // U+FF13 minus U+FF10 is 3, which gives '3'. So "１２３ ４５６" is read as "123456".
    for (QChar c : typed) {
        if (c.isSpace()) continue;
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19) c = QChar(u'0' + (c.unicode() - 0xFF10));
        digits.append(c);
    }
    static const QRegularExpression six(QStringLiteral("^[0-9]{6}$"));
    // Input that is not six digits is turned down before the comparison, so a slip in typing does
    // not count as a wrong try.
    if (!six.match(digits).hasMatch()) return PairingConfirmResult::malformed;
    PendingConfirm& pending = it->second;
    if (!constantTimeEquals(pending.code, digits)) {
        // The try that brings wrongTries up to kMaxWrongTries drops the entry, and the device has
        // to start pairing again. Earlier ones leave it open for another attempt until it expires.
        if (++pending.wrongTries < kMaxWrongTries) return PairingConfirmResult::wrong;
        _pending.erase(it);
        return PairingConfirmResult::rejected;
    }
    // Copied before the erase, since pending refers to the entry being removed.
    const PendingConfirm done = pending;
    _pending.erase(it);
    const std::optional<Peer> old = _peer(deviceId);
    const bool sameCert = old && old->cert == done.peer.cert;
    // Earlier sync progress is kept just when the same certificate was already paired; a new
    // certificate starts with a full initial sync. The book is written here for the first time in
    // this flow, as _pair merely kept the peer in _pending.
    const Peer peer = done.peer.copyWith({.initialSyncDone = sameCert && old->initialSyncDone, .scanned = true});
    _node->book().save(peer);
    _node->_noteLevel(deviceId, done.level);
    _node->trust().dropCodeWait(deviceId);
    if (!_closed) emit onPaired({deviceId, _node->displayNameOf(deviceId), peer.platform, false});
    return PairingConfirmResult::confirmed;
}

// ---- routes ----

QCoro::Task<> SyncPairing::_pair(HttpRequest& request, std::optional<QString> fingerprint) {
    Q_UNUSED(fingerprint);
    SyncNode& node = *_node;
    auto read = node.readJson(request);
    const Json body = co_await std::move(read);
    const auto codeIt = body.find("code");
    const QString code = codeIt != body.end() && codeIt->is_string() ? toQ(codeIt->get<std::string>()) : QString();
    if (!_codes.check(code)) {
        node._reply(request, 403, {{"reason", kBadCode}});
        co_return;
    }
    const QString cert = wire::requireString(body, "cert");
    const QString deviceId = wire::requireString(body, "deviceId");
    const QString role = DeviceRole::byName(wire::requireString(body, "role")).name;
    // Both are stored: the id names the record's key, the certificate pins every connection.
    if (!sp::isSafeDeviceId(deviceId)) throw FormatException(QStringLiteral("deviceId の形が違う"));
    if (!singleCertificate(cert)) throw FormatException(QStringLiteral("cert が証明書ひとつではない"));
    // A device cannot pair with itself; its own id would otherwise become a peer record.
    if (deviceId == node.identity().deviceId()) {
        node._reply(request, 400, {{"reason", sp::reason::kBadRequest}});
        co_return;
    }
    const std::optional<QString> name = StoreDevices::normalizeDeviceName(body.contains("name") ? body["name"] : Json());
    const std::optional<QString> platform = SyncNode::_namedPlatform(body.contains("platform") ? body["platform"] : Json());
    const PeerSyncLevel level = PeerSyncLevel::fromMap(body);
    const SyncCompat compat = compatibilityOf(level);
    if (compat != SyncCompat::ok) {
        node._reply(request, 409, node._refusalBody());
        if (!_closed) emit onPairingRefused({name, platform, compat});
        co_return;
    }
    // use() may still refuse the code. Its value tells whether the invite was issued as text,
    // which decides below if a confirmation is needed.
    const std::optional<bool> asText = _codes.use(code);
    if (!asText) {
        node._reply(request, 403, {{"reason", kBadCode}});
        co_return;
    }
    const std::optional<Peer> old = _peer(deviceId);
    const bool sameCert = old && old->cert == cert;
    const qint64 nowMs = node.clock().nowMs();
    Peer peer;
    peer.deviceId = deviceId;
    peer.cert = cert;
    peer.role = role;
    peer.platform = platform.value_or(QStringLiteral("unknown"));
    peer.pairedAt = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC);
    peer.lastHost = request.remoteHost();
    peer.initialSyncDone = sameCert && old->initialSyncDone;
    // Set when a base device used an invite that was not issued as text, or carried over from a
    // record with the same certificate. After a text invite it stays false for a new peer until
    // confirmPairing sets it.
    peer.scanned = (!*asText && role == QLatin1String(sp::kRoleBase)) || (sameCert && old->scanned);
    peer.theyScanned = true;
    peer.pairedName = name;
    // A second code is asked for when the invite was text, or when a known id comes with a
    // different certificate, since that would replace the pinned one. A repeated pairing with the
    // same certificate over a non-text invite goes straight through.
    const bool confirm = *asText || (old && !sameCert);

    Json reply = wire::helloBody(node.identity().deviceId(), QLatin1String(sp::kRoleBase), peer.pairedAt);
    reply["cert"] = toStd(node.identity().cert());
    reply["platform"] = SyncStore::kOwnPlatform;
    if (auto own = node.store().devices().deviceName(node.identity().deviceId())) reply["name"] = toStd(*own);
    if (confirm) {
        // The code goes to the other device in the reply and has to be typed here before
        // kConfirmLifeMs has passed. The peer is not in the book until then. An older entry for
        // the id is removed first, so a device has one valid code at a time.
        PendingConfirm pending{node.ids().digits(), nowMs + kConfirmLifeMs, level, peer, 0};
        reply["confirm"] = toStd(pending.code);
        _removePending(deviceId);
        _pending.emplace_back(deviceId, std::move(pending));
    } else {
        // A direct pairing also ends a confirmation still open for this id; left in place, it
        // could later overwrite the record saved here with older data.
        _removePending(deviceId);
        node.book().save(peer);
        node._noteLevel(deviceId, level);
        node.trust().dropCodeWait(deviceId);
        if (role == QLatin1String(sp::kRoleBase)) reply["trustsYou"] = true;
    }
    node._reply(request, 200, reply);
    if (!_closed) emit onPaired({deviceId, name ? name : node.displayNameOf(deviceId), peer.platform, confirm});
}

QCoro::Task<> SyncPairing::_pairCancel(HttpRequest& request, std::optional<QString> fingerprint) {
    SyncNode& node = *_node;
    auto read = node.readJson(request);
    const Json ignored = co_await std::move(read);  // {}: the caller's certificate tells who asks
    Q_UNUSED(ignored);
    // The caller is recognised by its certificate's fingerprint and not by an id in the body, so
    // it can cancel just its own pending pairing. Without a certificate nothing is cancelled.
    const std::optional<PendingConfirm> pending = fingerprint ? _pendingByFingerprint(*fingerprint) : std::nullopt;
    if (pending) {
        _removePending(pending->peer.deviceId);
        if (!_closed) {
            emit onPairingCancelled({pending->peer.deviceId, pending->peer.pairedName, pending->peer.platform, true});
        }
        node._reply(request, 200, {{"cancelled", true}});
        co_return;
    }
    // With nothing pending, the reply says whether this certificate is already in the book. The
    // caller can thus tell a pairing that was confirmed before the cancel arrived from one that
    // expired or was rejected.
    const bool paired = fingerprint && node.book().byFingerprint(*fingerprint).has_value();
    node._reply(request, 200, {{"cancelled", false}, {"paired", paired}});
}

}  // namespace orlun
