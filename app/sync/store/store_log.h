#pragma once
// StoreLog: the store's change log. Every write is a change appended to the log and
// reflected field by field (last writer wins; play counts as per-device maxima); pages of
// changes travel between devices by version vectors, and the trusted bases decide which
// base-only fields a change may carry.
//
// Part of SyncStore (reached through SyncStore::log()); works on the store's connection and
// inside its transactions. Thread: the store's loop only.

#include "core/json.h"
#include "sync/store/change.h"
#include "sync/store/store_types.h"

#include <QString>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orlun {

class SqlStatement;
class SyncStore;

class StoreLog {
public:
    explicit StoreLog(SyncStore& store) : _s(store) {}
    StoreLog(const StoreLog&) = delete;
    StoreLog& operator=(const StoreLog&) = delete;

    // ---- write path ----

    // Records one local change (next own seq, clock now) in a transaction.
    Change _edit(const QString& kind, const QString& id, const Json& fields);
    // Stores one own change with the next seq and the clock's next value (no transaction).
    Change _writeOwn(const QString& kind, const QString& id, const Json& fields);
    // Logs a change and reflects it; false when (origin, seq) is already held.
    bool _store(const Change& change);
    // Applies a change to the field table or the counters.
    void _reflect(const Change& change);

    // ---- exchange and trust ----

    VersionVector knownVector();
    // The changes a peer with this vector lacks: origins in order, at most kPageSize.
    std::vector<Change> changesSince(const VersionVector& peer);
    // Applies a peer's page in one transaction, gap-free per origin.
    ApplyResult applyRemote(const std::vector<Change>& changes);
    std::optional<QString> changeHlc(const QString& origin, qint64 seq);
    std::optional<QString> latestHlcFrom(const QString& origin);
    bool isTrustedBase(const QString& deviceId);
    // Throws ArgumentError for the own id.
    void setTrustedBase(const QString& deviceId, bool trusted);
    void _replayFrom(const QString& origin);

private:
    friend class SyncStore;

    qint64 _nextOwnSeq();
    bool _reflectField(const std::string& kind, const std::string& id, const std::string& field,
                       const Json& value, const std::string& hlc);

    SyncStore& _s;
    // The highest own sequence number in the log, once read (kept with every own change
    // stored; dropped by a roll-back).
    std::optional<qint64> _lastOwnSeq;
    // The statement of every ordinary field write (owned by the store's statement cache).
    SqlStatement* _upsertNewerField = nullptr;
    std::optional<std::set<QString>> _trusted;
};

}  // namespace orlun
