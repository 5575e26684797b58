#pragma once
// The node's compatibility records: per device id, how this build stands to the levels that
// device last showed. A record belongs to one pairing — it keeps the peer's certificate
// fingerprint and the peer book's removal count of that time — and is dropped when read
// after either changed, so it never outlives an unpairing or a re-pairing.
//
// Thread: the main loop.

#include "sync/transport/peer_sync_level.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace orlun {

class PeerBook;

struct CompatRecord {
    SyncCompat compat = SyncCompat::unknown;
    std::optional<QString> fp;  // none when the device was not in the peer book
    PeerSyncLevel peer;
    int removals = 0;
};

class CompatBook {
public:
    explicit CompatBook(PeerBook& book) : _book(&book) {}

    // Decides and stores the record; answers the compatibility.
    SyncCompat noteLevel(const QString& deviceId, const PeerSyncLevel& level);
    // Stores a record; reports the device on onChanged when the compatibility entered or
    // left an update state.
    void storeCompat(const QString& deviceId, SyncCompat compat, const PeerSyncLevel& level);
    std::optional<CompatRecord> liveCompat(const QString& deviceId);
    // The live record's compatibility, else unknown.
    SyncCompat compatibilityWith(const QString& deviceId);
    void clear() { _records.clear(); }

    // Raised with the device id (the node forwards it as onCompatibilityChanged).
    std::function<void(const QString&)> onChanged;

    // The device's current certificate fingerprint, or none when not (readably) paired.
    static std::optional<QString> currentFingerprint(PeerBook& book, const QString& deviceId);

private:
    PeerBook* _book;
    QHash<QString, CompatRecord> _records;
};

}  // namespace orlun
