// StoreLog: the change log and the last-writer-wins reflection.

#include "sync/store/sync_store.h"

#include <algorithm>

#include <sqlite3.h>

namespace orlun {

namespace {

// Last writer wins in one statement: a stored value gives way only to a later clock (the
// clock texts sort as the clocks do, byte by byte on both sides).
constexpr char kUpsertNewerField[] =
    "INSERT INTO fields(kind, id, field, value, hlc) VALUES(?,?,?,?,?) "
    "ON CONFLICT(kind, id, field) DO UPDATE SET value = excluded.value, hlc = excluded.hlc "
    "WHERE excluded.hlc > fields.hlc";
// A deletion in one statement: once true it stays true, with the clock of its earliest
// deletion; a deletion replaces any other value whatever the clocks; between values that
// are not deletions the later clock wins, so every arrival order ends alike. Only a true
// value is the text `true`.
constexpr char kUpsertDeleted[] =
    "INSERT INTO fields(kind, id, field, value, hlc) VALUES(?,?,?,?,?) "
    "ON CONFLICT(kind, id, field) DO UPDATE SET value = excluded.value, hlc = excluded.hlc "
    "WHERE CASE WHEN fields.value = 'true' THEN excluded.value = 'true' AND excluded.hlc < fields.hlc "
    "ELSE excluded.value = 'true' OR excluded.hlc > fields.hlc END";
// A change already held (same origin and number) is left as it is.
constexpr char kInsertChange[] =
    "INSERT INTO changes(origin, seq, hlc, kind, id, data) VALUES(?,?,?,?,?,?) "
    "ON CONFLICT(origin, seq) DO NOTHING";

bool hasKey(const Json& map, const char* key) {
    return map.is_object() && map.contains(key);
}

}  // namespace

qint64 StoreLog::_nextOwnSeq() {
    if (!_lastOwnSeq) {
        auto c = _s._stmt("SELECT MAX(seq) AS m FROM changes WHERE origin = ?").open({_s._deviceId});
        _lastOwnSeq = c.next() && !c.isNull(0) ? c.integer(0) : 0;
    }
    return *_lastOwnSeq + 1;
}

Change StoreLog::_writeOwn(const QString& kind, const QString& id, const Json& fields) {
    Change change;
    change.origin = _s._deviceId;
    change.seq = _nextOwnSeq();
    change.hlc = _s._clock.now();
    change.kind = kind;
    change.id = id;
    change.data = fields.is_object() ? fields : Json::object();
    _store(change);
    return change;
}

Change StoreLog::_edit(const QString& kind, const QString& id, const Json& fields) {
    return _s._tx([&] {
        Change change = _writeOwn(kind, id, fields);
        _s._saveHlcLater();
        return change;
    });
}

bool StoreLog::_store(const Change& change) {
    _s._x(kInsertChange, {change.origin, change.seq, change.hlc.toString(), change.kind, change.id,
                       change.dataText()});
    if (sqlite3_changes(_s._db->handle()) == 0) return false;
    // The log holds this change from now on, whatever happens to the rest of this call.
    if (_lastOwnSeq && change.origin == _s._deviceId && change.seq > *_lastOwnSeq) {
        _lastOwnSeq = change.seq;
    }
    _reflect(change);
    ++_s._changeCounter;

    const bool isTrack = change.kind == QLatin1String(kinds::kTrack);
    if (change.kind == QLatin1String(kinds::kPlaylist)) {
        ++_s._playlistGen;
        _s._playlistsChanged = true;
    } else {
        if (change.kind == QLatin1String(kinds::kRow)) ++_s._rowGen;
        if (!_s._playlistsChanged && (isTrack || change.kind == QLatin1String(kinds::kRow)) &&
            _s.lists()._plTouches(change)) {
            _s._playlistsChanged = true;
        }
    }
    const bool mergeRelevant =
        (isTrack && (hasKey(change.data, "mergedInto") || isTrue(fieldOf(change.data, "deleted")) ||
                     hasKey(change.data, "audioHash"))) ||
        (change.kind == QLatin1String(kinds::kDevice) && hasKey(change.data, "role"));
    if (mergeRelevant) {
        ++_s._mergeGen;
        _s.songs()._noteForIndexes(change);
    }
    return true;
}

bool StoreLog::_reflectField(const std::string& kind, const std::string& id, const std::string& field,
                              const Json& value, const std::string& hlc) {
    _s._fieldWritten(kind);
    std::string text = encodeValue(value);
    if (field == "deleted") {
        _s._stmt(kUpsertDeleted).runTexts({kind, id, field, text, hlc});
        return sqlite3_changes(_s._db->handle()) != 0;
    }
    if (_upsertNewerField == nullptr) _upsertNewerField = &_s._stmt(kUpsertNewerField);
    _upsertNewerField->runTexts({kind, id, field, text, hlc});
    if (sqlite3_changes(_s._db->handle()) == 0) return false;
    if (field == "audioHash") _s.songs()._noteAudioWritten(std::move(text));
    return true;
}

void StoreLog::_reflect(const Change& change) {
    const QString& o = change.origin;
    const QString& k = change.kind;
    const QString& i = change.id;
    const Json& f = change.data;
    if (!f.is_object()) return;

    if (k == QLatin1String(kinds::kCount)) {
        const auto n = jsonInteger(fieldOf(f, "n"));
        if (n && *n >= 0) {
            _s._x("INSERT INTO counters(id, device, n) VALUES(?,?,?) "
               "ON CONFLICT(id, device) DO UPDATE SET n = MAX(n, excluded.n)",
               {i, o, std::min(*n, SyncStore::kMaxPlayCount)});
        }
        return;
    }
    if (k == QLatin1String(kinds::kSel)) {
        const qsizetype slash = i.indexOf(QLatin1Char('/'));
        const QString d = slash < 0 ? i : i.left(slash);
        if (o != d && !isTrustedBase(o)) return;
        if (f.contains("device")) {
            const auto dev = textOf(f["device"]);
            if (!dev || *dev != d) return;
        }
    }
    if (k == QLatin1String(kinds::kDevice) && i != o) return;

    const std::string h = change.hlc.toString().toStdString();
    const std::string kindText = k.toStdString();
    const std::string idText = i.toStdString();
    const bool dropBaseOnly = k == QLatin1String(kinds::kTrack) && !isTrustedBase(o);
    for (auto it = f.begin(); it != f.end(); ++it) {
        const std::string& name = it.key();
        if (dropBaseOnly) {
            if (name == "trashFiles") continue;
            if (name == "deleted" && isTrue(it.value())) continue;
        }
        _reflectField(kindText, idText, name, it.value(), h);
    }
}

}  // namespace orlun
