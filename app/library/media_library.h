#pragma once
// MediaLibrary: the application's song library. Holds every playable song of the user's
// folders, the visible subset (without excluded folders), its albums and artists, a map from
// path to song and a cache of cover pictures. It does not scan by itself: its track source
// and artwork source are installed by the folder library.
//
// Reloads may overlap; only the newest one's result is applied, and the status becomes
// ready when that one ends. Lists are replaced, never changed in place: a large library's
// new lists are built on a worker thread while the loop runs on, and all of them take over
// at once on the loop, so observers see either the old lists or the new ones, whole.
//
// Thread: main thread only.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/observable.h"
#include "library/album.h"
#include "library/artist.h"
#include "library/artwork_cache.h"
#include "library/track.h"
#include "library/track_map.h"

namespace orlun {

class ChannelHub;

enum class LibraryStatus { unknown, loading, ready };

// "LibraryStatus." followed by the value's name.
QString libraryStatusText(LibraryStatus status);

// A playlist file the user chose through the host.
struct PickedPlaylistFile {
    QByteArray bytes;
    std::optional<QString> dir;
    QString name;
};

class MediaLibrary : public Observable {
    Q_OBJECT
public:
    // The track maps of a fresh scan. May throw; the failure's text becomes error().
    using TrackSource = std::function<QCoro::Task<TrackMaps>()>;
    // A track source that numbers the lists it hands over and may answer "still the list
    // numbered `applied`" (no maps) instead of handing the same songs over again. `applied`
    // is the number of the list the library holds, none when it holds none of this source's.
    struct SourceAnswer {
        quint64 version = 0;
        std::optional<TrackMaps> maps;  // none: unchanged since `applied`
    };
    using VersionedTrackSource =
        std::function<QCoro::Task<SourceAnswer>(std::optional<quint64> applied)>;
    // A song's cover picture at most `size` pixels on its longer side, or nothing.
    using ArtworkSource =
        std::function<QCoro::Task<std::optional<QByteArray>>(qint64 trackId, int size)>;

    static constexpr int kArtworkCacheLimit = 400;
    // A reload of at least this many songs builds its lists on a worker thread; a smaller
    // one on the loop at once (a few milliseconds at most).
    static constexpr qsizetype kBuildOnWorkerFrom = 500;

    // `hub` carries the host calls (may be null: those calls then fail as not implemented).
    explicit MediaLibrary(ChannelHub* hub = nullptr, QObject* parent = nullptr);
    ~MediaLibrary() override;

    void setTrackSource(TrackSource source);
    void setTrackSource(VersionedTrackSource source);
    void setArtworkSource(ArtworkSource source) { _artworkSource = std::move(source); }

    LibraryStatus status() const noexcept { return _status; }
    // Every kept song of the last applied reload, by lower-cased title.
    const QList<Track>& allTracks() const noexcept { return _lists.allTracks; }
    // The visible songs: allTracks without those directly in an excluded folder.
    const QList<Track>& tracks() const noexcept { return _lists.tracks; }
    const QList<Album>& albums() const noexcept { return _lists.albums; }
    const QList<Artist>& artists() const noexcept { return _lists.artists; }
    // Text of the last reload's failure; nullopt after a successful one.
    const std::optional<QString>& error() const noexcept { return _error; }

    // Folders whose songs are not shown (exact folder paths). Set by the start-up code before
    // the first reload; takes effect at the next reload.
    const QSet<QString>& excludedFolders() const noexcept { return _excludedFolders; }
    void setExcludedFolders(QSet<QString> folders) { _excludedFolders = std::move(folders); }

    // Runs the first reload. Does not throw.
    QCoro::Task<> start();
    // Rebuilds everything from the track source; a failure empties the library and sets
    // error(). Does not throw.
    QCoro::Task<> reload();

    // The visible song with exactly this path.
    std::optional<Track> byPath(const QString& path) const;
    // The path of the song with this id among allTracks; nullopt when there is none.
    std::optional<QString> pathOf(qint64 trackId) const;
    // The first album whose key is the track's album id.
    std::optional<Album> albumOf(const Track& track) const;

    // A song's cover picture at most `size` on its longer side; nothing when it has none or
    // the source failed (failures are not cached). Concurrent callers of one key share one
    // request. Does not throw.
    QCoro::Task<std::optional<QByteArray>> artwork(qint64 trackId, int size);
    // The cached value only; does not start a request nor change the cache order.
    std::optional<QByteArray> cachedArtwork(qint64 trackId, int size) const;
    // Whether the cache holds the key (also when the song is known to have no picture).
    bool hasArtworkEntry(qint64 trackId, int size) const;
    // Drops the song's cached and pending pictures at every size; raises artworkVersion.
    void forgetArtwork(qint64 trackId);
    int artworkVersion() const noexcept { return _artworkVersion; }

    // Asks the host to let the user choose a playlist file: nothing when the user cancelled.
    // Throws what the channel throws (PlatformError, NotImplementedError) and
    // FormatException when the answer is not a map.
    QCoro::Task<std::optional<PickedPlaylistFile>> pickPlaylistFile();

Q_SIGNALS:
    // Emitted after artworkVersion() was raised.
    void artworkVersionChanged();

private:
    struct PendingArt;
    // Everything a reload builds; replaced as a whole.
    struct Lists {
        QList<Track> allTracks;
        QList<Track> tracks;
        QList<Album> albums;
        QList<Artist> artists;
        // Path to the song's row in tracks: a second copy of every song would cost a large
        // library tens of megabytes.
        QHash<QString, qsizetype> byPath;
        // Track id to the song's row in allTracks.
        QHash<qint64, qsizetype> allRowById;
    };
    // What a build needs besides the songs: read on the loop, used on any thread.
    struct BuildTexts {
        Track::FallbackTexts track;
        QString variousArtists;
        static BuildTexts current();
    };
    // The new lists, or the build's failure text.
    struct Built {
        Lists lists;
        std::optional<QString> error;
    };
    // The songs of the maps that the library keeps, in its order. Throws on a malformed map.
    static QList<Track> keptTracks(const TrackMaps& maps, const Track::FallbackTexts& texts);
    // The visible songs, albums, artists and lookups of `all`.
    static Lists grouped(QList<Track> all, const QSet<QString>& excluded, const QString& variousArtists);
    // Builds from the maps, or from the songs held (no maps): on a worker thread for a large
    // library. Does not throw.
    QCoro::Task<Built> build(std::optional<TrackMaps> maps, BuildTexts texts);
    // Lets the replaced lists go, off the loop when they are large.
    void release(Lists old);

    ChannelHub* _hub;
    VersionedTrackSource _trackSource;
    // The number of the source's list the songs were built from; none after a failure.
    std::optional<quint64> _appliedVersion;
    // The language the songs were built in.
    bool _appliedEnglish = false;
    ArtworkSource _artworkSource;
    LibraryStatus _status = LibraryStatus::unknown;
    quint64 _generation = 0;
    Lists _lists;
    std::optional<QString> _error;
    QSet<QString> _excludedFolders;
    ArtworkCache _art{kArtworkCacheLimit};
    QHash<QString, std::shared_ptr<PendingArt>> _artPending;
    int _artworkVersion = 0;
    // The worker of large builds and releases; goes first, waiting for its task (which
    // refers to nothing of the library).
    QThreadPool _worker;
};

}  // namespace orlun
