// FileLibrary: tag edits of songs (edit marks of received copies, owned songs under edit,
// adoption of an edited copy).

#include "sync/transfer/file_library.h"
#include "core/json_field.h"

#include "core/path_key.h"
#include "fingerprint/audio_fingerprint.h"
#include "sync/store/change.h"
#include "sync/transfer/transfer_keys.h"
#include "sync/transfer/transfer_paths.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <filesystem>

namespace orlun {

namespace keys = transfer_keys;

namespace {

// Keeps account of tag edits on songs. Before a received copy is edited, a JSON mark with the file
// hash and tags of that moment goes into the device-local store under the song's canonical id.
// Adoption then compares the re-read file with the song: the same audio revises the song,
// different audio makes a new owned song, and either way the marks are cleared last. Edits of
// owned songs live in an in-memory set instead. Marks left by an unfinished edit are listed by one
// method and sorted out by another, and editsVersion rises as marks or the set change so that the
// cached id set is rebuilt.
QString editingPrefix() { return QString::fromLatin1(keys::kEditing); }

// Sets one editable tag of a TrackInfo from a JSON value (null or a wrong kind clears it).
void setTag(sync::TrackInfo& info, const QString& name, const Json& v) {
    const auto text = [&]() -> std::optional<QString> { return textOf(v); };
    const auto integer = [&]() -> std::optional<qint64> { return jsonInt64(v); };
    if (name == QLatin1String("title")) info.title = text();
    else if (name == QLatin1String("artist")) info.artist = text();
    else if (name == QLatin1String("album")) info.album = text();
    else if (name == QLatin1String("albumArtist")) info.albumArtist = text();
    else if (name == QLatin1String("composer")) info.composer = text();
    else if (name == QLatin1String("genre")) info.genre = text();
    else if (name == QLatin1String("year")) info.year = integer();
    else if (name == QLatin1String("trackNumber")) info.trackNumber = integer();
    else if (name == QLatin1String("trackTotal")) info.trackTotal = integer();
    else if (name == QLatin1String("discNumber")) info.discNumber = integer();
    else if (name == QLatin1String("discTotal")) info.discTotal = integer();
}

// Writes the form that _decodeMark parses back, milliseconds included: 0 becomes
// 1970-01-01T00:00:00.000Z.
QString isoUtc(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

}  // namespace

// ---- marks ----

QString FileLibrary::_sameFileKey(const QString& path) {
    QString p = normalisedAbsolute(path);
    // On macOS /var is a link to /private/var, so one file can arrive under both spellings.
    // Dropping the 8 characters of "/private" turns /private/var/x into /var/x.
    if (p.startsWith(QStringLiteral("/private/var/"))) p = p.mid(8);
    // Case is kept: two names that differ in case are two files here.
    return pathKeyNfc(p);
}

// Gathers what an edit of a received copy needs and refuses with StateError unless the record
// exists, is not owned, names the same file as the given path, and belongs to a live song. Both
// beginEditCopy and adoptEditedCopy pass through here, so the conditions are checked again when
// the edit ends.
FileLibrary::EditableCopy FileLibrary::_editableCopy(const QString& trackId, const QString& path) {
    EditableCopy copy;
    copy.canonical = store.songs().canonicalTrackId(trackId);
    auto key = _keyFor(copy.canonical);
    if (!key) key = _keyFor(trackId);
    const auto rec = key ? _decodeAt(*key) : std::nullopt;
    if (!rec || rec->owned) {
        throw StateError(QStringLiteral("受け取ったコピーではない: ") + trackId);
    }
    if (_sameFileKey(rec->path) != _sameFileKey(path)) {
        throw StateError(QStringLiteral("受け取ったコピーの場所と違う: ") + path);
    }
    auto track = store.songs().track(copy.canonical);
    if (!track || !store.songs().isTrackLive(copy.canonical)) {
        throw StateError(QStringLiteral("曲の記録が無い: ") + trackId);
    }
    // The record may lie under a merged id rather than the canonical one; the key is kept so that
    // _adoptEdit can move the record.
    copy.key = *key;
    copy.record = *rec;
    copy.track = std::move(*track);
    return copy;
}

// A mark is usable only with a string "base". The other fields are optional: an unreadable time
// leaves atMs empty, and without a "tags" object _adoptEdit treats each tag as changed.
std::optional<FileLibrary::EditMark> FileLibrary::_decodeMark(const QString& text) {
    const auto j = jsonParse(text.toUtf8());
    if (!j || !j->is_object()) return std::nullopt;
    const auto base = j->find("base");
    if (base == j->end() || !base->is_string()) return std::nullopt;
    EditMark mark;
    mark.base = toQ(base->get<std::string>());
    const auto at = j->find("at");
    if (at != j->end() && at->is_string()) {
        const QDateTime t = QDateTime::fromString(toQ(at->get<std::string>()), Qt::ISODateWithMs);
        if (t.isValid()) mark.atMs = t.toMSecsSinceEpoch();
    }
    const auto cleared = j->find("cleared");
    if (cleared != j->end()) mark.cleared = StoreSongs::_clearedTagsOf(*cleared);
    const auto tags = j->find("tags");
    if (tags != j->end() && tags->is_object()) mark.tags = *tags;
    return mark;
}

// Expects a canonical id. A mark stays under the id that was canonical when the edit began, so
// after a merge it is found by resolving its key; the first match decides.
std::optional<FileLibrary::EditMark> FileLibrary::_editMark(const QString& id) {
    for (const auto& [key, value] : store.localList(editingPrefix())) {
        if (key == id || store.songs().canonicalTrackId(key) == id) return _decodeMark(value);
    }
    return std::nullopt;
}

// Removes each mark that resolves to the id, since merged songs may have brought along several.
void FileLibrary::_clearEditing(const QString& id) {
    for (const auto& [key, value] : store.localList(editingPrefix())) {
        if (key == id || store.songs().canonicalTrackId(key) == id) {
            store.localSet(editingPrefix() + key, std::nullopt);
        }
    }
    ++editsVersion;
}

// The cached set holds while both counters stand still. The store's counter matters as well as
// editsVersion, because a merge can change the canonical id of a mark's key without touching a
// mark. The reference points into the cache, and a later rebuild replaces its contents.
const std::set<QString>& FileLibrary::_editingIds() {
    const qint64 counter = store.changeCounter();
    if (!_editingCache || _editingCache->editsVersion != editsVersion ||
        _editingCache->changeCounter != counter) {
        std::set<QString> ids;
        for (const auto& [key, value] : store.localList(editingPrefix())) {
            ids.insert(store.songs().canonicalTrackId(key));
        }
        _editingCache = EditingCache{editsVersion, counter, std::move(ids)};
    }
    return _editingCache->ids;
}

bool FileLibrary::isEditing(const QString& trackId) {
    const QString canonical = store.songs().canonicalTrackId(trackId);
    return _editingIds().count(canonical) > 0 || ownedEditing.count(canonical) > 0;
}

std::set<QString> FileLibrary::editingTrackIds() {
    std::set<QString> out = _editingIds();
    out.insert(ownedEditing.begin(), ownedEditing.end());
    return out;
}

// Writes no mark to the store, unlike beginEditCopy. The set does not count, so one endEditOwned
// undoes several begins for the same id.
void FileLibrary::beginEditOwned(const QString& trackId) {
    ownedEditing.insert(store.songs().canonicalTrackId(trackId));
    ++editsVersion;
}

void FileLibrary::endEditOwned(const QString& trackId) {
    ownedEditing.erase(store.songs().canonicalTrackId(trackId));
    ++editsVersion;
}

// Must run before the file is written: the snapshot taken here is what adoption and reconciliation
// later compare against. Beginning again under the same canonical id overwrites the earlier mark.
void FileLibrary::beginEditCopy(const QString& trackId, const QString& path) {
    const EditableCopy copy = _editableCopy(trackId, path);
    Json tags = Json::object();
    for (const char* name : sync::kEditableTags) {
        const auto it = copy.track.fields.find(name);
        // An absent tag is stored as null, so it compares equal to a tag that the re-read file
        // also lacks.
        tags[name] = it == copy.track.fields.end() ? Json() : *it;
    }
    QStringList cleared;
    for (const QString& name : StoreSongs::clearedTagsOfFields(copy.track.fields)) cleared << name;
    // Sorting gives the same text for the same set: genre and album become "album,genre".
    cleared.sort();
    Json mark = Json::object();
    mark["base"] = toStd(copy.record.fileHash);
    mark["at"] = toStd(isoUtc(_nowMs()));
    mark["tags"] = std::move(tags);
    mark["cleared"] = toStd(cleared.join(QLatin1Char(',')));
    store.localSet(editingPrefix() + copy.canonical, QString::fromUtf8(jsonDump(mark)));
    ++editsVersion;
}

void FileLibrary::cancelEditCopy(const QString& trackId) {
    _clearEditing(store.songs().canonicalTrackId(trackId));
}

// ---- adoption ----

QString FileLibrary::adoptEditedCopy(const QString& trackId, const QString& path,
                                     const sync::TrackInfo& info) {
    const EditableCopy copy = _editableCopy(trackId, path);
    const QFileInfo file(path);
    // The info must come from the file as it now stands; a different size shows that the file
    // changed after it was read.
    if (!file.exists() || !file.isFile() || file.size() != info.size) {
        throw StateError(QStringLiteral("ファイルの大きさが読み直した値と違う: ") + path);
    }
    QString result;
    const auto audio = copy.track.fields.find("audioHash");
    // A song without an audioHash counts as different audio and takes the new-song path.
    const bool sameAudio = audio != copy.track.fields.end() && textOf(*audio) == info.audioHash;
    if (sameAudio) {
        // Identical bytes mean nothing was written, so song and record stay as they are and the
        // marks alone are cleared.
        if (copy.record.fileHash == info.fileHash) {
            result = copy.canonical;
        } else {
            result = _adoptEdit(copy, info, _editMark(copy.canonical));
        }
    } else {
        result = _adoptAsNewSong(copy, info);
    }
    // Comes after the adoption, which reads the mark. If adoption throws, the mark survives and
    // the edit can still be found as unfinished.
    _clearEditing(copy.canonical);
    return result;
}

QString FileLibrary::_adoptEdit(const EditableCopy& copy, const sync::TrackInfo& info,
                                const std::optional<EditMark>& mark) {
    const std::optional<Json> tags = mark ? mark->tags : std::nullopt;
    const std::set<QString> clearedAtStart = mark ? mark->cleared : std::set<QString>{};
    // Passes on what the edit changed and gives null for the rest. With title "A" in the snapshot,
    // a re-read "A" yields null and "B" yields "B". A tag that was in the cleared set at the start
    // is passed even when equal to the snapshot.
    const auto changed = [&](const QString& name, const Json& value) -> Json {
        if (tags) {
            const auto it = tags->find(toStd(name));
            const Json before = it == tags->end() ? Json() : *it;
            if (before == value && !clearedAtStart.count(name)) return Json();
        }
        return value;
    };
    sync::TrackInfo revised;
    revised.audioHash = info.audioHash;
    revised.fileHash = info.fileHash;
    revised.size = info.size;
    revised.format = info.format;
    std::set<QString> edited;
    for (const char* n : sync::kEditableTags) {
        const QString name = QString::fromLatin1(n);
        const Json value = changed(name, info.tag(name));
        setTag(revised, name, value);
        // Names tags that were given a new value; removed ones are carried by clearedTags instead.
        if (!info.tag(name).is_null() && !value.is_null()) edited.insert(name);
    }
    const auto duration = copy.track.durationMs();
    // A positive duration already on the song is left alone; with none or 0 stored, the value from
    // the file is supplied.
    revised.durationMs = duration && *duration > 0 ? std::nullopt : info.durationMs;
    const auto rel = copy.track.fields.find("relPath");
    if (rel != copy.track.fields.end()) revised.relPath = textOf(*rel);
    revised.clearedTags = info.clearedTags;
    // A list supplied by the caller wins over the computed one. With neither a list nor a
    // snapshot, no claim is made about which tags were edited.
    if (info.editedTags) revised.editedTags = info.editedTags;
    else if (tags) revised.editedTags = edited;

    // Song and file record change in one transaction, so the record's hash cannot get ahead of the
    // song's. A record under a merged id moves to the canonical id, and the copy stays unowned.
    store._tx([&] {
        store.songs().reviseEditedTrack(copy.canonical, revised, copy.record.fileHash);
        if (copy.key != copy.canonical) _save(copy.key, std::nullopt);
        _save(copy.canonical, LocalFileRecord{copy.record.path, info.fileHash, info.size, false});
    });
    return copy.canonical;
}

// Different audio is a different song: the file leaves the old song, becomes an owned file of the
// new one, and the old id gets a replaced mark that points to it.
QString FileLibrary::_adoptAsNewSong(const EditableCopy& copy, const sync::TrackInfo& info) {
    const QString result = store._tx([&] {
        sync::TrackInfo fresh = info;
        const auto rel = copy.track.fields.find("relPath");
        fresh.relPath = rel != copy.track.fields.end() ? textOf(*rel) : std::nullopt;
        // These lists describe changes against the old song and have no meaning for a newly added
        // one.
        fresh.clearedTags.clear();
        fresh.editedTags.reset();
        const QString newId = store.songs().addTrack(fresh, std::nullopt, false);
        const QString newCanonical = store.songs().canonicalTrackId(newId);
        const QString replaced = QString::fromLatin1(keys::kReplaced);
        // The added song may resolve to one that already bears a replaced mark; it now has a file
        // here, so the mark goes.
        if (store.localGet(replaced + newCanonical)) store.localSet(replaced + newCanonical, std::nullopt);
        unregisterAll(copy.canonical);
        registerOwned(newCanonical, copy.record.path, info.fileHash, info.size);

        // A received lyrics file beside the copy follows it to the new song.
        const QString lrcPrefix = QString::fromLatin1(keys::kLyrics);
        if (const auto value = store.localGet(lrcPrefix + copy.canonical)) {
            const LocalFileRecord lyrics = LocalFileRecord::decode(*value);
            // For a copy at a/song.mp3 this is a/song.lrc; lyrics stored elsewhere stay with the
            // old song.
            const QString beside = withoutExtension(copy.record.path) + QStringLiteral(".lrc");
            if (!lyrics.owned && _pathKey(lyrics.path) == _pathKey(beside) && _fileExists(lyrics.path)) {
                // Released first, so that two songs' records do not name the same lyrics file.
                _saveLyrics(copy.canonical, std::nullopt);
                registerLyrics(newCanonical, lyrics.path);
            }
        }
        Json v = Json::object();
        v["new"] = toStd(newCanonical);
        store.localSet(replaced + copy.canonical, QString::fromUtf8(jsonDump(v)));
        return newId;
    });
    // Reached only if the transaction did not throw.
    ++recordsVersion;
    return store.songs().canonicalTrackId(result);
}

// ---- unfinished edits ----

std::vector<PendingEditCopy> FileLibrary::pendingEditCopies() {
    std::vector<PendingEditCopy> out;
    // Listed before the loop, which deletes entries as it goes.
    const auto entries = store.localList(editingPrefix());
    for (const auto& [key, value] : entries) {
        const auto mark = _decodeMark(value);
        const QString root = store.songs().canonicalTrackId(key);
        const auto recKey = _keyFor(root);
        const auto rec = recKey ? _decodeAt(*recKey) : std::nullopt;
        const bool live = store.songs().isTrackLive(root);
        // Marks that can no longer lead to an adoption are deleted on the way. One whose file is
        // merely missing is kept but not listed.
        if (!mark || !rec || rec->owned || !live) {
            store.localSet(editingPrefix() + key, std::nullopt);
            ++editsVersion;
            continue;
        }
        if (_fileExists(rec->path)) out.push_back(PendingEditCopy{root, rec->path, mark->base});
    }
    return out;
}

// Drops marks that no longer stand for an unfinished edit. With dropMissing false, a mark whose
// recorded file is absent is left untouched; with dropUnwritten false, files are not hashed.
void FileLibrary::_reconcileEdits(bool dropMissing, bool dropUnwritten) {
    const auto entries = store.localList(editingPrefix());
    for (const auto& [key, value] : entries) {
        const auto mark = _decodeMark(value);
        const QString root = store.songs().canonicalTrackId(key);
        const auto recKey = _keyFor(root);
        const auto rec = recKey ? _decodeAt(*recKey) : std::nullopt;
        const bool missing = rec && !_fileExists(rec->path);
        if (missing && !dropMissing) continue;
        bool drop = missing || !mark || !rec || rec->owned || !store.songs().isTrackLive(root);
        if (!drop && dropUnwritten) {
            try {
                // A hash equal to the base means the edit never changed the file. The mark and
                // record can be dereferenced because drop is already true when either is absent.
                drop = hashTrackFileSync(rec->path).fileHash == mark->base;
            } catch (const std::filesystem::filesystem_error&) {
                // A file that cannot be read proves nothing about the edit, so its mark is kept.
                drop = false;
            }
        }
        if (drop) {
            store.localSet(editingPrefix() + key, std::nullopt);
            ++editsVersion;
        }
    }
}

}  // namespace orlun
