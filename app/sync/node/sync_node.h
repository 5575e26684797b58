#pragma once
// SyncNode: this device's sync node. Here its server half: listening (port 53530, else any
// free port), TLS accept with a trust list built per connection, the request pipeline with
// its access rules, the plug-in route list, JSON replies, server sessions under the gate,
// the holds peers declare, compatibility records and the trust state of pairing. The client
// half (rounds, pairing) builds on the same object through the members marked "for the
// client and pairing".
//
// Thread: the main loop; no locks. Event streams are Qt signals; after close() nothing is
// emitted any more.

#include "core/async.h"
#include "core/clock.h"
#include "core/json.h"
#include "sync/node/compat_book.h"
#include "sync/transport/device_identity.h"
#include "sync/node/pairing_trust.h"
#include "sync/node/peer_book.h"
#include "sync/node/route_list.h"
#include "sync/node/server_events.h"
#include "sync/node/sync_report.h"
#include "sync/node/sync_gate.h"
#include "sync/node/wire_bodies.h"
#include "sync/store/id_gen.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace orlun {

class HttpConnection;
class HttpRequest;
class PeerHttp;
class SyncControl;
class SyncStore;
class TlsServer;

struct SyncNodeOptions {
    Clock* clock = nullptr;  // the system clock when null
    quint16 port = 53530;    // the preferred port
};

class SyncNode : public QObject {
    Q_OBJECT
public:
    using Options = SyncNodeOptions;

    // A peer's hold toward this device, as it last declared it.
    struct PeerHoldRecord {
        qint64 at = 0;
        std::optional<QString> boot;
        QString fp;
        std::optional<QString> reason;
        int removals = 0;
    };

    // One of this device's own rounds to a peer, as the server side sees it.
    struct Outgoing {
        bool pastHello = false;
        bool exchangeFinished = false;
        bool yielded = false;
    };

    // What pairing plugs in. Every member may stay empty (then the pairing routes answer
    // 404 and nothing is pending).
    struct PairingHooks {
        // POST pair: (request, client fingerprint or none) -> replies itself.
        std::function<QCoro::Task<>(HttpRequest&, std::optional<QString>)> pair;
        // POST pair/cancel: (request, client fingerprint or none) -> replies itself.
        std::function<QCoro::Task<>(HttpRequest&, std::optional<QString>)> cancel;
        // Drops expired pending confirmations and answers the certificates (PEM) of the rest.
        std::function<QStringList()> pendingCertificates;
        // Whether a fingerprint is that of a live pending confirmation.
        std::function<bool(const QString&)> isPendingFingerprint;
        // Whether this device still waits for the 6-digit confirmation of that peer.
        std::function<bool(const QString&)> awaitsConfirmation;
    };

    // Throws StateError "同期のデータベースと端末の ID が合わない" when the store belongs to
    // another device. Declares role "base" and the platform, migrates old peer records.
    SyncNode(SyncGate& gate, const DeviceIdentity& identity, SyncStore& store,
             Options options = {}, QObject* parent = nullptr);
    ~SyncNode() override;

    // Starts the server (serial lane); answers the port. While listening: the current port.
    // The default address listens on IPv6 and IPv4 alike.
    QCoro::Task<quint16> listen(QHostAddress bind = QHostAddress::Any);
    // Stops the server (serial lane): sessions are reported expired "not_listening", open
    // connections are cut. The node can listen again.
    QCoro::Task<> stopListening();
    // stopListening, then no more events; pairing, hold and compatibility state forgotten.
    QCoro::Task<> close();
    bool isListening() const noexcept { return _server != nullptr; }
    std::optional<quint16> port() const;
    // The usable addresses of the families the server listens on.
    QList<QHostAddress> usableAddresses() const;

    SyncStore& store() const noexcept { return *_store; }
    const DeviceIdentity& identity() const noexcept { return _identity; }
    PeerBook& book() noexcept { return _book; }
    Clock& clock() const noexcept { return *_clock; }
    IdGen& ids() noexcept { return _ids; }

    // ---- plug-in points ----
    RouteList& routes() noexcept { return _routes; }
    // The hold state this device declares toward a peer (the file transfer's); empty: none.
    std::function<std::optional<wire::HoldState>(const QString&)> holdSource;
    PairingHooks pairing;

    // ---- replies and bodies (every JSON endpoint) ----
    // The body as one JSON object; throws FormatException past the request's body limit
    // ("要求が大きすぎる"), for bad UTF-8, bad JSON or a non-object.
    QCoro::Task<Json> readJson(HttpRequest& request);
    // Status, JSON content type, "x-orlun-reason" from 400 on. Throws StateError "Header
    // already sent" when the reply has begun.
    void _reply(HttpRequest& request, int status, const Json& body);

    // ---- protocol levels ----
    SyncCompat compatibilityWith(const QString& deviceId) { return _compat.compatibilityWith(deviceId); }
    CompatBook& compat() noexcept { return _compat; }
    SyncCompat _noteLevel(const QString& deviceId, const PeerSyncLevel& level) {
        return _compat.noteLevel(deviceId, level);
    }
    // Replies 409 with the refusal body when not compatible; true when it refused.
    bool _refuseIfIncompatible(HttpRequest& request, const std::optional<QString>& deviceId,
                               const PeerSyncLevel& level);
    bool _refuseDataIfIncompatible(HttpRequest& request, const Peer& peer);
    Json _refusalBody();

    // ---- trust state of pairing ----
    PairingTrust& trust() noexcept { return _trust; }
    std::vector<Peer> awaitingConfirmations() { return _trust.awaitingConfirmations(); }
    bool confirmationExpired(const QString& deviceId) { return _trust.confirmationExpired(deviceId); }
    std::vector<Peer> pairedBases() { return _trust.pairedBases(); }
    void _noteTrustsYou(const QString& deviceId, const Json& reply, qint64 generation) {
        _trust.noteTrustsYou(deviceId, reply, generation);
    }

    // ---- sessions and holds ----
    const std::map<QString, ServerSession>& sessions() const noexcept { return _sessions; }
    std::optional<QString> activeServerSessionOf(const QString& deviceId) const;
    // Ends every server session of the device now (reported ended, not ok, with the reason)
    // and cuts its open connections, so nothing it started runs on. Used when the device is
    // unpaired; call it while the device is still in the peer book.
    void endPeer(const QString& deviceId, const QString& reason);
    void touchPeer(const QString& deviceId);
    // Reason code (worded from the client's side) or none; raises onSelfReset when this
    // device's data was reset.
    std::optional<QString> _resetCheck(const QString& peerId, const VersionVector& peerKnown,
                                       const Json& peerHeads, bool serverSide);
    Json _heads(const QString& peerId);
    Json _holdBody(const QString& deviceId);
    void _notePeerHold(const QString& deviceId, const Json& body);
    std::optional<QString> peerHold(const QString& deviceId);
    void _sweepSessions();

    // ---- for the client and pairing ----
    // The hook run after the exchange of a round: (the round's client, session id, report).
    using AfterExchange = std::function<QCoro::Task<>(PeerHttp&, const QString&, const SyncReport&)>;
    // One round to a paired peer at `host` (its last port, else 53530): hello, begin, exchange
    // pages until level, end "exchange", the hook, end "done". Throws SyncException or
    // UpdateRequiredException.
    QCoro::Task<SyncReport> syncWith(QString deviceId, AfterExchange hook, SyncControl& control, QString host);
    QCoro::Task<SyncReport> _syncWith(QString deviceId, AfterExchange hook, SyncControl& control, QString host);
    // The failure to raise for a peer's "update_required" refusal.
    std::exception_ptr _fromRefusal(const std::exception_ptr& refusal, std::optional<QString> deviceId,
                                    std::optional<QString> reportId);
    // The peer's last known host when it answers a hello as itself; none otherwise. Throws
    // SyncException "not_paired" for an unknown device.
    QCoro::Task<std::optional<QString>> findReachableHost(QString deviceId);
    // A client whose hello was checked; the caller closes it.
    QCoro::Task<std::unique_ptr<PeerHttp>> openPeer(QString deviceId, QString host, int port);
    // Tells the peer this device's hold state; true when it confirmed.
    QCoro::Task<bool> announceHold(QString deviceId);
    std::optional<QString> displayNameOf(const QString& deviceId);
    std::optional<QString> platformOf(const QString& deviceId);
    std::optional<QString> _recordPlatform(const QString& deviceId);
    static std::optional<QString> _namedPlatform(const Json& value);
    // Client-side level check of a peer's reply; UpdateRequiredException when incompatible.
    void _requireCompatible(const QString& deviceId, const PeerSyncLevel& level,
                            const std::optional<QString>& name = std::nullopt,
                            const std::optional<QString>& platform = std::nullopt, bool remember = true);
    // Registers one of this device's rounds to a peer; remove it when the round ends.
    std::shared_ptr<Outgoing> _addOutgoing(const QString& deviceId);
    void _removeOutgoing(const QString& deviceId, const std::shared_ptr<Outgoing>& round);
    // Whether a hold record belongs to the peer's current pairing.
    bool _samePairing(const PeerHoldRecord& record, const Peer& peer);
    // Raise the node's events (nothing after close).
    void _emitPeerDataChanged(const QString& deviceId);
    void _emitSelfReset(const QString& deviceId);

    // Settings fixed at construction.
    static constexpr qint64 kSessionIdleMs = 60'000;
    static constexpr qint64 kSweepMs = 5'000;
    static constexpr qint64 kHttpIdleMs = 30'000;
    static constexpr qint64 kSessionLifetimeMs = 3'600'000;
    static constexpr qint64 kEndNoticeMs = 3'000;
    static constexpr qint64 kProbeMs = 10'000;
    static constexpr qint64 kHoldNoticeMs = 6'000;

signals:
    void onPeerDataChanged(const QString& deviceId);
    void onSelfReset(const QString& deviceId);
    void onPeerHoldChanged(const QString& deviceId);
    void onCompatibilityChanged(const QString& deviceId);
    void serverSessions(const orlun::ServerSessionEvent& event);
    void connectionEvents(const orlun::ServerConnectionEvent& event);

private:
    QCoro::Task<quint16> _listenNow(QHostAddress bind);
    QCoro::Task<> _stopNow();
    void _onSecured(quint64 generation, int n, QSslSocket* socket, qint64 elapsed);
    QCoro::Task<> _handle(std::shared_ptr<HttpRequest> request);
    QCoro::Task<> _pipeline(HttpRequest& request);
    QCoro::Task<> _route(HttpRequest& request, const Peer& peer);
    QCoro::Task<> _hello(HttpRequest& request, const Peer& peer);
    QCoro::Task<> _begin(HttpRequest& request, const Peer& peer);
    QCoro::Task<> _exchange(HttpRequest& request, const Peer& peer);
    QCoro::Task<> _end(HttpRequest& request, const Peer& peer);
    QCoro::Task<> _hold(HttpRequest& request, const Peer& peer);
    void _exchangeDone(ServerSession& session, const Peer& peer, const QString& sessionId);
    void _closeSession(const QString& sessionId, ServerSession& session, ServerSessionKind kind,
                       std::optional<bool> ok = std::nullopt,
                       std::optional<QString> reason = std::nullopt);
    void _emitSession(const ServerSessionEvent& event);
    void _emitConnection(const ServerConnectionEvent& event);
    void _retire(TlsServer* server);
    // The steps of one round, in order; their shared state is Round.
    struct Round;
    QCoro::Task<> _roundHello(Round& round);
    QCoro::Task<> _roundBegin(Round& round);
    QCoro::Task<> _roundExchange(Round& round);
    QCoro::Task<> _roundEnd(Round& round);
    QCoro::Task<> _tellRoundFailed(Round& round, QString reason);

    SyncGate* _gate;
    DeviceIdentity _identity;
    SyncStore* _store;
    Clock* _clock;
    quint16 _preferredPort;
    IdGen _ids;
    PeerBook _book;
    CompatBook _compat;
    PairingTrust _trust;
    RouteList _routes;
    SerialLane _lane;
    ClockTimer _sweep;
    TlsServer* _server = nullptr;
    quint64 _generation = 0;  // of the current listening (channel)
    QSet<TlsServer*> _retired;
    QSet<HttpConnection*> _connections;
    std::map<QString, ServerSession> _sessions;
    std::map<QString, PeerHoldRecord> _peerHolds;
    std::map<QString, std::set<std::shared_ptr<Outgoing>>> _outgoing;
    bool _closed = false;
};

}  // namespace orlun
