/*
 * Keeps the records of which local file holds which track, and answers from them what can be
 * served, what another device is given and what still has to be fetched. Records sit in the
 * store's local key/value area under a track id that may since have been merged into another, so
 * lookups go through _keyFor() or _keysOf(). A record is a claim about the disk, and present() and
 * filesOf() check it against the file before reporting it. Writing or removing a record here also
 * raises recordsVersion, while two lazily built sets are reused until the store's change counter
 * moves.
 */
#include "sync/transfer/file_library.h"

#include "core/clock.h"
#include "core/path_key.h"
#include "sync/store/change.h"
#include "sync/transfer/transfer_keys.h"
#include "sync/transfer/transfer_paths.h"

#include <QFileInfo>
#include <algorithm>

namespace orlun {

namespace keys = transfer_keys;

namespace {

QString kp(const char* prefix) { return QString::fromLatin1(prefix); }

std::optional<QString> fieldText(const sync::Track& t, const char* name) {
    const auto it = t.fields.find(name);
    if (it == t.fields.end()) return std::nullopt;
    return textOf(*it);
}

// A missing field or one that is not a boolean counts as false.
bool fieldTrue(const sync::Track& t, const char* name) {
    const auto it = t.fields.find(name);
    return it != t.fields.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// lyricsDir is computed from the member receiveDir, since the parameter has been moved from by
// then; receiveDir must therefore stay declared before lyricsDir in the class.
FileLibrary::FileLibrary(SyncStore& store_, QString partialDir_, QString receiveDir_,
                         const Clock* clock)
    : store(store_),
      receiveDir(std::move(receiveDir_)),
      partialDir(std::move(partialDir_)),
      lyricsDir(normalisedAbsolute(receiveDir + QStringLiteral("/.lyrics"))),
      replaceOwnedFile(&FileLibrary::defaultReplaceOwnedFile),
      lyricsChanges(std::make_unique<LyricsChangeSource>()),
      replaceOwnedLyricsFile(&FileLibrary::defaultReplaceOwnedFile),
      _clock(clock) {
    const QString receive = normalisedAbsolute(receiveDir);
    const QString partial = normalisedAbsolute(partialDir);
    // With equal folders isInReceiveDir() would reject every path, since it leaves out whatever
    // lies in partialDir. A partialDir inside receiveDir is allowed.
    if (receive == partial) {
        throw FileLibraryArgumentError(
            QStringLiteral("partialDir"), partialDir,
            QStringLiteral("receiveDir と同じフォルダにはできない（中に置くか、別のフォルダにする）"));
    }
    // Neither folder may contain the other: with receiveDir "/m", a partialDir of "/m/.lyrics/tmp"
    // is refused.
    if (lyricsDir == receive || lyricsDir == partial || isStrictlyInside(lyricsDir, partial) ||
        isStrictlyInside(partial, lyricsDir)) {
        throw FileLibraryArgumentError(
            QStringLiteral("lyricsDir"), lyricsDir,
            QStringLiteral("receiveDir・partialDir と同じフォルダ・その中にはできない"));
    }
    // Comes after both checks, so a rejected folder layout throws before any reconciling starts.
    _reconcileEdits(/*dropMissing=*/false);
}

FileLibrary::~FileLibrary() = default;

qint64 FileLibrary::_nowMs() const { return (_clock ? *_clock : Clock::system()).nowMs(); }

std::optional<QString> FileLibrary::_local(const QString& prefix, const QString& id) {
    return store.localGet(prefix + id);
}

void FileLibrary::_setLocal(const QString& prefix, const QString& id,
                            const std::optional<QString>& value) {
    store.localSet(prefix + id, value);
}

// ---- keys ----

QString FileLibrary::_pathKey(const QString& path) {
    // Case is kept: two names that differ in case are two files here.
    return pathKeyNfc(normalisedAbsolute(path));
}

bool FileLibrary::_isBase() {
    return store.devices().roleOf(store.deviceId()) == QStringLiteral("base");
}

// Finds the one id under which a record for this track is stored: the given id, then the canonical
// one, then the other aliases. Returns nullopt when none of them has a record.
std::optional<QString> FileLibrary::_keyFor(const QString& id) {
    const QString file = kp(keys::kFile);
    if (store.localGet(file + id)) return id;
    const QString canonical = store.songs().canonicalTrackId(id);
    std::vector<QString> others;
    for (const QString& alias : store.songs().aliasesOf(id)) {
        if (alias != id && alias != canonical) others.push_back(alias);
    }
    // Sorting makes the choice among several aliases with records independent of the order in
    // which aliasesOf() lists them.
    std::sort(others.begin(), others.end());
    if (canonical != id && store.localGet(file + canonical)) return canonical;
    for (const QString& alias : others) {
        if (store.localGet(file + alias)) return alias;
    }
    return std::nullopt;
}

// Collects each id of the track that has a record, the given one first. Unlike _keyFor() it does
// not look up the canonical id separately and relies on aliasesOf() to list it.
std::vector<QString> FileLibrary::_keysOf(const QString& id) {
    const QString file = kp(keys::kFile);
    std::vector<QString> out;
    if (store.localGet(file + id)) out.push_back(id);
    for (const QString& alias : store.songs().aliasesOf(id)) {
        if (alias == id) continue;
        if (store.localGet(file + alias)) out.push_back(alias);
    }
    return out;
}

void FileLibrary::_markSeen(const QString& path) {
    store.localSet(kp(keys::kSeen) + _pathKey(path), QStringLiteral("1"));
}

// Writing a record also marks its path as seen. Removing one leaves that mark in place, so
// knowsPath() still recognises the file after it is unregistered.
void FileLibrary::_save(const QString& key, const std::optional<LocalFileRecord>& rec) {
    if (rec) {
        store.localSet(kp(keys::kFile) + key, rec->encode());
        _markSeen(rec->path);
    } else {
        store.localSet(kp(keys::kFile) + key, std::nullopt);
    }
    ++recordsVersion;
}

std::optional<LocalFileRecord> FileLibrary::_decodeAt(const QString& key) {
    const auto value = store.localGet(kp(keys::kFile) + key);
    if (!value) return std::nullopt;
    return LocalFileRecord::decode(*value);
}

bool FileLibrary::_fileExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// Judges by size, without reading the contents: a file recorded with 1000 bytes that now has 900
// counts as missing.
bool FileLibrary::_existsWithSize(const LocalFileRecord& rec) {
    const QFileInfo info(rec.path);
    return info.exists() && info.isFile() && info.size() == rec.size;
}

// ---- records and presence ----

std::optional<LocalFileRecord> FileLibrary::record(const QString& trackId) {
    const auto key = _keyFor(trackId);
    if (!key) return std::nullopt;
    return _decodeAt(*key);
}

std::optional<LocalFileRecord> FileLibrary::present(const QString& trackId) {
    auto rec = record(trackId);
    if (!rec || !_existsWithSize(*rec)) return std::nullopt;
    return rec;
}

std::optional<LocalFileRecord> FileLibrary::presentToServe(const QString& trackId) {
    // A file in the middle of an edit is held back, even though its record and size may still
    // match.
    if (isEditing(trackId)) return std::nullopt;
    return present(trackId);
}

std::map<QString, LocalFileRecord> FileLibrary::presentAll() {
    std::map<QString, std::vector<std::pair<QString, QString>>> groups;
    // Records whose ids were merged fall into one group, so a track appears once in the result,
    // under its canonical id.
    for (const auto& [key, value] : store.localList(kp(keys::kFile))) {
        groups[store.songs().canonicalTrackId(key)].emplace_back(key, value);
    }
    const std::set<QString>& editing = _editingIds();
    std::map<QString, LocalFileRecord> out;
    for (const auto& [canonical, entries] : groups) {
        // The same rule as in presentToServe(): a track being edited is left out, whichever of the
        // two sets names it.
        if (editing.count(canonical) || ownedEditing.count(canonical)) continue;
        std::optional<LocalFileRecord> rec;
        if (entries.size() == 1) {
            rec = LocalFileRecord::decode(entries.front().second);
        } else {
            // With several records the choice is left to _keyFor(), so this agrees with present().
            // If A and B both have records and B was merged into A, the record under A is used.
            rec = record(canonical);
        }
        if (rec && _existsWithSize(*rec)) out.emplace(canonical, *rec);
    }
    return out;
}

// Lists the files that exist for a track, the one present() picks first. It also tries the
// remaining aliases, so it can find a file when the preferred record no longer matches the disk.
// Two records with the same stored path give one entry.
std::vector<LocalFileRecord> FileLibrary::filesOf(const QString& trackId) {
    std::vector<LocalFileRecord> out;
    std::set<QString> met;
    if (auto p = present(trackId)) {
        met.insert(p->path);
        out.push_back(*p);
    }
    for (const QString& key : _keysOf(trackId)) {
        const auto rec = _decodeAt(key);
        if (!rec || met.count(rec->path)) continue;
        met.insert(rec->path);
        if (_existsWithSize(*rec)) out.push_back(*rec);
    }
    return out;
}

// Saves the record, then removes records of the tracks it was re-imported from where they point to
// the same path, so that one file is not claimed by both the old and the new track.
void FileLibrary::registerOwned(const QString& trackId, const QString& path,
                                const QString& fileHash, qint64 size) {
    _save(trackId, LocalFileRecord{path, fileHash, size, true});
    std::vector<QString> predecessors;
    const auto collect = [&](const QString& id) {
        // The field can hold several ids separated by spaces: "x y" gives the predecessors x and
        // y.
        const auto text = textOf(store.songs()._trackField(id, QStringLiteral("reimportOf")));
        if (!text) return;
        for (const QString& piece : text->split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            predecessors.push_back(piece);
        }
    };
    collect(trackId);
    const QString canonical = store.songs().canonicalTrackId(trackId);
    if (canonical != trackId) collect(canonical);
    if (predecessors.empty()) return;
    const QString pathKey = _pathKey(path);
    for (const QString& pred : predecessors) {
        for (const QString& key : _keysOf(pred)) {
            // A predecessor may by now be an alias of this track; without this check the record
            // just saved would be deleted again.
            if (key == trackId) continue;
            const auto rec = _decodeAt(key);
            // A predecessor whose record names another path keeps it, because that is a separate
            // file.
            if (rec && _pathKey(rec->path) == pathKey) {
                store.localSet(kp(keys::kFile) + key, std::nullopt);
                ++recordsVersion;
            }
        }
    }
}

// Prefers the record stored under exactly this id. Otherwise it removes an alias's record if there
// is just one; with two or more the target is ambiguous, so nothing is removed and the answer is
// false.
bool FileLibrary::unregister(const QString& trackId) {
    if (store.localGet(kp(keys::kFile) + trackId)) {
        _save(trackId, std::nullopt);
        return true;
    }
    const auto found = _keysOf(trackId);
    if (found.size() != 1) return false;
    _save(found.front(), std::nullopt);
    return true;
}

std::vector<QString> FileLibrary::unregisterAll(const QString& trackId) {
    const auto found = _keysOf(trackId);
    for (const QString& key : found) {
        store.localSet(kp(keys::kFile) + key, std::nullopt);
        ++recordsVersion;
    }
    return found;
}

bool FileLibrary::knowsPath(const QString& path) {
    // The first call marks the paths of records that already exist. The ready flag is set last, so
    // a pass that throws midway leaves it unset and the next call starts over; marking a path
    // twice changes nothing.
    if (!store.localGet(kp(keys::kSeenReady))) {
        store._tx([&] {
            for (const auto& [key, value] : store.localList(kp(keys::kFile))) {
                _markSeen(LocalFileRecord::decode(value).path);
            }
            store.localSet(kp(keys::kSeenReady), QStringLiteral("1"));
        });
    }
    return store.localGet(kp(keys::kSeen) + _pathKey(path)).has_value();
}

bool FileLibrary::isInReceiveDir(const QString& path) const {
    // The receive folder itself does not count, and neither does partialDir or its contents when
    // it is nested inside.
    if (!isStrictlyInside(path, receiveDir)) return false;
    return !isSamePath(path, partialDir) && !isStrictlyInside(path, partialDir);
}

bool FileLibrary::isOwnedReplaceSkipped(const QString& trackId) {
    const auto entries = store.localList(kp(keys::kOwnedSkip));
    if (entries.empty()) return false;
    const qint64 counter = store.changeCounter();
    // Ids are resolved to their canonical form once per counter value, which keeps repeated calls
    // cheap while merges are still picked up as the counter moves.
    if (!_skippedCache || _skippedCache->first != counter) {
        std::set<QString> set;
        for (const auto& [id, value] : entries) {
            set.insert(store.songs().canonicalTrackId(id));
            set.insert(store.songs().resolveTrackId(id));
        }
        _skippedCache.emplace(counter, std::move(set));
    }
    return _skippedCache->second.count(store.songs().canonicalTrackId(trackId)) > 0;
}

// ---- give filters ----

SelectionMode FileLibrary::giveMode(const QString& deviceId) {
    return _local(kp(keys::kGiveMode), deviceId) == QStringLiteral("selected")
               ? SelectionMode::selected
               : SelectionMode::all;
}

// The mode "all" is stored as an absent key, which giveMode() reads back as the default.
void FileLibrary::setGiveMode(const QString& deviceId, SelectionMode mode) {
    _setLocal(kp(keys::kGiveMode), deviceId,
              mode == SelectionMode::selected ? std::optional<QString>(QStringLiteral("selected"))
                                              : std::nullopt);
}

std::map<QString, std::map<QString, bool>> FileLibrary::giveSelections(const QString& deviceId) {
    const QString prefixP = kp(keys::kGivePlaylist) + deviceId + QLatin1Char('/');
    const QString prefixT = kp(keys::kGiveTrack) + deviceId + QLatin1Char('/');
    std::map<QString, bool> playlists;
    for (const auto& [id, value] : store.localList(prefixP)) playlists[id] = value == QStringLiteral("1");
    // A choice made for a playlist that was merged away is dropped under its old id. In selected
    // mode it moves to the survivor, which counts as chosen if at least one merged playlist was:
    // true and false give true. In the mode "all" it is not carried over, so a survivor is not
    // held back because of it.
    const auto merges = store.lists().playlistMerges();
    if (!merges.empty()) {
        const bool selected = giveMode(deviceId) == SelectionMode::selected;
        std::map<QString, bool> carried;
        for (const auto& [merged, survivor] : merges) {
            const auto it = playlists.find(merged);
            if (it == playlists.end()) continue;
            const bool value = it->second;
            playlists.erase(it);
            if (selected) {
                auto& c = carried[survivor];
                c = c || value;
            }
        }
        for (const auto& [survivor, value] : carried) {
            // A choice made for the survivor itself wins over the carried one.
            if (!playlists.count(survivor)) playlists[survivor] = value;
        }
    }
    std::map<QString, bool> tracks;
    for (const auto& [id, value] : store.localList(prefixT)) {
        tracks[store.songs().canonicalTrackId(id)] = value == QStringLiteral("1");
    }
    return {{QStringLiteral("track"), std::move(tracks)},
            {QStringLiteral("playlist"), std::move(playlists)}};
}

// Builds a predicate from the settings as they are now; later changes need a new filter. A choice
// for a single track beats the playlists. The predicate expects canonical ids, and its copies
// share the same map and set.
FileLibrary::GivePredicate FileLibrary::giveFilter(const QString& deviceId) {
    auto selections = giveSelections(deviceId);
    const SelectionMode mode = giveMode(deviceId);
    auto tracks = std::make_shared<std::map<QString, bool>>(std::move(selections[QStringLiteral("track")]));
    const auto& playlists = selections[QStringLiteral("playlist")];
    // Without exceptions in the mode "all" no set is needed. In selected mode the same empty
    // settings must go on below, where they give nothing.
    if (mode == SelectionMode::all && tracks->empty() && playlists.empty()) {
        return [](const QString&) { return true; };
    }
    const bool selected = mode == SelectionMode::selected;
    auto set = std::make_shared<std::set<QString>>();
    for (const auto& [playlistId, given] : playlists) {
        // The set means the opposite in the two modes: tracks to include when selected, tracks to
        // hold back otherwise. In the mode "all" a playlist stored as "0" has given false, equal
        // to selected, so its tracks enter the set and are refused.
        if (given != selected) continue;
        // A missing or deleted playlist must not go on giving its tracks because of an old choice.
        if (selected) {
            const auto pl = store.lists().playlist(playlistId);
            if (!pl) continue;
            const auto del = pl->fields.find("deleted");
            if (del != pl->fields.end() && del->is_boolean() && del->get<bool>()) continue;
        }
        for (const QString& id : store.lists().playlistTrackIds(playlistId)) set->insert(id);
    }
    return [tracks, set, selected](const QString& canonicalId) {
        const auto it = tracks->find(canonicalId);
        if (it != tracks->end()) return it->second;
        const bool inSet = set->count(canonicalId) > 0;
        return selected ? inSet : !inSet;
    };
}

bool FileLibrary::gives(const QString& deviceId, const QString& trackId) {
    // The filter is rebuilt on each call, so for many tracks it is cheaper to call giveFilter()
    // once and reuse the result.
    return giveFilter(deviceId)(store.songs().canonicalTrackId(trackId));
}

// ---- withheld lists ----

std::set<QString> FileLibrary::withheldBy(const QString& deviceId) {
    const auto value = _local(kp(keys::kWithheld), deviceId);
    std::set<QString> out;
    if (!value) return out;
    const auto j = jsonParse(value->toUtf8());
    // An unreadable list throws instead of passing for an empty one, which would mean that nothing
    // is withheld.
    if (!j || !j->is_array()) throw FormatException(QStringLiteral("控えられた曲の一覧が読めない"));
    for (const auto& v : *j) {
        if (!v.is_string()) throw FormatException(QStringLiteral("控えられた曲の一覧が読めない"));
        // Resolved again on reading, because a track may have been merged after the list was
        // stored.
        out.insert(store.songs().canonicalTrackId(toQ(v.get<std::string>())));
    }
    return out;
}

// Replaces the stored list for the device and does not add to it. Tracks whose file is already
// here are left out, and when nothing remains the key is removed.
void FileLibrary::noteWithheld(const QString& deviceId, const std::vector<QString>& trackIds) {
    std::set<QString> kept;
    for (const QString& id : trackIds) {
        const auto rec = record(id);
        if (rec && _existsWithSize(*rec)) continue;
        kept.insert(store.songs().canonicalTrackId(id));
    }
    if (kept.empty()) {
        _setLocal(kp(keys::kWithheld), deviceId, std::nullopt);
        return;
    }
    Json arr = Json::array();
    for (const QString& id : kept) arr.push_back(toStd(id));  // std::set: code-unit order
    _setLocal(kp(keys::kWithheld), deviceId, QString::fromUtf8(jsonDump(arr)));
}

// ---- need ----

bool FileLibrary::baseOwnMissing(const QString& trackId) {
    // Answers true on a base device for a track that it created and whose creators are all base
    // devices, once no file for it is left. A creator with another role, or a pending reclaim,
    // makes the answer false.
    if (!_isBase()) return false;
    const QString canonical = store.songs().canonicalTrackId(trackId);
    const auto creators = store.songs().creatorsOf(canonical);
    if (!creators.count(store.deviceId())) return false;
    for (const QString& creator : creators) {
        if (store.devices().roleOf(creator) != QStringLiteral("base")) return false;
    }
    if (_isReclaimPending(trackId)) return false;
    if (!filesOf(trackId).empty()) return false;
    // filesOf() also drops files whose size differs from the record. A file still lying at the
    // recorded path is not missing, whatever its size.
    const auto rec = record(trackId);
    return !rec || !_fileExists(rec->path);
}

bool FileLibrary::needsFile(const QString& trackId, const QString& fileHash) {
    if (isEditing(trackId)) return false;
    const auto rec = record(trackId);
    // An owned file that exists, even with a changed size, is replaced just for an edited version.
    // With h1 recorded and h2 as the track's current hash, an offer of h2 is wanted and an offer
    // of h3 is not.
    if (rec && rec->owned && _fileExists(rec->path)) {
        if (isOwnedReplaceSkipped(trackId)) return false;
        const auto t = store.songs().track(trackId);
        if (!t || !fieldTrue(*t, "verEdited")) return false;
        if (rec->fileHash == fileHash) return false;
        return fieldText(*t, "fileHash") == fileHash;
    }
    const bool base = _isBase();
    const QString canonical = store.songs().canonicalTrackId(trackId);
    const auto presentRec = present(trackId);
    // Away from the base, a file already here is not replaced for a track that is no longer live.
    if (!base && presentRec && !store.songs().isTrackLive(canonical)) return false;
    if (!presentRec) {
        // Without a matching file the base wants it regardless, as does a device with no record or
        // with an owned one. What remains is a record of a file that is not owned and has vanished
        // or changed size; that is fetched again if this device's selection still wants the track.
        if (base || !rec || rec->owned) return true;
        const qint64 counter = store.changeCounter();
        // Working out the wanted tracks covers the whole selection, so the result is kept until
        // the change counter moves.
        if (!_wantedCache || _wantedCache->first != counter) {
            _wantedCache.emplace(counter, store.selection().wantedTracks(store.deviceId()));
        }
        return _wantedCache->second.count(canonical) > 0;
    }
    // From here the file is present and not owned, since an existing owned one was settled above.
    // It is replaced when the offered hash differs from the record and is the track's current one,
    // so an offer of an outdated version is declined.
    if (presentRec->fileHash == fileHash) return false;
    const auto current = store.songs().track(trackId);
    return current && fieldText(*current, "fileHash") == fileHash;
}

}  // namespace orlun
