#pragma once
// PeerSessions: the sessions this computer has with its peers and the transfer runs they
// carry, as the sync screen shows them. A peer's session here (begun through the gate) or this
// device's round with it opens an exchange mark (the side it runs on) and a new transfer run;
// transfer and session events build the run, the per-song progress and failures, deliveries
// and the end-of-run statistics. It also holds the peers' transfers while sync is paused or a
// choice is open, waits for a peer that yielded, and cancels a peer's sync.
//
// Thread: the main loop.

#include "library/track.h"
#include "sync/base/transfer_run.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace orlun {

class ClockTimer;
class DeviceSelections;
class PeerActivity;
class SyncControl;
class SyncStack;
struct ServerSessionEvent;
struct TransferEvent;

class PeerSessions : public QObject {
public:
    // How long a yielding peer has to begin its own round before ours runs.
    static constexpr qint64 kYieldWaitMs = 30'000;
    // How long an exchange mark stays after the exchange ends, and at most.
    static constexpr qint64 kMarkLingerMs = 10'000;
    static constexpr qint64 kExchangeSideMs = 60'000;
    // How long after it was last seen a peer counts as connected.
    static constexpr qint64 kConnectedMs = 120'000;
    // The idle notice after the last transfer event; waitTransfersIdle's limit and poll.
    static constexpr qint64 kIdleNoticeMs = 61'000;
    static constexpr qint64 kIdleWaitMs = 30'000;
    static constexpr qint64 kIdlePollMs = 500;

    // `fileChanged` (may be empty) hears of the receive folder when a song arrived there;
    // `exchanged` is told when a peer's session here exchanged (the playlist hold may go);
    // `roundNow` runs a round with the other computers. Throws ArgumentError when one of the
    // last two is empty.
    PeerSessions(SyncStack& stack, PeerActivity& activity, DeviceSelections& selections,
                 std::function<void(const QString& folder)> fileChanged, std::function<void()> exchanged,
                 std::function<void()> roundNow);
    ~PeerSessions() override;

    // ---- events ----
    void onTransferEvent(const TransferEvent& event);
    void onServerSession(const ServerSessionEvent& event);
    // A session with the peer begins: its own here (side "server", with its id) or this
    // device's round with it ("client").
    void onSessionStart(const QString& peerId, const std::optional<QString>& sessionId = std::nullopt,
                        const QString& side = QStringLiteral("server"));
    void onExchangeDone(const QString& peerId);

    // ---- holds ----
    // The peer is another computer and the user has not chosen whether to keep its files.
    bool needsChoice(const QString& peerId);
    // "paused", "awaiting_choice" or none.
    std::optional<QString> currentHold(const QString& peerId);
    // Holds or releases every paired peer's transfers as they should be; with announce tells
    // the peers whose hold changed.
    void applyHold(bool announce = false);

    // ---- this device's round with a peer ----
    // The round's session with the peer begins under `control`.
    void beginOutgoing(const QString& peerId, SyncControl& control);
    // It ended. False when nothing of it is kept: sync stopped or the peer was unpaired.
    bool endOutgoing(const QString& peerId, SyncControl& control);
    // The user paused sync: the running round pauses.
    void pauseOutgoing();
    // The peer yielded to its own round: ours runs when none of its sessions began here in 30 s.
    void waitForPeerRound(const QString& peerId);
    // A session of the peer runs here.
    bool hasIncoming(const QString& peerId) const { return _incomingSessions.contains(peerId); }
    // Whether the peer is in the peer book.
    bool isPaired(const QString& peerId);

    // ---- queries ----
    // The peer's latest run while it is live, else null.
    const TransferRun* liveRun(const QString& peerId) const;
    // The peer's latest run, live or not; null when none.
    const TransferRun* runOf(const QString& peerId) const;
    // The side ("server" or "client") of the exchange running with the peer.
    std::optional<QString> exchangingSide(const QString& peerId) const;
    std::optional<int> transferPct(const Track& track, const QString& peerId);
    std::optional<QString> lastFailure(const Track& track, const QString& peerId);
    bool isTransferring(const Track& track);
    // True once none of the songs moves; false when one still moves after 30 s.
    QCoro::Task<bool> waitTransfersIdle(QList<Track> tracks);
    bool hasPausedLeft(const QString& peerId) const;
    // Once started: the hold the peer declared for this device, else "paused" when it paused
    // this device's last round with it; none before start.
    std::optional<QString> heldByPeer(const QString& peerId);
    // Shown as connected: seen within 120 s, while neither side pauses or holds and neither
    // needs an update.
    bool isConnected(const QString& peerId);

    // ---- cancelling and unpairing ----
    bool canCancel(const QString& peerId);
    void cancelSync(const QString& peerId);
    // The peers whose session here this device cancelled.
    QSet<QString> cancelledIncoming;
    // The peers that hold their transfers with this device paused.
    QSet<QString> pausedByPeer;
    // What runs with a peer being unpaired ends now: this device's round with it, its session
    // here (cut connections stop the files it is moving) and the partial downloads from it.
    void cutPeer(const QString& peerId);
    // Forgets what is kept about an unpaired peer.
    void forgetPeer(const QString& peerId);

    // Stop: the timers end and the cancelled sessions are forgotten.
    void stop();

private:
    void _finishRun(const QString& peerId);
    // The songs still to come down from the peer: those a pause left and its run's.
    QSet<QString> _downLeft(const QString& peerId) const;
    void _cancelOutgoing(const QString& peerId);
    void _notify();

    SyncStack& _stack;
    PeerActivity& _activity;
    DeviceSelections& _selections;
    std::function<void(const QString&)> _fileChanged;
    std::function<void()> _exchanged;
    std::function<void()> _roundNow;

    std::map<QString, std::shared_ptr<TransferRun>> _runs;
    std::map<QString, std::shared_ptr<TransferRun>> _finishedRuns;
    std::map<QString, QSet<QString>> _pausedLeft;
    std::map<QString, std::optional<QString>> _incomingSessions;
    std::map<QString, std::pair<QDateTime, QString>> _exchangeMarks;
    std::map<QString, std::unique_ptr<ClockTimer>> _yieldTimers;
    std::map<QString, std::unique_ptr<ClockTimer>> _markTimers;
    std::unique_ptr<ClockTimer> _idleTimer;
    SyncControl* _outgoingControl = nullptr;
    std::optional<QString> _outgoingPeer;
};

}  // namespace orlun
