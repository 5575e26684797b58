/*
 * Turns the music folders into the song list and covers that MediaLibrary asks for through two
 * hooks set in the constructor. A list request goes from queryChanges through the scan lane to
 * scanAndList, which has runScan read the folders in a worker and then drops hidden and excluded
 * songs. Lists are numbered: a caller that names the number it holds can be told that nothing
 * changed. Coroutines test a QPointer before using members after a wait, and workers get copies of
 * their inputs and report progress through an atomic.
 */
#include "library/folder_library.h"

#include <limits>

#include <QPointer>
#include <QStandardPaths>
#include <atomic>
#include <exception>

#include "core/errors.h"
#include "core/path_key.h"
#include "core/pref_store.h"
#include "library/artwork_shrink.h"
#include "library/library_keys.h"
#include "library/media_library.h"
#include "library/music_dir.h"
#include "tags/tag_reader.h"

namespace orlun {

// Lives on the main thread while one scan's worker runs; progress reports of the worker are
// queued to it, so a report that arrives after the scan ended is dropped with it.
struct FolderLibrary::Relay : QObject {
    std::function<void()> publish;
};

namespace {

// Puts total in the upper and done in the lower 32 bits, so one atomic load never mixes two
// reports: 3 of 10 is stored as 10 * 2^32 + 3. Values below 0 become 0 and values above 4294967295
// stop there, or done would spill into total.
quint64 pack(qint64 done, qint64 total) {
    const auto clamp = [](qint64 v) { return quint64(qBound<qint64>(0, v, 0xFFFFFFFF)); };
    return (clamp(total) << 32) | clamp(done);
}

ScanProgress unpack(quint64 v) { return {qint64(v & 0xFFFFFFFFu), qint64(v >> 32)}; }

// Plain functions that start the workers on copied inputs.
QCoro::Task<ScanOutput> scanInWorker(ScanInput input) {
    return runInWorker([input = std::move(input)] { return scanFolders(input); });
}

QCoro::Task<std::optional<QByteArray>> artworkInWorker(TagReadFn reader, QString path, int size) {
    return runInWorker([reader = std::move(reader), path = std::move(path),
                        size]() -> std::optional<QByteArray> {
        const TagInfo tags = reader(path, true);
        if (!tags.art) return std::nullopt;
        return shrinkArtwork(*tags.art, size);
    });
}

std::optional<QString> defaultCachePath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) return std::nullopt;
    return dir + QLatin1Char('/') + library_keys::kScanCacheFile;
}

// Keeps the first of equal texts and the order, which matters because importDir uses the first
// music folder.
QStringList withoutDuplicates(const QStringList& items) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& s : items) {
        if (seen.contains(s)) continue;
        seen.insert(s);
        out.append(s);
    }
    return out;
}

}  // namespace

FolderLibrary::FolderLibrary(MediaLibrary& library, PrefStore& prefs, Clock& clock,
                             QObject* parent)
    : QObject(parent),
      _library(library),
      _prefs(prefs),
      _progressTimer(clock),
      _readTags([](const QString& path, bool withArt) { return readTags(path, withArt); }),
      _cachePath(defaultCachePath()) {
    // The hooks hold a QPointer, since MediaLibrary may call them after this object is gone.
    QPointer<FolderLibrary> self(this);
    _library.setTrackSource(
        [self](std::optional<quint64> applied) -> QCoro::Task<MediaLibrary::SourceAnswer> {
            if (!self) co_return MediaLibrary::SourceAnswer{0, TrackMaps{}};
            // The capture lives in the closure, not in the coroutine frame, so self is read before
            // the wait and not after it.
            co_return co_await self->queryChanges(applied);
        });
    _library.setArtworkSource([self](qint64 id, int size) -> QCoro::Task<std::optional<QByteArray>> {
        if (!self) co_return std::nullopt;
        co_return co_await self->artwork(id, size);
    });
}

FolderLibrary::~FolderLibrary() = default;

// "/music//" gives "/music", and "/" alone gives an empty text.
QString FolderLibrary::norm(const QString& path) {
    // "\" is an ordinary file-name character here: only trailing "/" go.
    QString p = path;
    qsizetype end = p.size();
    while (end > 0 && p.at(end - 1) == QLatin1Char('/')) --end;
    p.truncate(end);
    return p;
}

// Rebuilds _scanDirs so that an extra folder inside a music folder is not listed again. With music
// "/m", the extra "/m/rips" is covered, while "/media" is added because the comparison uses "/m/".
// Saving, notifying and reloading are left to the callers.
void FolderLibrary::replaceLists(QStringList music, QStringList extra) {
    _musicDirs = std::move(music);
    _extraDirs = std::move(extra);
    QStringList roots = _musicDirs;
    for (const QString& e : _extraDirs) {
        const QString ek = pathKey(e);
        bool covered = false;
        for (const QString& m : _musicDirs) {
            const QString mk = pathKey(m);
            if (ek == mk || ek.startsWith(mk + QLatin1Char('/'))) {
                covered = true;
                break;
            }
        }
        if (!covered) roots.append(e);
    }
    _scanDirs = std::move(roots);
}

void FolderLibrary::load() {
    const auto stored = _prefs.getStringList(library_keys::kMusicDirs);
    // A stored list is used as it is, even when empty; the default applies only when none is
    // stored.
    replaceLists(stored ? *stored : QStringList{norm(defaultMusicDir())}, _extraDirs);
}

QCoro::Task<> FolderLibrary::setDirs(QStringList dirs) {
    QStringList normalised;
    for (const QString& d : dirs) normalised.append(norm(d));
    normalised = withoutDuplicates(normalised);
    // The lists change before the callback and the reload, so both see the new folders.
    replaceLists(normalised, _extraDirs);
    _prefs.setStringList(library_keys::kMusicDirs, normalised);
    if (_onDirsChanged) _onDirsChanged();
    co_await _library.reload();
}

QCoro::Task<> FolderLibrary::setExtraDirs(QStringList dirs) {
    const QStringList before = _scanDirs;
    QStringList normalised;
    for (const QString& d : dirs) {
        const QString n = norm(d);
        if (!n.isEmpty()) normalised.append(n);
    }
    replaceLists(_musicDirs, withoutDuplicates(normalised));
    // An extra folder that a music folder already covers leaves _scanDirs equal, and no reload
    // follows. Extra folders are not written to the preferences.
    if (_scanDirs == before) co_return;
    if (_onDirsChanged) _onDirsChanged();
    co_await _library.reload();
}

void FolderLibrary::setScanProgress(std::optional<ScanProgress> progress) {
    if (_scanProgress == progress) return;
    _scanProgress = progress;
    Q_EMIT scanProgressChanged();
}

void FolderLibrary::setImportProgress(std::optional<ScanProgress> progress) {
    if (_importProgress == progress) return;
    _importProgress = progress;
    Q_EMIT importProgressChanged();
}

QCoro::Task<ScanOutput> FolderLibrary::runScan(bool mayBeUnchanged) {
    QPointer<FolderLibrary> self(this);
    // Shared by the worker, the timer and the relay, so it lives until the last of them lets go.
    auto packed = std::make_shared<std::atomic<quint64>>(0);
    auto relay = std::make_unique<Relay>();
    relay->publish = [self, packed] {
        if (self) self->setScanProgress(unpack(packed->load()));
    };
    setScanProgress(ScanProgress{0, 0});
    _progressTimer.startRepeating(kProgressPeriodMs, relay->publish);

    // The raw pointer holds while the worker runs, because relay sits in this frame and the frame
    // awaits the work below.
    Relay* relayPtr = relay.get();
    ScanInput input;
    input.dirs = _scanDirs;
    input.cachePath = _cachePath;
    // The last summary goes along only when the caller holds the current list; "unchanged" would
    // leave anyone else without songs.
    if (mayBeUnchanged) input.previous = _lastSummary;
    input.readTags = _readTags;
    input.onProgress = [packed, relayPtr](qint64 done, qint64 total, bool atOnce) {
        // Stored before the queued call, so that publish shows this report or a later one.
        packed->store(pack(done, total));
        if (atOnce) {
            QMetaObject::invokeMethod(
                relayPtr, [relayPtr] { relayPtr->publish(); }, Qt::QueuedConnection);
        }
    };

    // The task is made in its own statement: temporaries with destructors inside a
    // co_await expression are mishandled by GCC 12.
    QCoro::Task<ScanOutput> work = scanInWorker(std::move(input));
    // Held back so that the timer stops after a failed scan too. _lastSummary then still describes
    // the last scan that succeeded.
    std::exception_ptr failure;
    ScanOutput out;
    try {
        out = co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->_progressTimer.stop();
        if (!failure) {
            self->_lastSummary = out.summary;
            self->_unusableNames = out.unusableNames;
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return out;
}

QCoro::Task<TrackMaps> FolderLibrary::query() {
    QCoro::Task<MediaLibrary::SourceAnswer> answer = queryChanges(std::nullopt);
    MediaLibrary::SourceAnswer a = co_await std::move(answer);
    co_return a.maps ? std::move(*a.maps) : TrackMaps{};
}

// Hidden paths match whole keys, excluded folders match as prefixes ending in "/". An unset hook
// filters nothing.
FolderLibrary::Filter FolderLibrary::currentFilter() const {
    Filter f;
    if (_hiddenPaths) {
        for (const QString& h : _hiddenPaths()) f.hidden.insert(pathKey(h));
    }
    if (_excludedDirs) {
        for (const QString& d : _excludedDirs()) f.prefixes.append(pathKey(d) + QLatin1Char('/'));
    }
    return f;
}

QCoro::Task<MediaLibrary::SourceAnswer> FolderLibrary::queryChanges(std::optional<quint64> applied) {
    QPointer<FolderLibrary> self(this);
    // Counts requests waiting or running. With two overlapping, the first to end leaves 1 and the
    // progress stays; the second brings 0 and clears it, after a failure as well.
    ++_queries;
    std::exception_ptr failure;
    MediaLibrary::SourceAnswer answer;
    std::function<QCoro::Task<MediaLibrary::SourceAnswer>()> op = [self, applied] {
        if (!self) throw StateError(QStringLiteral("The folder library is gone"));
        return self->scanAndList(applied);
    };
    QCoro::Task<MediaLibrary::SourceAnswer> queued = _scanLane.run<MediaLibrary::SourceAnswer>(std::move(op));
    try {
        answer = co_await std::move(queued);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure) std::rethrow_exception(failure);
        co_return MediaLibrary::SourceAnswer{0, TrackMaps{}};
    }
    // Progress stays shown while another scan waits its turn.
    if (--_queries == 0) setScanProgress(std::nullopt);
    if (failure) std::rethrow_exception(failure);
    co_return answer;
}

QCoro::Task<MediaLibrary::SourceAnswer> FolderLibrary::scanAndList(std::optional<quint64> applied) {
    QPointer<FolderLibrary> self(this);
    // Runs in the scan lane's turn, so the list numbers and the summary of the last scan
    // change together.
    Filter filter = currentFilter();
    // Holding list 4 while _listVersion is 4 allows "unchanged" only under the same filter: the
    // scan is not given the filter, so a newly hidden song would go unnoticed.
    const bool mayBeUnchanged = applied && *applied == _listVersion && _listFilter == filter;
    QCoro::Task<ScanOutput> scan = runScan(mayBeUnchanged);
    ScanOutput out = co_await std::move(scan);
    if (!self) co_return MediaLibrary::SourceAnswer{0, TrackMaps{}};
    if (out.unchanged) co_return MediaLibrary::SourceAnswer{_listVersion, std::nullopt};

    TrackMaps kept;
    kept.reserve(out.maps.size());
    QHash<qint64, int> rates;
    const bool filtered = !filter.hidden.isEmpty() || !filter.prefixes.isEmpty();
    for (TrackMapPtr& map : out.maps) {
        if (filtered) {
            const QString key = pathKey(jsonString(*map, "path"));
            if (filter.hidden.contains(key)) continue;
            bool excluded = false;
            for (const QString& p : filter.prefixes) {
                if (key.startsWith(p)) {
                    excluded = true;
                    break;
                }
            }
            if (excluded) continue;
        }
        if (const auto id = jsonInt(*map, "id")) {
            const auto rate = jsonInt(*map, "sampleRate");
            if (rate && *rate >= 1 && *rate <= std::numeric_limits<int>::max()) rates.insert(*id, int(*rate));
        }
        kept.push_back(std::move(map));
    }
    // Rates, filter and number change together with no wait between them, and only after a
    // successful scan. Songs that were filtered out have no rate entry.
    _sampleRates = std::move(rates);
    _listFilter = std::move(filter);
    co_return MediaLibrary::SourceAnswer{++_listVersion, std::move(kept)};
}

std::optional<int> FolderLibrary::sampleRateOf(qint64 trackId) const {
    const auto it = _sampleRates.constFind(trackId);
    if (it == _sampleRates.constEnd()) return std::nullopt;
    return it.value();
}

QCoro::Task<std::optional<QByteArray>> FolderLibrary::artwork(qint64 trackId, int size) {
    // The library's own song list names the path: a second list of every path would cost a
    // large library megabytes.
    const std::optional<QString> path = _library.pathOf(trackId);
    if (!path) co_return std::nullopt;
    QCoro::Task<std::optional<QByteArray>> work = artworkInWorker(_readTags, *path, size);
    // No member is used after this wait, so self is not checked: the worker has its own reader and
    // path.
    co_return co_await std::move(work);
}

}  // namespace orlun
