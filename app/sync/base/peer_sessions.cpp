// PeerSessions: sessions with peers and their transfer runs, the holds, and cancelling.
#include "sync/base/peer_sessions.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "library/track.h"
#include "sync/base/base_keys.h"
#include "sync/base/device_selections.h"
#include "sync/base/peer_activity.h"
#include "sync/base/sync_stack.h"
#include "sync/node/peer_book.h"
#include "sync/node/server_events.h"
#include "sync/transport/sync_control.h"
#include "sync/node/sync_node.h"
#include "sync/transport/sync_protocol.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_transfer.h"
#include "sync/transfer/transfer_event.h"

namespace orlun {

PeerSessions::PeerSessions(SyncStack& stack, PeerActivity& activity, DeviceSelections& selections,
                           std::function<void(const QString&)> fileChanged, std::function<void()> exchanged,
                           std::function<void()> roundNow)
    : _stack(stack),
      _activity(activity),
      _selections(selections),
      _fileChanged(std::move(fileChanged)),
      _exchanged(std::move(exchanged)),
      _roundNow(std::move(roundNow)) {
    // The members are tested here because the parameters have been moved from by now. These two
    // hooks are called later without a check, while _fileChanged is tested before its call.
    if (!_exchanged || !_roundNow) throw ArgumentError(QStringLiteral("the sessions need their exchange and round hooks"));
}

PeerSessions::~PeerSessions() = default;

void PeerSessions::_notify() { _stack.notifyChanged(); }

bool PeerSessions::isPaired(const QString& peerId) {
    // The peer book's record ("peer." + id), looked up without decoding it.
    return _stack.storeOpen() &&
           _stack.store().localGet(QLatin1String(sync_protocol::kPeerKeyPrefix) + peerId).has_value();
}

// ---- transfer and session events ----

void PeerSessions::onSessionStart(const QString& peerId, const std::optional<QString>& sessionId,
                                  const QString& side) {
    // A session the peer began here is remembered by its id, so that onServerSession can tell its
    // end from that of an earlier one. It also answers a yield, so the wait for the peer's round
    // is dropped. This device's own round ("client") touches neither map.
    if (side == QLatin1String("server")) {
        _incomingSessions[peerId] = sessionId;
        _yieldTimers.erase(peerId);
    }
    _exchangeMarks[peerId] = {_stack.now(), side};
    // What the last session left goes now, so no old run or paused songs show until this session's
    // plan arrives. _finishedRuns can stay: _finishRun compares runs by pointer, and a new run is
    // a different object.
    _runs.erase(peerId);
    _pausedLeft.erase(peerId);
    _activity.statsOf(peerId).lastSeen = _stack.now();
    _activity.beginRound(peerId);
    _activity.saveStats(peerId);
    _notify();
}

void PeerSessions::onExchangeDone(const QString& peerId) {
    // The mark is not removed at once: an exchange that ends at second 3 keeps its mark until
    // second 13, unless a plan, a cancel or the session's end takes it earlier.
    const auto mark = _exchangeMarks.find(peerId);
    if (mark != _exchangeMarks.end()) {
        const auto markAt = mark->second;
        auto& timer = _markTimers[peerId];
        if (!timer) timer = std::make_unique<ClockTimer>(_stack.clock());
        const quint64 epoch = _stack.epoch;
        // A newer exchange end restarts the timer with its own mark; the older mark was
        // replaced by then, so its removal would have done nothing.
        timer->start(kMarkLingerMs, [this, peerId, markAt, epoch] {
            if (epoch != _stack.epoch) return;
            const auto now = _exchangeMarks.find(peerId);
            if (now == _exchangeMarks.end() || now->second != markAt) return;
            _exchangeMarks.erase(now);
            if (_stack.started) _notify();
        });
    }
    _activity.seen(peerId);
    _notify();
}

void PeerSessions::onTransferEvent(const TransferEvent& event) {
    if (!event.deviceId || !_stack.started) return;
    const QString peer = *event.deviceId;
    // The last steps of an unpaired peer's transfers (cut by the unpairing) keep nothing.
    if (!isPaired(peer)) return;
    const QDateTime now = _stack.now();
    if (event.kind == TransferEventKind::planned) {
        // A plan starts a fresh run in place of the last one. If the user cancelled the peer's
        // session before its plan came, the run is born cancelled, so the late plan does not undo
        // the cancel.
        auto run = std::make_shared<TransferRun>(event.side, event.items, now);
        if (event.side == QLatin1String("server") && cancelledIncoming.contains(peer)) run->cancel();
        _runs[peer] = std::move(run);
        _exchangeMarks.erase(peer);
        _selections.forgetWithheld(peer);
    } else {
        // An event can come with no run in place, for example after onSessionStart cleared it. It
        // then gets a run without planned items, so the step is still applied.
        auto& run = _runs[peer];
        if (!run) run = std::make_shared<TransferRun>(event.side, std::vector<TransferItem>{}, now);
        run->apply(event, now);
    }
    // One timer serves all peers and each event restarts it, so it fires 61 s after the last one.
    // liveRun depends on the current time, so its answer can change with no event to announce it;
    // this late notice covers that.
    if (!_idleTimer) _idleTimer = std::make_unique<ClockTimer>(_stack.clock());
    const quint64 epoch = _stack.epoch;
    _idleTimer->start(kIdleNoticeMs, [this, epoch] {
        if (epoch == _stack.epoch && _stack.started) _notify();
    });
    if (event.trackId && event.direction) {
        const QString& track = *event.trackId;
        const QString& direction = *event.direction;
        bool recorded = true;
        switch (event.kind) {
        case TransferEventKind::started:
        case TransferEventKind::progress:
            _activity.transferEvent(peer, track, direction, QStringLiteral("active"), event.bytes, event.size, std::nullopt);
            break;
        case TransferEventKind::done:
            _activity.transferEvent(peer, track, direction, QStringLiteral("done"), event.size, event.size, std::nullopt);
            // A received song lies in the receive folder now. The folder watch cannot be
            // relied on to see it: before the first song the folder does not exist, so it is
            // not watched. The library reloads as after any other file sync places.
            if (direction == QLatin1String("down") && _fileChanged) _fileChanged(_stack.receiveDir);
            break;
        case TransferEventKind::failed:
            // A pause is no failure: the song's progress is dropped below and no reason is stored.
            // A missing reason is not equal to "paused", so it is recorded as a failure under
            // "network".
            if (event.reason != QLatin1String("paused")) {
                _activity.transferEvent(peer, track, direction, QStringLiteral("failed"), 0, 0,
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
            _activity.dropSong(peer, id);
            _notify();
        }
        _finishRun(peer);
        return;
    }
    _finishRun(peer);
    _notify();
}

// Ends the peer's round in the statistics once per run. It does nothing while the run is busy, and
// a later event for the same run finds it in _finishedRuns and stops there. The shared pointer
// kept there also prevents a new run from getting the finished one's address and passing for it.
void PeerSessions::_finishRun(const QString& peerId) {
    if (!_stack.started) return;
    const auto it = _runs.find(peerId);
    if (it == _runs.end() || !it->second || it->second->busy()) return;
    auto& finished = _finishedRuns[peerId];
    if (finished == it->second) return;
    finished = it->second;
    _activity.endRound(peerId);
}

// Begun and exchanged events leave at the kind check; ended and expired ones go on to close the
// session's state. The steps before that check run for any session of the peer, the closing ones
// need the id that onSessionStart recorded.
void PeerSessions::onServerSession(const ServerSessionEvent& event) {
    if (!_stack.started) return;
    const QString peer = event.deviceId;
    if (event.kind == ServerSessionKind::exchanged) _exchanged();
    if (event.kind == ServerSessionKind::begun) {
        if (_activity.dropNotes(peer)) _notify();
    }
    // Read before the entry is removed at the end, because a session the user cancelled must not
    // leave an error note when it ends without success.
    const bool wasCancelled = cancelledIncoming.contains(peer);
    if (event.kind == ServerSessionKind::ended && event.ok != true && !wasCancelled) {
        if (_activity.noteEnded(peer, event.reason)) _notify();
    }
    if (event.kind != ServerSessionKind::ended && event.kind != ServerSessionKind::expired) return;
    const auto session = _incomingSessions.find(peer);
    // If the peer began session B while A was still open, B's id has replaced A's, and the late
    // end of A stops here without touching B's mark, run or cancel entry.
    if (session == _incomingSessions.end() || session->second != event.sessionId) return;
    _incomingSessions.erase(session);
    if (event.kind == ServerSessionKind::ended && event.ok == true) {
        _activity.clearError(peer);
        _activity.synced(peer);
    }
    const auto mark = _exchangeMarks.find(peer);
    if (mark != _exchangeMarks.end() && mark->second.second == QLatin1String("server")) _exchangeMarks.erase(mark);
    const auto run = _runs.find(peer);
    if (run != _runs.end() && run->second && run->second->side == QLatin1String("server")) {
        // Songs cut off by a pause are remembered, so that canCancel can still offer to drop them
        // once the session is gone. A run the user cancelled leaves none.
        if (_stack.paused && !run->second->cancelled && run->second->busy()) _pausedLeft[peer] = run->second->downLeft();
        run->second->ended = true;
    }
    _finishRun(peer);
    cancelledIncoming.remove(peer);
    _notify();
}

// ---- queries ----

std::optional<QString> PeerSessions::exchangingSide(const QString& peerId) const {
    const auto it = _exchangeMarks.find(peerId);
    if (it == _exchangeMarks.end()) return std::nullopt;
    // The age caps a mark whose exchange never reported an end: at 59,999 ms the side is still
    // given, at 60,000 ms it is not.
    if (it->second.first.msecsTo(_stack.now()) >= kExchangeSideMs) return std::nullopt;
    return it->second.second;
}

const TransferRun* PeerSessions::runOf(const QString& peerId) const {
    const auto it = _runs.find(peerId);
    return it == _runs.end() ? nullptr : it->second.get();
}

const TransferRun* PeerSessions::liveRun(const QString& peerId) const {
    const TransferRun* run = runOf(peerId);
    return run && run->isLive(_stack.now()) ? run : nullptr;
}

// No value means that no progress is kept for this song and peer, while 0 is also given when the
// size is zero or less. With 150 of 400 bytes the result is 37, rounded down, and more bytes than
// the size still give 100.
std::optional<int> PeerSessions::transferPct(const Track& track, const QString& peerId) {
    if (!_stack.storeOpen()) return std::nullopt;
    const auto syncId = _selections.syncIdOf(track);
    if (!syncId) return std::nullopt;
    const auto& progress = _activity.progress();
    const auto peer = progress.find(peerId);
    if (peer == progress.end()) return std::nullopt;
    const auto it = peer->second.find(_stack.store().songs().canonicalTrackId(*syncId));
    if (it == peer->second.end()) return std::nullopt;
    const auto [done, size] = it->second;
    if (size <= 0) return 0;
    return int(std::clamp<qint64>(done * 100 / size, 0, 100));
}

std::optional<QString> PeerSessions::lastFailure(const Track& track, const QString& peerId) {
    if (!_stack.storeOpen()) return std::nullopt;
    const auto syncId = _selections.syncIdOf(track);
    if (!syncId) return std::nullopt;
    const auto& map = _activity.failOf(peerId);
    const auto it = map.find(_stack.store().songs().canonicalTrackId(*syncId));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

bool PeerSessions::isTransferring(const Track& track) {
    if (!_stack.storeOpen()) return false;
    const auto syncId = _selections.syncIdOf(track);
    if (!syncId) return false;
    const QString id = _stack.store().songs().canonicalTrackId(*syncId);
    for (const auto& [peer, progress] : _activity.progress()) {
        if (progress.contains(id)) return true;
    }
    return false;
}

QCoro::Task<bool> PeerSessions::waitTransfersIdle(QList<Track> tracks) {
    // The songs are tested before the deadline, so an empty list gives true at once and songs that
    // settle during the last pause still count as idle. The list is taken by value because the
    // coroutine must own it across the pauses.
    const qint64 deadline = _stack.clock().nowMs() + kIdleWaitMs;
    while (true) {
        bool moving = false;
        for (const Track& track : tracks) {
            if (isTransferring(track)) {
                moving = true;
                break;
            }
        }
        if (!moving) co_return true;
        if (_stack.clock().nowMs() >= deadline) co_return false;
        auto pause = sleepFor(_stack.clock(), kIdlePollMs);
        co_await std::move(pause);
    }
}

std::optional<QString> PeerSessions::heldByPeer(const QString& peerId) {
    if (!_stack.started) return std::nullopt;
    if (auto reason = _stack.node().peerHold(peerId)) return reason;
    if (pausedByPeer.contains(peerId)) return QStringLiteral("paused");
    return std::nullopt;
}

bool PeerSessions::isConnected(const QString& peerId) {
    if (_stack.paused || _activity.pausedNotes().contains(peerId) || heldByPeer(peerId)) return false;
    if (_stack.started) {
        const auto compat = _stack.node().compatibilityWith(peerId);
        if (compat == SyncCompat::updatePeer || compat == SyncCompat::updateSelf) return false;
    }
    const auto& stats = _activity.stats();
    const auto it = stats.find(peerId);
    if (it == stats.end() || !it->second.lastSeen) return false;
    return it->second.lastSeen->msecsTo(_stack.now()) < kConnectedMs;
}

// ---- cancelling ----

bool PeerSessions::canCancel(const QString& peerId) {
    // Cancelling is possible in three phases: the exchange, a live run that is busy, and, while
    // sync is paused, songs a pause cut off. A session already cancelled is refused until its
    // entry is cleared.
    if (!_stack.started || cancelledIncoming.contains(peerId)) return false;
    if (exchangingSide(peerId)) return true;
    if (const TransferRun* run = liveRun(peerId); run && run->busy()) return true;
    if (_stack.paused) {
        const auto left = _pausedLeft.find(peerId);
        return left != _pausedLeft.end() && !left->second.isEmpty();
    }
    return false;
}

bool PeerSessions::hasPausedLeft(const QString& peerId) const {
    if (!_stack.started || !_stack.paused) return false;
    const auto left = _pausedLeft.find(peerId);
    return left != _pausedLeft.end() && !left->second.isEmpty();
}

void PeerSessions::cancelSync(const QString& peerId) {
    if (!canCancel(peerId)) return;
    // Collected first, because _downLeft reads _pausedLeft, which the next line clears, and the
    // run, which is cancelled further down.
    const QSet<QString> left = _downLeft(peerId);
    _pausedLeft.erase(peerId);
    const auto run = _runs.find(peerId);
    _cancelOutgoing(peerId);
    // The peer is entered only when a session of it runs here, since that session's end is what
    // removes the entry. Without one the entry would linger and canCancel would keep refusing.
    if (hasIncoming(peerId) && _stack.transfer().cancelPeer(peerId)) cancelledIncoming.insert(peerId);
    if (!left.isEmpty()) _stack.transfer().discardPartials(std::vector<QString>(left.begin(), left.end()));
    if (run != _runs.end() && run->second) run->second->cancel();
    _exchangeMarks.erase(peerId);
    _activity.dropProgress(peerId);
    _notify();
}

QSet<QString> PeerSessions::_downLeft(const QString& peerId) const {
    QSet<QString> left;
    if (const auto it = _pausedLeft.find(peerId); it != _pausedLeft.end()) left = it->second;
    // A song in both sets counts once: a pause that left a and b, with a run that still needs b
    // and c, gives a, b and c.
    if (const auto run = _runs.find(peerId); run != _runs.end() && run->second) left.unite(run->second->downLeft());
    return left;
}

void PeerSessions::_cancelOutgoing(const QString& peerId) {
    // One outgoing round is tracked at a time, so the peer has to match, or cancelling one peer
    // would stop the round with another.
    if (_outgoingControl && _outgoingPeer == peerId) _outgoingControl->cancel();
}

void PeerSessions::cutPeer(const QString& peerId) {
    // canCancel is not asked, since unpairing has to cut whatever runs, even a session already
    // cancelled. The songs left are gathered before the transfers are cut, as the cutting may
    // change the run, and their partial files are discarded last.
    _cancelOutgoing(peerId);
    const QSet<QString> left = _downLeft(peerId);
    _stack.transfer().cancelPeer(peerId);
    _stack.node().endPeer(peerId, QStringLiteral("unpaired"));
    if (!left.isEmpty()) _stack.transfer().discardPartials(std::vector<QString>(left.begin(), left.end()));
}

// The yield timer goes too, or it would later start a round on account of a peer that is gone. A
// round still running with the peer keeps its control until endOutgoing releases it.
void PeerSessions::forgetPeer(const QString& peerId) {
    _runs.erase(peerId);
    _finishedRuns.erase(peerId);
    _exchangeMarks.erase(peerId);
    _incomingSessions.erase(peerId);
    _yieldTimers.erase(peerId);
    _markTimers.erase(peerId);
    pausedByPeer.remove(peerId);
    _pausedLeft.erase(peerId);
    cancelledIncoming.remove(peerId);
}

void PeerSessions::stop() {
    cancelledIncoming.clear();
    _yieldTimers.clear();
    _markTimers.clear();
    _idleTimer.reset();
    _outgoingControl = nullptr;
}

// ---- holds ----

bool PeerSessions::needsChoice(const QString& peerId) {
    if (!_stack.hasNode() || !_stack.hasStore()) return false;
    const auto peer = _stack.node().book().byId(peerId);
    if (!peer || peer->role != QLatin1String("base")) return false;
    return !_stack.store().localGet(base_keys::kBaseChosen + peerId).has_value();
}

std::optional<QString> PeerSessions::currentHold(const QString& peerId) {
    // A pause hides an open choice: with both, the reason is "paused", and after sync resumes the
    // next applyHold turns it into "awaiting_choice".
    if (_stack.paused) return QStringLiteral("paused");
    if (needsChoice(peerId)) return QStringLiteral("awaiting_choice");
    return std::nullopt;
}

void PeerSessions::applyHold(bool announce) {
    if (!_stack.hasNode() || !_stack.hasTransfer()) return;
    for (const auto& peer : _stack.node().book().all()) {
        // Read before the hold is changed, to compare with the wanted one. A peer going from no
        // hold to "paused", or from "paused" to "awaiting_choice", counts as changed; one that
        // stays "paused" is held again but not told.
        const auto before = _stack.transfer().isHeld(peer.deviceId) ? _stack.transfer().holdReason(peer.deviceId)
                                                             : std::optional<QString>();
        const auto wanted = currentHold(peer.deviceId);
        if (wanted) {
            _stack.transfer().holdPeer(peer.deviceId, *wanted);
        } else {
            _stack.transfer().releasePeer(peer.deviceId);
        }
        if (announce && _stack.listening && wanted != before && !peer.awaitingConfirm) {
            // The lambda captures nothing because it is a coroutine: captures would live in the
            // temporary lambda, which is gone after this statement, while parameters are copied
            // into the coroutine's frame. A failure to tell the peer is swallowed, as the hold has
            // already been applied here.
            startDetached([](SyncNode* node, QString id) -> QCoro::Task<> {
                try {
                    auto told = node->announceHold(id);
                    co_await std::move(told);
                } catch (...) {
                }
            }(&_stack.node(), peer.deviceId));
        }
    }
}

// ---- this device's round with a peer ----

void PeerSessions::waitForPeerRound(const QString& peerId) {
    _yieldTimers.erase(peerId);
    if (hasIncoming(peerId)) return;
    auto timer = std::make_unique<ClockTimer>(_stack.clock());
    const quint64 epoch = _stack.epoch;
    // If the peer begins at second 12, onSessionStart erases this timer; otherwise it fires at
    // second 30. A changed epoch makes the callback do nothing.
    timer->start(kYieldWaitMs, [this, peerId, epoch] {
        if (epoch != _stack.epoch) return;
        _yieldTimers.erase(peerId);  // destroys this timer; only locals from here on
        if (_stack.started && !hasIncoming(peerId)) _roundNow();
    });
    _yieldTimers[peerId] = std::move(timer);
}

void PeerSessions::beginOutgoing(const QString& peerId, SyncControl& control) {
    onSessionStart(peerId, std::nullopt, QStringLiteral("client"));
    // The control is kept as a plain pointer, so the caller must keep it alive until endOutgoing
    // or stop.
    _outgoingControl = &control;
    _outgoingPeer = peerId;
}

bool PeerSessions::endOutgoing(const QString& peerId, SyncControl& control) {
    // This comes before the pairing test, because the pointer must go even when nothing else of
    // the round is kept. The comparison leaves the control of a newer round in place.
    if (_outgoingControl == &control) {
        _outgoingControl = nullptr;
        _outgoingPeer.reset();
    }
    if (!_stack.started || !isPaired(peerId)) return false;  // unpaired meanwhile: nothing to keep
    const auto mark = _exchangeMarks.find(peerId);
    if (mark != _exchangeMarks.end() && mark->second.second == QLatin1String("client")) _exchangeMarks.erase(mark);
    _activity.dropProgress(peerId);
    return true;
}

void PeerSessions::pauseOutgoing() {
    if (_outgoingControl) _outgoingControl->pause();
}

}  // namespace orlun
