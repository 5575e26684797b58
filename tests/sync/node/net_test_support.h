#pragma once
// Shared pieces of the sync networking tests: temporary stores, identities and peers.

#include "sync/transport/device_identity.h"
#include "sync/node/peer.h"
#include "sync/store/sync_store.h"

#include <QTemporaryDir>
#include <memory>

namespace orlun::test {

inline DeviceIdentity newIdentity() {
    IdGen ids;
    return DeviceIdentity::generate(ids.uuid());
}

inline Peer peerOf(const DeviceIdentity& id, const QString& role = QStringLiteral("base")) {
    Peer p;
    p.deviceId = id.deviceId();
    p.cert = id.cert();
    p.role = role;
    p.platform = QStringLiteral("linux");
    p.pairedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    return p;
}

// A store in its own temporary folder.
struct TempStore {
    QTemporaryDir dir;
    std::unique_ptr<SyncStore> store;
    explicit TempStore(const QString& deviceId = QStringLiteral("self-device"),
                       const Clock& clock = Clock::system()) {
        store = SyncStore::open(deviceId, dir.filePath(QStringLiteral("sync.db")), clock);
    }
};

}  // namespace orlun::test
