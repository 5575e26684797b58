// FileLibrary: reclaim of missing songs, replaced records, revived records and trash lists.

#include "sync/transfer/file_library.h"

#include "sync/transfer/transfer_keys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace orlun {

namespace keys = transfer_keys;

namespace {

QString kp(const char* prefix) { return QString::fromLatin1(prefix); }

// The id goes through the canonical lookup first, so an id merged into a live track counts as
// live. A track with no record and a deleted track both give false.
bool liveTrack(SyncStore& store, const QString& id) {
    const auto t = store.songs().track(store.songs().canonicalTrackId(id));
    return t && !t->deleted();
}

}  // namespace

// ---- reclaim ----

void FileLibrary::reclaim(const QString& trackId) {
    if (!_isBase()) throw StateError(QStringLiteral("取り戻すのはパソコンだけ"));
    const QString canonical = store.songs().canonicalTrackId(trackId);
    if (!store.songs().isTrackLive(canonical)) {
        throw StateError(QStringLiteral("消された曲は取り戻せない（先に「同期に戻す」）: ") + trackId);
    }
    // Only the presence of the key matters, the value carries nothing. Writing under the canonical
    // id is what lets _isReclaimPending and _placeReclaimed find the request from any merged id.
    store.localSet(kp(keys::kReclaim) + canonical, QStringLiteral("{}"));
}

bool FileLibrary::_isReclaimPending(const QString& trackId) {
    return _isBase() &&
           store.localGet(kp(keys::kReclaim) + store.songs().canonicalTrackId(trackId)).has_value();
}

std::set<QString> FileLibrary::reclaimPending() {
    std::set<QString> out;
    const auto entries = store.localList(kp(keys::kReclaim));
    for (const auto& [k, value] : entries) {
        const QString c = store.songs().canonicalTrackId(k);
        const auto rec = c == k ? record(c) : std::nullopt;
        // Reading the list also tidies it. A request survives only while its key is canonical, its
        // track is live and no file of the recorded size is on disk; otherwise its key is removed
        // here.
        const bool drop = c != k || (rec && _existsWithSize(*rec)) || !liveTrack(store, c);
        if (drop) {
            store.localSet(kp(keys::kReclaim) + k, std::nullopt);
        } else {
            out.insert(c);
        }
    }
    return out;
}

QString FileLibrary::_placeReclaimed(const sync::Track& track, const QString& source,
                                     const std::optional<LocalFileRecord>& rec,
                                     const QString& fileHash, qint64 size) {
    const QString c = store.songs().canonicalTrackId(track.id);
    // The request is cleared before either exit, so it does not stay pending even when the arrived
    // file turns out not to be needed.
    store.localSet(kp(keys::kReclaim) + c, std::nullopt);
    // If the recorded file is back at its path, it wins: the arrived file is deleted, the record
    // stays as it was and onReclaimed is not called.
    if (rec && _fileExists(rec->path)) {
        _tryDelete(source);
        return rec->path;
    }
    QString target = QDir(receiveDir).filePath(_safeRelPath(track));
    // An untracked file with the same hash and size already at the target is adopted in place,
    // which avoids a second copy under another name.
    if (_isUntrackedSame(target, fileHash, size)) {
        _tryDelete(source);
    } else {
        target = _unique(target);
        std::filesystem::create_directories(
            std::filesystem::path(QFile::encodeName(QFileInfo(target).absolutePath()).toStdString()));
        _moveFile(source, target);
    }
    // Records under other keys that belong to this track are dropped so that the one saved below
    // stands alone. Each removal raises recordsVersion, because replacedIds trusts its cache while
    // that number is unchanged.
    for (const QString& key : _keysOf(c)) {
        if (key == c) continue;
        store.localSet(kp(keys::kFile) + key, std::nullopt);
        ++recordsVersion;
    }
    _save(c, LocalFileRecord{target, fileHash, size, true});
    lastPlacementDiscarded = false;
    if (onReclaimed) onReclaimed(c, target);
    return target;
}

// ---- replaced records ----

void FileLibrary::markReplaced(const QString& oldTrackId, const QString& newTrackId) {
    // The checks come before unregisterAll and the write, so a refused call neither unregisters
    // the old song nor stores a replacement.
    const QString o = store.songs().canonicalTrackId(oldTrackId);
    const QString n = store.songs().canonicalTrackId(newTrackId);
    if (o == n) throw ArgumentError(QStringLiteral("前の曲と新しい曲が同じ曲です: ") + oldTrackId);
    if (!store.songs().isTrackLive(n)) {
        throw StateError(QStringLiteral("新しい曲が記録に無い（先に addTrack する）: ") + newTrackId);
    }
    if (!store.songs().isTrackLive(o)) {
        throw StateError(QStringLiteral("前の曲が記録に無い（もう消された）: ") + oldTrackId);
    }
    const auto rec = record(o);
    if (rec && !rec->owned) {
        throw StateError(QStringLiteral("前の曲は受け取ったコピー（自分の曲だけ置き換えられる）: ") +
                         oldTrackId);
    }
    // Refusing a new song that was itself replaced stops loops: after A is replaced by B,
    // replacing B by A throws.
    if (_replacedMap().count(n)) {
        throw StateError(QStringLiteral("新しい曲は、すでに置き換えた前の曲: ") + newTrackId);
    }
    // The old file must be unregistered first. _replacedMap deletes an entry whose old song still
    // has its recorded file on disk, so the mark would otherwise vanish at the next read.
    unregisterAll(o);
    Json v = Json::object();
    v["new"] = toStd(n);
    store.localSet(kp(keys::kReplaced) + o, QString::fromUtf8(jsonDump(v)));
    ++recordsVersion;
}

void FileLibrary::clearReplaced(const QString& trackId) {
    store.localSet(kp(keys::kReplaced) + store.songs().canonicalTrackId(trackId), std::nullopt);
    ++recordsVersion;
}

bool FileLibrary::isReplaced(const QString& trackId) {
    return replacedIds()->count(store.songs().canonicalTrackId(trackId)) > 0;
}

std::shared_ptr<const std::set<QString>> FileLibrary::replacedIds() {
    const qint64 counter = store.changeCounter();
    // Both numbers must match, since the map depends on the songs and on the file records.
    // FileTransfer::wantedHere compares the returned pointer, so handing out the same object also
    // keeps its cache valid.
    if (_replacedCache && _replacedCache->ids && _replacedCache->changeCounter == counter &&
        _replacedCache->recordsVersion == recordsVersion) {
        return _replacedCache->ids;
    }
    auto ids = std::make_shared<std::set<QString>>();
    for (const auto& [old, neu] : _replacedMap()) ids->insert(old);
    // The map may have tidied keys; the version it leaves is the one the set belongs to.
    _replacedCache = ReplacedCache{store.changeCounter(), recordsVersion, std::move(ids)};
    return _replacedCache->ids;
}

// Text that does not parse, is not an object or has no string under "new" gives nullopt, and
// _replacedMap then deletes the entry.
std::optional<QString> FileLibrary::_newOf(const QString& value) {
    const auto j = jsonParse(value.toUtf8());
    if (!j || !j->is_object()) return std::nullopt;
    const auto it = j->find("new");
    if (it == j->end() || !it->is_string()) return std::nullopt;
    return toQ(it->get<std::string>());
}

std::map<QString, QString> FileLibrary::_replacedMap() {
    const QString prefix = kp(keys::kReplaced);
    std::map<QString, QString> out;
    const auto entries = store.localList(prefix);
    for (const auto& [k, v] : entries) {
        const auto neu = _newOf(v);
        const QString c = store.songs().canonicalTrackId(k);
        // After a merge the entry moves to the canonical key. If that key already has an entry,
        // that one stands and the moved value is dropped.
        if (c != k) {
            store.localSet(prefix + k, std::nullopt);
            if (store.localGet(prefix + c) || !neu) continue;
            store.localSet(prefix + c, v);
            if (out.count(c)) continue;
        }
        bool keep = false;
        if (neu) {
            const auto rec = record(c);
            const bool fileHere = rec && _existsWithSize(*rec);
            const QString newCanonical = store.songs().canonicalTrackId(*neu);
            // An entry holds only while the old file is gone, both songs are live and they are
            // still different songs. If the two were merged into one, the mark goes.
            keep = !fileHere && liveTrack(store, c) && liveTrack(store, *neu) && newCanonical != c;
        }
        if (keep) {
            out[c] = *neu;
        } else {
            store.localSet(prefix + c, std::nullopt);
        }
    }
    return out;
}

// ---- revived records ----

int FileLibrary::remapRevived() {
    // Carries file records from dead tracks to the live track that resolveTrackId leads to, and
    // returns how many moved. Records with no live successor stay under their key, where
    // filesToTrash can find them.
    int moved = 0;
    const auto entries = store.localList(kp(keys::kFile));
    for (const auto& [k, value] : entries) {
        const QString c = store.songs().canonicalTrackId(k);
        if (liveTrack(store, c)) continue;
        const QString r = store.songs().resolveTrackId(c);
        if (r == c) continue;
        if (!liveTrack(store, r)) continue;
        if (_moveRecord(k, r, LocalFileRecord::decode(value))) ++moved;
    }
    return moved;
}

bool FileLibrary::_moveRecord(const QString& fromKey, const QString& toId, const LocalFileRecord& rec) {
    const auto existing = record(toId);
    if (existing && existing->path != rec.path) {
        // An owned file at the destination beats an unowned incoming one: the incoming record is
        // dropped, and its file is deleted only if it lies in the receive folder.
        if (!rec.owned && existing->owned) {
            if (isInReceiveDir(rec.path) && !_removeOurFile(rec.path)) return false;
            _save(fromKey, std::nullopt);
            return true;
        }
        if (!existing->owned) {
            // A failed delete returns false before any record changes, so a later remapRevived can
            // try again. When both files are owned, neither is deleted and the incoming record
            // takes over.
            if (isInReceiveDir(existing->path) && !_removeOurFile(existing->path)) return false;
        }
    }
    _save(fromKey, std::nullopt);
    _save(toId, rec);
    return true;
}

void FileLibrary::adoptPending() { _reconcileEdits(true, /*dropUnwritten=*/false); }

// ---- trash lists ----

bool FileLibrary::_trashable(const QString& id) {
    if (store.songs().canonicalTrackId(id) != id) return false;
    if (store.songs().isTrackLive(id)) return false;
    const auto mark = store.songs().trashMark(id);
    if (!mark) return false;
    if (store.songs().isTrackLive(store.songs().resolveTrackId(id))) return false;
    if (store.songs().trashRequestedBy(id) == store.deviceId()) return false;
    // The confirmation is tied to the mark's value. With "m1" confirmed and "m1" current nothing
    // is due, but a later mark "m2" makes the track trashable again.
    return store.localGet(kp(keys::kTrashed) + id) != mark;
}

std::map<QString, LocalFileRecord> FileLibrary::filesToTrash() {
    std::map<QString, LocalFileRecord> out;
    if (!_isBase()) return out;
    // Remapping first keeps a file off the list when its song lives on under another id.
    remapRevived();
    const auto entries = store.localList(kp(keys::kFile));
    for (const auto& [k, value] : entries) {
        if (!_trashable(k)) continue;
        const auto rec = record(k);
        if (rec && _existsWithSize(*rec)) out.emplace(k, *rec);
    }
    return out;
}

void FileLibrary::confirmTrashed(const QString& trackId) {
    const QString k = _keyFor(trackId).value_or(trackId);
    auto mark = store.songs().trashMark(k);
    if (!mark) mark = store.songs().trashMark(trackId);
    // The confirmation and the record removal share one _tx call so that they take effect
    // together. Without a mark only the record is dropped.
    store._tx([&] {
        if (mark) store.localSet(kp(keys::kTrashed) + k, *mark);
        _save(k, std::nullopt);
    });
}

}  // namespace orlun
