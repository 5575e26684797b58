/*
 * Keeps one compatibility verdict per device and checks at each lookup that the pairing it was
 * made under still stands. noteLevel() derives the verdict and storeCompat() stamps it with the
 * current fingerprint and removal count; liveCompat() compares both and erases a record that no
 * longer fits, so a lookup can change the table. The PeerBook is held by pointer and must outlive
 * this object.
 */
#include "sync/node/compat_book.h"

#include "sync/node/peer_book.h"

namespace orlun {

std::optional<QString> CompatBook::currentFingerprint(PeerBook& book, const QString& deviceId) {
    try {
        if (auto peer = book.byId(deviceId)) return peer->fingerprint();
    } catch (const std::exception&) {
        // An unreadable record counts as no peer.
    }
    return std::nullopt;
}

SyncCompat CompatBook::noteLevel(const QString& deviceId, const PeerSyncLevel& level) {
    const SyncCompat compat = compatibilityOf(level);
    storeCompat(deviceId, compat, level);
    return compat;
}

void CompatBook::storeCompat(const QString& deviceId, SyncCompat compat,
                             const PeerSyncLevel& level) {
    // Must come before the insert, which overwrites the old record. A stale one counts as unknown,
    // so a repeated updatePeer is silent but one after a re-pairing is reported again.
    const auto live = liveCompat(deviceId);
    const SyncCompat previous = live ? live->compat : SyncCompat::unknown;
    _records.insert(deviceId, CompatRecord{compat, currentFingerprint(*_book, deviceId), level,
                                           _book->removals(deviceId)});
    auto isUpdate = [](SyncCompat c) {
        return c == SyncCompat::updateSelf || c == SyncCompat::updatePeer;
    };
    if (compat != previous && (isUpdate(compat) || isUpdate(previous)) && onChanged) {
        onChanged(deviceId);
    }
}

std::optional<CompatRecord> CompatBook::liveCompat(const QString& deviceId) {
    auto it = _records.find(deviceId);
    if (it == _records.end()) return std::nullopt;
    if (it->fp != currentFingerprint(*_book, deviceId) ||
        it->removals != _book->removals(deviceId)) {
        _records.erase(it);
        return std::nullopt;
    }
    return *it;
}

SyncCompat CompatBook::compatibilityWith(const QString& deviceId) {
    const auto live = liveCompat(deviceId);
    return live ? live->compat : SyncCompat::unknown;
}

}  // namespace orlun
