/*
 * Opens a folder's identity file and database as one pair, or replaces them with a new one. Both
 * carry a device id and an incarnation, and open compares these to decide whether the two files
 * belong together. If they do, an incarnation missing on either side is filled in; if not, the old
 * files are set aside by _moveAside and _fresh writes the new pair. renew takes the same path on
 * request, after closing the running store.
 */
#include "sync/node/sync_device.h"

#include "core/errors.h"
#include "sync/store/sqlite_db.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace orlun {

namespace {

bool existsAt(const QString& path) {
    // Also a dangling link or a folder counts as "a file exists".
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

void renameOrThrow(const QString& from, const QString& to) {
    // On POSIX systems rename silently replaces an existing target, so _moveAside looks for a free
    // name first.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        throw StateError(QStringLiteral("ファイルを脇へ移せない: ") + from);
    }
}

IdGen makeIds(const IdGen::Source& random) { return random ? IdGen(random) : IdGen(); }

}  // namespace

QString deviceRenewalText(DeviceRenewal renewal) {
    switch (renewal) {
    case DeviceRenewal::identityMissing: return QStringLiteral("DeviceRenewal.identityMissing");
    case DeviceRenewal::created: return QStringLiteral("DeviceRenewal.created");
    case DeviceRenewal::databaseMismatch: return QStringLiteral("DeviceRenewal.databaseMismatch");
    case DeviceRenewal::databaseMissing: return QStringLiteral("DeviceRenewal.databaseMissing");
    case DeviceRenewal::requested: return QStringLiteral("DeviceRenewal.requested");
    }
    return {};
}

QString SyncDevice::_moveAside(const QString& path, const Clock& clock, bool withWal) {
    const QString iso = QDateTime::fromMSecsSinceEpoch(clock.nowMs(), Qt::UTC)
                            .toString(Qt::ISODateWithMs);
    QString stamp;
    for (QChar c : iso) {
        if (c.isDigit()) stamp.append(c);
    }
    // The first 14 digits of the ISO text run from the year to the second; the milliseconds are
    // cut off.
    stamp.truncate(14);
    const QString base = path + QStringLiteral(".old-") + stamp;
    QString target = base;
    // A second move within the same second finds the plain name taken and gets "-2", the next one
    // "-3".
    for (int n = 2; existsAt(target); ++n) target = base + QLatin1Char('-') + QString::number(n);
    renameOrThrow(path, target);
    if (withWal) {
        // SQLite finds these files by the database's name, so they must carry the new name too.
        // Left behind, they would lie beside the next database created at the old path.
        for (const char* suffix : {"-wal", "-shm"}) {
            const QString companion = path + QLatin1String(suffix);
            if (existsAt(companion)) renameOrThrow(companion, target + QLatin1String(suffix));
        }
    }
    return target;
}

SyncDevice SyncDevice::_fresh(const QString& identityPath, const QString& databasePath,
                              DeviceRenewal renewal, IdGen& ids, const Clock& clock,
                              const IdGen::Source& random) {
    DeviceIdentity identity = DeviceIdentity::generate(ids.uuid());
    const QString incarnation = ids.uuid();
    // The identity goes first: if opening the database then fails, the next open finds an identity
    // without a matching database and starts over, or binds the incarnation if the database was
    // made but not yet bound.
    identity.writeFile(identityPath, incarnation);
    auto store = SyncStore::open(identity.deviceId(), databasePath, clock, random);
    store->bindIncarnation(incarnation);
    return SyncDevice{std::move(identity), std::move(store), renewal};
}

SyncDevice SyncDevice::open(const QString& folder, const Clock& clock, IdGen::Source random) {
    const QString identityPath = QDir(folder).filePath(QLatin1String(kIdentityFile));
    const QString databasePath = QDir(folder).filePath(QLatin1String(kDatabaseFile));
    IdGen ids = makeIds(random);

    std::optional<std::pair<DeviceIdentity, std::optional<QString>>> read;
    bool identityUnreadable = false;
    try {
        read = DeviceIdentity::readFile(identityPath);
    } catch (const std::exception&) {
        // Kept apart from an empty result, because an unreadable file has to be moved aside before
        // a new one is written.
        identityUnreadable = true;
    }

    std::optional<StoreIdentity> info;
    bool databaseUnreadable = false;
    try {
        info = SyncStore::peek(databasePath);
    } catch (const SqliteError& e) {
        // 11 is SQLITE_CORRUPT and 26 is SQLITE_NOTADB. Other errors, such as a locked database,
        // say nothing about the content and must not cost the device its identity, so they go to
        // the caller.
        if (e.primaryCode() != 11 && e.primaryCode() != 26) throw;
        databaseUnreadable = true;
    }
    const bool databaseExists = existsAt(databasePath);

    // The device ids must be equal, but incarnations are compared only when both sides have one.
    // Identity "A" with database "B" is a mismatch; identity "A" with a database that has none is
    // a match.
    if (read && info && !databaseUnreadable && read->first.deviceId() == info->deviceId &&
        (!read->second || !info->incarnation || *read->second == *info->incarnation)) {
        const QString incarnation =
            read->second ? *read->second : info->incarnation ? *info->incarnation : ids.uuid();
        auto store = SyncStore::open(read->first.deviceId(), databasePath, clock, random);
        store->bindIncarnation(incarnation);
        // An absent value also differs from the chosen one, so the file is rewritten only when it
        // had no incarnation.
        if (read->second != incarnation) read->first.writeFile(identityPath, incarnation);
        return SyncDevice{std::move(read->first), std::move(store), std::nullopt};
    }

    DeviceRenewal reason;
    if (!read) {
        // Without an identity, a leftover database or an unreadable file shows that a device was
        // here before; an empty folder is a first start.
        reason = (databaseExists || identityUnreadable) ? DeviceRenewal::identityMissing
                                                        : DeviceRenewal::created;
    } else if (info || databaseUnreadable) {
        reason = DeviceRenewal::databaseMismatch;
    } else {
        reason = DeviceRenewal::databaseMissing;
    }
    // A readable identity gets no copy: _fresh overwrites it in place.
    if (identityUnreadable) _moveAside(identityPath, clock, false);
    if (databaseExists) _moveAside(databasePath, clock);
    return _fresh(identityPath, databasePath, reason, ids, clock, random);
}

SyncDevice SyncDevice::renew(const QString& folder, SyncDevice& device, const Clock& clock,
                             IdGen::Source random) {
    // Closed before the rename, so that the store does not go on writing to the moved file.
    // Afterwards the caller must use the returned device, since the passed one holds a closed
    // store.
    if (device.store) device.store->close();
    const QString identityPath = QDir(folder).filePath(QLatin1String(kIdentityFile));
    const QString databasePath = QDir(folder).filePath(QLatin1String(kDatabaseFile));
    if (existsAt(databasePath)) _moveAside(databasePath, clock);
    IdGen ids = makeIds(random);
    return _fresh(identityPath, databasePath, DeviceRenewal::requested, ids, clock, random);
}

}  // namespace orlun
