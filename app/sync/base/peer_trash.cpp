/*
 * Turns requests to trash local files into a list awaiting the user's confirmation, then recycles
 * the confirmed files or keeps them as this device's own. process(false) fills _waiting,
 * process(true) acts on what was shown and puts files that did not move in _failed, and keep
 * answers the requests without moving anything; _trashing stops process and keep from overlapping.
 * seedDeleted has to run after each start before afterPeerChange reports songs deleted later. The
 * coroutines that use the object after a wait hold a QPointer to it. Separately, tidyOutside drops
 * scan entries that lie outside every scan folder.
 */
#include "sync/base/peer_trash.h"

#include "core/errors.h"
#include "core/path_key.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "sync/base/base_keys.h"
#include "sync/base/library_indexer.h"
#include "sync/base/pace.h"
#include "sync/base/sync_base_options.h"
#include "sync/base/sync_stack.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/local_file_record.h"

#include <QFile>
#include <QPointer>
#include <filesystem>

namespace orlun {

namespace {

// Runs its function on every way out of a scope.
struct Finally {
    std::function<void()> run;
    ~Finally() { run(); }
};

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

PeerTrash::PeerTrash(SyncStack& stack, const SyncBaseOptions& options, LibraryIndexer& indexer)
    : QObject(nullptr), _stack(stack), _options(options), _indexer(indexer) {}

PeerTrash::~PeerTrash() = default;

std::optional<Json> PeerTrash::decode(const QString& text) {
    auto parsed = jsonParse(text.toUtf8());
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

QCoro::Task<std::optional<QSet<QString>>> PeerTrash::receivedPaths(Pace& pace, std::function<bool()> keepGoing) {
    QSet<QString> out;
    // The ending is a shortcut that spares the decoding. A record without it is still decoded, and
    // its owned field decides.
    static const QString ownedTail = QStringLiteral("\"owned\":true}");
    auto run = pacedLocalKeys(
        _stack.store(), base_keys::kFileRecord, pace,
        [&out](const QString&, const QString& value) {
            // Records are written in one shape; an own file's record ends like this.
            if (value.endsWith(ownedTail)) return;
            try {
                const auto record = LocalFileRecord::decode(value);
                if (!record.owned) out.insert(pathKey(record.path));
            } catch (const FormatException&) {
                // skipped
            }
        },
        std::move(keepGoing));
    // A read that did not run to its end gives no value instead of the paths found so far, so a
    // partial set is not mistaken for the full one.
    if (!co_await std::move(run)) co_return std::nullopt;
    co_return out;
}

QCoro::Task<> PeerTrash::process(bool force) {
    QPointer<PeerTrash> self(this);
    if (!_stack.started || _trashing || !_options.recycle) co_return;
    FileLibrary& files = _stack.files();
    const auto listed = files.filesToTrash();
    if (listed.empty()) {
        if (!_waiting.empty()) {
            _waiting.clear();
            _stack.notifyChanged();
        }
        co_return;
    }
    std::map<QString, QString> waiting;
    for (const auto& [id, record] : listed) waiting.emplace(id, record.path);
    if (!force) {
        _waiting = std::move(waiting);
        _stack.notifyChanged();
        co_return;
    }
    // The user confirmed the list that was shown: exactly those files, while their requests
    // still wait. A request that arrived after the list was shown is shown now, not trashed.
    std::map<QString, QString> unseen;
    // If the list shown was 1 with path a and 2 with path b, and the requests are now 1 with a, 2
    // with c and 3 with d, then 1 is trashed, while 2 and 3 move to unseen and wait for a new
    // confirmation.
    for (auto it = waiting.begin(); it != waiting.end();) {
        const auto shown = _waiting.find(it->first);
        if (shown == _waiting.end() || shown->second != it->second) {
            unseen.insert(*it);
            it = waiting.erase(it);
        } else {
            ++it;
        }
    }
    if (waiting.empty()) {
        _waiting = std::move(unseen);
        _stack.notifyChanged();
        co_return;
    }

    // No wait lies between the test of _trashing at the top and this line, so two calls cannot
    // both get through. Finally clears the flag on each way out, and tests self because the object
    // may be gone after a wait.
    _trashing = true;
    Finally reset{[self] {
        if (self) self->_trashing = false;
    }};
    const quint64 epoch = _stack.epoch;
    std::map<QString, bool> existed;
    QStringList paths;
    for (const auto& [id, path] : waiting) {
        const bool exists = std::filesystem::exists(fsPath(path));
        existed[id] = exists;
        if (exists) paths.append(path);
    }
    // Lyrics files go along with their song but are not entered in existed, so one that stays
    // behind does not mark the song as failed.
    for (const auto& [id, path] : waiting) {
        for (const QString& lyrics : files.lyricsFilesOf(id)) paths.append(lyrics);
    }
    QSet<QString> moved;
    if (!paths.isEmpty()) {
        auto recycling = _options.recycle(paths);
        moved = co_await std::move(recycling);
    }
    // While the files moved, the object may have been destroyed, or sync stopped or restarted.
    // Then nothing is confirmed and the lists are not touched.
    if (!self) co_return;
    if (!_stack.started || _stack.epoch != epoch) co_return;
    QStringList failed;
    QStringList removed;
    for (const auto& [id, path] : waiting) {
        // A file that was already missing counts as removed, so its request is confirmed. One that
        // existed but is not among the moved is a failure, and its request stays unconfirmed.
        if (existed[id] && !moved.contains(path)) {
            failed.append(path);
        } else {
            files.confirmTrashed(id);
            removed.append(path);
        }
    }
    _waiting = std::move(unseen);
    _failed = failed;
    if (!removed.isEmpty()) {
        if (_options.onFilesRemoved) _options.onFilesRemoved(removed);
        if (MediaLibrary* media = _stack.mediaLibrary()) {
            auto reload = media->reload();
            co_await std::move(reload);
            if (!self) co_return;
        }
    }
    _stack.notifyChanged();
}

void PeerTrash::seedDeleted() {
    if (_deletedSeeded) return;
    _deletedSeeded = true;
    // Songs already deleted at this point are marked as seen, so that afterPeerChange reports
    // those deleted from now on.
    for (const auto& [id, keys] : localDeleted()) _seenDeleted.insert(id);
    startDetached(process(false));
}

std::vector<std::pair<QString, QStringList>> PeerTrash::localDeleted() {
    SyncStore& store = _stack.store();
    std::vector<std::pair<QString, QStringList>> out;
    // Maps a canonical id to its position in out; a position stays valid when the vector grows, a
    // reference would not. If keys a and c lead to one deleted song and b to a song still kept,
    // the result is one entry with a and c.
    std::map<QString, size_t> at;
    const auto& index = _indexer.pathIndex;
    const std::set<QString> deleted = store.songs().deletedTrackIds();
    if (deleted.empty()) return out;
    for (auto it = index.cbegin(); it != index.cend(); ++it) {
        const QString canonical = store.songs().canonicalTrackId(it.value());
        if (!deleted.count(canonical)) continue;
        auto found = at.find(canonical);
        if (found == at.end()) {
            found = at.emplace(canonical, out.size()).first;
            out.emplace_back(canonical, QStringList{});
        }
        out[found->second].second.append(it.key());
    }
    return out;
}

QCoro::Task<> PeerTrash::afterPeerChange() {
    QPointer<PeerTrash> self(this);
    if (!_stack.started || !_deletedSeeded) co_return;
    QSet<QString> requested;
    for (const auto& [id, record] : _stack.files().filesToTrash()) requested.insert(id);
    auto refresh = process(false);
    co_await std::move(refresh);
    if (!self || !_stack.started) co_return;
    QSet<QString> keys;
    for (const auto& [id, paths] : localDeleted()) {
        if (_seenDeleted.contains(id)) continue;
        // Marked before the request test, so a song with a trash request is not reported later
        // either; its file is left to process.
        _seenDeleted.insert(id);
        if (requested.contains(id)) continue;
        for (const QString& key : paths) keys.insert(key);
    }
    if (keys.isEmpty() || !_options.onLibraryRemoved || !_stack.mediaLibrary()) co_return;
    QStringList paths;
    for (const Track& song : _stack.mediaLibrary()->allTracks()) {
        if (keys.contains(pathKey(song.path))) paths.append(song.path);
    }
    if (paths.isEmpty()) co_return;
    auto report = _options.onLibraryRemoved(paths);
    co_await std::move(report);
}

TidyPlan PeerTrash::planTidy(const std::function<QString(const QString&)>& canonicalOf,
                             const QStringList& folderPrefixes,
                             const std::vector<std::pair<QString, QString>>& cache) {
    (void)canonicalOf;
    TidyPlan plan;
    // Without prefixes every entry would count as outside and be dropped, so the plan stays empty.
    if (folderPrefixes.isEmpty()) return plan;
    for (const auto& [key, trackId] : cache) {
        bool inside = false;
        for (const QString& prefix : folderPrefixes) {
            if (key.startsWith(prefix)) {
                inside = true;
                break;
            }
        }
        if (!inside) plan.drop.push_back(key);
    }
    return plan;
}

QCoro::Task<bool> PeerTrash::tidyOutside(Pace& pace, std::function<bool()> keepGoing) {
    QPointer<PeerTrash> self(this);
    SyncStore& store = _stack.store();
    QStringList prefixes;
    if (const FolderLibrary* folders = _stack.folderLibrary()) {
        for (const QString& dir : folders->scanDirs()) {
            QString prefix = pathKey(dir);
            // The slash ends the folder's name: without it the folder music would also claim keys
            // in music2.
            prefixes.append(prefix + u'/');
        }
    }
    if (prefixes.isEmpty()) co_return true;  // nothing is tidied without a scan folder
    // Only entries outside every scan folder can be dropped; the plan needs no others, so
    // the (many) entries inside are not decoded.
    const auto outside = [prefixes](const QString& key) {
        for (const QString& prefix : prefixes) {
            if (key.startsWith(prefix)) return false;
        }
        return true;
    };
    auto cache = std::make_shared<std::vector<std::pair<QString, QString>>>();
    auto read = pacedLocalKeys(
        store, base_keys::kScan, pace,
        [outside, cache](const QString& key, const QString& value) {
            if (!outside(key)) return;
            const auto entry = decode(value);
            if (!entry) return;
            const auto it = entry->find("trackId");
            if (it == entry->end() || !it->is_string()) return;
            cache->emplace_back(key, toQ(it->get<std::string>()));
        },
        keepGoing);
    if (!co_await std::move(read) || !self) co_return false;
    const TidyPlan plan = planTidy(store.songs().canonicalTrackIdFn(), prefixes, *cache);
    if (plan.drop.empty()) co_return true;
    auto& index = _indexer.pathIndex;
    store._tx([&] {
        for (const QString& key : plan.drop) {
            store.localSet(base_keys::kScan + key, std::nullopt);
            // The index entry goes along with the stored one, or localDeleted could still find the
            // path.
            index.remove(key);
        }
    });
    co_return true;
}

void PeerTrash::clearFailed() {
    _failed.clear();
    _stack.notifyChanged();
}

QCoro::Task<> PeerTrash::keep() {
    QPointer<PeerTrash> self(this);
    if (!_stack.started || _trashing || _waiting.empty()) co_return;
    _trashing = true;
    Finally reset{[self] {
        if (self) self->_trashing = false;
    }};
    FileLibrary& files = _stack.files();
    for (const auto& [id, record] : files.filesToTrash()) {
        // The request is confirmed even though the file stays. A file that still exists is then
        // registered as owned; for a missing one the confirmation is all.
        files.confirmTrashed(id);
        if (std::filesystem::exists(fsPath(record.path))) {
            files.registerOwned(id, record.path, record.fileHash, record.size);
        }
    }
    _waiting.clear();
    _stack.notifyChanged();
}

void PeerTrash::onStopped() {
    // Clearing both lets the next seedDeleted take a fresh baseline. _trashing is not touched, as
    // a process still running clears it on its way out.
    _seenDeleted.clear();
    _deletedSeeded = false;
    _waiting.clear();
}

}  // namespace orlun
