/*
 * Tracks two things per device id: a wait for the confirmation code and a generation number.
 * Pairing code starts waits and takes generations; a hello's sender reads pairGenOf() first and
 * passes it back with the reply to noteTrustsYou(), which updates the peer book only if the number
 * is unchanged. A wait also carries the peer's pairedAt, so one left from an earlier pairing is
 * not mistaken for the current one.
 */
#include "sync/node/pairing_trust.h"

#include "sync/node/peer_book.h"
#include "sync/transport/sync_protocol.h"

#include <set>

namespace orlun {

std::optional<CodeWait> PairingTrust::liveCodeWait(const Peer& peer) {
    auto it = _waits.find(peer.deviceId);
    if (it == _waits.end()) return std::nullopt;
    if (it->pairedAt != peer.pairedAt) {
        _waits.erase(it);
        return std::nullopt;
    }
    if (_clock->nowMs() < it->untilMs) return *it;
    it->untilMs = 0;  // once run out it stays run out, even if the clock goes back
    return std::nullopt;
}

// Unlike liveCodeWait() this changes nothing, and it tells a wait that ran out from one that never
// existed: the latter gives false.
bool PairingTrust::codeWaitRanOut(const Peer& peer) {
    auto it = _waits.constFind(peer.deviceId);
    return it != _waits.constEnd() && it->pairedAt == peer.pairedAt &&
           !(_clock->nowMs() < it->untilMs);
}

bool PairingTrust::confirmationExpired(const QString& deviceId) {
    const auto peer = _book->byId(deviceId);
    // Waits live in memory only, so after a restart a peer still awaiting confirmation counts as
    // expired.
    return peer && peer->awaitingConfirm && !liveCodeWait(*peer);
}

std::vector<Peer> PairingTrust::awaitingConfirmations() {
    const std::vector<Peer> peers = _book->all();
    std::set<QString> ids;
    for (const Peer& p : peers) ids.insert(p.deviceId);
    for (auto it = _waits.begin(); it != _waits.end();) {
        // erase() returns the next valid element; stepping the erased iterator would be undefined.
        it = ids.count(it.key()) ? std::next(it) : _waits.erase(it);
    }
    for (auto it = _generations.begin(); it != _generations.end();) {
        it = ids.count(it.key()) ? std::next(it) : _generations.erase(it);
    }
    std::vector<Peer> out;
    for (const Peer& p : peers) {
        if (p.awaitingConfirm) {
            out.push_back(p);
            continue;
        }
        const auto wait = liveCodeWait(p);
        // A kept peer need not have awaitingConfirm set, so its live wait is what lists it.
        if (wait && wait->kept) out.push_back(p);
    }
    return out;
}

std::vector<Peer> PairingTrust::pairedBases() {
    std::vector<Peer> out;
    for (const Peer& p : _book->all()) {
        if (p.role == QLatin1String(sync_protocol::kRoleBase) && p.scanned && p.theyScanned &&
            !p.awaitingConfirm) {
            out.push_back(p);
        }
    }
    return out;
}

void PairingTrust::noteTrustsYou(const QString& deviceId, const Json& reply, qint64 generation) {
    if (!reply.is_object()) return;
    auto trusts = reply.find("trustsYou");
    if (trusts == reply.end() || !trusts->is_boolean()) return;
    const bool trustsYou = trusts->get<bool>();
    const auto peer = _book->byId(deviceId);
    if (!peer) return;
    auto pending = reply.find("confirmPending");
    const bool pendingTrue = pending != reply.end() && pending->is_boolean() && pending->get<bool>();
    // A pairing or cancel since the hello was sent makes its answer outdated, and a pending
    // confirmation leaves trust undecided.
    if (pendingTrue || pairGenOf(deviceId) != generation) return;
    // A reply that omits confirmPending cannot settle a running wait; an explicit false does, and
    // ends it below.
    if (pending == reply.end() && liveCodeWait(*peer)) return;
    if (pending != reply.end() && pending->is_boolean() && !pending->get<bool>()) {
        _waits.remove(deviceId);
    }
    // Avoids a needless save. If theyScanned is already true but awaitingConfirm is still set, the
    // save must go ahead to clear that flag.
    if (trustsYou == peer->theyScanned && !(trustsYou && peer->awaitingConfirm)) return;
    PeerEdit edit;
    edit.theyScanned = trustsYou;
    if (trustsYou) edit.awaitingConfirm = false;
    _book->save(peer->copyWith(edit));
}

qint64 PairingTrust::nextGeneration(const QString& deviceId) {
    const qint64 gen = ++_counter;
    _generations.insert(deviceId, gen);
    return gen;
}

void PairingTrust::startCodeWait(const QString& deviceId, bool kept, const QDateTime& pairedAt) {
    _waits.insert(deviceId, CodeWait{kept, pairedAt, _clock->nowMs() + kCodeWaitMs});
}

// _counter is kept, so a generation issued later cannot equal one that an outstanding hello
// carries from before.
void PairingTrust::clear() {
    _waits.clear();
    _generations.clear();
}

}  // namespace orlun
