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
#include "sync/store/change.h"
#include "sync/store/device_view.h"
#include "sync/store/hlc.h"
#include "sync/store/id_gen.h"
#include "sync/store/merge_graph.h"
#include "sync/store/sqlite_db.h"
#include "sync/store/store_types.h"
#include "sync/store/sync_model.h"
#include "sync/store/track_info.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>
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

    // ---- database (store database) ----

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

    // ---- change log and write path ----

    // Records one local change (next own seq, clock now) in a transaction.
    Change _edit(const QString& kind, const QString& id, const Json& fields);
    // Logs a change and reflects it; false when (origin, seq) is already held.
    bool _store(const Change& change);
    // Applies a change to the field table or the counters.
    void _reflect(const Change& change);
    void _ensureIndexes();
    void _noteForIndexes(const Change& change);

    // ---- change exchange and trust ----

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

    // ---- devices ----

    std::optional<QString> roleOf(const QString& deviceId);
    // Throws ArgumentError "役割は base か mobile: " + role.
    void declareRole(const QString& role);
    void declarePlatform();
    std::optional<QString> devicePlatform(const QString& deviceId);
    static std::optional<QString> normalizePlatform(const Json& value);
    std::optional<QString> deviceName(const QString& deviceId);
    bool hasDeviceName(const QString& deviceId);
    void setDeviceName(const std::optional<QString>& name);
    static std::optional<QString> normalizeDeviceName(const Json& value);
    static std::optional<QString> normalizeDeviceName(const QString& value);
    void declareMirror(const std::set<QString>& sources);
    bool mirrorsOf(const QString& deviceId);
    bool mirrorsFrom(const QString& deviceId, const QString& sourceId);
    std::optional<DeviceStorage> deviceStorage(const QString& deviceId);

    // ---- sync tracks ----

    std::optional<sync::Track> track(const QString& id);
    // Live canonical tracks, sorted by id.
    std::vector<sync::Track> tracks();
    bool isTrackLive(const QString& id);
    // Ids of the track records whose "deleted" is true (as stored, not made canonical).
    std::set<QString> deletedTrackIds();
    QString addTrack(const sync::TrackInfo& info,
                     const std::optional<QString>& previousFileHash = std::nullopt,
                     bool reviveDeleted = false);
    // Track records of many ids at once, for passes over many files: each id's record and
    // its canonical id's, and the ids of every track record sharing their audio hashes.
    struct TrackFacts {
        Json fields;                         // null when the record has no field
        std::optional<QString> fileHashHlc;  // clock text of its "fileHash"
    };
    struct TrackFactsBatch {
        std::unordered_map<QString, TrackFacts> records;
        // Stored (encoded) "audioHash" text -> ids of the records holding it.
        std::unordered_map<std::string, std::vector<QString>> idsByAudio;
    };
    // Two statements for any number of ids. Throws SqliteError.
    TrackFactsBatch trackFacts(const std::vector<QString>& ids);
    // Whether addTrack(info) (no previous file hash, deleted tracks not revived) would write
    // nothing and answer `canonical`, judged from the records in `batch` (which must hold
    // `canonical` and the ids sharing info.audioHash). False whenever in doubt.
    bool addTrackLeavesAsIs(const TrackFactsBatch& batch, const QString& canonical,
                            const sync::TrackInfo& info);
    // Throws StateError when the track is missing or not live, or its audio differs.
    void reviseEditedTrack(const QString& id, const sync::TrackInfo& info,
                           const std::optional<QString>& previousFileHash);
    // Throws ArgumentError for a field outside the sixteen accepted ones.
    void updateTrack(const QString& id, const Json& fields);
    // Throws StateError unless this device is a base, and when this device excluded it.
    void deleteTrack(const QString& id, bool trashFiles = false);
    // The decoded value of one field of exactly this track record; null when it has none.
    Json _trackField(const QString& id, const QString& field);
    std::optional<QString> trackVersionWriter(const QString& id);
    std::optional<QString> _fieldWriter(const QString& id, const QString& field);
    static std::set<QString> clearedTagsOfFields(const Json& fields);
    static std::set<QString> _clearedTagsOf(const Json& value);

    // ---- lyrics references, play counts, trash marks ----

    std::optional<LyricsRef> trackLyrics(const QString& id);
    void setTrackLyrics(const QString& id, const std::optional<QString>& hash, qint64 size);
    std::set<QString> tracksWithLyrics();
    void recordPlay(const QString& id, qint64 times = 1);
    qint64 playCount(const QString& id);
    std::optional<QString> trashMark(const QString& id);
    std::optional<QString> trashRequestedBy(const QString& id);

    // ---- duplicate merge ----

    QString canonicalTrackId(const QString& id);
    std::function<QString(const QString&)> canonicalTrackIdFn() {
        return [this](const QString& id) { return canonicalTrackId(id); };
    }
    QString resolveTrackId(const QString& id);
    // The canonical id first, then every id merged into it (directly or by chains).
    std::vector<QString> aliasesOf(const QString& id);
    std::set<QString> creatorsOf(const QString& id);
    const std::map<QString, QString>& trackCreators();
    const std::map<QString, QString>& _revivals();
    std::set<QString> _revivedFrom(const QString& canonicalId);
    MergeGraph& _mergeGraph();
    void _mergeDuplicates();
    static bool _cutMerge(const QString& merge, const std::optional<QString>& earliest,
                          const std::optional<QString>& latest) {
        return MergeGraph::cutMerge(merge, earliest, latest);
    }

    // ---- playlists, rows and order keys ----

    std::vector<sync::Playlist> playlists();
    std::optional<sync::Playlist> playlist(const QString& id);
    std::vector<sync::PlaylistRow> rows(const QString& playlistId, bool includeDeleted = false);
    std::vector<QString> playlistTrackIds(const QString& playlistId);
    QString createPlaylist(const QString& name);
    Change renamePlaylist(const QString& id, const QString& name);
    void deletePlaylist(const QString& id);
    // Null when the track is not live (nothing written). Throws ArgumentError for an
    // anchor that is not a live row of the playlist.
    std::optional<QString> insertRow(const QString& playlistId, const QString& trackId,
                                     const std::optional<QString>& afterRowId);
    // Throws ArgumentError "行が無い: " + id, or for a bad anchor.
    void moveRow(const QString& rowId, const std::optional<QString>& afterRowId);
    void removeRow(const QString& rowId);
    QString _posFor(const QString& playlistId, const std::optional<QString>& afterRowId,
                    const std::optional<QString>& skipRowId = std::nullopt);

    // ---- playlist merge ----

    void _mergePlaylists();
    // Runs a step inside the savepoint; a failing step is rolled back and skipped.
    void _plStep(const std::function<void()>& step);
    void _copyMergedRows(const QString& survivor, const std::vector<QString>& losers);
    void _carrySelections(const QString& survivor, const std::vector<QString>& losers);
    struct PlaylistMergeEntry {
        QString survivor;
        QString deletedAt;  // clock text of the merged playlist's "deleted"
    };
    const std::map<QString, PlaylistMergeEntry>& _playlistMergeMap();
    std::map<QString, std::vector<QString>> _playlistLosers();
    std::map<QString, QString> playlistMerges();
    std::optional<QString> playlistMergedInto(const QString& playlistId);
    bool _plTouches(const Change& change);
    struct PlaylistRefs {
        std::set<QString> playlists;
        std::set<QString> tracks;
    };
    const PlaylistRefs& _plRefs();

    // ---- selections and device views ----

    void setTrackSelection(const QString& trackId, bool include,
                           const std::optional<QString>& forDevice = std::nullopt);
    void setPlaylistSelection(const QString& playlistId, bool include,
                              const std::optional<QString>& forDevice = std::nullopt);
    void setSelectionMode(SelectionMode mode,
                          const std::optional<QString>& forDevice = std::nullopt);
    SelectionMode selectionMode(const QString& deviceId);
    // Target kind -> (target id -> include).
    std::map<QString, std::map<QString, bool>> selections(const QString& deviceId);
    std::set<QString> wantedTracks(const QString& deviceId);
    std::set<QString> baseWantedTracks(const std::set<QString>& baseIds);
    bool isExcludedOn(const QString& deviceId, const QString& trackId);
    bool isExcludedHere(const QString& trackId) { return isExcludedOn(_deviceId, trackId); }
    std::set<QString> devicesExcluding(const QString& trackId);
    std::shared_ptr<DeviceView> deviceView();
    SelectionSummary selectionSummary(const QString& deviceId);

private:
    SyncStore(std::unique_ptr<SqliteDb> db, QString deviceId, HlcClock clock, IdGen ids);

    template <class T>
    struct Cached {
        std::optional<T> value;
        qint64 at = 0;
        bool fresh(qint64 counter) const { return value.has_value() && at == counter; }
        T& set(T v, qint64 counter) {
            value = std::move(v);
            at = counter;
            return *value;
        }
    };

    void _txBegin();
    void _txFinish();
    void _txRollback();
    void _saveHlc();
    void _writeHlc(const Hlc& value);
    // An edit's save of the clock, written once at the end of the outermost transaction
    // (nothing reads the saved clock before the commit).
    void _saveHlcLater();
    void _afterRollback();
    // Drops what is remembered of rows that a roll-back may have taken back.
    void _forgetAfterRollback();
    // Stores one own change with the next seq and the clock's next value (no transaction).
    Change _writeOwn(const QString& kind, const QString& id, const Json& fields);
    qint64 _nextOwnSeq();
    bool _reflectField(const std::string& kind, const std::string& id, const std::string& field,
                       const Json& value, const std::string& hlc);
    // Forgets remembered rows that a write to a field of this kind may have changed.
    void _fieldWritten(const std::string& kind);

    std::shared_ptr<MergeGraph> _mergeGraphShared();

    // Track helpers.
    enum class Presence { missing, deleted, live };
    Presence _trackPresence(const QString& id);
    // One track record as the field table holds it, remembered until a track field is
    // written or a transaction rolls back.
    struct TrackRecord {
        QString id;
        Json fields;                         // null when the record has no field
        bool deleted = false;                // its "deleted" is stored as true
        std::optional<QString> fileHashHlc;  // clock text of its "fileHash"
        Presence presence() const {
            if (fields.is_null()) return Presence::missing;
            return deleted ? Presence::deleted : Presence::live;
        }
    };
    std::shared_ptr<const TrackRecord> _trackRecord(const QString& id);
    // The remembered record of `id`, or null.
    std::shared_ptr<const TrackRecord> _rememberedTrack(const QString& id) const;
    std::optional<QString> _audioHashOf(const QString& id);
    void _reviseLive(const TrackRecord& live, const sync::TrackInfo& info,
                     const std::optional<QString>& previousFileHash);
    // The field changes revising a live track's fields with `info` makes (empty: none).
    Json _liveRevision(const Json& fields, const std::optional<QString>& fileHashHlc,
                       const sync::TrackInfo& info, const std::optional<QString>& previousFileHash);
    bool _isBase();
    std::optional<QString> _fieldValueText(const QString& kind, const QString& id,
                                           const QString& field);
    Json _record(const QString& kind, const QString& id);

    // Lyrics index: resolved id -> (reference or nothing, clock of the field).
    struct LyricsEntry {
        std::optional<LyricsRef> ref;
        Hlc hlc;
    };
    const std::map<QString, LyricsEntry>& _lyricsIndex();

    // Selections.
    QString _selOwner(const std::optional<QString>& forDevice);
    struct PlaylistSel {
        bool include = false;
        QString hlc;
    };
    std::map<QString, PlaylistSel> _playlistSelections(const QString& deviceId);
    std::set<QString> _liveCanonicalIds();

    std::unique_ptr<SqliteDb> _db;
    QString _deviceId;
    HlcClock _clock;
    IdGen _ids;
    std::unordered_map<std::string, std::unique_ptr<SqlStatement>> _statements;
    int _depth = 0;
    // The highest own sequence number in the log, once read (kept with every own change
    // stored; dropped by a roll-back).
    std::optional<qint64> _lastOwnSeq;
    // The own device's role, once read (dropped by a device field write or a roll-back).
    std::optional<std::optional<QString>> _ownRole;
    // The last track records read (see TrackRecord).
    std::vector<std::shared_ptr<const TrackRecord>> _trackRecords;
    // The statement of every ordinary field write (owned by _statements).
    SqlStatement* _upsertNewerField = nullptr;
    // The clock value an edit saved, still to be written before the commit.
    std::optional<Hlc> _hlcToSave;
    qint64 _changeCounter = 0;
    // Merge inputs (copy-on-write: a graph in use keeps its own snapshot).
    std::shared_ptr<MergeInputs::BaseDeletions> _baseDeletions;
    std::shared_ptr<MergeInputs::FirstMerges> _firstMerges;
    std::shared_ptr<MergeInputs::CurrentMerges> _currentMerges;
    // The duplicate pass's groups: stored "audioHash" texts held by two or more tracks when
    // last looked (each is read again before use, so one that is no longer shared drops
    // out), plus the texts written since; none until the first pass reads the index.
    std::optional<std::set<std::string>> _sharedAudio;
    std::vector<std::string> _audioWritten;
    std::optional<std::set<QString>> _trusted;
    std::shared_ptr<MergeGraph> _graph;
    qint64 _graphAt = -1;
    qint64 _mergeGen = 0;
    Cached<std::map<QString, QString>> _revivalsCache;
    Cached<std::map<QString, std::set<QString>>> _revivedGroupsCache;
    Cached<std::map<QString, QString>> _creatorsCache;
    std::shared_ptr<DeviceView> _deviceView;
    qint64 _deviceViewAt = -1;
    Cached<std::map<QString, std::set<QString>>> _creatorsByCanonicalCache;
    Cached<std::map<QString, LyricsEntry>> _lyricsCache;
    std::map<QString, std::pair<qint64, SelectionSummary>> _summaries;
    bool _playlistsChanged = false;
    bool _mergingPlaylists = false;
    qint64 _playlistGen = 0;
    Cached<std::map<QString, PlaylistMergeEntry>> _plMergeMapCache;
    std::optional<PlaylistRefs> _plRefsCache;
    qint64 _plRefsPlaylistAt = -1;
    qint64 _plRefsRowAt = -1;
    qint64 _rowGen = 0;
};

// The id of the copy of a source row in a surviving playlist: "pm-" + the first 32 hex digits
// of SHA-256 of survivor id, U+0000 and source row id (UTF-8).
QString playlistCopyId(const QString& survivor, const QString& sourceRow);
// A playlist name without leading and trailing Unicode white space and U+FEFF.
QString trimPlaylistName(const QString& name);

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
