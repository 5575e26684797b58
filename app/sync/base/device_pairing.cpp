// DevicePairing: invites, pairing by an invite text, confirmations and the codes this
// device shows, notices and notes, the paired phones and computers, unpairing, the choice
// to keep another computer's files and this device's name.
#include "sync/base/device_pairing.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "library/media_library.h"
#include "settings/l10n.h"
#include "sync/base/base_keys.h"
#include "sync/base/device_selections.h"
#include "sync/base/sync_stack.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_transfer.h"

namespace orlun {

// The four references are kept, not copied, so their owners must outlive this object. Because the
// address list is held by reference, each invite is built from the list as it stands at that
// moment.
DevicePairing::DevicePairing(SyncStack& stack, DeviceSelections& selections, PairingLinks& links,
                             const QStringList& addresses)
    : _stack(stack), _selections(selections), _links(links), _addresses(addresses) {}

// Stopping here ends the timers, whose callbacks hold a bare `this`, before the members they use
// are destroyed.
DevicePairing::~DevicePairing() { stop(); }

// ---- lifecycle ----

void DevicePairing::start() {
    // The stack's node must exist by now. The connections name `this` as context, so they end with
    // this object as well as with the service.
    _pairing = std::make_unique<SyncPairing>(_stack.node());
    connect(_pairing.get(), &SyncPairing::onPaired, this, [this](const PairingEvent& e) { _onPaired(e); });
    connect(_pairing.get(), &SyncPairing::onPairingCancelled, this, [this](const PairingEvent&) {
        if (_stack.started) _stack.notifyChanged();
    });
    connect(_pairing.get(), &SyncPairing::onPairingRefused, this, [this](const PairingRefusal& refusal) {
        _refusal = refusal;
        _stack.notifyChanged();
    });
}

// The closed service object is kept, so nodePairing() throws before the first start but not after
// a stop. The invite, notices and notes also stay readable.
void DevicePairing::stop() {
    readerCodes.clear();
    _codeWatchTimer.reset();
    _peerChangeTimer.reset();
    _pairRoundTimer.reset();
    if (_pairing) _pairing->close();
}

SyncPairing& DevicePairing::nodePairing() const {
    if (!_pairing) throw StateError(QStringLiteral("sync has not started"));
    return *_pairing;
}

// The stack's paused flag must already be cleared when this is called with false, because
// newInvite throws while it is set. Pausing needs the pairing service too and throws if start has
// not run.
void DevicePairing::pausedChanged(bool on) {
    if (on) {
        nodePairing().codes().cancel();
        _invite.reset();
        _inviteAtMs.reset();
    } else if (_stack.listening) {
        newInvite();
    }
}

// Both round delays share this one timer. The epoch is captured when the timer is armed and
// compared when it fires, so a delay from one run of the stack does not start a round in a later
// one.
void DevicePairing::_roundAfter(qint64 delayMs) {
    if (!_pairRoundTimer) _pairRoundTimer = std::make_unique<ClockTimer>(_stack.clock());
    const quint64 epoch = _stack.epoch;
    _pairRoundTimer->start(delayMs, [this, epoch] {
        if (epoch == _stack.epoch && _stack.started) startDetached(_links.runRound());
    });
}

// ---- invites ----

QString DevicePairing::inviteUri() { return nodePairing().invite(_addresses).toUri(); }

QString DevicePairing::newInvite() {
    if (_stack.paused) throw StateError(QStringLiteral("同期を一時停止している間は招待を作らない"));
    // If building the invite throws, the previous invite and its start time are left as they were.
    _invite = inviteUri();
    _inviteAtMs = _stack.clock().nowMs();
    _stack.notifyChanged();
    return *_invite;
}

QString DevicePairing::inviteText() {
    if (_stack.paused) throw StateError(QStringLiteral("同期を一時停止している間は招待を作らない"));
    // This text is handed out without touching _invite or _inviteAtMs, so inviteLeftMs keeps
    // describing the invite from newInvite.
    return nodePairing().invite(_addresses, true).toUri();
}

qint64 DevicePairing::inviteLeftMs() const {
    if (!_inviteAtMs) return 0;
    // With an invite made at 1,000,000 ms, the clock at 1,150,000 leaves 450,000 ms. At 1,700,000
    // the sum is -100,000, which is clamped to 0.
    return std::max<qint64>(0, *_inviteAtMs + kInviteLifeMs - _stack.clock().nowMs());
}

void DevicePairing::dismissRefusal() {
    _refusal.reset();
    _stack.notifyChanged();
}

// ---- pairing ----

QCoro::Task<Peer> DevicePairing::pairWithInvite(QString text) {
    if (_stack.paused) throw StateError(QStringLiteral("同期を一時停止している間はペアリングしない"));
    // Results of earlier attempts go before the wait, so they are gone even if this attempt fails.
    // An exception from pairWith skips the code, the hold and the round below.
    _codeRetryFailed.clear();
    _cancelNotes.clear();
    auto pair = nodePairing().pairWith(text.trimmed());
    Peer peer = co_await std::move(pair);
    // Without a confirm code there is nothing to show, and the watch timer is not needed for this
    // peer.
    if (peer.confirmCode) {
        readerCodes[peer.deviceId] = *peer.confirmCode;
        _watchCodes();
    }
    _links.applyHold(false);
    _stack.notifyChanged();
    _roundAfter(kInviteRoundMs);
    co_return peer;
}

std::vector<Peer> DevicePairing::pendingPairings() { return _stack.started ? nodePairing().pendingPairings() : std::vector<Peer>{}; }

PairingConfirmResult DevicePairing::confirmPairing(const QString& peerId, const QString& code) {
    // The hold is recomputed and listeners are told whatever the result, so a refused code also
    // refreshes the screen.
    const PairingConfirmResult result = nodePairing().confirmPairing(peerId, code);
    _links.applyHold(false);
    _stack.notifyChanged();
    return result;
}

void DevicePairing::rejectPairing(const QString& peerId) {
    nodePairing().rejectPairing(peerId);
    _stack.notifyChanged();
}

bool DevicePairing::awaitingCode(const QString& peerId) {
    if (!_stack.started) return false;
    for (const auto& peer : _stack.node().awaitingConfirmations()) {
        if (peer.deviceId == peerId) return true;
    }
    return false;
}

bool DevicePairing::codeExpired(const QString& peerId) { return _stack.started && _stack.node().confirmationExpired(peerId); }

void DevicePairing::_watchCodes() {
    // One repeating timer covers all shown codes, so a second code joins the running watch.
    // _refreshCodes drops the timer once the map is empty, which lets the next pairing make a new
    // one.
    if (_codeWatchTimer || readerCodes.empty()) return;
    _codeWatchTimer = std::make_unique<ClockTimer>(_stack.clock());
    const quint64 epoch = _stack.epoch;
    _codeWatchTimer->startRepeating(kCodeWatchMs, [this, epoch] {
        if (epoch == _stack.epoch && _stack.started) startDetached(_refreshCodes());
    });
}

QCoro::Task<> DevicePairing::_refreshCodes() {
    if (!_stack.started) co_return;
    const quint64 epoch = _stack.epoch;
    std::vector<QString> peers;
    // The ids are copied first because readerCodes can change during the waits below, for instance
    // through cancelReaderCode, and that would invalidate a live iterator.
    for (const auto& [peer, code] : readerCodes) peers.push_back(peer);
    for (const QString& peer : peers) {
        auto refresh = nodePairing().refreshConfirmation(peer);
        co_await std::move(refresh);
        // Each wait can span a stop and a new start. A changed epoch means the codes now in the
        // map belong to another run, so the pass ends without touching them.
        if (epoch != _stack.epoch) co_return;
    }
    bool removed = false;
    for (auto it = readerCodes.begin(); it != readerCodes.end();) {
        // A code is dropped once the node no longer awaits that peer's confirmation. erase returns
        // the next element, so the loop advances by hand in the other branch.
        if (!awaitingCode(it->first)) {
            it = readerCodes.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // A dropped code can change what is held, so this time the peers are told, unlike the silent
    // applyHold(false) after pairing.
    if (removed) _links.applyHold(true);
    if (readerCodes.empty()) _codeWatchTimer.reset();
    if (removed) _stack.notifyChanged();
}

QCoro::Task<bool> DevicePairing::retryAfterCodeExpired(QString peerId) {
    if (!_stack.started) co_return false;
    // The old failure mark goes and the running mark is set before the first wait, so the screen
    // shows the retry at once. The peer's confirmation is refreshed, settled codes are dropped and
    // a round runs, and then awaitingCode decides the result.
    _codeRetryFailed.remove(peerId);
    _codeRetrying.insert(peerId);
    _stack.notifyChanged();
    try {
        auto refresh = nodePairing().refreshConfirmation(peerId);
        co_await std::move(refresh);
        auto codes = _refreshCodes();
        co_await std::move(codes);
        _stack.notifyChanged();
        auto round = _links.runRound();
        co_await std::move(round);
    } catch (...) {
        // The running mark must go on this path too, or the peer would look as if it were still
        // retrying. The exception reaches the caller and no failure mark is set.
        _codeRetrying.remove(peerId);
        throw;
    }
    _codeRetrying.remove(peerId);
    const bool ok = !awaitingCode(peerId);
    if (!ok) _codeRetryFailed.insert(peerId);
    _stack.notifyChanged();
    co_return ok;
}

QCoro::Task<> DevicePairing::cancelReaderCode(QString peerId) {
    // The name is read first because unpair below removes the peer from the book, after which the
    // lookup could fall back to a generic label. The peer id is taken by value so that it survives
    // the wait.
    const QString name = peerNameFor(peerId);
    readerCodes.erase(peerId);
    _codeRetryFailed.remove(peerId);
    _cancelNotes.erase(peerId);
    _stack.notifyChanged();
    auto cancel = nodePairing().cancelPairing(peerId);
    const CancelPairingResult result = co_await std::move(cancel);
    if (result.removedPair) unpair(peerId);
    // An unreached peer gets a note unless the confirmation had expired. For example, reached
    // false, expired true, removedPair true and peerKeepsPair false leaves no note, while the same
    // case with peerKeepsPair true gives "peerKeeps".
    if (!result.reached && !result.expired) {
        _cancelNotes[peerId] = {QStringLiteral("unreached"), name};
    } else if (result.removedPair && result.peerKeepsPair) {
        _cancelNotes[peerId] = {QStringLiteral("peerKeeps"), name};
    }
    _stack.notifyChanged();
}

void DevicePairing::dismissPaired(const QString& peerId) {
    std::erase_if(_pairedNotices, [&](const PairingEvent& e) { return e.deviceId == peerId; });
    _stack.notifyChanged();
}

void DevicePairing::dismissCancelNote(const QString& peerId) {
    if (_cancelNotes.erase(peerId) > 0) _stack.notifyChanged();
}

QString DevicePairing::peerNameFor(const QString& peerId) {
    std::optional<Peer> entry;
    if (_stack.hasNode()) {
        // A failed book lookup is tolerated, since the name is just for display and the later
        // sources can still supply one.
        try {
            entry = _stack.node().book().byId(peerId);
        } catch (const std::exception&) {
        }
    }
    // Sources are tried in order: the name from pairing, the node's display name, a platform
    // label, then a generic phrase. A pairedName of two spaces counts as empty, so a "macos" peer
    // with no display name becomes "Mac".
    QString name = entry && entry->pairedName ? *entry->pairedName : QString();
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

std::vector<Peer> DevicePairing::phones() {
    std::vector<Peer> out;
    if (!_stack.hasNode()) return out;
    for (auto& peer : _stack.node().book().all()) {
        // Any role other than "base" counts as a phone here, including an empty one.
        if (peer.role != QLatin1String("base")) out.push_back(std::move(peer));
    }
    return out;
}

std::vector<Peer> DevicePairing::pairedBases() { return _stack.started ? _stack.node().pairedBases() : std::vector<Peer>{}; }

std::optional<Peer> DevicePairing::tablePeer() {
    if (!_stack.started) return std::nullopt;
    const std::vector<Peer> list = phones();
    if (list.empty()) return std::nullopt;
    // The user's choice wins while that peer is still in the list. A choice that no longer matches
    // falls through to the phone with the latest good sync.
    if (_tablePeerId) {
        for (const Peer& p : list) {
            if (p.deviceId == *_tablePeerId) return p;
        }
    }
    // Phones without a sync rank as the year 2000, below any later one. The strict comparison
    // keeps the first phone on a tie, so with no syncs at all the first in the list is returned.
    const QDateTime never(QDate(2000, 1, 1), QTime(0, 0));
    const Peer* best = nullptr;
    QDateTime bestAt;
    for (const Peer& p : list) {
        const QDateTime at = _links.lastSyncOf(p.deviceId).value_or(never);
        if (!best || at > bestAt) {
            best = &p;
            bestAt = at;
        }
    }
    return *best;
}

void DevicePairing::setTablePeer(const QString& peerId) {
    _tablePeerId = peerId;
    _stack.notifyChanged();
}

bool DevicePairing::needsUpdate(const QString& peerId) {
    if (!_stack.started) return false;
    const SyncCompat compat = _stack.node().compatibilityWith(peerId);
    return compat == SyncCompat::updatePeer || compat == SyncCompat::updateSelf;
}

void DevicePairing::unpair(const QString& peerId) {
    // Running work ends before the book, transfer and selection state is forgotten, so that it
    // does not write about the peer again afterwards. Each step has its own guard, because
    // unpairing also works while sync is stopped.
    if (_stack.started) _links.endPeerWork(peerId);
    if (_stack.hasNode()) _stack.node().book().remove(peerId);
    if (_stack.started) _stack.transfer().forgetPeer(peerId);

    _links.forgetPeer(peerId);
    _selections.forgetPeer(peerId);
    if (_stack.storeOpen()) {
        for (const QLatin1StringView prefix :
             {base_keys::kStats, base_keys::kDelivered, base_keys::kTransferFail, base_keys::kBaseChosen}) {
            _stack.store().localSet(prefix + peerId, std::nullopt);
        }
    }
    // If this was the last shown code, the watch timer ends itself on its next tick, when
    // _refreshCodes finds the map empty.
    readerCodes.erase(peerId);
    _stack.notifyChanged();
}

bool DevicePairing::needsBaseChoice(const QString& peerId) { return _stack.started && _links.needsChoice(peerId); }

bool DevicePairing::keepsFilesOf(const QString& peerId) {
    return _stack.hasStore() && _stack.store().localGet(base_keys::kBaseChosen + peerId) == QStringLiteral("1");
}

void DevicePairing::chooseBaseFiles(const QString& peerId, bool keep) {
    if (_stack.storeOpen()) {
        // A refusal is stored as "0" rather than left out, so it differs from having no answer.
        // keepsFilesOf reads both as false.
        _stack.store().localSet(base_keys::kBaseChosen + peerId, keep ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // The mirror setting is changed before the hold is recomputed and the round starts, so both
    // work from the new choice.
    if (_stack.started) _stack.transfer().setMirrorFrom(peerId, keep);
    _links.applyHold(true);
    _stack.notifyChanged();
    if (_stack.started && !_stack.paused) startDetached(_links.runRound());
}

QString DevicePairing::deviceName() {
    if (!_stack.started) return {};
    return _stack.store().devices().deviceName(_stack.identity().deviceId()).value_or(QString());
}

void DevicePairing::setDeviceName(const QString& name) {
    if (!_stack.started) return;
    // A blank name clears the stored one, after which deviceName may return an empty string. It
    // also returns one when sync has not started.
    if (name.trimmed().isEmpty()) {
        _stack.store().devices().setDeviceName(std::nullopt);
    } else {
        _stack.store().devices().setDeviceName(name);
    }
    _stack.notifyChanged();
}

// ---- events ----

void DevicePairing::_onPaired(const PairingEvent& e) {
    _refusal.reset();
    // A device has one notice at most: a repeated event replaces the older one and moves it to the
    // end.
    std::erase_if(_pairedNotices, [&](const PairingEvent& n) { return n.deviceId == e.deviceId; });
    _pairedNotices.push_back(e);
    _links.applyHold(false);
    _stack.notifyChanged();
    // A pair still waiting for confirmation gets no round from here.
    if (!e.pending) _roundAfter(kPairedRoundMs);
}

void DevicePairing::onPeerChanged(const QString& peerId) {
    if (!_stack.started) return;
    _links.clearPeerError(peerId);
    // The version rises at once, so DeviceSelections rebuilds its wanted sets on the next read,
    // while the heavier work waits for the timer shared by all peers.
    ++_stack.selectionVersion;
    if (!_peerChangeTimer) _peerChangeTimer = std::make_unique<ClockTimer>(_stack.clock());
    const quint64 epoch = _stack.epoch;
    _peerChangeTimer->start(kPeerChangeMs, [this, epoch] {
        if (epoch != _stack.epoch || !_stack.started) return;
        // The lambda captures nothing and takes its values as parameters, which are copied into
        // the coroutine frame. Captures would live in the temporary closure and be gone after the
        // first suspension.
        startDetached([](DevicePairing* self, quint64 at) -> QCoro::Task<> {
            SyncStack& stack = self->_stack;
            if (stack.mediaLibrary()) {
                try {
                    auto reload = stack.mediaLibrary()->reload();
                    co_await std::move(reload);
                } catch (...) {
                    // the library keeps its last state
                }
            }
            // The reload may have outlasted this run of the stack, so the epoch is checked again
            // before links and transfers are used.
            if (at != stack.epoch || !stack.started) co_return;
            self->_links.afterPeerChange();
            // Play counts and peers' deletions catch up in the same pass.
            try {
                // A failed cleanup is ignored so that listeners still hear about the change.
                stack.transfer().cleanPartials();
            } catch (...) {
            }
            stack.notifyChanged();
        }(this, epoch));
    });
}

}  // namespace orlun
