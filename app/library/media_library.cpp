/*
 * Turns the track maps of a source into sorted, grouped lists and serves cover pictures through a
 * cache. A reload asks the source, builds a complete new set of lists from its maps or from the
 * songs already held, and swaps that set in on the loop. Since other code runs during each wait, a
 * reload checks afterwards that the library still exists and that its generation is still the
 * newest. Pictures follow their own path: cache, then a request already under way, then the
 * artwork source.
 */
#include "library/media_library.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <QVariantMap>
#include <algorithm>
#include <utility>
#include <vector>

#include <qcoro/qcorofuture.h>

#include "core/channel_hub.h"
#include "core/contracts/media_channel.h"
#include "core/errors.h"
#include "library/library_keys.h"
#include "library/track_ids.h"
#include "core/dual_text.h"

namespace orlun {

// One request under way for a cache key. Its address also serves as its identity: artwork compares
// the pointers to learn whether the entry in _artPending is still its own.
struct MediaLibrary::PendingArt {
    QFuture<std::optional<QByteArray>> future;
};

namespace {

QString failureText(const std::exception& e) {
    // The application's own errors carry a message as QString; for others what() is read as UTF-8.
    if (const auto* o = dynamic_cast<const OrlunError*>(&e)) return o->message();
    return QString::fromUtf8(e.what());
}

// Sorts values by a lower-cased text, comparing UTF-16 code units; the order of equal keys
// is kept.
template <typename T, typename KeyOf>
QList<T> sortedByLower(QList<T> items, KeyOf keyOf) {
    // Each key is lower-cased once here instead of in every comparison, and carries the row it
    // came from. Only the text is compared, so the stable sort keeps equal keys in their incoming
    // order.
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) keys.emplace_back(keyOf(items[i]).toLower(), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<T> out;
    out.reserve(items.size());
    // Every row occurs once in the keys, so moving out of items does not read an element twice.
    for (const auto& k : keys) out.append(std::move(items[k.second]));
    return out;
}

// The album artist of an album's songs, in the album's order; `various` when they have
// several and none names one.
QString albumArtistOf(const TrackRows& tracks, const QString& various) {
    // The first song that names an album artist decides, even when later songs name another.
    for (const Track& t : tracks) {
        if (!t.albumArtist.isEmpty()) return t.albumArtist;
    }
    const bool oneArtist = std::all_of(tracks.begin(), tracks.end(), [&](const Track& t) {
        return t.artist == tracks.first().artist;
    });
    // all_of is also true for no songs at all, so the list must be tested before first() is used.
    if (!tracks.isEmpty() && oneArtist) return tracks.first().artist;
    return various;
}

// Every answer of a plain track source is a full list.
QCoro::Task<MediaLibrary::SourceAnswer> fullAnswer(MediaLibrary::TrackSource source) {
    QCoro::Task<TrackMaps> task = source();
    // Awaited in a statement of its own: GCC 12 mishandles temporaries around a co_await.
    TrackMaps maps = co_await std::move(task);
    MediaLibrary::SourceAnswer answer;
    answer.maps = std::move(maps);
    co_return answer;
}

}  // namespace

QString libraryStatusText(LibraryStatus status) {
    switch (status) {
    case LibraryStatus::unknown:
        return QStringLiteral("LibraryStatus.unknown");
    case LibraryStatus::loading:
        return QStringLiteral("LibraryStatus.loading");
    case LibraryStatus::ready:
        return QStringLiteral("LibraryStatus.ready");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

MediaLibrary::MediaLibrary(ChannelHub* hub, QObject* parent) : Observable(parent), _hub(hub) {
    // One thread makes builds and releases run one after another. A build overtaken by a newer
    // reload still runs to its end, and its result is then dropped.
    _worker.setMaxThreadCount(1);
}
MediaLibrary::~MediaLibrary() = default;

void MediaLibrary::setTrackSource(TrackSource source) {
    if (!source) {
        _trackSource = nullptr;
    } else {
        _trackSource = [source = std::move(source)](std::optional<quint64>) { return fullAnswer(source); };
    }
    // A list number means something only to the source that gave it, so a new source is first
    // asked without one.
    _appliedVersion.reset();
}

void MediaLibrary::setTrackSource(VersionedTrackSource source) {
    _trackSource = std::move(source);
    _appliedVersion.reset();
}

QCoro::Task<> MediaLibrary::start() { co_await reload(); }

QCoro::Task<> MediaLibrary::reload() {
    // Taken before the first wait. If reload 4 is still waiting when reload 5 starts, _generation
    // is 5 and reload 4 returns without touching the lists or the status.
    const quint64 generation = ++_generation;
    _status = LibraryStatus::loading;
    notifyChanged();

    QPointer<MediaLibrary> self(this);
    // Without a track source this stands as the answer: an empty list, not "unchanged", so the
    // library becomes ready and empty.
    SourceAnswer answer{0, TrackMaps{}};
    std::optional<QString> failure;
    try {
        if (_trackSource) {
            // Songs are built in the language of the moment (fallback texts): after a change
            // of language the same list is built again.
            const bool sameLanguage = _appliedEnglish == isEnglish();
            QCoro::Task<SourceAnswer> source =
                _trackSource(sameLanguage ? _appliedVersion : std::nullopt);
            answer = co_await std::move(source);
        }
    } catch (const std::exception& e) {
        failure = failureText(e);
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    // A newer reload has started meanwhile: its result is the one that counts.
    if (!self || generation != _generation) co_return;

    // "Unchanged" is accepted only for the list held, in the language it was built in. With
    // version 7 applied, an answer of 7 without maps regroups the held songs, while 8 without maps
    // is a failure. After a failure no version is held, so maps are required.
    if (!failure && !answer.maps &&
        (answer.version != _appliedVersion || _appliedEnglish != isEnglish())) {
        failure = QStringLiteral("The track source answered unchanged for a list not held");
    }
    // Read before the build is awaited, together with the texts passed to it, so that the language
    // recorded below is the one used even if it changes during the build.
    const bool english = isEnglish();
    Lists lists;
    if (!failure) {
        // Without maps: the same songs; the excluded folders may have changed.
        QCoro::Task<Built> building = build(std::move(answer.maps), BuildTexts::current());
        Built built = co_await std::move(building);
        if (!self || generation != _generation) co_return;
        if (built.error) {
            failure = std::move(built.error);
        } else {
            lists = std::move(built.lists);
        }
    }
    if (failure) {
        // Forgetting the version makes the next reload ask for full maps; the songs it stood for
        // are dropped here.
        _appliedVersion.reset();
        _error = failure;
        lists = grouped({}, _excludedFolders, {});
    } else {
        _appliedVersion = answer.version;
        _appliedEnglish = english;
        _error.reset();
    }
    // Observers are notified only after the swap and the new status, so they do not meet a
    // half-updated library. The old lists end up in the local variable and are handed to release.
    std::swap(_lists, lists);
    release(std::move(lists));
    _status = LibraryStatus::ready;
    notifyChanged();
}

MediaLibrary::BuildTexts MediaLibrary::BuildTexts::current() {
    return {Track::FallbackTexts::current(), dt(QStringLiteral("いろいろなアーティスト"), QStringLiteral("Various artists"))};
}

QCoro::Task<MediaLibrary::Built> MediaLibrary::build(std::optional<TrackMaps> maps, BuildTexts texts) {
    // Reads only what it is given: it may run on the worker while the loop goes on.
    const qsizetype size = maps ? qsizetype(maps->size()) : _lists.allTracks.size();
    // Captures are initialised in order: all must test maps before the next capture moves it away.
    // The copied lists share their data with the library's, which costs little and leaves the
    // originals unaffected.
    auto work = [all = maps ? QList<Track>() : _lists.allTracks, maps = std::move(maps), excluded = _excludedFolders,
                 texts = std::move(texts)]() mutable {
        Built built;
        try {
            // Nothing is taken over before every map was read: a malformed one leaves the
            // error path to empty the library.
            QList<Track> songs = maps ? keptTracks(*maps, texts.track) : std::move(all);
            // The maps are no longer needed once the songs exist, so this hold on them ends before
            // grouping takes more memory.
            maps.reset();
            built.lists = grouped(std::move(songs), excluded, texts.variousArtists);
        } catch (const std::exception& e) {
            built.error = failureText(e);
        } catch (...) {
            built.error = QStringLiteral("Unknown error");
        }
        return built;
    };
    // With 499 songs the work runs right here, with 500 on the worker. Both ways report failure
    // through Built::error, not by an exception.
    if (size < kBuildOnWorkerFrom) co_return work();
    // From here on the coroutine uses only its own locals, so the library may be destroyed during
    // the wait; reload checks for that afterwards.
    QFuture<Built> future = QtConcurrent::run(&_worker, std::move(work));
    // Awaited in a statement of its own: GCC 12 mishandles temporaries around a co_await.
    Built built = co_await future;
    co_return built;
}

void MediaLibrary::release(Lists old) {
    // Small lists are freed on return, in the caller's thread.
    if (old.allTracks.size() < kBuildOnWorkerFrom) return;
    // The last reference to a large library's songs may be this one: freeing them all would
    // hold the loop as long as building them did.
    _worker.start([old = std::move(old)]() mutable { old = Lists(); });
}

QList<Track> MediaLibrary::keptTracks(const TrackMaps& maps, const Track::FallbackTexts& fallbacks) {
    QList<Track> kept;
    kept.reserve(qsizetype(maps.size()));
    // Texts that many songs share (artist, album, album artist, type) are kept once: a large
    // library holds a few thousand distinct ones for tens of thousands of songs.
    QSet<QString> texts;
    // insert returns the element already in the set if there is an equal one. Assigning it back
    // makes the song refer to that text's buffer and lets its own go.
    const auto share = [&texts](QString& text) { text = *texts.insert(text); };
    const auto shareTag = [&share](std::optional<QString>& text) {
        if (text) share(*text);
    };
    for (const TrackMapPtr& map : maps) {
        if (!map) continue;
        Track t = Track::fromMap(*map, fallbacks);
        // Songs without a path or that cannot be played are skipped silently; only an exception
        // from fromMap fails the whole build.
        if (t.path.isEmpty() || !t.isPlayable()) continue;
        const QString name = t.path.mid(t.path.lastIndexOf(QLatin1Char('/')) + 1);
        // Work files of a running import may lie in a scanned folder, and they are not songs yet.
        // Only the file name is tested, not the folders above it.
        if (name.contains(QLatin1String(".orlun-new-"))) continue;
        share(t.artist);
        share(t.album);
        share(t.albumArtist);
        share(t.mime);
        shareTag(t.tagArtist);
        shareTag(t.tagAlbum);
        kept.append(std::move(t));
    }
    // This title order carries over to the visible songs and to each artist's songs, because
    // grouping walks the rows from first to last.
    return sortedByLower(std::move(kept), [](const Track& t) { return t.title; });
}

MediaLibrary::Lists MediaLibrary::grouped(QList<Track> all, const QSet<QString>& excluded,
                                          const QString& variousArtists) {
    Lists out;
    out.allTracks = std::move(all);
    if (excluded.isEmpty()) {
        out.tracks = out.allTracks;
    } else {
        QList<Track> visible;
        for (const Track& t : std::as_const(out.allTracks)) {
            // Only the song's own folder is looked up: excluding "/music/a" leaves the songs of
            // "/music/a/b" visible.
            if (!excluded.contains(folderPathOf(t.path))) visible.append(t);
        }
        out.tracks = std::move(visible);
    }

    // Covers hidden songs too, unlike byPath below. When an id or a path occurs twice, the last
    // row wins.
    out.allRowById.reserve(out.allTracks.size());
    for (qsizetype row = 0; row < out.allTracks.size(); ++row) {
        out.allRowById.insert(std::as_const(out.allTracks)[row].id, row);
    }

    // Read through a const reference only: the visible songs share their data with allTracks
    // and with the groups, and a write access would copy every song.
    const QList<Track>& tracks = out.tracks;
    out.byPath.reserve(tracks.size());
    // The hash gives an album's place in albumRows, which holds the rows of its songs. Album ids
    // 7, 9, 7 in rows 0 to 2 give the groups {0, 2} and {1}. Artists are grouped the same way by
    // their exact text, so names differing only in case stay apart.
    QHash<qint64, qsizetype> albumIndex;
    std::vector<std::vector<int>> albumRows;
    QHash<QString, qsizetype> artistIndex;
    std::vector<std::vector<int>> artistRows;
    for (qsizetype row = 0; row < tracks.size(); ++row) {
        const Track& t = tracks[row];
        out.byPath.insert(t.path, row);
        auto a = albumIndex.constFind(t.albumId);
        if (a == albumIndex.constEnd()) {
            albumIndex.insert(t.albumId, qsizetype(albumRows.size()));
            albumRows.push_back({int(row)});
        } else {
            albumRows[size_t(a.value())].push_back(int(row));
        }
        auto r = artistIndex.constFind(t.artist);
        if (r == artistIndex.constEnd()) {
            artistIndex.insert(t.artist, qsizetype(artistRows.size()));
            artistRows.push_back({int(row)});
        } else {
            artistRows[size_t(r.value())].push_back(int(row));
        }
    }

    QList<Album> albums;
    albums.reserve(qsizetype(albumRows.size()));
    for (std::vector<int>& rows : albumRows) {
        // The title of the album's first song in the library's order.
        const QString title = tracks[rows.front()].album;
        std::vector<std::pair<QString, int>> order;
        order.reserve(rows.size());
        for (int row : rows) order.emplace_back(tracks[row].title.toLower(), row);
        // Track number first, then lower-cased title, then library order. Rows 4, 5, 6 with the
        // numbers 2, 1, 1 become 5, 6, 4 when the title of row 5 sorts before that of row 6.
        std::stable_sort(order.begin(), order.end(), [&tracks](const auto& x, const auto& y) {
            const int nx = tracks[x.second].track, ny = tracks[y.second].track;
            return nx != ny ? nx < ny : x.first < y.first;
        });
        for (size_t i = 0; i < order.size(); ++i) rows[i] = order[i].second;
        const TrackRows songs(tracks, std::make_shared<const std::vector<int>>(std::move(rows)));
        albums.append(Album(songs.first().albumId, title, albumArtistOf(songs, variousArtists), songs));
    }
    QList<Artist> artists;
    artists.reserve(qsizetype(artistRows.size()));
    for (std::vector<int>& rows : artistRows) {
        const QString name = tracks[rows.front()].artist;
        artists.append(Artist(name, TrackRows(tracks, std::make_shared<const std::vector<int>>(std::move(rows)))));
    }
    // Albums with equal titles stay in the order in which their first songs appear in the library.
    out.albums = sortedByLower(std::move(albums), [](const Album& a) { return a.title; });
    out.artists = sortedByLower(std::move(artists), [](const Artist& a) { return a.name; });
    return out;
}

std::optional<Track> MediaLibrary::byPath(const QString& path) const {
    // Rows in this hash are valid only for the tracks of the same Lists, which is why both are
    // replaced together. A song in an excluded folder is not found here.
    auto it = _lists.byPath.constFind(path);
    if (it == _lists.byPath.constEnd()) return std::nullopt;
    return _lists.tracks[it.value()];
}

std::optional<QString> MediaLibrary::pathOf(qint64 trackId) const {
    // Searches all songs, so an id still leads to its path when the song's folder is excluded.
    auto it = _lists.allRowById.constFind(trackId);
    if (it == _lists.allRowById.constEnd()) return std::nullopt;
    return _lists.allTracks[it.value()].path;
}

std::optional<Album> MediaLibrary::albumOf(const Track& track) const {
    // Albums are sorted by title, not by key, so this is a linear search. They hold visible songs
    // only: a hidden song may have no album here.
    for (const Album& a : _lists.albums) {
        if (a.key == track.albumId) return a;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> MediaLibrary::artwork(qint64 trackId, int size) {
    const QString key = ArtworkCache::keyOf(trackId, size);
    // The outer optional says whether the key is cached, the inner one whether there is a picture.
    // A song known to have none is thus answered without asking the source again.
    if (auto hit = _art.touch(key)) co_return *hit;
    if (auto it = _artPending.constFind(key); it != _artPending.constEnd()) {
        // Copied out of the entry, which may be erased while this caller waits.
        QFuture<std::optional<QByteArray>> shared = it.value()->future;
        co_return co_await shared;
    }

    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    promise->start();
    auto pending = std::make_shared<PendingArt>(PendingArt{promise->future()});
    // Entered before the first wait, so a second caller for the same key finds this request
    // instead of starting another.
    _artPending.insert(key, pending);

    QPointer<MediaLibrary> self(this);
    std::optional<QByteArray> answer;
    bool failed = false;
    try {
        if (_artworkSource) {
            QCoro::Task<std::optional<QByteArray>> source = _artworkSource(trackId, size);
            answer = co_await std::move(source);
        }
    } catch (...) {
        failed = true;  // counts as nothing, and is asked for again next time
        answer.reset();
    }
    if (self) {
        auto it = _artPending.find(key);
        // A request dropped by forgetArtwork meanwhile leaves nothing in the cache.
        if (it != _artPending.end() && it.value() == pending) {
            _artPending.erase(it);
            if (!failed) _art.put(key, answer);
        }
    }
    // Done even when the library is gone or the request was dropped, or the callers sharing the
    // future would wait forever. The cache is settled first, so it is up to date when they resume.
    promise->addResult(answer);
    promise->finish();
    co_return answer;
}

std::optional<QByteArray> MediaLibrary::cachedArtwork(qint64 trackId, int size) const {
    auto v = _art.peek(ArtworkCache::keyOf(trackId, size));
    if (!v) return std::nullopt;
    return *v;
}

bool MediaLibrary::hasArtworkEntry(qint64 trackId, int size) const {
    return _art.contains(ArtworkCache::keyOf(trackId, size));
}

void MediaLibrary::forgetArtwork(qint64 trackId) {
    // The '@' ends the number: the prefix "12@" does not match the keys of song 123. Callers
    // already waiting for an erased request still get its answer, since the promise belongs to the
    // running coroutine.
    const QString prefix = QString::number(trackId) + QLatin1Char('@');
    _art.removePrefix(prefix);
    for (auto it = _artPending.begin(); it != _artPending.end();) {
        if (it.key().startsWith(prefix)) {
            it = _artPending.erase(it);
        } else {
            ++it;
        }
    }
    ++_artworkVersion;
    Q_EMIT artworkVersionChanged();
}

QCoro::Task<std::optional<PickedPlaylistFile>> MediaLibrary::pickPlaylistFile() {
    if (!_hub) throw NotImplementedError(media_channel::name, media_channel::method::pickPlaylistFile);
    QCoro::Task<QVariant> call =
        _hub->callHost(media_channel::name, media_channel::method::pickPlaylistFile);
    const QVariant answer = co_await std::move(call);
    if (answer.isNull() || !answer.isValid()) co_return std::nullopt;
    // toMap gives an empty map for an unsuitable type, which would pass for an empty playlist
    // under the default name.
    if (answer.typeId() != QMetaType::QVariantMap) {
        throw FormatException(QStringLiteral("Unexpected answer to pickPlaylistFile"));
    }
    const QVariantMap m = answer.toMap();
    PickedPlaylistFile file;
    // Missing bytes give an empty array and no error. A missing folder stays unset, while a
    // missing name gets a default.
    file.bytes = m.value(media_channel::key::bytes).toByteArray();
    const QVariant dir = m.value(media_channel::key::dir);
    if (dir.isValid() && !dir.isNull()) file.dir = dir.toString();
    const QVariant name = m.value(media_channel::key::name);
    file.name = name.isValid() && !name.isNull() ? name.toString() : QStringLiteral("playlist.m3u8");
    co_return file;
}

}  // namespace orlun
