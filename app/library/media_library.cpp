#include "library/media_library.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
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

struct MediaLibrary::PendingArt {
    QFuture<std::optional<QByteArray>> future;
};

namespace {

QString failureText(const std::exception& e) {
    if (const auto* o = dynamic_cast<const OrlunError*>(&e)) return o->message();
    return QString::fromUtf8(e.what());
}

// Sorts values by a lower-cased text, comparing UTF-16 code units; the order of equal keys
// is kept.
template <typename T, typename KeyOf>
QList<T> sortedByLower(QList<T> items, KeyOf keyOf) {
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) keys.emplace_back(keyOf(items[i]).toLower(), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<T> out;
    out.reserve(items.size());
    for (const auto& k : keys) out.append(std::move(items[k.second]));
    return out;
}

// The album artist of an album's songs, in the album's order.
QString albumArtistOf(const TrackRows& tracks) {
    for (const Track& t : tracks) {
        if (!t.albumArtist.isEmpty()) return t.albumArtist;
    }
    const bool oneArtist = std::all_of(tracks.begin(), tracks.end(), [&](const Track& t) {
        return t.artist == tracks.first().artist;
    });
    if (!tracks.isEmpty() && oneArtist) return tracks.first().artist;
    return dt(QStringLiteral("いろいろなアーティスト"), QStringLiteral("Various artists"));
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
    return {};
}

MediaLibrary::MediaLibrary(ChannelHub* hub, QObject* parent) : Observable(parent), _hub(hub) {}
MediaLibrary::~MediaLibrary() = default;

void MediaLibrary::setTrackSource(TrackSource source) {
    if (!source) {
        _trackSource = nullptr;
    } else {
        _trackSource = [source = std::move(source)](std::optional<quint64>) { return fullAnswer(source); };
    }
    _appliedVersion.reset();
}

void MediaLibrary::setTrackSource(VersionedTrackSource source) {
    _trackSource = std::move(source);
    _appliedVersion.reset();
}

QCoro::Task<> MediaLibrary::start() { co_await reload(); }

QCoro::Task<> MediaLibrary::reload() {
    const quint64 generation = ++_generation;
    _status = LibraryStatus::loading;
    notifyChanged();

    QPointer<MediaLibrary> self(this);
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

    if (!failure && !answer.maps &&
        (answer.version != _appliedVersion || _appliedEnglish != isEnglish())) {
        failure = QStringLiteral("The track source answered unchanged for a list not held");
    }
    if (!failure) {
        try {
            if (answer.maps) {
                apply(*answer.maps);
            } else {
                filterAndGroup();  // the same songs; the excluded folders may have changed
            }
            _appliedVersion = answer.version;
            _appliedEnglish = isEnglish();
            _error.reset();
        } catch (const std::exception& e) {
            failure = failureText(e);
        }
    }
    if (failure) {
        _appliedVersion.reset();
        _error = failure;
        _allTracks.clear();
        filterAndGroup();
    }
    _status = LibraryStatus::ready;
    notifyChanged();
}

void MediaLibrary::apply(const TrackMaps& maps) {
    QList<Track> kept;
    kept.reserve(qsizetype(maps.size()));
    // Texts that many songs share (artist, album, album artist, type) are kept once: a large
    // library holds a few thousand distinct ones for tens of thousands of songs.
    QSet<QString> texts;
    const auto share = [&texts](QString& text) { text = *texts.insert(text); };
    const auto shareTag = [&share](std::optional<QString>& text) {
        if (text) share(*text);
    };
    for (const TrackMapPtr& map : maps) {
        if (!map) continue;
        Track t = Track::fromMap(*map);
        if (t.path.isEmpty() || !t.isPlayable()) continue;
        const QString name = t.path.mid(t.path.lastIndexOf(QLatin1Char('/')) + 1);
        if (name.contains(QLatin1String(".orlun-new-"))) continue;
        share(t.artist);
        share(t.album);
        share(t.albumArtist);
        share(t.mime);
        shareTag(t.tagArtist);
        shareTag(t.tagAlbum);
        kept.append(std::move(t));
    }
    QList<Track> sorted = sortedByLower(std::move(kept), [](const Track& t) { return t.title; });
    // Nothing is assigned before every map was read: a malformed one leaves the error path
    // to empty the library.
    _allTracks = std::move(sorted);
    filterAndGroup();
}

void MediaLibrary::filterAndGroup() {
    if (_excludedFolders.isEmpty()) {
        _tracks = _allTracks;
    } else {
        QList<Track> visible;
        for (const Track& t : std::as_const(_allTracks)) {
            if (!_excludedFolders.contains(folderPathOf(t.path))) visible.append(t);
        }
        _tracks = std::move(visible);
    }

    QHash<qint64, qsizetype> allRowById;
    allRowById.reserve(_allTracks.size());
    for (qsizetype row = 0; row < _allTracks.size(); ++row) allRowById.insert(std::as_const(_allTracks)[row].id, row);

    // Read through a const reference only: _tracks shares its songs with _allTracks and with
    // the groups, and a write access would copy every song.
    const QList<Track>& tracks = _tracks;
    QHash<QString, qsizetype> byPath;
    byPath.reserve(tracks.size());
    QHash<qint64, qsizetype> albumIndex;
    std::vector<std::vector<int>> albumRows;
    QHash<QString, qsizetype> artistIndex;
    std::vector<std::vector<int>> artistRows;
    for (qsizetype row = 0; row < tracks.size(); ++row) {
        const Track& t = tracks[row];
        byPath.insert(t.path, row);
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
        std::stable_sort(order.begin(), order.end(), [&tracks](const auto& x, const auto& y) {
            const int nx = tracks[x.second].track, ny = tracks[y.second].track;
            return nx != ny ? nx < ny : x.first < y.first;
        });
        for (size_t i = 0; i < order.size(); ++i) rows[i] = order[i].second;
        const TrackRows songs(tracks, std::make_shared<const std::vector<int>>(std::move(rows)));
        albums.append(Album(songs.first().albumId, title, albumArtistOf(songs), songs));
    }
    QList<Artist> artists;
    artists.reserve(qsizetype(artistRows.size()));
    for (std::vector<int>& rows : artistRows) {
        const QString name = tracks[rows.front()].artist;
        artists.append(Artist(name, TrackRows(tracks, std::make_shared<const std::vector<int>>(std::move(rows)))));
    }

    _byPath = std::move(byPath);
    _allRowById = std::move(allRowById);
    _albums = sortedByLower(std::move(albums), [](const Album& a) { return a.title; });
    _artists = sortedByLower(std::move(artists), [](const Artist& a) { return a.name; });
}

std::optional<Track> MediaLibrary::byPath(const QString& path) const {
    auto it = _byPath.constFind(path);
    if (it == _byPath.constEnd()) return std::nullopt;
    return _tracks[it.value()];
}

std::optional<QString> MediaLibrary::pathOf(qint64 trackId) const {
    auto it = _allRowById.constFind(trackId);
    if (it == _allRowById.constEnd()) return std::nullopt;
    return _allTracks[it.value()].path;
}

std::optional<Album> MediaLibrary::albumOf(const Track& track) const {
    for (const Album& a : _albums) {
        if (a.key == track.albumId) return a;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> MediaLibrary::artwork(qint64 trackId, int size) {
    const QString key = ArtworkCache::keyOf(trackId, size);
    if (auto hit = _art.touch(key)) co_return *hit;
    if (auto it = _artPending.constFind(key); it != _artPending.constEnd()) {
        QFuture<std::optional<QByteArray>> shared = it.value()->future;
        co_return co_await shared;
    }

    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    promise->start();
    auto pending = std::make_shared<PendingArt>(PendingArt{promise->future()});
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
    if (answer.typeId() != QMetaType::QVariantMap) {
        throw FormatException(QStringLiteral("Unexpected answer to pickPlaylistFile"));
    }
    const QVariantMap m = answer.toMap();
    PickedPlaylistFile file;
    file.bytes = m.value(media_channel::key::bytes).toByteArray();
    const QVariant dir = m.value(media_channel::key::dir);
    if (dir.isValid() && !dir.isNull()) file.dir = dir.toString();
    const QVariant name = m.value(media_channel::key::name);
    file.name = name.isValid() && !name.isNull() ? name.toString() : QStringLiteral("playlist.m3u8");
    co_return file;
}

}  // namespace orlun
