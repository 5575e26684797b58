/*
 * Registers lyrics files in passes that may suspend, and keeps the list of open lyrics questions.
 * A pass pairs the library's tracks with their sync ids through the indexer's path index, then
 * hands the pairs to a static worker that reaches the file library and the store by reference.
 * _running and _again fold overlapping requests into one follow-up pass. The stack's started flag
 * and epoch tell resumed code and timers whether the run they began in is still current. The
 * questions are rebuilt when forced, or when the store's change counter or _changeCount has moved.
 */
#include "sync/base/library_lyrics.h"

#include "core/async.h"
#include "core/path_key.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "sync/base/base_keys.h"
#include "sync/base/library_indexer.h"
#include "sync/base/pace.h"
#include "sync/base/sync_stack.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_transfer.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <cstring>
#include <dirent.h>
#include <set>
#include <strings.h>

namespace orlun {

LibraryLyrics::LibraryLyrics(SyncStack& stack, LibraryIndexer& indexer)
    : QObject(nullptr), _stack(stack), _indexer(indexer) {}

LibraryLyrics::~LibraryLyrics() = default;

std::optional<QString> LibraryLyrics::siblingOf(const QString& songPath,
                                                const std::function<bool(const QString&)>& exists) {
    // A dot counts only after the last separator. In "/a.b/song" the dot is at 2 and the slash at
    // 4, so the whole path is the stem and the first candidate is "/a.b/song.lrc".
    const qsizetype dot = songPath.lastIndexOf(u'.');
    const qsizetype slash = std::max(songPath.lastIndexOf(u'/'), songPath.lastIndexOf(u'\\'));
    const QString stem = dot > slash ? songPath.left(dot) : songPath;
    for (const QString& extension : {QStringLiteral(".lrc"), QStringLiteral(".LRC")}) {
        const QString candidate = stem + extension;
        if (exists(candidate)) return candidate;
    }
    return std::nullopt;
}

bool LibraryLyrics::lyricsNamesIn(const QString& dir) {
    DIR* listing = ::opendir(QFile::encodeName(dir).constData());
    if (!listing) return true;  // not listed: every sibling is looked up
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        // Compared without regard to case: a folder that ignores case finds "a.lrc" as "A.LRC".
        const size_t length = std::strlen(entry->d_name);
        // The length test comes first, because a shorter name would put the compared pointer
        // before its start. "a.lrc" has length 5 and is compared from offset 1.
        if (length >= 4 && ::strncasecmp(entry->d_name + length - 4, ".lrc", 4) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

bool LibraryLyrics::foldersVisible() const {
    const FolderLibrary* folders = _stack.folderLibrary();
    const MediaLibrary* media = _stack.mediaLibrary();
    // A library that is not there counts as not visible, so a pass then drops no registration.
    if (!folders || !media) return false;
    for (const QString& dir : folders->musicDirs()) {
        if (!QFileInfo(dir).isDir()) return false;
    }
    return !media->error().has_value();
}

void LibraryLyrics::rescan() {
    if (!_stack.started || _indexer.indexing()) return;
    // Visibility read here only picks the kind of pass; the worker asks again before each
    // registration it drops.
    startDetached(syncLyrics(foldersVisible()));
}

QCoro::Task<> LibraryLyrics::syncLyrics(bool fullPass, Pace* pace) {
    // The coroutine can outlive this object, so self is tested after each suspension before a
    // member is touched.
    QPointer<LibraryLyrics> self(this);
    if (!_stack.started) co_return;
    if (_running) {
        // The second caller returns without waiting. However many requests arrive during a pass,
        // one more pass follows.
        _again = true;
        co_return;
    }
    _running = true;
    const quint64 epoch = _stack.epoch;
    std::vector<Item> items;
    if (const MediaLibrary* media = _stack.mediaLibrary()) {
        const QList<Track> all = media->allTracks();
        const auto& index = _indexer.pathIndex;
        const auto add = [&](qsizetype i) {
            const Track& song = all.at(i);
            const auto it = index.constFind(pathKey(song.path));
            // A song the indexer has not given an id yet is left out of this pass.
            if (it != index.constEnd()) items.push_back(Item{it.value(), song.path});
        };
        if (pace) {
            // A long library is gone through in the caller's slices.
            auto walk = pacedLoop(all.size(), *pace, add, [self, this, epoch] {
                // self is tested first, since _stack is reached through this object.
                return self && _stack.started && _stack.epoch == epoch;
            });
            const bool walked = co_await std::move(walk);
            if (!self) co_return;
            if (!walked) {
                _running = false;
                co_return;
            }
        } else {
            for (qsizetype i = 0; i < all.size(); ++i) add(i);
        }
    }
    try {
        SyncStack* stack = &_stack;
        auto run = syncOwnedPaced(
            _stack.files(), _stack.store(), std::move(items), [self] { return self && self->foldersVisible(); },
            [self, stack, epoch] { return self && stack->started && stack->epoch == epoch; }, pace, fullPass);
        co_await std::move(run);
    } catch (...) {
        // a failed pass ends silently; the next trigger starts a new one
    }
    if (!self) co_return;
    _running = false;
    if (_again) {
        // Cleared before the follow-up starts, or that pass would see the flag at its end and
        // start yet another. The follow-up gets no pace from the caller, and whether it is a full
        // pass is decided afresh.
        _again = false;
        if (_stack.started) {
            auto again = syncLyrics(foldersVisible());
            co_await std::move(again);
        }
    }
}

QCoro::Task<> LibraryLyrics::syncOwnedPaced(FileLibrary& files, SyncStore& store, std::vector<Item> items,
                                            std::function<bool()> foldersVisible,
                                            std::function<bool()> keepGoing, Pace* pace, bool fullPass) {
    // Owned by the coroutine frame, so the pointer stays valid across suspensions.
    std::unique_ptr<Pace> own;
    if (!pace) {
        own = std::make_unique<Pace>();
        pace = own.get();
    }
    const auto exists = [](const QString& path) { return QFileInfo(path).isFile(); };
    if (fullPass) {
        // The keys are copied out first, so the paced walk does not depend on a list that
        // unregistering may change.
        std::vector<QString> keys;
        for (const auto& [key, value] : store.localList(base_keys::kLyrics)) keys.push_back(key);
        bool unregistering = true;
        auto sources = pacedBatches(
            store, qsizetype(keys.size()), *pace,
            [&](qsizetype i) {
                // A batch step cannot break out of the loop, so once the flag is down the
                // remaining steps do nothing.
                if (!unregistering) return;
                const QString& key = keys[size_t(i)];
                const auto source = files.lyricsSourcePath(key);
                if (!source || exists(*source)) return;
                // A file on an unreachable folder looks the same as a deleted one. Asking about
                // the folders at the moment a file is found missing keeps such registrations.
                if (foldersVisible()) {
                    files.unregisterLyrics(key);
                } else {
                    unregistering = false;
                }
            },
            keepGoing);
        const bool going = co_await std::move(sources);
        if (!going) co_return;
    }
    // A song's sibling is looked for only in a folder whose listing holds some name ending in
    // ".lrc" in any case (a lyrics file of any song there): the other folders, most of a
    // library, are listed once instead of two lookups a song.
    QHash<QString, bool> mayHoldLyrics;
    const auto siblingExists = [&](const QString& candidate) {
        const qsizetype slash = candidate.lastIndexOf(u'/');
        if (slash >= 0) {
            // For "/m/a.lrc" the folder is "/m". A candidate directly under the root gives an
            // empty name, which cannot be listed and therefore still gets the lookup.
            const QString dir = candidate.left(slash);
            auto known = mayHoldLyrics.constFind(dir);
            if (known == mayHoldLyrics.constEnd()) known = mayHoldLyrics.insert(dir, lyricsNamesIn(dir));
            if (!*known) return false;
        }
        return exists(candidate);
    };
    auto registration = pacedBatches(
        store, qsizetype(items.size()), *pace,
        [&](qsizetype i) {
            const Item& item = items[size_t(i)];
            if (const auto sibling = siblingOf(item.path, siblingExists)) files.registerLyrics(item.id, *sibling);
        },
        keepGoing);
    co_await std::move(registration);
}

void LibraryLyrics::refreshQuestions(bool force) {
    if (!_stack.started) return;
    try {
        SyncStore& store = _stack.store();
        // Counters 12 and 3 give "12|3"; the separator keeps that apart from 1 and 23.
        const QString key = QString::number(store.changeCounter()) + u'|' + QString::number(_changeCount);
        if (!force && _askKey == key) return;
        // Only songs with lyrics can be asked about; the wanted set walks every track, so it
        // is worked out only when some song has lyrics.
        const std::set<QString> wanted =
            store.songs().tracksWithLyrics().empty() ? std::set<QString>{} : _stack.transfer().wantedHere();
        auto list = _stack.files().lyricsAwaitingAnswer(wanted);
        const auto keysOf = [](const std::vector<LyricsConfirmation>& questions) {
            std::set<QString> keys;
            for (const auto& q : questions) keys.insert(q.trackId + u'|' + q.hash);
            return keys;
        };
        // Compared as sets of track and hash, so a mere change of order does not notify.
        const bool differ = keysOf(_questions) != keysOf(list);
        _questions = std::move(list);
        // Stored only after the list was built, so a failure leaves the old key and the next call
        // tries again.
        _askKey = key;
        if (differ) _stack.notifyChanged();
    } catch (...) {
        // the earlier questions stay
    }
}

void LibraryLyrics::askLyricsSoon() {
    if (!_stack.started) return;
    if (!_askTimer) _askTimer = std::make_unique<ClockTimer>(_stack.clock());
    const quint64 epoch = _stack.epoch;
    _askTimer->start(kAskDelayMs, [this, epoch] {
        // A timer from an earlier run is ignored; refreshQuestions itself checks that sync is
        // started.
        if (_stack.epoch == epoch) refreshQuestions(false);
    });
}

void LibraryLyrics::onStopped() {
    _askTimer.reset();
    _questions.clear();
    // Without a key the next refresh rebuilds, even when both counters stand where they were.
    _askKey.reset();
}

}  // namespace orlun
