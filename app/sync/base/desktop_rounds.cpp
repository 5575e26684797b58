// Rounds with the other computers.
#include "sync/base/desktop_rounds.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "sync/base/peer_activity.h"
#include "sync/base/peer_sessions.h"
#include "sync/base/service_advertiser.h"
#include "sync/base/sync_stack.h"
#include "sync/node/peer.h"
#include "sync/node/peer_book.h"
#include "sync/transport/sync_control.h"
#include "sync/transport/sync_exception.h"
#include "sync/node/sync_node.h"
#include "sync/transfer/file_transfer.h"

#include <QPointer>

namespace orlun {

namespace {

// After a round's turn with the peer ended well: whether the peer paused this device's run.
// A run held here says nothing of that; otherwise the peer paused it when nobody here asked it
// to stop and the peer declared no hold that would say so itself.
void notePeerPause(PeerSessions& sessions, SyncNode& node, const QString& peerId,
                   const std::optional<TransferReport>& report, const SyncControl& control) {
    // Returns before touching the set, so an earlier mark for this peer stays as it was. Without
    // any report the code goes on and removes the mark.
    if (report && report->held) return;
    const bool pausedThere = report && report->stopped == QLatin1String("paused") && !control.requested() &&
                             !node.peerHold(peerId);
    if (pausedThere) {
        sessions.pausedByPeer.insert(peerId);
    } else {
        sessions.pausedByPeer.remove(peerId);
    }
}

}  // namespace

DesktopRounds::DesktopRounds(SyncStack& stack, ServiceAdvertiser& bonjour, PeerSessions& sessions,
                             PeerActivity& activity, TransferStep transferStep,
                             std::function<bool(const QString&)> awaitingCode,
                             std::function<void(const QString&)> synced)
    : _stack(stack),
      _bonjour(bonjour),
      _sessions(sessions),
      _activity(activity),
      _transferStep(std::move(transferStep)),
      _awaitingCode(std::move(awaitingCode)),
      _synced(std::move(synced)) {
    // An empty transfer step is allowed, since _transfer falls back to the stack's own run; the
    // two hooks are called without a check later.
    if (!_awaitingCode || !_synced) throw ArgumentError(QStringLiteral("the rounds need their pairing hooks"));
}

DesktopRounds::~DesktopRounds() = default;

void DesktopRounds::arm() {
    const quint64 epoch = _stack.epoch;
    _roundTimer = std::make_unique<ClockTimer>(_stack.clock());
    // The captured epoch ties the timer to this start: once the stack's epoch has moved on, a late
    // tick does nothing. A tick during a running round is dropped by syncBasesNow, not queued.
    _roundTimer->startRepeating(kRoundPeriodMs, [this, epoch] {
        if (epoch == _stack.epoch && _stack.started) startDetached(syncBasesNow());
    });
    _runSoon(kFirstRoundMs);
}

void DesktopRounds::_runSoon(qint64 delayMs) {
    const quint64 epoch = _stack.epoch;
    if (!_firstRoundTimer) _firstRoundTimer = std::make_unique<ClockTimer>(_stack.clock());
    _firstRoundTimer->start(delayMs, [this, epoch] {
        if (epoch == _stack.epoch && _stack.started) startDetached(syncBasesNow());
    });
}

// Ends only the timers. A round already under way notices the stop by itself, at its check before
// the next peer.
void DesktopRounds::stop() {
    _roundTimer.reset();
    _firstRoundTimer.reset();
}

QCoro::Task<> DesktopRounds::syncBasesNow() {
    if (!_stack.started || !_stack.listening || _running || _stack.paused) co_return;
    // The peers are copied out because the book may change while a turn waits; the copies also
    // keep the reference given to _roundWith valid across its suspensions.
    std::vector<Peer> peers;
    for (auto& peer : _stack.node().book().all()) {
        if (peer.role == QLatin1String("base")) peers.push_back(std::move(peer));
    }
    if (peers.empty()) co_return;
    // Set before the first suspension, so a second call on the main loop meets the guard above and
    // returns.
    _running = true;
    const quint64 epoch = _stack.epoch;
    QPointer<DesktopRounds> self(this);
    try {
        for (const auto& peer : peers) {
            // Checked again before each peer, as the state can change during a turn. With three
            // peers, a pause during the second turn leaves the third for a later round.
            if (epoch != _stack.epoch || !_stack.started || _stack.paused) break;
            bool endRound = false;
            auto turn = _roundWith(peer, endRound);
            co_await std::move(turn);
            if (!self) co_return;  // the base went while the turn waited
            if (endRound) break;
        }
    } catch (...) {
        if (!self) co_return;
        if (epoch == _stack.epoch) {
            _running = false;
            if (_stack.started) _stack.notifyChanged();
        }
        throw;
    }
    if (epoch == _stack.epoch) {
        _running = false;
        if (_stack.started) _stack.notifyChanged();
    }
}

QCoro::Task<TransferReport> DesktopRounds::_transfer(PeerHttp& client, QString peerId, SyncControl& control) {
    if (_transferStep) {
        auto step = _transferStep(client, std::move(peerId), control);
        co_return co_await std::move(step);
    }
    auto run = _stack.transfer().run(client, control);
    co_return co_await std::move(run);
}

// One peer's turn. Sync and standard exceptions end here as activity entries, so one unreachable
// peer does not keep the others from their turn; anything else reaches the round, which clears its
// running flag and rethrows.
QCoro::Task<> DesktopRounds::_roundWith(const Peer& peer, bool& endRound) {
    const QString id = peer.deviceId;
    const bool hasHost = peer.lastHost && !peer.lastHost->isEmpty();
    // The peer is already in a session it began with this computer, so the turn is skipped without
    // recording an error.
    if (_sessions.hasIncoming(id)) co_return;
    // The rounds go with the base, which may go while a step waits (the program quitting):
    // nothing is touched then.
    QPointer<DesktopRounds> self(this);
    std::optional<QString> host;
    try {
        if (hasHost) {
            auto find = _stack.node().findReachableHost(id);
            host = co_await std::move(find);
            if (!self) co_return;
        }
        if (!host) {
            for (const auto& found : _bonjour.browse()) {
                Q_UNUSED(found);  // the adapter never finds devices here
            }
            // A peer without a stored host skips the lookup and also lands here. While its pairing
            // code is unconfirmed, being out of reach is expected and not shown as an error.
            if (!_awaitingCode(id)) _activity.setError(id, QStringLiteral("network"));
            co_return;
        }
        SyncControl control;
        _sessions.beginOutgoing(id, control);
        // None when no transfer ran (changes only).
        std::optional<TransferReport> report;
        SyncNode::AfterExchange hook;
        // While the choice is open the hook stays empty: the exchange still runs, but no files
        // move and the report stays unset.
        if (!_sessions.needsChoice(id)) {
            // Holds control and report by reference, which is sound because this coroutine's frame
            // outlives the awaited syncWith.
            hook = [this, id, &control, &report](PeerHttp& client, const QString&, const SyncReport&) -> QCoro::Task<> {
                auto run = _transfer(client, id, control);
                report = co_await std::move(run);
            };
        }
        // The failure is kept rather than handled at once, so that endOutgoing runs after success
        // and failure alike, before control goes out of scope.
        std::exception_ptr failure;
        try {
            auto sync = _stack.node().syncWith(id, hook, control, *host);
            co_await std::move(sync);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        // When the sessions answer false, the turn ends with nothing recorded, and a kept failure
        // is dropped as well.
        if (!_sessions.endOutgoing(id, control)) co_return;
        if (failure) std::rethrow_exception(failure);
        _synced(id);
        _activity.clearError(id);
        notePeerPause(_sessions, _stack.node(), id, report, control);
        // A run that stopped because this device holds the peer is no sync with it.
        if (!report || !report->held) _activity.synced(id);
    } catch (const UpdateRequiredException&) {
        if (!self) co_return;
        _activity.clearError(id);
    } catch (const SyncException& e) {
        if (!self) co_return;
        // A pause concerns all peers, so it ends the whole round. A cancel only ends this turn and
        // leaves any earlier error standing.
        if (e.reason() == QLatin1String("paused")) {
            endRound = true;
        } else if (e.reason() == QLatin1String("cancelled")) {
        } else if (e.reason() == QLatin1String("yielded")) {
            _activity.clearError(id);
            // Yielding is no fault: the old error goes, and the exchange is left to the round the
            // peer runs.
            _sessions.waitForPeerRound(id);
        } else if (_stack.started && _awaitingCode(id)) {
            _activity.clearError(id);
        } else {
            _activity.setError(id, e.reason());
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        // Unlike the sync failure above, one during an open pairing leaves the earlier error in
        // place instead of clearing it.
        if (!_stack.started || !_awaitingCode(id)) _activity.setError(id, QString::fromUtf8(e.what()));
    }
}

}  // namespace orlun
