#pragma once
// SyncDevice: the identity file "identity.json" and the sync database "sync.db" of one sync
// folder, opened together. When they do not belong together, or one is missing or
// unreadable, the old files are moved aside ("<name>.old-<stamp>[-n]", with the
// database's "-wal" and "-shm") and a new pair is made: a new device id, key, certificate,
// incarnation and an empty database. The renewal says why.
//
// Thread: the main loop; blocking file and database work. Throws SqliteError, StateError.

#include "core/clock.h"
#include "sync/transport/device_identity.h"
#include "sync/store/sync_store.h"

#include <QString>
#include <memory>
#include <optional>

namespace orlun {

enum class DeviceRenewal { identityMissing, created, databaseMismatch, databaseMissing, requested };

// "DeviceRenewal.created" …
QString deviceRenewalText(DeviceRenewal renewal);

class SyncDevice {
public:
    static constexpr char kIdentityFile[] = "identity.json";
    static constexpr char kDatabaseFile[] = "sync.db";

    DeviceIdentity identity;
    std::unique_ptr<SyncStore> store;  // owned by the caller from now on
    std::optional<DeviceRenewal> renewal;

    // Opens or replaces the pair in the folder. The clock stamps moved-aside copies and
    // drives the store's clock (it must outlive the store); the random source makes ids and
    // keys' companions (the platform's secure source by default).
    static SyncDevice open(const QString& folder, const Clock& clock = Clock::system(),
                           IdGen::Source random = {});
    // Closes the device's store, moves "sync.db" aside and makes a fresh pair with renewal
    // `requested` (the identity file is replaced).
    static SyncDevice renew(const QString& folder, SyncDevice& device,
                            const Clock& clock = Clock::system(), IdGen::Source random = {});

    // Renames the file to path + ".old-" + stamp (or "-2", "-3" … when taken), then its
    // "-wal" and "-shm" companions after it when withWal. Answers the new path.
    static QString _moveAside(const QString& path, const Clock& clock, bool withWal = true);
    static SyncDevice _fresh(const QString& identityPath, const QString& databasePath,
                             DeviceRenewal renewal, IdGen& ids, const Clock& clock,
                             const IdGen::Source& random);
};

}  // namespace orlun
