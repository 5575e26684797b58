/*
 * Keeps the playlists and the sync marks in memory and mirrors them to one JSON file. Until load()
 * has set _file, changes only mark the store dirty. Operations edit the members and then call
 * save(), which notifies listeners and starts writeLoop() unless one is running; the loop encodes
 * the whole state and hands the bytes to a worker. Imports match entries against a copy of the
 * library's songs and end in insertNew(). The coroutines hold a QPointer to the store, because it
 * may be destroyed while they wait.
 */
#include "playlists/playlist_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>

#include "core/async.h"
#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/trim_text.h"
#include "playlists/m3u_document.h"
#include "playlists/m3u_match.h"
#include "playlists/track_path_index.h"
#include "core/dual_text.h"
#include "text/unicode_bytes.h"

namespace orlun {

namespace {

constexpr int kIdBytes = 16;

// No offset is written, so parseIso reads the text back as local time.
QString isoLocal(const QDateTime& dt) {
    return dt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseIso(const QString& text) {
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Position 10 is the one after "yyyy-MM-dd"; a blank there is replaced by "T" for a second
    // try.
    if (!dt.isValid() && text.size() > 10 && text.at(10) == u' ') {
        QString t = text;
        t[10] = u'T';
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    }
    if (!dt.isValid()) return std::nullopt;
    return dt.toLocalTime();
}

// What reading the file gave: whether it exists, and its bytes when it could be read.
struct ReadResult {
    bool exists = false;
    bool readable = false;
    QByteArray bytes;
};

ReadResult readFile(const QString& path) {
    ReadResult r;
    QFile file(path);
    if (!file.exists()) return r;
    r.exists = true;
    if (!file.open(QIODevice::ReadOnly)) return r;
    r.bytes = file.readAll();
    // readAll returns what it got even when it stopped on an error, so the error state decides
    // whether the bytes count.
    r.readable = file.error() == QFileDevice::NoError;
    return r;
}

bool defaultWriter(const QString& path, const QByteArray& bytes) {
    return writeFileAtomic(path, bytes);
}

// `ok` is only ever set to false here, so one flag can be carried through several fields and
// tested once. An absent key and a null both give an empty result without touching it.
std::optional<QString> optString(const Json& obj, const char* key, bool& ok) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return toQ(it->get<std::string>());
}

}  // namespace

PlaylistStore::PlaylistStore(PlaylistLibrary library, Clock& clock, QObject* parent)
    : Observable(parent), _library(std::move(library)), _clock(clock), _writer(defaultWriter) {}

PlaylistStore::~PlaylistStore() = default;

// Four 32-bit words from the system's random source make 16 bytes, written as 32 hexadecimal
// digits. Ids are not checked against existing ones; with 128 random bits a repeat is not a
// practical concern.
QString PlaylistStore::newId() {
    quint32 words[kIdBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray raw(reinterpret_cast<const char*>(words), kIdBytes);
    return QString::fromLatin1(raw.toHex());
}

QDateTime PlaylistStore::now() const { return QDateTime::fromMSecsSinceEpoch(_clock.nowMs()); }

// ---- loading ----

QCoro::Task<> PlaylistStore::load(QString folder) {
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (folder.isEmpty()) {
            throw PlatformError(QStringLiteral("noAppDataFolder"),
                                QStringLiteral("No application data folder"));
        }
    }
    QPointer<PlaylistStore> self(this);
    const QString file = QDir::cleanPath(folder) + u'/' + QLatin1String(kFileName);

    // Worker tasks are bound to a name before co_await: GCC 12 destroys temporaries of a
    // co_await expression twice when they own memory.
    auto reading = runInWorker([file] {
        // Temporaries of saves killed before their rename are left over from earlier runs.
        removeStaleTemporaries(file);
        return readFile(file);
    });
    const ReadResult read = co_await std::move(reading);
    // The store may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self) co_return;
    _file = file;
    if (read.exists) {
        // Changes made before the load ended survive a damaged file.
        const QList<PlaylistPtr> playlists = _playlists;
        const QStringList deleted = _deleted;
        const QStringList localOnlyOrder = _localOnlyOrder;
        const QHash<QString, QString> localOnly = _localOnly;
        const QStringList ignored = _ignored;
        // A file that could not be read is handled like a damaged one. applyFile changes members
        // as it goes and can fail half way, which is why the copies above are taken first and put
        // back below. When it succeeds, the file's content replaces what was in memory.
        const bool ok = read.readable && applyFile(read.bytes);
        if (!ok) {
            _playlists = playlists;
            _deleted = deleted;
            _localOnlyOrder = localOnlyOrder;
            _localOnly = localOnly;
            _ignored = ignored;
            auto copying = runInWorker([file] { return keepBrokenCopy(file); });
            const bool copied = co_await std::move(copying);
            if (!self) co_return;
            // The damaged file is replaced only by the user's next change, and never when its
            // bytes could not be kept aside.
            _fileState = copied ? FileState::keptUntilChanged : FileState::neverWritten;
            // Kept so that save() can tell a real change from a call that leaves everything as it
            // was.
            _keptContent = encode();
        }
    }
    notifyChanged();
    // A change made before _file was set could not start a write, so it is written now, provided
    // the file may be written at all.
    if (_dirty && !_writing && _fileState == FileState::writable) startDetached(writeLoop());
}

// Answers false when the file does not have the expected shape. Members may be partly overwritten
// by then, so the caller has to restore them. Unknown keys are ignored, and "version" is not
// looked at.
bool PlaylistStore::applyFile(const QByteArray& bytes) {
    const std::optional<Json> parsed = jsonParse(bytes);
    if (!parsed || !parsed->is_object()) return false;
    const Json& top = *parsed;
    _playlists.clear();

    // Playlists: all or nothing.
    QList<PlaylistPtr> loaded;
    if (auto it = top.find("playlists"); it != top.end() && !it->is_null()) {
        if (!it->is_array()) return false;
        for (const Json& j : *it) {
            if (!j.is_object()) return false;
            auto id = j.find("id");
            if (id == j.end() || !id->is_string()) return false;
            bool ok = true;
            auto p = std::make_shared<Playlist>();
            p->id = toQ(id->get<std::string>());
            p->name = optString(j, "name", ok).value_or(QString());
            if (auto rows = j.find("rows"); rows != j.end() && !rows->is_null()) {
                if (!rows->is_array()) return false;
                for (const Json& r : *rows) {
                    if (!r.is_object()) return false;
                    auto rid = r.find("id");
                    auto rpath = r.find("path");
                    if (rid == r.end() || !rid->is_string() || rpath == r.end() ||
                        !rpath->is_string()) {
                        return false;
                    }
                    p->rows.append(PlaylistRow{toQ(rid->get<std::string>()),
                                               toQ(rpath->get<std::string>())});
                }
            }
            std::optional<QDateTime> created;
            if (auto c = j.find("createdAt"); c != j.end() && c->is_string()) {
                created = parseIso(toQ(c->get<std::string>()));
            }
            // A missing or unreadable creation time does not count as damage; the current time
            // takes its place.
            p->createdAt = created.value_or(now());
            p->importedFrom = optString(j, "importedFrom", ok);
            // Covers both `name` and `importedFrom`: a value of the wrong type in either one
            // rejects the whole file.
            if (!ok) return false;
            loaded.append(std::move(p));
        }
    }
    _playlists.append(loaded);

    // Reads an optional list of strings. An absent key empties the list and a value that is no
    // array fails the load, while inside the array other types and repeats are dropped: ["a", 1,
    // "a"] gives just "a".
    auto stringArray = [&](const char* key, QStringList& out) {
        auto it = top.find(key);
        if (it == top.end() || it->is_null()) {
            out.clear();
            return true;
        }
        if (!it->is_array()) return false;
        QStringList values;
        for (const Json& v : *it) {
            if (v.is_string()) {
                const QString s = toQ(v.get<std::string>());
                if (!values.contains(s)) values.append(s);
            }
        }
        out = values;
        return true;
    };
    if (!stringArray("deletedByUser", _deleted)) return false;

    if (auto it = top.find("localOnly"); it != top.end() && !it->is_null()) {
        if (!it->is_object()) return false;
        _localOnly.clear();
        _localOnlyOrder.clear();
        for (auto e = it->begin(); e != it->end(); ++e) {
            if (!e.value().is_string()) continue;
            const QString key = toQ(e.key());
            // QHash keeps no order of its own, so the order of the keys lives in _localOnlyOrder.
            // The two must hold the same keys, each once, because encode() walks the list and
            // takes the values from the hash.
            if (!_localOnly.contains(key)) _localOnlyOrder.append(key);
            _localOnly.insert(key, toQ(e.value().get<std::string>()));
        }
    } else {
        _localOnly.clear();
        _localOnlyOrder.clear();
    }

    return stringArray("ignoredSync", _ignored);
}

// ---- saving ----

QByteArray PlaylistStore::encode() const {
    // The same state must give the same bytes, since save() compares the result with _keptContent.
    Json top = Json::object();
    top["version"] = 1;
    Json list = Json::array();
    for (const PlaylistPtr& p : _playlists) {
        Json j = Json::object();
        j["id"] = toStd(p->id);
        j["name"] = toStd(p->name);
        Json rows = Json::array();
        for (const PlaylistRow& r : p->rows) {
            Json row = Json::object();
            row["id"] = toStd(r.id);
            row["path"] = toStd(r.path);
            rows.push_back(std::move(row));
        }
        j["rows"] = std::move(rows);
        j["createdAt"] = toStd(isoLocal(p->createdAt));
        j["importedFrom"] = p->importedFrom ? Json(toStd(*p->importedFrom)) : Json(nullptr);
        list.push_back(std::move(j));
    }
    top["playlists"] = std::move(list);
    auto array = [](const QStringList& values) {
        Json a = Json::array();
        for (const QString& v : values) a.push_back(toStd(v));
        return a;
    };
    // Empty sync lists are left out of the file; applyFile reads an absent key as an empty list.
    if (!_deleted.isEmpty()) top["deletedByUser"] = array(_deleted);
    if (!_localOnlyOrder.isEmpty()) {
        Json m = Json::object();
        for (const QString& k : _localOnlyOrder) m[toStd(k)] = toStd(_localOnly.value(k));
        top["localOnly"] = std::move(m);
    }
    if (!_ignored.isEmpty()) top["ignoredSync"] = array(_ignored);
    return jsonDump(top);
}

// Listeners hear of the change before it is written, so what they show does not depend on the
// write succeeding.
void PlaylistStore::save() {
    notifyChanged();
    _dirty = true;
    if (_file.isEmpty()) return;  // written when the load ends
    if (_fileState == FileState::keptUntilChanged) {
        // A call that changed nothing leaves the damaged file in place; the first real difference
        // makes the file writable.
        if (encode() == _keptContent) return;
        _fileState = FileState::writable;
        _keptContent.clear();
    }
    // A running loop needs no second one beside it, as it sees _dirty and goes round again. In the
    // neverWritten state no loop starts and changes stay in memory.
    if (!_writing && _fileState == FileState::writable) startDetached(writeLoop());
}

QCoro::Task<> PlaylistStore::writeLoop() {
    QPointer<PlaylistStore> self(this);
    // Set before the first wait, so a save() during the write does not start a second loop and two
    // writes of the same file cannot overlap.
    _writing = true;
    while (_dirty) {
        // Cleared before encoding, not after writing: a change made while the worker is busy sets
        // it again and brings another round. Three changes during one write cost only one more
        // write.
        _dirty = false;
        const QByteArray bytes = encode();
        const QString path = _file;
        FileWriter writer = _writer;
        bool ok = false;
        try {
            // The worker gets copies of the writer, the path and the bytes, so it does not touch
            // the store, which may change or vanish meanwhile.
            auto writing = runInWorker([writer, path, bytes] { return writer(path, bytes); });
            ok = co_await std::move(writing);
        } catch (...) {
            // An exception from the writer counts as a failed write; this loop runs detached, with
            // no caller to receive it.
            ok = false;
        }
        if (!self) co_return;
        if (!ok) {
            // The previous file stays; the next change starts a new write loop.
            _writing = false;
            notifyChanged();
            co_return;
        }
    }
    _writing = false;
}

// ---- operations ----

PlaylistPtr PlaylistStore::byId(const QString& id) const {
    for (const PlaylistPtr& p : _playlists) {
        if (p->id == id) return p;
    }
    return nullptr;
}

// Names are compared trimmed and with letter case. With "Mix" and "Mix（2）" taken, another "Mix"
// becomes "Mix（3）". `exceptId` leaves out the playlist being renamed, so that keeping its own name
// adds no number.
QString PlaylistStore::uniqueName(const QString& name, const std::optional<QString>& exceptId) const {
    QString base = trimText(name);
    if (base.isEmpty()) base = dt(QStringLiteral("新しいプレイリスト"), QStringLiteral("New playlist"));
    QSet<QString> taken;
    for (const PlaylistPtr& p : _playlists) {
        if (exceptId && p->id == *exceptId) continue;
        taken.insert(trimText(p->name));
    }
    if (!taken.contains(base)) return base;
    for (qint64 n = 2;; ++n) {
        const QString candidate = base + u'（' + QString::number(n) + u'）';
        if (!taken.contains(candidate)) return candidate;
    }
}

PlaylistPtr PlaylistStore::create(const QString& name, const QList<Track>& tracks) {
    return insertNew(name, tracks, std::nullopt);
}

PlaylistPtr PlaylistStore::insertNew(const QString& name, const QList<Track>& tracks,
                                     const std::optional<QString>& importedFrom) {
    auto p = std::make_shared<Playlist>();
    p->id = newId();
    p->name = uniqueName(name);
    // Unlike addTracks, this keeps repeated songs; each row gets an id of its own, which tells
    // them apart.
    for (const Track& t : tracks) p->rows.append(PlaylistRow{newId(), t.path});
    p->createdAt = now();
    p->importedFrom = importedFrom;
    _playlists.prepend(p);
    save();
    return p;
}

void PlaylistStore::rename(const QString& id, const QString& name) {
    PlaylistPtr p = byId(id);
    // A blank name is ignored here, because uniqueName would replace it with the default name.
    if (!p || trimText(name).isEmpty()) return;
    p->name = uniqueName(name, id);
    save();
}

void PlaylistStore::deletePlaylist(const QString& id) {
    PlaylistPtr p = byId(id);
    if (!p) return;
    // Only a deletion by the user is recorded in _deleted; removeBySync leaves that list alone.
    if (!_deleted.contains(id)) _deleted.append(id);
    // The mark leaves the hash and the order list together, so that encode() finds a value for
    // each key it walks.
    if (_localOnly.remove(id) > 0) _localOnlyOrder.removeAll(id);
    _playlists.removeOne(p);
    save();
}

void PlaylistStore::removeBySync(const QString& id) {
    if (_localOnly.remove(id) > 0) _localOnlyOrder.removeAll(id);
    if (PlaylistPtr p = byId(id)) _playlists.removeOne(p);
    save();
}

// For callers that edited a playlist through its shared pointer: the edit is already in _playlists
// and only has to be announced and written. An id that is no longer in the store does nothing.
void PlaylistStore::commit(const QString& id) {
    if (byId(id)) save();
}

int PlaylistStore::addTracks(const QString& id, const QList<Track>& tracks) {
    PlaylistPtr p = byId(id);
    if (!p) return 0;
    // Holds the paths of hidden rows as well, and grows with each song added, so repeats within
    // `tracks` are skipped too: adding A, B, B to a playlist that has A returns 1.
    QSet<QString> present;
    for (const PlaylistRow& r : p->rows) present.insert(r.path);
    int added = 0;
    for (const Track& t : tracks) {
        if (present.contains(t.path)) continue;
        present.insert(t.path);
        p->rows.append(PlaylistRow{newId(), t.path});
        ++added;
    }
    if (added > 0) save();
    return added;
}

bool PlaylistStore::isVisible(const QString& path) const {
    // While the hook is not set, every path counts as missing.
    return _library.byPath && _library.byPath(path).has_value();
}

QList<Track> PlaylistStore::tracksOf(const Playlist& playlist) const {
    QList<Track> out;
    if (!_library.byPath) return out;
    for (const PlaylistRow& r : playlist.rows) {
        // Rows without a visible song are skipped, so a position in this list is a visible
        // position, the kind that move() and removeAt() expect.
        if (std::optional<Track> t = _library.byPath(r.path)) out.append(std::move(*t));
    }
    return out;
}

int PlaylistStore::missingCount(const Playlist& playlist) const {
    int missing = 0;
    for (const PlaylistRow& r : playlist.rows) {
        if (!isVisible(r.path)) ++missing;
    }
    return missing;
}

// Maps visible positions to places in `rows`: for A, x, B with x hidden the result is 0 and 2, so
// visible position 1 is row 2.
QList<qsizetype> PlaylistStore::visibleRows(const Playlist& playlist) const {
    QList<qsizetype> places;
    for (qsizetype i = 0; i < playlist.rows.size(); ++i) {
        if (isVisible(playlist.rows.at(i).path)) places.append(i);
    }
    return places;
}

// Both positions count visible rows only, and `to` is where the song ends up. The visible rows are
// reordered among themselves and put back into the same places, so hidden ones do not shift: in A,
// x, B, C with x hidden, moving 0 to 2 gives B, x, C, A.
void PlaylistStore::move(const QString& id, int from, int to) {
    PlaylistPtr p = byId(id);
    if (!p) return;
    const QList<qsizetype> places = visibleRows(*p);
    const qsizetype count = places.size();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) return;
    QList<PlaylistRow> visible;
    visible.reserve(count);
    for (qsizetype s : places) visible.append(p->rows.at(s));
    visible.move(from, to);
    for (qsizetype i = 0; i < count; ++i) p->rows[places.at(i)] = visible.at(i);
    save();
}

void PlaylistStore::removeAt(const QString& id, int index) {
    PlaylistPtr p = byId(id);
    if (!p) return;
    const QList<qsizetype> places = visibleRows(*p);
    // `index` is a visible position, so the limit is the number of visible rows and not the length
    // of `rows`.
    if (index < 0 || index >= places.size()) return;
    p->rows.removeAt(places.at(index));
    save();
}

void PlaylistStore::markLocalOnly(const QString& playlistId, const QString& syncId) {
    if (!byId(playlistId)) return;
    // Tested before the insert below; afterwards the hash would hold the key in any case and the
    // order list would miss it.
    if (!_localOnly.contains(playlistId)) _localOnlyOrder.append(playlistId);
    _localOnly.insert(playlistId, syncId);
    if (!_ignored.contains(syncId)) _ignored.append(syncId);
    save();
}

void PlaylistStore::clearLocalOnly(const QString& playlistId) {
    if (auto it = _localOnly.constFind(playlistId); it != _localOnly.constEnd()) {
        // The sync id is read through the iterator, so this has to come before the erase that
        // invalidates it.
        _ignored.removeAll(*it);
        _localOnly.erase(it);
        _localOnlyOrder.removeAll(playlistId);
    }
    save();
}

std::optional<QString> PlaylistStore::localOnlySyncId(const QString& playlistId) const {
    auto it = _localOnly.constFind(playlistId);
    if (it == _localOnly.constEnd()) return std::nullopt;
    return *it;
}

void PlaylistStore::forgetDeleted(const QStringList& ids) {
    bool removed = false;
    // removeAll stands first in the condition on purpose: with `removed` in front, the short
    // circuit would skip the removal for each id after the first hit.
    for (const QString& id : ids) removed = _deleted.removeAll(id) > 0 || removed;
    if (removed) save();
}

// ---- import ----

namespace {

// The entries of a playlist file matched against a copy of the library's songs: pure work,
// run on a worker for files read from disk.
struct PreparedImport {
    M3uMatch match;
    // The library's songs by track id written as decimal text, the same text the path index hands
    // back for a match.
    QHash<QString, Track> byId;
};

PreparedImport prepareImport(const QByteArray& bytes, const QList<Track>& songs,
                             const QString& folder) {
    // Needed for importM3u, whose bytes come straight from the caller; readPlaylistFile has
    // already applied the limit to files from disk.
    if (bytes.size() > PlaylistStore::kMaxPlaylistFileBytes) throw playlistFileTooLarge();
    const M3uDocument doc = parseM3u(bytes);
    PreparedImport out;
    TrackPathIndex index;
    for (const Track& t : songs) {
        const QString id = QString::number(t.id);
        index.add(t.path, id);
        out.byId.insert(id, t);
    }
    out.match = matchM3u(doc, folder, index);
    return out;
}

FormatException unreadablePlaylistFile() {
    return FormatException(dt(QStringLiteral("プレイリストのファイルを読み込めませんでした"), QStringLiteral("Couldn't read the playlist file")));
}

// The whole file; only a regular file of at most kMaxPlaylistFileBytes is read.
QByteArray readPlaylistFile(const QString& path) {
    const QFileInfo info(path);
    // Also keeps out folders, and devices or pipes, where a read might not end.
    if (!info.isFile()) throw unreadablePlaylistFile();
    if (info.size() > PlaylistStore::kMaxPlaylistFileBytes) throw playlistFileTooLarge();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw unreadablePlaylistFile();
    // One byte past the limit: a file that grew after the check is refused too.
    QByteArray bytes = file.read(PlaylistStore::kMaxPlaylistFileBytes + 1);
    if (file.error() != QFileDevice::NoError) throw unreadablePlaylistFile();
    if (bytes.size() > PlaylistStore::kMaxPlaylistFileBytes) throw playlistFileTooLarge();
    return bytes;
}

}  // namespace

FormatException playlistFileTooLarge() {
    return FormatException(dt(QStringLiteral("プレイリストのファイルが大きすぎます（16 MB まで）"), QStringLiteral("The playlist file is too large (16 MB at most)")));
}

// Does all its work on the calling thread. Relative entries are resolved against `folder`, or
// against the default import folder when the caller has none.
M3uImportResult PlaylistStore::importM3u(const QByteArray& bytes,
                                         const std::optional<QString>& folder,
                                         const QString& fileName) {
    const QList<Track> songs = _library.tracks ? _library.tracks() : QList<Track>();
    PreparedImport prepared =
        prepareImport(bytes, songs, folder.value_or(QLatin1String(kDefaultImportFolder)));
    return finishImport(prepared.match, prepared.byId, fileName);
}

QCoro::Task<M3uImportResult> PlaylistStore::importM3uFile(QString path) {
    QPointer<PlaylistStore> self(this);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString fileName = path.mid(slash + 1);
    const QString folder = slash > 0 ? path.left(slash) : QLatin1String(kDefaultImportFolder);
    // The song list is taken here, before the worker starts, because the library hooks belong to
    // the main thread; the worker gets its own copy.
    const QList<Track> songs = _library.tracks ? _library.tracks() : QList<Track>();
    auto job = [path, songs, folder] { return prepareImport(readPlaylistFile(path), songs, folder); };
    auto preparing = runInWorker(std::move(job));
    const PreparedImport prepared = co_await std::move(preparing);
    // The caller is waiting for a result, so a vanished store is an error here, whereas load() and
    // writeLoop() simply stop.
    if (!self) throw StateError(QStringLiteral("The playlist store is gone"));
    co_return finishImport(prepared.match, prepared.byId, fileName);
}

M3uImportResult PlaylistStore::finishImport(const M3uMatch& match,
                                            const QHash<QString, Track>& byId,
                                            const QString& fileName) {
    M3uImportResult result;
    result.unmatched = match.unmatched;
    result.skippedUrls = match.skippedUrls;
    QList<Track> tracks;
    for (const QString& id : match.matched) {
        auto it = byId.constFind(id);
        if (it != byId.constEnd()) tracks.append(*it);
    }
    // Returning before insertNew means that an import without a match changes nothing and saves
    // nothing.
    if (tracks.isEmpty()) return result;

    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Only the last extension goes: "Road.trip.m3u8" becomes "Road.trip". A name such as ".m3u",
    // whose only dot comes first, is kept whole.
    const QString name = dot > 0 ? fileName.left(dot) : fileName;
    // insertNew may add a number to the name, while `importedFrom` keeps the file name as it was.
    result.playlist = insertNew(name, tracks, fileName);
    // Counts rows, so a song that the file names twice counts twice.
    result.matchedCount = int(tracks.size());
    return result;
}

}  // namespace orlun
