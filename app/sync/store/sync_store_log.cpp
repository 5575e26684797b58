// SyncStore: the change log, the last-writer-wins reflection and the merge indexes.

#include "sync/store/sync_store.h"

#include <algorithm>

#include <sqlite3.h>

namespace orlun {

namespace {

constexpr char kSelectField[] =
    "SELECT value, hlc FROM fields WHERE kind = ? AND id = ? AND field = ?";
constexpr char kUpsertField[] =
    "INSERT INTO fields(kind, id, field, value, hlc) VALUES(?,?,?,?,?) "
    "ON CONFLICT(kind, id, field) DO UPDATE SET value = excluded.value, hlc = excluded.hlc";
// Last writer wins in one statement: a stored value gives way only to a later clock (the
// clock texts sort as the clocks do, byte by byte on both sides).
constexpr char kUpsertNewerField[] =
    "INSERT INTO fields(kind, id, field, value, hlc) VALUES(?,?,?,?,?) "
    "ON CONFLICT(kind, id, field) DO UPDATE SET value = excluded.value, hlc = excluded.hlc "
    "WHERE excluded.hlc > fields.hlc";
// A change already held (same origin and number) is left as it is.
constexpr char kInsertChange[] =
    "INSERT INTO changes(origin, seq, hlc, kind, id, data) VALUES(?,?,?,?,?,?) "
    "ON CONFLICT(origin, seq) DO NOTHING";

// Makes a shared index private to the store before it is changed (a graph in use keeps the
// snapshot it was built over).
template <class T>
T& mutableIndex(std::shared_ptr<T>& p) {
    if (p.use_count() > 1) p = std::make_shared<T>(*p);
    return *p;
}

bool hasKey(const Json& map, const char* key) {
    return map.is_object() && map.contains(key);
}

}  // namespace

qint64 SyncStore::_nextOwnSeq() {
    if (!_lastOwnSeq) {
        auto c = _stmt("SELECT MAX(seq) AS m FROM changes WHERE origin = ?").open({_deviceId});
        _lastOwnSeq = c.next() && !c.isNull(0) ? c.integer(0) : 0;
    }
    return *_lastOwnSeq + 1;
}

Change SyncStore::_writeOwn(const QString& kind, const QString& id, const Json& fields) {
    Change change;
    change.origin = _deviceId;
    change.seq = _nextOwnSeq();
    change.hlc = _clock.now();
    change.kind = kind;
    change.id = id;
    change.data = fields.is_object() ? fields : Json::object();
    _store(change);
    return change;
}

Change SyncStore::_edit(const QString& kind, const QString& id, const Json& fields) {
    return _tx([&] {
        Change change = _writeOwn(kind, id, fields);
        _saveHlcLater();
        return change;
    });
}

bool SyncStore::_store(const Change& change) {
    _x(kInsertChange, {change.origin, change.seq, change.hlc.toString(), change.kind, change.id,
                       change.dataText()});
    if (sqlite3_changes(_db->handle()) == 0) return false;
    // The log holds this change from now on, whatever happens to the rest of this call.
    if (_lastOwnSeq && change.origin == _deviceId && change.seq > *_lastOwnSeq) {
        _lastOwnSeq = change.seq;
    }
    _reflect(change);
    ++_changeCounter;

    const bool isTrack = change.kind == QLatin1String(kinds::kTrack);
    if (change.kind == QLatin1String(kinds::kPlaylist)) {
        ++_playlistGen;
        _playlistsChanged = true;
    } else {
        if (change.kind == QLatin1String(kinds::kRow)) ++_rowGen;
        if (!_playlistsChanged && (isTrack || change.kind == QLatin1String(kinds::kRow)) &&
            _plTouches(change)) {
            _playlistsChanged = true;
        }
    }
    const bool mergeRelevant =
        (isTrack && (hasKey(change.data, "mergedInto") || isTrue(fieldOf(change.data, "deleted")) ||
                     hasKey(change.data, "audioHash"))) ||
        (change.kind == QLatin1String(kinds::kDevice) && hasKey(change.data, "role"));
    if (mergeRelevant) {
        ++_mergeGen;
        _graph.reset();
        _noteForIndexes(change);
    }
    return true;
}

void SyncStore::_fieldWritten(const std::string& kind) {
    if (kind == kinds::kTrack) {
        _trackRecords.clear();
    } else if (kind == kinds::kDevice) {
        _ownRole.reset();
    }
}

bool SyncStore::_reflectField(const std::string& kind, const std::string& id, const std::string& field,
                              const Json& value, const std::string& hlc) {
    _fieldWritten(kind);
    if (field != "deleted") {
        std::string text = encodeValue(value);
        if (_upsertNewerField == nullptr) _upsertNewerField = &_stmt(kUpsertNewerField);
        _upsertNewerField->runTexts({kind, id, field, text, hlc});
        if (sqlite3_changes(_db->handle()) == 0) return false;
        if (_sharedAudio && field == "audioHash") _audioWritten.push_back(std::move(text));
        return true;
    }
    std::optional<std::string> storedValue;
    std::string storedHlc;
    {
        auto c = _stmt(kSelectField).open({kind, id, field});
        if (c.next()) {
            storedValue = c.text(0);
            storedHlc = c.text(1);
        }
    }
    if (storedValue && *storedValue == "true") {
        // Once true it stays true, with the clock of its earliest deletion.
        if (isTrue(value) && hlc < storedHlc) {
            _x("UPDATE fields SET hlc = ? WHERE kind = ? AND id = ? AND field = ?",
               {hlc, kind, id, field});
        }
        return false;
    }
    // A deletion replaces any other value whatever the clocks; between values that are not
    // deletions the later clock wins, so every arrival order ends alike.
    if (storedValue && !isTrue(value) && hlc <= storedHlc) return false;
    _x(kUpsertField, {kind, id, field, encodeValue(value), hlc});
    return true;
}

void SyncStore::_reflect(const Change& change) {
    const QString& o = change.origin;
    const QString& k = change.kind;
    const QString& i = change.id;
    const Json& f = change.data;
    if (!f.is_object()) return;

    if (k == QLatin1String(kinds::kCount)) {
        const auto n = jsonInteger(fieldOf(f, "n"));
        if (n && *n >= 0) {
            _x("INSERT INTO counters(id, device, n) VALUES(?,?,?) "
               "ON CONFLICT(id, device) DO UPDATE SET n = MAX(n, excluded.n)",
               {i, o, std::min(*n, kMaxPlayCount)});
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

// ---- merge indexes ----

void SyncStore::_ensureIndexes() {
    if (!_baseDeletions) {
        auto index = std::make_shared<MergeInputs::BaseDeletions>();
        QHash<QString, bool> isBase;
        auto c = _stmt(
                     "SELECT id, origin, hlc, data FROM changes WHERE kind = 'track' AND "
                     "data LIKE '%\"deleted\":true%'")
                     .open({});
        while (c.next()) {
            const QString origin = c.qtext(1);
            auto known = isBase.constFind(origin);
            if (known == isBase.constEnd()) {
                known = isBase.insert(origin, roleOf(origin) == QStringLiteral("base"));
            }
            if (!*known) continue;
            const auto data = parseJsonText(c.text(3));
            if (!data || !data->is_object() || !isTrue(fieldOf(*data, "deleted"))) continue;
            const QString id = c.qtext(0);
            const QString h = c.qtext(2);
            auto e = index->find(id);
            if (e == index->end()) {
                index->insert(id, {h, h});
            } else {
                if (h < e->first) e->first = h;
                if (e->second < h) e->second = h;
            }
        }
        _baseDeletions = std::move(index);
    }
    if (!_firstMerges) {
        auto index = std::make_shared<MergeInputs::FirstMerges>();
        auto c = _stmt(
                     "SELECT id, hlc, data FROM changes WHERE kind = 'track' AND "
                     "data LIKE '%\"mergedInto\"%'")
                     .open({});
        while (c.next()) {
            const auto data = parseJsonText(c.text(2));
            if (!data || !data->is_object()) continue;
            const auto target = textOf(fieldOf(*data, "mergedInto"));
            if (!target) continue;
            const QString key = MergeInputs::edgeKey(c.qtext(0), *target);
            const QString h = c.qtext(1);
            auto e = index->find(key);
            if (e == index->end()) {
                index->insert(key, h);
            } else if (h < *e) {
                *e = h;
            }
        }
        _firstMerges = std::move(index);
    }
    if (!_currentMerges) {
        auto index = std::make_shared<MergeInputs::CurrentMerges>();
        auto c = _stmt("SELECT id, value FROM fields WHERE kind = 'track' AND field = 'mergedInto'")
                     .open({});
        while (c.next()) {
            const QString id = c.qtext(0);
            const auto target = textOf(decodeValue(c.text(1)));
            if (target && *target < id) index->emplace(id, *target);
        }
        _currentMerges = std::move(index);
    }
}

void SyncStore::_noteForIndexes(const Change& change) {
    if (change.kind == QLatin1String(kinds::kDevice)) {
        _baseDeletions.reset();
        return;
    }
    const QString h = change.hlc.toString();
    if (_baseDeletions && isTrue(fieldOf(change.data, "deleted")) &&
        roleOf(change.origin) == QStringLiteral("base")) {
        auto& index = mutableIndex(_baseDeletions);
        auto e = index.find(change.id);
        if (e == index.end()) {
            index.insert(change.id, {h, h});
        } else {
            if (h < e->first) e->first = h;
            if (e->second < h) e->second = h;
        }
    }
    if (hasKey(change.data, "mergedInto")) _currentMerges.reset();
    if (_firstMerges) {
        if (const auto target = textOf(fieldOf(change.data, "mergedInto"))) {
            auto& index = mutableIndex(_firstMerges);
            const QString key = MergeInputs::edgeKey(change.id, *target);
            auto e = index.find(key);
            if (e == index.end()) {
                index.insert(key, h);
            } else if (h < *e) {
                *e = h;
            }
        }
    }
}

}  // namespace orlun
