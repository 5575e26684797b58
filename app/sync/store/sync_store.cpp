// SyncStore: the database file, statements, transactions, meta, device-local keys and the
// wiring of the parts.

#include "sync/store/sync_store.h"

#include "sync/store/device_view.h"
#include "sync/store/store_keys.h"

#include <QFile>
#include <sqlite3.h>

namespace orlun {

namespace {

// Six statements, each IF NOT EXISTS, in this order.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS changes(origin TEXT NOT NULL, seq INTEGER NOT NULL, "
    "hlc TEXT NOT NULL, kind TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL, "
    "PRIMARY KEY(origin, seq));"
    "CREATE TABLE IF NOT EXISTS fields(kind TEXT NOT NULL, id TEXT NOT NULL, "
    "field TEXT NOT NULL, value TEXT NOT NULL, hlc TEXT NOT NULL, "
    "PRIMARY KEY(kind, id, field));"
    "CREATE INDEX IF NOT EXISTS fields_value ON fields(kind, field, value);"
    "CREATE INDEX IF NOT EXISTS changes_kind_id ON changes(kind, id);"
    "CREATE TABLE IF NOT EXISTS counters(id TEXT NOT NULL, device TEXT NOT NULL, "
    "n INTEGER NOT NULL, PRIMARY KEY(id, device));";

const QString kLocalPrefix = QString::fromLatin1(store_keys::kLocalPrefix);

void migrate(SqliteDb& db) {
    db.exec(kSchema);
    if (!SyncStore::_metaGet(db, QString::fromLatin1(store_keys::kSchema))) {
        SyncStore::_metaSet(db, QString::fromLatin1(store_keys::kSchema), QStringLiteral("1"));
    }
}

}  // namespace

SyncStore::SyncStore(std::unique_ptr<SqliteDb> db, QString deviceId, HlcClock clock, IdGen ids)
    : _db(std::move(db)),
      _deviceId(std::move(deviceId)),
      _clock(std::move(clock)),
      _ids(std::move(ids)) {}

SyncStore::~SyncStore() {
    close();
}

std::optional<QString> SyncStore::_metaGet(SqliteDb& db, const QString& key) {
    auto rows = db.query("SELECT v FROM meta WHERE k = ?", {key});
    if (rows.empty()) return std::nullopt;
    return rows.front().qtext("v");
}

void SyncStore::_metaSet(SqliteDb& db, const QString& key, const QString& value) {
    db.run("INSERT INTO meta(k, v) VALUES(?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v",
           {key, value});
}

std::unique_ptr<SyncStore> SyncStore::open(const QString& deviceId, const QString& path,
                                           const Clock& clock, IdGen::Source random) {
    auto db = SqliteDb::open(path, SqliteDb::Mode::create);
    // WAL with synchronous=NORMAL: a commit costs no file sync and survives a crash of the
    // process; a power loss may take back the last commits but never corrupts the file.
    // Sequence numbers must never be reused once sent, so changesSince syncs the log before
    // it hands out changes. Checkpoints (and their syncs) run on a thread of their own.
    db->exec("PRAGMA journal_mode=WAL");
    db->exec("PRAGMA synchronous=NORMAL");
    db->exec("PRAGMA foreign_keys=ON");
    // A library of tens of thousands of songs outgrows SQLite's default 2 MB page cache;
    // applying a peer's pages then rereads the same index pages from the file all the time.
    db->exec("PRAGMA cache_size=-32768");
    migrate(*db);
    db->checkpointInBackground();
    if (auto stored = _metaGet(*db, QString::fromLatin1(store_keys::kDeviceId));
        stored && *stored != deviceId) {
        db->close();
        throw StateError(QStringLiteral("このデータベースは別の端末（%1）のもの").arg(*stored));
    }
    _metaSet(*db, QString::fromLatin1(store_keys::kDeviceId), deviceId);
    std::optional<Hlc> last;
    if (auto text = _metaGet(*db, QString::fromLatin1(store_keys::kHlc))) last = Hlc::parse(*text);
    const Clock* time = &clock;
    HlcClock hlc(
        deviceId, [time] { return time->nowMs(); }, last);
    IdGen ids = random ? IdGen(std::move(random)) : IdGen();
    std::unique_ptr<SyncStore> store(
        new SyncStore(std::move(db), deviceId, std::move(hlc), std::move(ids)));
    // Every open ends with one playlist merge and a save of the clock.
    store->_tx([&] { store->_playlistsChanged = true; });
    return store;
}

std::optional<StoreIdentity> SyncStore::peek(const QString& path) {
    if (!QFile::exists(path)) return std::nullopt;
    auto db = SqliteDb::open(path, SqliteDb::Mode::existing);
    // The connection closes when db goes out of scope, whatever happens below.
    auto tables =
        db->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'meta'");
    if (tables.empty()) return std::nullopt;
    auto device = _metaGet(*db, QString::fromLatin1(store_keys::kDeviceId));
    if (!device) return std::nullopt;
    StoreIdentity id{*device, _metaGet(*db, QString::fromLatin1(store_keys::kIncarnation))};
    db->close();
    return id;
}

void SyncStore::bindIncarnation(const QString& incarnation) {
    auto stored = _metaGet(*_db, QString::fromLatin1(store_keys::kIncarnation));
    if (stored == incarnation) return;
    if (stored) throw StateError(QStringLiteral("このデータベースは別の世代のもの"));
    _metaSet(*_db, QString::fromLatin1(store_keys::kIncarnation), incarnation);
}

std::optional<QString> SyncStore::incarnation() {
    return _metaGet(*_db, QString::fromLatin1(store_keys::kIncarnation));
}

void SyncStore::close() {
    for (auto& [sql, st] : _statements) {
        if (st && !st->disposed()) {
            st->reset();
            st->dispose();
        }
    }
    _statements.clear();
    _log._upsertNewerField = nullptr;
    _selection._summaries.clear();
    _forgetAfterRollback();
    _hlcToSave.reset();
    if (_db) _db->close();
}

qint64 SyncStore::pagesWritten() const noexcept {
    if (!_db || !_db->isOpen()) return 0;
    int current = 0;
    int highwater = 0;
    if (sqlite3_db_status(_db->handle(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highwater, 0) != SQLITE_OK) return 0;
    return current;
}

qint64 SyncStore::cacheBytes() const noexcept {
    if (!_db || !_db->isOpen()) return 0;
    int current = 0;
    int highwater = 0;
    if (sqlite3_db_status(_db->handle(), SQLITE_DBSTATUS_CACHE_USED, &current, &highwater, 0) != SQLITE_OK) return 0;
    return current;
}

void SyncStore::releaseCache() noexcept {
    if (_db && _db->isOpen()) sqlite3_db_release_memory(_db->handle());
}

// ---- statements ----

SqlStatement& SyncStore::_stmt(const std::string& sql) {
    auto it = _statements.find(sql);
    if (it != _statements.end()) return *it->second;
    auto st = _db->prepare(sql);
    return *_statements.emplace(sql, std::move(st)).first->second;
}

std::vector<SqlRow> SyncStore::_q(const std::string& sql, const SqlArgs& args) {
    return _stmt(sql).query(args);
}

void SyncStore::_x(const std::string& sql, const SqlArgs& args) {
    _stmt(sql).run(args);
}

// ---- transactions ----

void SyncStore::_txBegin() {
    _depth = 1;
    try {
        _x("BEGIN");
    } catch (...) {
        _depth = 0;
        throw;
    }
}

void SyncStore::_saveHlc() {
    _hlcToSave.reset();  // this write comes later and carries a later or equal value
    _writeHlc(_clock.last());
}

void SyncStore::_writeHlc(const Hlc& value) {
    _x("INSERT INTO meta(k, v) VALUES('hlc', ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v",
       {value.toString()});
}

void SyncStore::_saveHlcLater() {
    if (_depth < 1) {
        _saveHlc();
        return;
    }
    _hlcToSave = _clock.last();
}

void SyncStore::_txFinish() {
    if (_playlistsChanged && !_mergingPlaylists) {
        _mergingPlaylists = true;
        try {
            _lists._mergePlaylists();
            _saveHlc();
        } catch (...) {
            _mergingPlaylists = false;
            throw;
        }
        _mergingPlaylists = false;
    }
    if (_hlcToSave) {
        _writeHlc(*_hlcToSave);
        _hlcToSave.reset();
    }
    _playlistsChanged = false;
    _x("COMMIT");
    _depth = 0;
}

void SyncStore::_forgetAfterRollback() {
    _log._lastOwnSeq.reset();
    _devices._ownRole.reset();
    _songs._trackRecords.clear();
}

void SyncStore::_forgetWrites() {
    _forgetAfterRollback();
    _songs._sharedAudio.reset();
    _songs._audioWritten.clear();
    ++_playlistGen;
    ++_changeCounter;
    ++_mergeGen;
    _log._trusted.reset();
    _songs._baseDeletions.reset();
    _songs._firstMerges.reset();
    _songs._currentMerges.reset();
    _songs._graph.reset();
}

void SyncStore::_afterRollback() {
    _forgetWrites();
    _hlcToSave.reset();
    _playlistsChanged = false;
}

void SyncStore::_fieldWritten(const std::string& kind) {
    if (kind == kinds::kTrack) {
        _songs._trackRecords.clear();
    } else if (kind == kinds::kDevice) {
        _devices._ownRole.reset();
    }
}

void SyncStore::_txRollback() {
    try {
        _x("ROLLBACK");
    } catch (...) {
        _afterRollback();
        _depth = 0;
        throw;
    }
    _afterRollback();
    _depth = 0;
}

// ---- records ----

SyncStore::Entities SyncStore::_entities(const QString& kind,
                                         const std::optional<std::vector<QString>>& ids) {
    Entities out;
    auto add = [&](SqlStatement::Cursor& c) {
        while (c.next()) {
            Json& rec = out[c.qtext(0)];
            if (rec.is_null()) rec = Json::object();
            rec[c.text(1)] = decodeValue(c.text(2));
        }
    };
    if (!ids) {
        auto c = _stmt("SELECT id, field, value FROM fields WHERE kind = ?").open({kind});
        add(c);
        return out;
    }
    if (ids->empty()) return out;
    // One statement for any number of ids: the ids travel as one JSON array.
    Json list = Json::array();
    for (const QString& id : *ids) list.push_back(id.toStdString());
    auto c = _stmt(
                 "SELECT id, field, value FROM fields WHERE kind = ? AND id IN "
                 "(SELECT value FROM json_each(?))")
                 .open({kind, encodeValue(list)});
    add(c);
    return out;
}

Json SyncStore::_record(const QString& kind, const QString& id) {
    Json rec = Json::object();
    auto c = _stmt("SELECT field, value FROM fields WHERE kind = ? AND id = ?").open({kind, id});
    bool any = false;
    while (c.next()) {
        rec[c.text(0)] = decodeValue(c.text(1));
        any = true;
    }
    return any ? rec : Json(nullptr);
}

// ---- device-local keys ----

std::optional<QString> SyncStore::localGet(const QString& key) {
    auto c = _stmt("SELECT v FROM meta WHERE k = ?").open({kLocalPrefix + key});
    if (!c.next()) return std::nullopt;
    return c.qtext(0);
}

void SyncStore::localSet(const QString& key, const std::optional<QString>& value) {
    if (!value) {
        _x("DELETE FROM meta WHERE k = ?", {kLocalPrefix + key});
    } else {
        _x("INSERT INTO meta(k, v) VALUES(?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v",
           {kLocalPrefix + key, *value});
    }
}

namespace {

// The keys with the prefix `p` are exactly those from it up to (not including) the prefix
// with its last character raised by one: a range the key index answers. None when that
// character is not ASCII (raising it could leave the range's collation).
std::optional<QString> prefixRangeEnd(const QString& p) {
    const QChar last = p.back();
    if (last.unicode() >= 0x7f) return std::nullopt;
    QString end = p;
    end.back() = QChar(last.unicode() + 1);
    return end;
}

}  // namespace

std::map<QString, QString> SyncStore::localList(const QString& prefix) {
    const QString p = kLocalPrefix + prefix;
    std::map<QString, QString> out;
    if (const auto end = prefixRangeEnd(p)) {
        auto c = _stmt("SELECT k, v FROM meta WHERE k >= ? AND k < ?").open({p, *end});
        while (c.next()) out.emplace_hint(out.end(), c.qtext(0).mid(p.size()), c.qtext(1));
        return out;
    }
    // substr counts characters; the bound length must be in characters too.
    const qint64 length = qint64(p.toStdU32String().size());
    auto c = _stmt("SELECT k, v FROM meta WHERE substr(k, 1, ?) = ?").open({length, p});
    while (c.next()) out[c.qtext(0).mid(p.size())] = c.qtext(1);
    return out;
}

QHash<QString, QString> SyncStore::localGetMany(const QStringList& keys) {
    QHash<QString, QString> out;
    if (keys.isEmpty()) return out;
    Json list = Json::array();
    for (const QString& key : keys) list.push_back((kLocalPrefix + key).toStdString());
    auto c = _stmt("SELECT m.k, m.v FROM json_each(?) AS j CROSS JOIN meta AS m ON m.k = j.value")
                 .open({encodeValue(list)});
    out.reserve(keys.size());
    while (c.next()) out.insert(c.qtext(0).mid(kLocalPrefix.size()), c.qtext(1));
    return out;
}

std::vector<std::pair<QString, QString>> SyncStore::localPage(const QString& prefix,
                                                             const std::optional<QString>& after, int limit) {
    const QString p = kLocalPrefix + prefix;
    const auto end = prefixRangeEnd(p);
    if (!end) throw ArgumentError(QStringLiteral("local key prefix must end in ASCII: ") + prefix);
    std::vector<std::pair<QString, QString>> out;
    auto c = after ? _stmt("SELECT k, v FROM meta WHERE k > ? AND k < ? ORDER BY k LIMIT ?")
                         .open({p + *after, *end, qint64(limit)})
                   : _stmt("SELECT k, v FROM meta WHERE k >= ? AND k < ? ORDER BY k LIMIT ?")
                         .open({p, *end, qint64(limit)});
    while (c.next()) out.emplace_back(c.qtext(0).mid(p.size()), c.qtext(1));
    return out;
}

QString selectionModeText(SelectionMode mode) {
    return mode == SelectionMode::all ? QStringLiteral("SelectionMode.all")
                                      : QStringLiteral("SelectionMode.selected");
}

}  // namespace orlun
