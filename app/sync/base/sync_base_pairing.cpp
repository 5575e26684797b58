// Pairing and the paired devices as the sync screen handles them: invites, pairing by an
// invite text, confirmations and the codes this device shows, notices and notes, the
// paired phones and computers, unpairing, pausing and this device's name.
#include "sync/base/sync_base.h"

#include "core/async.h"
#include "core/errors.h"
#include "library/media_library.h"
#include "settings/l10n.h"
#include "sync/base/base_keys.h"
#include "sync/base/desktop_gate.h"
#include "sync/node/peer_book.h"
#include "sync/transport/sync_control.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_transfer.h"

namespace orlun {

// ---- lifecycle ----

void SyncBase::_startPairing() {
    // Each start makes a new pairing object for the current node. The connections belong to that
    // object and end when it is replaced.
    _pairing = std::make_unique<SyncPairing>(_stack.node());
    connect(_pairing.get(), &SyncPairing::onPaired, this, [this](const PairingEvent& e) { _onPaired(e); });
    connect(_pairing.get(), &SyncPairing::onPairingCancelled, this, [this](const PairingEvent&) {
        if (_stack.started) _notify();
    });
    connect(_pairing.get(), &SyncPairing::onPairingRefused, this, [this](const PairingRefusal& refusal) {
        _refusal = refusal;
        _notify();
    });
}

// Dropping the timers also drops the rounds and checks they had planned. The pairing object is
// closed but not released here, so pairing() still returns it after a stop; its exception covers
// only the time before the first start.
void SyncBase::_stopPairing() {
    _codeWatchTimer.reset();
    _peerChangeTimer.reset();
    _pairRoundTimer.reset();
    if (_pairing) _pairing->close();
}

SyncPairing& SyncBase::pairing() const {
    if (!_pairing) throw StateError(QStringLiteral("sync has not started"));
    return *_pairing;
}

// ---- invites ----

QString SyncBase::inviteUri() { return pairing().invite(_addresses).toUri(); }

// The pause check comes before any change, so a refused call leaves the shown invite and its start
// time as they were.
QString SyncBase::newInvite() {
    if (_stack.paused) throw StateError(QStringLiteral("同期を一時停止している間は招待を作らない"));
    _invite = inviteUri();
    _inviteAtMs = _stack.clock().nowMs();
    _notify();
    return *_invite;
}

// Unlike newInvite, this stores nothing: the shown invite and its countdown stay untouched.
QString SyncBase::inviteText() {
    if (_stack.paused) throw StateError(QStringLiteral("同期を一時停止している間は招待を作らない"));
    return pairing().invite(_addresses, true).toUri();
}

qint64 SyncBase::inviteLeftMs() const {
    if (!_inviteAtMs) return 0;
    // Clamped at zero, so an expired invite reads the same as none. For example, with a life of
    // 60000 ms and an invite made at 1000, the clock at 21000 leaves 40000.
    return std::max<qint64>(0, *_inviteAtMs + kInviteLifeMs - _stack.clock().nowMs());
}

void SyncBase::dismissRefusal() {
    _refusal.reset();
    _notify();
}

// ---- pairing ----

QCoro::Task<Peer> SyncBase::pairWithInvite(QString text) {
    // Failed retries and cancel notes of every peer are cleared before the attempt. If pairing
    // then throws, they stay cleared, and neither the hold nor the round below is touched.
    if (_stack.paused) throw StateError(QStringLiteral("同期を一時停止している間はペアリングしない"));
    _codeRetryFailed.clear();
    _cancelNotes.clear();
    auto pair = pairing().pairWith(text.trimmed());
    Peer peer = co_await std::move(pair);
    if (peer.confirmCode) {
        // The code has to be stored before _watchCodes is called, because that returns at once
        // when there are no codes.
        readerCodes[peer.deviceId] = *peer.confirmCode;
        _watchCodes();
    }
    _sessions->applyHold(false);
    _notify();
    if (!_pairRoundTimer) _pairRoundTimer = std::make_unique<ClockTimer>(_stack.clock());
    // The round runs later from a timer, so it checks that sync has not been stopped or restarted
    // since.
    const quint64 epoch = _stack.epoch;
    _pairRoundTimer->start(kInviteRoundMs, [this, epoch] {
        if (epoch == _stack.epoch && _stack.started) startDetached(_rounds->syncBasesNow());
    });
    co_return peer;
}

std::vector<Peer> SyncBase::pendingPairings() { return _stack.started ? pairing().pendingPairings() : std::vector<Peer>{}; }

PairingConfirmResult SyncBase::confirmPairing(const QString& peerId, const QString& code) {
    const PairingConfirmResult result = pairing().confirmPairing(peerId, code);
    // Applied whatever the result was, so a wrong code also brings the hold and the listeners up
    // to date.
    _sessions->applyHold(false);
    _notify();
    return result;
}

void SyncBase::rejectPairing(const QString& peerId) {
    pairing().rejectPairing(peerId);
    _notify();
}

bool SyncBase::codeExpired(const QString& peerId) { return _stack.started && _stack.node().confirmationExpired(peerId); }

void SyncBase::_watchCodes() {
    // The timer's existence marks the watch as running, which keeps it to one timer for all codes.
    // _refreshCodes removes it when the last code is gone, and the next code can then start a new
    // one.
    if (_codeWatchTimer || readerCodes.empty()) return;
    _codeWatchTimer = std::make_unique<ClockTimer>(_stack.clock());
    const quint64 epoch = _stack.epoch;
    _codeWatchTimer->startRepeating(kCodeWatchMs, [this, epoch] {
        if (epoch == _stack.epoch && _stack.started) startDetached(_refreshCodes());
    });
}

QCoro::Task<> SyncBase::_refreshCodes() {
    if (!_stack.started) co_return;
    const quint64 epoch = _stack.epoch;
    // The ids are copied first because readerCodes can change during each wait, for instance when
    // cancelReaderCode erases an entry; iterating the map across a wait could leave an invalid
    // iterator.
    std::vector<QString> peers;
    for (const auto& [peer, code] : readerCodes) peers.push_back(peer);
    for (const QString& peer : peers) {
        auto refresh = pairing().refreshConfirmation(peer);
        co_await std::move(refresh);
        // After a restart the codes are the new session's concern, so the old pass ends without
        // touching them.
        if (epoch != _stack.epoch) co_return;
    }
    bool removed = false;
    for (auto it = readerCodes.begin(); it != readerCodes.end();) {
        if (!awaitingCode(it->first)) {
            it = readerCodes.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed) _sessions->applyHold(true);
    if (readerCodes.empty()) _codeWatchTimer.reset();
    if (removed) _notify();
}

// Asks about the code again, then runs a round, with the peer marked as retrying throughout. The
// mark is taken off on failure too, before the exception goes on to the caller. Success is judged
// by whether a code is still awaited afterwards, not by what the calls returned.
QCoro::Task<bool> SyncBase::retryAfterCodeExpired(QString peerId) {
    if (!_stack.started) co_return false;
    _codeRetryFailed.remove(peerId);
    _codeRetrying.insert(peerId);
    _notify();
    try {
        auto refresh = pairing().refreshConfirmation(peerId);
        co_await std::move(refresh);
        auto codes = _refreshCodes();
        co_await std::move(codes);
        _notify();
        auto round = _rounds->syncBasesNow();
        co_await std::move(round);
    } catch (...) {
        _codeRetrying.remove(peerId);
        throw;
    }
    _codeRetrying.remove(peerId);
    const bool ok = !awaitingCode(peerId);
    if (!ok) _codeRetryFailed.insert(peerId);
    _notify();
    co_return ok;
}

QCoro::Task<> SyncBase::cancelReaderCode(QString peerId) {
    // The name is read first, since unpair below removes the book entry it may come from.
    const QString name = peerNameFor(peerId);
    // The code disappears from the screen before the other device is asked, so a slow or missing
    // answer does not hold it there.
    readerCodes.erase(peerId);
    _codeRetryFailed.remove(peerId);
    _cancelNotes.erase(peerId);
    _notify();
    auto cancel = pairing().cancelPairing(peerId);
    const CancelPairingResult result = co_await std::move(cancel);
    if (result.removedPair) unpair(peerId);
    // An unreached device leaves an "unreached" note unless the code had expired. If the pair was
    // removed here but the other side still keeps it, the note is "peerKeeps". A cancel that
    // reached the device and was taken up by both sides leaves no note.
    if (!result.reached && !result.expired) {
        _cancelNotes[peerId] = {QStringLiteral("unreached"), name};
    } else if (result.removedPair && result.peerKeepsPair) {
        _cancelNotes[peerId] = {QStringLiteral("peerKeeps"), name};
    }
    _notify();
}

void SyncBase::dismissPaired(const QString& peerId) {
    std::erase_if(_pairedNotices, [&](const PairingEvent& e) { return e.deviceId == peerId; });
    _notify();
}

void SyncBase::dismissCancelNote(const QString& peerId) {
    if (_cancelNotes.erase(peerId) > 0) _notify();
}

// Falls back step by step: the name saved at pairing, the name the node knows, the platform, then
// a general wording. The result is therefore never empty, even for a peer already gone from the
// book. A lookup that throws counts as an unknown peer.
QString SyncBase::peerNameFor(const QString& peerId) {
    std::optional<Peer> entry;
    if (_stack.hasNode()) {
        try {
            entry = _stack.node().book().byId(peerId);
        } catch (const std::exception&) {
        }
    }
    QString name = entry && entry->pairedName ? *entry->pairedName : QString();
    // A name of spaces only is treated as missing, so it falls through to the next source.
    if (name.trimmed().isEmpty() && _stack.hasNode()) name = _stack.node().displayNameOf(peerId).value_or(QString());
    name = name.trimmed();
    if (!name.isEmpty()) return name;
    QString platform = entry ? entry->platform : QString();
    if (platform.isEmpty() && _stack.hasNode()) platform = _stack.node().platformOf(peerId).value_or(QString());
    if (platform == QLatin1String("macos")) return QStringLiteral("Mac");
    if (platform == QLatin1String("windows")) return QStringLiteral("Windows");
    return dt(QStringLiteral("相手のパソコン"), QStringLiteral("the other PC"));
}

// ---- paired devices ----

std::vector<Peer> SyncBase::phones() {
    std::vector<Peer> out;
    if (!_stack.hasNode()) return out;
    for (auto& peer : _stack.node().book().all()) {
        // Everything that is not a base counts as a phone here, including a peer with an empty or
        // unfamiliar role.
        if (peer.role != QLatin1String("base")) out.push_back(std::move(peer));
    }
    return out;
}

std::vector<Peer> SyncBase::pairedBases() { return _stack.started ? _stack.node().pairedBases() : std::vector<Peer>{}; }

std::optional<Peer> SyncBase::tablePeer() {
    if (!_stack.started) return std::nullopt;
    const std::vector<Peer> list = phones();
    if (list.empty()) return std::nullopt;
    // The chosen peer is used only while it is still among the phones. The choice itself is not
    // cleared, so it applies again if that device is paired again.
    if (_tablePeerId) {
        for (const Peer& p : list) {
            if (p.deviceId == *_tablePeerId) return p;
        }
    }
    // Phones without a sync count as last synced on 1 January 2000, behind any with a later time.
    // With phones synced on 3 May and 5 May, the second is taken; on a tie the earlier one in the
    // list stays, because the comparison is strict.
    const QDateTime never(QDate(2000, 1, 1), QTime(0, 0));
    const Peer* best = nullptr;
    QDateTime bestAt;
    for (const Peer& p : list) {
        const auto it = _activity->stats().find(p.deviceId);
        const QDateTime at = it != _activity->stats().end() && it->second.lastSync ? *it->second.lastSync : never;
        if (!best || at > bestAt) {
            best = &p;
            bestAt = at;
        }
    }
    // The list is not empty at this point, so best is set. It points into the local list, hence
    // the copy.
    return *best;
}

void SyncBase::setTablePeer(const QString& peerId) {
    _tablePeerId = peerId;
    _notify();
}

bool SyncBase::needsUpdate(const QString& peerId) {
    if (!_stack.started) return false;
    const SyncCompat compat = _stack.node().compatibilityWith(peerId);
    // True whichever side is the outdated one.
    return compat == SyncCompat::updatePeer || compat == SyncCompat::updateSelf;
}

// Also works while sync is stopped: each step checks for the part it needs. Running work with the
// peer is cut before its book entry and records go.
void SyncBase::unpair(const QString& peerId) {
    if (_stack.started) {
        _sessions->cutPeer(peerId);
    }
    if (_stack.hasNode()) _stack.node().book().remove(peerId);
    if (_stack.started) _stack.transfer().forgetPeer(peerId);

    _activity->forgetPeer(peerId);
    _selections->forgetPeer(peerId);
    if (_stack.storeOpen()) {
        // These records are keyed by prefix and device id, so left in place they would be found
        // again if the same device were paired later.
        for (const QLatin1StringView prefix :
             {base_keys::kStats, base_keys::kDelivered, base_keys::kTransferFail, base_keys::kBaseChosen}) {
            _stack.store().localSet(prefix + peerId, std::nullopt);
        }
    }
    _sessions->forgetPeer(peerId);
    readerCodes.erase(peerId);
    _notify();
}

void SyncBase::setPaused(bool on) {
    if (on == _stack.paused) return;
    // The flag changes before the steps below because newInvite throws while paused; on resuming
    // it must already be off.
    _stack.paused = on;
    if (_stack.started) {
        _sessions->applyHold(true);
        if (on) {
            // Pausing withdraws the current codes along with the shown invite. Resuming makes a
            // fresh invite, but only when the node is listening.
            pairing().codes().cancel();
            _invite.reset();
            _inviteAtMs.reset();
            _sessions->pauseOutgoing();
        } else if (_stack.listening) {
            newInvite();
        }
    }
    _notify();
    if (!on) startDetached(_rounds->syncBasesNow());
}

QString SyncBase::deviceName() {
    if (!_stack.started) return {};
    return _stack.store().devices().deviceName(_stack.identity().deviceId()).value_or(QString());
}

void SyncBase::setDeviceName(const QString& name) {
    if (!_stack.started) return;
    // Blank input removes the chosen name. Any other text is stored as typed, without trimming.
    if (name.trimmed().isEmpty()) {
        _stack.store().devices().setDeviceName(std::nullopt);
    } else {
        _stack.store().devices().setDeviceName(name);
    }
    _notify();
}

// ---- events ----

void SyncBase::_onPaired(const PairingEvent& e) {
    _refusal.reset();
    // An older notice for the same device is removed first, so repeated pairing shows one notice
    // per device.
    std::erase_if(_pairedNotices, [&](const PairingEvent& n) { return n.deviceId == e.deviceId; });
    _pairedNotices.push_back(e);
    _sessions->applyHold(false);
    _notify();
    // A pairing still waiting for confirmation starts no round from here.
    if (!e.pending) {
        if (!_pairRoundTimer) _pairRoundTimer = std::make_unique<ClockTimer>(_stack.clock());
        const quint64 epoch = _stack.epoch;
        _pairRoundTimer->start(kPairedRoundMs, [this, epoch] {
            if (epoch == _stack.epoch && _stack.started) startDetached(_rounds->syncBasesNow());
        });
    }
}

void SyncBase::_onPeerChanged(const QString& peerId) {
    if (!_stack.started) return;
    _activity->clearError(peerId);
    // Caches built under the earlier selection version no longer match and are rebuilt when next
    // needed.
    ++_stack.selectionVersion;
    if (!_peerChangeTimer) _peerChangeTimer = std::make_unique<ClockTimer>(_stack.clock());
    const quint64 epoch = _stack.epoch;
    _peerChangeTimer->start(kPeerChangeMs, [this, epoch] {
        if (epoch != _stack.epoch || !_stack.started) return;
        // The coroutine takes its values as parameters, which are copied into its frame. Captures
        // would live in the temporary lambda, which is gone once the task first suspends.
        startDetached([](SyncBase* self, quint64 at) -> QCoro::Task<> {
            if (self->_stack.mediaLibrary()) {
                try {
                    auto reload = self->_stack.mediaLibrary()->reload();
                    co_await std::move(reload);
                } catch (...) {
                    // the library keeps its last state
                }
            }
            // Sync may have stopped or restarted during the reload, so the check is repeated
            // before the base's services are used.
            if (at != self->_stack.epoch || !self->_stack.started) co_return;
            self->_releasePlaylistHold();
            if (self->_mirror) self->_mirror->syncNow();
            // Play counts and peers' deletions catch up in the same pass.
            try {
                // A failed cleanup is ignored so that the listeners are still told below.
                self->_stack.transfer().cleanPartials();
            } catch (...) {
            }
            self->_notify();
        }(this, epoch));
    });
}

}  // namespace orlun
