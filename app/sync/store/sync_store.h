#pragma once
// SyncStore: the replicated per-device store of the sync package, on one SQLite file.
//
// All replicated state is an append-only log of changes (table "changes"), reflected field
// by field into a last-writer-wins table ("fields") and, for play counts, into per-device
// maxima ("counters"). A key/value table ("meta") holds the store's bookkeeping and the
// device-local settings of the networking, transfer and desktop-sync code ("local:" keys,
// never replicated). Derived data (merge graph, lyrics index, selections, device views,
// playlist merge maps) is cached in memory and keyed by generation counters that writes
// and roll-backs raise.
//
// Every device reaches the same state from the same log: applying a change depends only on
// the change, the stored row and the set of trusted bases. The duplicate merge and the
// playlist merge run inside the store and write ordinary own changes.
//
// Thread: the application's main loop only. The store is synchronous: a transaction never
// waits for anything asynchronous. Errors: ArgumentError (misuse), StateError (refused in
// the present state), FormatException (malformed data), SqliteError (the database).
// Members whose names begin with "_" are the store's own building blocks; they are public
// for the rest of the sync package and for tests, not for screens.

#include "core/clock.h"
#include "core/json.h"
#include "sync/store/hlc.h"
#include "sync/store/id_gen.h"
#include "sync/store/sqlite_db.h"
#include "sync/store/store_devices.h"
#include "sync/store/store_lists.h"
#include "sync/store/store_log.h"
#include "sync/store/store_selection.h"
#include "sync/store/store_songs.h"
#include "sync/store/store_types.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orlun {

class SyncStore {
public:
    // Record id -> field map (values decoded from JSON).
    using Entities = std::map<QString, Json>;

    // The platform this device declares to peers.
    static constexpr char kOwnPlatform[] = "linux";
    // Changes per page of an exchange.
    static constexpr int kPageSize = 2000;
    // Largest play count kept per device and answered per song (2^53 - 1, exact in every
    // JSON reader); larger counts from a peer are clamped when they are reflected.
    static constexpr qint64 kMaxPlayCount = (qint64(1) << 53) - 1;

    // ---- database ----

    // Opens or creates the file. Throws StateError when the file belongs to another device
    // (the database is closed first), FormatException for a malformed stored clock,
    // SqliteError. The clock is the physical time source of the store's clock and must
    // outlive the store; the random source defaults to the platform's secure generator.
    static std::unique_ptr<SyncStore> open(const QString& deviceId, const QString& path,
                                           const Clock& clock = Clock::system(),
                                           IdGen::Source random = {});
    // The identity of a store file, without opening a store; nullopt when there is no file,
    // no meta table or no device id. Never leaves the file open; SQLite failures pass on.
    static std::optional<StoreIdentity> peek(const QString& path);

    ~SyncStore();
    SyncStore(const SyncStore&) = delete;
    SyncStore& operator=(const SyncStore&) = delete;

    // Binds the database to one incarnation. Throws StateError "このデータベースは別の世代のもの"
    // for another one.
    void bindIncarnation(const QString& incarnation);
    std::optional<QString> incarnation();
    // Releases the statements and the database; the store is not used afterwards.
    void close();
    bool isOpen() const noexcept { return _db && _db->isOpen(); }

    const QString& deviceId() const noexcept { return _deviceId; }
    IdGen& ids() noexcept { return _ids; }
    HlcClock& clock() noexcept { return _clock; }

    // ---- the parts, each over this store's connection and transactions ----

    // The change log: the write path, exchange with peers and trusted bases.
    StoreLog& log() noexcept { return _log; }
    // Songs, their lyrics references, play counts, trash marks and the duplicate merge.
    StoreSongs& songs() noexcept { return _songs; }
    // Playlists, rows, order keys and the playlist merge.
    StoreLists& lists() noexcept { return _lists; }
    // The devices' published records.
    StoreDevices& devices() noexcept { return _devices; }
    // Selections, wanted songs and the device view.
    StoreSelection& selection() noexcept { return _selection; }

    // ---- device-local keys ----

    // Device-local keys (never replicated); run inside the caller's transaction when open.
    std::optional<QString> localGet(const QString& key);
    void localSet(const QString& key, const std::optional<QString>& value);
    std::map<QString, QString> localList(const QString& prefix);
    // The set ones of the given local keys with their values, in one statement.
    QHash<QString, QString> localGetMany(const QStringList& keys);
    // At most `limit` local keys under `prefix` (which ends in an ASCII character), in key
    // order, with their values: from the first, or those after the key `after` (without the
    // prefix). A long list a page at a time: the next page starts after this one's last key.
    std::vector<std::pair<QString, QString>> localPage(const QString& prefix,
                                                       const std::optional<QString>& after, int limit);

    // Whether long-running writers should rest until the database log has been copied back
    // (see SqliteDb::logCatchUpPending).
    bool logCatchUpPending() const noexcept { return _db && _db->logCatchUpPending(); }

    // Counters that derived caches are keyed by.
    qint64 changeCounter() const noexcept { return _changeCounter; }
    qint64 mergeGeneration() const noexcept { return _mergeGen; }
    qint64 playlistGeneration() const noexcept { return _playlistGen; }
    qint64 rowGeneration() const noexcept { return _rowGen; }
    int transactionDepth() const noexcept { return _depth; }
    size_t cachedStatementCount() const noexcept { return _statements.size(); }
    // Database pages this connection has written since it opened (measurements).
    qint64 pagesWritten() const noexcept;
    // Bytes the connection's page cache holds at the moment.
    qint64 cacheBytes() const noexcept;
    // Gives back the memory of the cached pages no statement holds: a pass over every song
    // fills the cache to its bound, and reads after it fill it again from the file as they
    // need. Does not throw.
    void releaseCache() noexcept;

    // ---- building blocks of the parts ----

    // Reads whole records of a kind (all, or the given ids), deleted ones included.
    Entities _entities(const QString& kind, const std::optional<std::vector<QString>>& ids = {});
    // All rows of a query; columns by name. Through the statement cache.
    std::vector<SqlRow> _q(const std::string& sql, const SqlArgs& args = {});
    // Runs a statement through the statement cache.
    void _x(const std::string& sql, const SqlArgs& args = {});
    // The cached prepared statement of an SQL text.
    SqlStatement& _stmt(const std::string& sql);
    // Runs a step in a transaction; nested calls join the outer one. The outermost one runs
    // the playlist merge when due, then commits; on failure it rolls back, raises every
    // counter, drops the caches and passes the failure on.
    template <class F>
    auto _tx(F&& step) -> std::invoke_result_t<F&>;
    static std::optional<QString> _metaGet(SqliteDb& db, const QString& key);
    static void _metaSet(SqliteDb& db, const QString& key, const QString& value);

private:
    // The parts keep the transaction's flags and the counters in step with their writes.
    friend class StoreLog;
    friend class StoreSongs;
    friend class StoreLists;
    friend class StoreDevices;
    friend class StoreSelection;

    SyncStore(std::unique_ptr<SqliteDb> db, QString deviceId, HlcClock clock, IdGen ids);

    void _txBegin();
    void _txFinish();
    void _txRollback();
    void _saveHlc();
    void _writeHlc(const Hlc& value);
    // An edit's save of the clock, written once at the end of the outermost transaction
    // (nothing reads the saved clock before the commit).
    void _saveHlcLater();
    void _afterRollback();
    // Drops what the parts derived from writes that were taken back, and raises every
    // counter (a roll-back, or a skipped step of the playlist merge).
    void _forgetWrites();
    // Drops what is remembered of rows that a roll-back may have taken back.
    void _forgetAfterRollback();
    // Forgets remembered rows that a write to a field of this kind may have changed.
    void _fieldWritten(const std::string& kind);
    // The whole record of one id (decoded fields), or null when it has no field.
    Json _record(const QString& kind, const QString& id);

    std::unique_ptr<SqliteDb> _db;
    QString _deviceId;
    HlcClock _clock;
    IdGen _ids;
    std::unordered_map<std::string, std::unique_ptr<SqlStatement>> _statements;
    int _depth = 0;
    // The clock value an edit saved, still to be written before the commit.
    std::optional<Hlc> _hlcToSave;
    qint64 _changeCounter = 0;
    qint64 _mergeGen = 0;
    qint64 _playlistGen = 0;
    qint64 _rowGen = 0;
    bool _playlistsChanged = false;
    bool _mergingPlaylists = false;

    StoreLog _log{*this};
    StoreSongs _songs{*this};
    StoreLists _lists{*this};
    StoreDevices _devices{*this};
    StoreSelection _selection{*this};
};

// ---- template members ----

template <class F>
auto SyncStore::_tx(F&& step) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (_depth >= 1) return step();
    _txBegin();
    try {
        if constexpr (std::is_void_v<R>) {
            step();
            _txFinish();
        } else {
            R result = step();
            _txFinish();
            return result;
        }
    } catch (...) {
        _txRollback();  // throws the roll-back's own failure when that fails
        throw;
    }
}

}  // namespace orlun
