#pragma once
// DesktopRounds: this computer's rounds with the other computers it is paired with. A round
// takes each paired computer in turn: it finds a reachable address of the peer, exchanges
// with it and then runs the after-exchange transfer step over the same connection (unless
// the user has still to choose whether to keep that computer's files). A round runs every
// five minutes, 15 s after start and when asked; never two at once, nor while paused. What a
// round learns goes into the peer's activity (errors, statistics).
//
// Thread: the main loop.

#include "sync/transfer/file_transfer.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace orlun {

class ClockTimer;
class PeerActivity;
class PeerHttp;
class PeerSessions;
class ServiceAdvertiser;
class SyncControl;
class SyncStack;
struct Peer;

class DesktopRounds : public QObject {
public:
    static constexpr qint64 kRoundPeriodMs = 300'000;
    static constexpr qint64 kFirstRoundMs = 15'000;

    // The after-exchange step: a transfer run over the exchange's open client, under the
    // round's control.
    using TransferStep = std::function<QCoro::Task<TransferReport>(PeerHttp& client, QString peerId,
                                                                   SyncControl& control)>;

    // `transferStep` may be empty: then it is this device's file transfer run. `awaitingCode`
    // tells whether a peer still has to confirm its pairing code; `synced` hears of each peer
    // a round synced with. Throws ArgumentError when one of these two is empty.
    DesktopRounds(SyncStack& stack, ServiceAdvertiser& bonjour, PeerSessions& sessions, PeerActivity& activity,
                  TransferStep transferStep, std::function<bool(const QString& peerId)> awaitingCode,
                  std::function<void(const QString& peerId)> synced);
    ~DesktopRounds() override;

    // One round with every paired computer; nothing when not started, not listening, paused
    // or already running.
    QCoro::Task<> syncBasesNow();
    bool running() const noexcept { return _running; }
    // Start: a round every five minutes and the first one soon.
    void arm();
    // Stop: the round timers end.
    void stop();

private:
    QCoro::Task<> _roundWith(const Peer& peer, bool& endRound);
    QCoro::Task<TransferReport> _transfer(PeerHttp& client, QString peerId, SyncControl& control);
    void _runSoon(qint64 delayMs);

    SyncStack& _stack;
    ServiceAdvertiser& _bonjour;
    PeerSessions& _sessions;
    PeerActivity& _activity;
    TransferStep _transferStep;
    std::function<bool(const QString&)> _awaitingCode;
    std::function<void(const QString&)> _synced;
    bool _running = false;
    std::unique_ptr<ClockTimer> _roundTimer;
    std::unique_ptr<ClockTimer> _firstRoundTimer;
};

}  // namespace orlun
