#pragma once
// PeerBook: the paired devices, one JSON record per peer under the device-local key
// "peer." + device id, found by id or by certificate fingerprint. Each save mirrors the
// peer's trust as a base into the store. Removal counts (memory only) let records that
// other parts keep about a peer expire with an unpairing.
//
// Records that do not decode (a damaged database or a hand edit) are skipped with a log
// line wherever the book lists peers (all, the fingerprint cache, trust lists), so one bad
// record never breaks the others; byId of such a record throws FormatException.
//
// Thread: the main loop. Throws SqliteError from the store.

#include "sync/node/peer.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace orlun {

class SyncStore;

class PeerBook {
public:
    explicit PeerBook(SyncStore& store) : _store(&store) {}

    std::optional<Peer> byId(const QString& deviceId);
    std::optional<Peer> byFingerprint(const QString& fingerprint);
    // Every readable peer, sorted by device id.
    std::vector<Peer> all();
    // Writes the record and the store's trust of the peer as a base, in one transaction.
    void save(const Peer& peer);
    // Deletes the record and the trust, counts the removal.
    void remove(const QString& deviceId);
    int removals(const QString& deviceId) const { return _removals.value(deviceId, 0); }
    // Adds "scanned" and "theyScanned" to records written before they existed.
    void migrateLegacy(bool selfIsBase);

    SyncStore& store() const noexcept { return *_store; }

private:
    SyncStore* _store;
    QHash<QString, QString> _byFingerprint;  // fingerprint -> device id
    bool _cacheBuilt = false;
    QHash<QString, int> _removals;
};

}  // namespace orlun
