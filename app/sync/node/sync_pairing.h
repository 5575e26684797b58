#pragma once
// SyncPairing: pairing of this device's node with another device, both halves.
//
// Inviting side: invites (links with a one-time code, QR or text kind), the open routes
// "pair" and "pair/cancel" (plugged into the node's pairing hooks), the pending 6-digit
// confirmations that the user types here (confirmPairing), and the pairing events.
// Joining side: pairWith an invite text (the invite's addresses raced by TCP, the pair request
// tried at each address that answered), the confirmation wait, cancelPairing and
// refreshConfirmation.
//
// Pending confirmations and codes live in memory only. Construct after the node and destroy
// before it; close() before the node closes stops the events.
//
// Thread: the main loop; no locks.

#include "core/json.h"
#include "sync/node/pairing_codes.h"
#include "sync/node/pairing_invite.h"
#include "sync/node/peer.h"
#include "sync/transport/peer_sync_level.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace orlun {

class HttpRequest;
class PeerHttp;
class SyncNode;

// What a pairing event tells.
struct PairingEvent {
    QString deviceId;
    std::optional<QString> name;
    QString platform;
    bool pending = false;  // a 6-digit confirmation is (or was, when raised) outstanding
};

// A pair request refused because the protocol levels do not fit.
struct PairingRefusal {
    std::optional<QString> name;
    std::optional<QString> platform;
    SyncCompat compat = SyncCompat::unknown;
};

enum class PairingConfirmResult { notPending, malformed, confirmed, wrong, rejected };

// The outcome of cancelPairing.
struct CancelPairingResult {
    bool expired = false;
    bool notified = false;
    bool peerKeepsPair = false;
    bool reached = false;
    bool removedPair = false;
};

// The role a device declares.
struct DeviceRole {
    QString name;
    // "base" or "mobile"; throws ArgumentError "知らない役割: " + name for anything else.
    static DeviceRole byName(const QString& name);
};

class SyncPairing : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kConfirmLifeMs = 600'000;
    static constexpr int kMaxWrongTries = 5;

    // An accepted pair request waiting for its 6 digits to be typed here.
    struct PendingConfirm {
        QString code;
        qint64 expiresMs = 0;
        PeerSyncLevel level;
        Peer peer;
        int wrongTries = 0;
    };

    explicit SyncPairing(SyncNode& node, QObject* parent = nullptr);
    ~SyncPairing() override;

    // ---- inviting side ----
    // An invite with a new code of the kind. Throws StateError "先に listen() を呼ぶ" before the
    // node listens.
    PairingInvite invite(const QStringList& addresses, bool asText = false);
    PairingCodes& codes() noexcept { return _codes; }
    PairingConfirmResult confirmPairing(const QString& deviceId, const QString& typed);
    // Drops that pending confirmation; the joiner is not told.
    void rejectPairing(const QString& deviceId);
    // The Peers of live pending confirmations, in the order the requests came.
    std::vector<Peer> pendingPairings();
    bool _awaitingCodeFrom(const Peer& peer);
    std::optional<PendingConfirm> _pendingByFingerprint(const QString& fingerprint);
    void _dropExpiredPending();
    QCoro::Task<> _pair(HttpRequest& request, std::optional<QString> fingerprint);
    QCoro::Task<> _pairCancel(HttpRequest& request, std::optional<QString> fingerprint);

    // ---- joining side ----
    // Pairs with the device of the invite; the Peer carries confirmCode when the code must
    // be typed over there. Throws SyncException or UpdateRequiredException.
    QCoro::Task<Peer> pairWith(QString text);
    QCoro::Task<CancelPairingResult> cancelPairing(QString deviceId);
    // Re-asks the peer's hello once (nothing while one is in flight for that peer).
    QCoro::Task<> refreshConfirmation(QString deviceId);

    // Forgets codes and pending confirmations; no more events.
    void close();

signals:
    void onPaired(const orlun::PairingEvent& event);
    void onPairingCancelled(const orlun::PairingEvent& event);
    void onPairingRefused(const orlun::PairingRefusal& refusal);

private:
    QCoro::Task<Peer> _pairAt(PeerHttp& client, PairingInvite invite, QString host);
    QCoro::Task<> _withdraw(QString host, PairingInvite invite);
    std::optional<Peer> _peer(const QString& deviceId);
    void _removePending(const QString& deviceId);

    SyncNode* _node;
    PairingCodes _codes;
    std::vector<std::pair<QString, PendingConfirm>> _pending;  // in request order
    QSet<QString> _refreshing;
    bool _closed = false;
};

}  // namespace orlun
