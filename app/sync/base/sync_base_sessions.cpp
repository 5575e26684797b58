// Sessions with peers as the sync screen shows them: the transfer run of each peer built
// from the transfer and session events, per-song progress, failures and deliveries, the
// end-of-run statistics, and cancelling a peer's sync.
#include "sync/base/sync_base.h"

#include "core/async.h"
#include "library/track.h"
#include "sync/base/base_keys.h"
#include "sync/node/peer_book.h"
#include "sync/node/server_events.h"
#include "sync/transport/sync_control.h"
#include "sync/node/sync_node.h"
#include "sync/transport/sync_protocol.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_transfer.h"
#include "sync/transfer/transfer_event.h"

namespace orlun {

bool SyncBase::_isPaired(const QString& peerId) {
    // The peer book's record ("peer." + id), looked up without decoding it.
    return _stack.storeOpen() &&
           _stack.store().localGet(QLatin1String(sync_protocol::kPeerKeyPrefix) + peerId).has_value();
}

// ---- transfer and session events ----

void SyncBase::_onTransferEvent(const TransferEvent& event) {
    if (!event.deviceId || !_stack.started) return;
    const QString peer = *event.deviceId;
    // The last steps of an unpaired peer's transfers (cut by the unpairing) keep nothing.
    if (!_isPaired(peer)) return;
    const QDateTime now = _stack.now();
    if (event.kind == TransferEventKind::planned) {
        auto run = std::make_shared<TransferRun>(event.side, event.items, now);
        // A plan can still arrive after the peer's incoming sync was cancelled here; its run
        // starts out cancelled so that it does not show as a new sync.
        if (event.side == QLatin1String("server") && cancelledIncoming.contains(peer)) run->cancel();
        _runs[peer] = std::move(run);
        _exchangeMarks.erase(peer);
        _selections->forgetWithheld(peer);
    } else {
        auto& run = _runs[peer];
        if (!run) run = std::make_shared<TransferRun>(event.side, std::vector<TransferItem>{}, now);
        run->apply(event, now);
    }
    if (!_idleTimer) _idleTimer = std::make_unique<ClockTimer>(_stack.clock());
    // liveRun depends on the clock, so a run can stop being live without an event; this timer
    // tells the screen to ask again. A callback from another epoch does nothing.
    const quint64 epoch = _stack.epoch;
    _idleTimer->start(kIdleNoticeMs, [this, epoch] {
        if (epoch == _stack.epoch && _stack.started) _notify();
    });
    if (event.trackId && event.direction) {
        const QString& track = *event.trackId;
        const QString& direction = *event.direction;
        // False marks a song that stopped without a result, by pause or interruption: below, its
        // progress and any earlier failure are removed, so that it shows as neither moving nor
        // failed.
        bool recorded = true;
        switch (event.kind) {
        case TransferEventKind::started:
        case TransferEventKind::progress:
            _transferEvent(peer, track, direction, QStringLiteral("active"), event.bytes, event.size, std::nullopt);
            break;
        case TransferEventKind::done:
            _transferEvent(peer, track, direction, QStringLiteral("done"), event.size, event.size, std::nullopt);
            // A received song lies in the receive folder now. The folder watch cannot be
            // relied on to see it: before the first song the folder does not exist, so it is
            // not watched. The library reloads as after any other file sync places.
            if (direction == QLatin1String("down") && _options.onFileChanged) _options.onFileChanged(_stack.receiveDir);
            break;
        case TransferEventKind::failed:
            // An absent reason differs from "paused" too, so it is recorded as a failure, under
            // "network".
            if (event.reason != QLatin1String("paused")) {
                _transferEvent(peer, track, direction, QStringLiteral("failed"), 0, 0,
                               event.reason.value_or(QStringLiteral("network")));
            } else {
                recorded = false;
            }
            break;
        case TransferEventKind::interrupted:
            recorded = false;
            break;
        case TransferEventKind::planned:
            _notify();
            break;
        }
        if (!recorded) {
            const QString id = _stack.store().songs().canonicalTrackId(track);
            const auto progress = _transferProgress.find(peer);
            if (progress != _transferProgress.end()) progress->second.erase(id);
            if (_failOf(peer).erase(id) > 0) _saveFail(peer);
            _notify();
        }
        _finishRound(peer);
        return;
    }
    _finishRound(peer);
    _notify();
}

void SyncBase::_finishRound(const QString& peerId) {
    if (!_stack.started) return;
    const auto it = _runs.find(peerId);
    if (it == _runs.end() || !it->second || it->second->busy()) return;
    auto& finished = _finishedRuns[peerId];
    // Further events can arrive for a run that is already counted; comparing run objects saves its
    // statistics once. Since _finishedRuns shares ownership, the old run's address cannot be
    // reused by a new run and mistaken for it.
    if (finished == it->second) return;
    finished = it->second;
    const auto counts = _roundCounts[peerId];
    auto& stats = _statsOf(peerId);
    stats.lastSent = counts.sent;
    stats.lastSentBytes = counts.sentBytes;
    stats.lastReceived = counts.received;
    stats.lastReceivedBytes = counts.receivedBytes;
    _saveStats(peerId);
}

void SyncBase::_onServerSession(const ServerSessionEvent& event) {
    if (!_stack.started) return;
    const QString peer = event.deviceId;
    if (event.kind == ServerSessionKind::exchanged) _releasePlaylistHold();
    if (event.kind == ServerSessionKind::begun) {
        // Both removals are done before the test: inside the || the second would be skipped
        // whenever the first succeeded.
        const bool droppedPaused = _pausedNotes.remove(peer);
        const bool droppedCancelled = _cancelledNotes.remove(peer);
        if (droppedPaused || droppedCancelled) _notify();
    }
    // A sync cancelled here gets no paused or cancelled note. The mark is read up here because the
    // end of this method removes it.
    const bool wasCancelled = cancelledIncoming.contains(peer);
    if (event.kind == ServerSessionKind::ended && event.ok != true && !wasCancelled) {
        if (event.reason == QLatin1String("paused")) {
            _pausedNotes.insert(peer);
            _notify();
        } else if (event.reason == QLatin1String("cancelled")) {
            _cancelledNotes.insert(peer);
            _notify();
        }
    }
    if (event.kind != ServerSessionKind::ended && event.kind != ServerSessionKind::expired) return;
    const auto session = _incomingSessions.find(peer);
    // A late end of an earlier session carries another id and must not clear the state of the
    // session that replaced it.
    if (session == _incomingSessions.end() || session->second != event.sessionId) return;
    _incomingSessions.erase(session);
    // Expiry or a failed end leaves the stored error and the last sync time as they are.
    if (event.kind == ServerSessionKind::ended && event.ok == true) {
        _peerErrors.erase(peer);
        auto& stats = _statsOf(peer);
        stats.lastSync = _stack.now();
        stats.lastSeen = _stack.now();
        _saveStats(peer);
    }
    const auto mark = _exchangeMarks.find(peer);
    if (mark != _exchangeMarks.end() && mark->second.second == QLatin1String("server")) _exchangeMarks.erase(mark);
    const auto run = _runs.find(peer);
    if (run != _runs.end() && run->second && run->second->side == QLatin1String("server")) {
        // Songs still to come are remembered before the run is marked as ended, so that canCancel
        // and hasPausedLeft can count them while sync is paused. A cancelled run has nothing to
        // resume and is left out.
        if (_stack.paused && !run->second->cancelled && run->second->busy()) _pausedLeft[peer] = run->second->downLeft();
        run->second->ended = true;
    }
    _finishRound(peer);
    cancelledIncoming.remove(peer);
    _notify();
}

// ---- queries ----

const TransferRun* SyncBase::runOf(const QString& peerId) const {
    // The pointer is borrowed: the next plan for the peer replaces the run, so it must not be kept
    // across events.
    const auto it = _runs.find(peerId);
    return it == _runs.end() ? nullptr : it->second.get();
}

const TransferRun* SyncBase::liveRun(const QString& peerId) const {
    const TransferRun* run = runOf(peerId);
    return run && run->isLive(_stack.now()) ? run : nullptr;
}

std::optional<int> SyncBase::transferPct(const Track& track, const QString& peerId) {
    if (!_stack.storeOpen()) return std::nullopt;
    const auto syncId = _selections->syncIdOf(track);
    if (!syncId) return std::nullopt;
    const auto peer = _transferProgress.find(peerId);
    if (peer == _transferProgress.end()) return std::nullopt;
    const auto it = peer->second.find(_stack.store().songs().canonicalTrackId(*syncId));
    if (it == peer->second.end()) return std::nullopt;
    const auto [done, size] = it->second;
    // A size not known yet counts as 0 percent; it would otherwise divide by zero.
    if (size <= 0) return 0;
    // Multiplying before dividing keeps the integer result useful: 3 of 8 bytes gives 300 / 8 =
    // 37. The clamp covers a done count past the size: 11 of 10 gives 110 and is returned as 100.
    return int(std::clamp<qint64>(done * 100 / size, 0, 100));
}

std::optional<QString> SyncBase::lastFailure(const Track& track, const QString& peerId) {
    if (!_stack.storeOpen()) return std::nullopt;
    const auto syncId = _selections->syncIdOf(track);
    if (!syncId) return std::nullopt;
    const auto& map = _failOf(peerId);
    const auto it = map.find(_stack.store().songs().canonicalTrackId(*syncId));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

bool SyncBase::isTransferring(const Track& track) {
    if (!_stack.storeOpen()) return false;
    const auto syncId = _selections->syncIdOf(track);
    if (!syncId) return false;
    const QString id = _stack.store().songs().canonicalTrackId(*syncId);
    for (const auto& [peer, progress] : _transferProgress) {
        if (progress.contains(id)) return true;
    }
    return false;
}

// Polls isTransferring for the tracks until none moves or kIdleWaitMs has passed; false means that
// time ran out. The list is taken by value because the coroutine can go on after the caller's own
// list is gone.
QCoro::Task<bool> SyncBase::waitTransfersIdle(QList<Track> tracks) {
    const qint64 deadline = _stack.clock().nowMs() + kIdleWaitMs;
    while (true) {
        bool moving = false;
        for (const Track& track : tracks) {
            if (isTransferring(track)) {
                moving = true;
                break;
            }
        }
        // Tested before the deadline, so songs that finish during the last pause still give true.
        if (!moving) co_return true;
        if (_stack.clock().nowMs() >= deadline) co_return false;
        auto pause = sleepFor(_stack.clock(), kIdlePollMs);
        co_await std::move(pause);
    }
}

// ---- cancelling ----

bool SyncBase::canCancel(const QString& peerId) {
    if (!_stack.started || cancelledIncoming.contains(peerId)) return false;
    if (exchangingSide(peerId)) return true;
    if (const TransferRun* run = liveRun(peerId); run && run->busy()) return true;
    // A paused sync may have no live run left; its remembered songs can still be given up.
    if (_stack.paused) {
        const auto left = _pausedLeft.find(peerId);
        return left != _pausedLeft.end() && !left->second.isEmpty();
    }
    return false;
}

bool SyncBase::hasPausedLeft(const QString& peerId) const {
    if (!_stack.started || !_stack.paused) return false;
    const auto left = _pausedLeft.find(peerId);
    return left != _pausedLeft.end() && !left->second.isEmpty();
}

void SyncBase::cancelSync(const QString& peerId) {
    if (!canCancel(peerId)) return;
    QSet<QString> left;
    // The remembered songs are taken out, or canCancel would stay true for a paused peer after the
    // cancel.
    if (const auto it = _pausedLeft.find(peerId); it != _pausedLeft.end()) {
        left = it->second;
        _pausedLeft.erase(it);
    }
    const auto run = _runs.find(peerId);
    // Read before run->cancel() below; the union with the paused rest names each song once for
    // discardPartials.
    if (run != _runs.end() && run->second) left.unite(run->second->downLeft());
    if (_roundControl && _roundPeer == peerId) _roundControl->cancel();
    // The mark is set when cancelPeer reports success for a known incoming session. It makes a
    // late plan start cancelled and silences the end note, and goes when that session ends.
    if (_incomingSessions.contains(peerId) && _stack.transfer().cancelPeer(peerId)) cancelledIncoming.insert(peerId);
    // Partial files are discarded after both cancel calls, so the transfers have been told to stop
    // first.
    if (!left.isEmpty()) _stack.transfer().discardPartials(std::vector<QString>(left.begin(), left.end()));
    if (run != _runs.end() && run->second) run->second->cancel();
    _exchangeMarks.erase(peerId);
    _transferProgress.erase(peerId);
    _notify();
}

}  // namespace orlun
