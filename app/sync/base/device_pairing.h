#pragma once
// DevicePairing: pairing and the paired devices as the sync screen handles them. Invites
// (the link, the text and how long the current one lasts), pairing by an invite text, the
// confirmations waiting here and the codes this device shows for another computer to type
// (watched until typed, retried after they expired, cancelled), the notices of new pairs and
// the notes of cancelled ones, a refusal, the paired phones and computers, the phone the song
// table shows, unpairing, the user's choice to keep another computer's files, and this
// device's name. start makes the node's pairing service; stop closes it.
//
// What pairing needs of rounds, holds and the per-peer session state comes through the
// PairingLinks the sync base gives at construction.
//
// Thread: the main loop.

#include "sync/node/peer.h"
#include "sync/node/sync_pairing.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace orlun {

class ClockTimer;
class DeviceSelections;
class SyncStack;

// What pairing asks of the rest of the sync base.
class PairingLinks {
public:
    virtual ~PairingLinks() = default;
    // One round with every paired computer; nothing when none can run now.
    virtual QCoro::Task<> runRound() = 0;
    // Holds or releases each peer's transfers; with announce, peers whose hold changed are told.
    virtual void applyHold(bool announce) = 0;
    // When the last sync with the peer ended well; none before one.
    virtual std::optional<QDateTime> lastSyncOf(const QString& peerId) = 0;
    // A peer is being unpaired: this device's round with it, its session here (cut connections
    // stop the files it is moving) and the partial downloads from it end now.
    virtual void endPeerWork(const QString& peerId) = 0;
    // Forgets what the rounds and sessions kept about an unpaired peer.
    virtual void forgetPeer(const QString& peerId) = 0;
    // The peer's data changed: its last error no longer stands.
    virtual void clearPeerError(const QString& peerId) = 0;
    // The peers' changes settled: the playlist hold is released and the playlist mirror syncs.
    virtual void afterPeerChange() = 0;
    // Another computer whose files the user has not yet chosen to keep or not.
    virtual bool needsChoice(const QString& peerId) = 0;
};

class DevicePairing : public QObject {
public:
    static constexpr qint64 kInviteLifeMs = 600'000;
    static constexpr qint64 kCodeWatchMs = 4'000;
    static constexpr qint64 kPeerChangeMs = 2'000;
    static constexpr qint64 kPairedRoundMs = 3'000;
    static constexpr qint64 kInviteRoundMs = 5'000;

    // `addresses` are this device's addresses as the sync base lists them once it listens.
    DevicePairing(SyncStack& stack, DeviceSelections& selections, PairingLinks& links, const QStringList& addresses);
    // Stops (see stop) and lets the node's pairing service go.
    ~DevicePairing() override;

    // ---- lifecycle ----
    // Makes the node's pairing service (the node is built) and follows its events.
    void start();
    // Timers end, the codes shown here are forgotten and the node's pairing service closes.
    void stop();
    // The node's pairing service (made by start); throws StateError before.
    SyncPairing& nodePairing() const;
    // Sync was paused (the invite goes, codes being shown are cancelled) or resumed (a fresh
    // invite when listening).
    void pausedChanged(bool on);

    // ---- invites ----
    QString newInvite();
    QString inviteUri();
    QString inviteText();
    const std::optional<QString>& invite() const noexcept { return _invite; }
    // Time left of the current invite; zero without one.
    qint64 inviteLeftMs() const;
    const std::optional<PairingRefusal>& refusal() const noexcept { return _refusal; }
    void dismissRefusal();

    // ---- pairing and codes ----
    QCoro::Task<Peer> pairWithInvite(QString text);
    std::vector<Peer> pendingPairings();
    PairingConfirmResult confirmPairing(const QString& peerId, const QString& code);
    void rejectPairing(const QString& peerId);
    bool awaitingCode(const QString& peerId);
    bool codeExpired(const QString& peerId);
    QCoro::Task<bool> retryAfterCodeExpired(QString peerId);
    QCoro::Task<> cancelReaderCode(QString peerId);
    // Peer -> the code this device shows until the peer's user typed it.
    std::map<QString, QString> readerCodes;
    const QSet<QString>& codeRetryFailed() const noexcept { return _codeRetryFailed; }
    const QSet<QString>& codeRetrying() const noexcept { return _codeRetrying; }

    // ---- notices and notes ----
    const std::vector<PairingEvent>& pairedNotices() const noexcept { return _pairedNotices; }
    void dismissPaired(const QString& peerId);
    // Peer -> (kind "unreached" or "peerKeeps", the peer's name).
    const std::map<QString, std::pair<QString, QString>>& cancelNotes() const noexcept { return _cancelNotes; }
    void dismissCancelNote(const QString& peerId);
    QString peerNameFor(const QString& peerId);

    // ---- paired devices ----
    std::vector<Peer> phones();
    std::vector<Peer> pairedBases();
    std::optional<Peer> tablePeer();
    void setTablePeer(const QString& peerId);
    bool needsUpdate(const QString& peerId);
    // Forgets the peer and everything kept about it; its running session, round and
    // transfers with this device end first.
    void unpair(const QString& peerId);
    // Another computer whose files the user has not yet chosen to keep or not (once started).
    bool needsBaseChoice(const QString& peerId);
    // Whether this computer keeps the files of another computer (the user's choice).
    bool keepsFilesOf(const QString& peerId);
    void chooseBaseFiles(const QString& peerId, bool keep);
    QString deviceName();
    void setDeviceName(const QString& name);

    // ---- events ----
    // The node's peer data changed: the library, the playlist hold and the mirror catch up
    // once the changes settled.
    void onPeerChanged(const QString& peerId);

private:
    void _onPaired(const PairingEvent& event);
    void _watchCodes();
    QCoro::Task<> _refreshCodes();
    // A round after `delayMs` unless sync stopped meanwhile.
    void _roundAfter(qint64 delayMs);

    SyncStack& _stack;
    DeviceSelections& _selections;
    PairingLinks& _links;
    const QStringList& _addresses;
    std::unique_ptr<SyncPairing> _pairing;
    std::optional<QString> _invite;
    std::optional<qint64> _inviteAtMs;
    std::optional<PairingRefusal> _refusal;
    std::vector<PairingEvent> _pairedNotices;
    QSet<QString> _codeRetryFailed;
    QSet<QString> _codeRetrying;
    std::map<QString, std::pair<QString, QString>> _cancelNotes;
    std::optional<QString> _tablePeerId;
    std::unique_ptr<ClockTimer> _codeWatchTimer;
    std::unique_ptr<ClockTimer> _peerChangeTimer;
    std::unique_ptr<ClockTimer> _pairRoundTimer;
};

}  // namespace orlun
