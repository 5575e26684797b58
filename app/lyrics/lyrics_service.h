#pragma once
// LyricsService: finds, caches and hands out the lyrics of songs. Sources, first non-empty
// result wins:
//   1. the ".lrc" file beside the song, read by the host ("readLyricsFile" on "orlun/media");
//   2. a lyrics file received from another device (the received-lyrics hook);
//   3. lyrics stored in the song's own tags.
// Results, also "no lyrics", are cached by track id (64 entries, oldest inserted leaves
// first); concurrent loads of one song share one lookup.
//
// Thread: main thread only.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/channel_hub.h"
#include "core/observable.h"
#include "library/track.h"
#include "lyrics/lyrics.h"

namespace orlun {

class LyricsService : public Observable {
    Q_OBJECT
public:
    // The path of a lyrics file received through sync for a song path, or none.
    // Must not throw.
    using ReceivedLyricsHook = std::function<std::optional<QString>(const QString& songPath)>;
    // Lyrics text stored in a song file's tags, or none; must not throw.
    using EmbeddedReader = std::function<QCoro::Task<std::optional<QString>>(QString path)>;

    static constexpr int kCacheLimit = 64;

    // `hub` carries the host calls; null: those calls count as failed.
    explicit LyricsService(ChannelHub* hub, QObject* parent = nullptr);
    ~LyricsService() override;

    // Set by the start-up wiring once the sync base exists; without it source 2 is skipped.
    void setReceivedLyricsHook(ReceivedLyricsHook hook) { _received = std::move(hook); }
    // Defaults to the embedded lyrics reader.
    void setEmbeddedReader(EmbeddedReader reader) { _embedded = std::move(reader); }

    // The song's lyrics or none: cached, shared with a lookup under way, or looked up now.
    // Does not throw.
    QCoro::Task<std::optional<Lyrics>> load(Track track);
    // Whether the cache holds the id (also when it records "no lyrics").
    bool has(qint64 trackId) const { return _cache.contains(trackId); }
    // Drops the cached result and any lookup under way (a later load looks up afresh),
    // then notifies.
    void forget(qint64 trackId);

    int lyricsFolderCount() const noexcept { return _folderCount; }
    // Asks the host for the number of lyrics folders (0 on any failure), then notifies.
    // Does not throw.
    QCoro::Task<> refreshFolders();

private:
    struct Pending;
    QCoro::Task<std::optional<Lyrics>> lookup(Track track);
    QCoro::Task<std::optional<Lyrics>> fromHost(QString songPath);
    QCoro::Task<std::optional<Lyrics>> fromReceived(QString songPath);
    void store(qint64 trackId, const std::optional<Lyrics>& lyrics);

    QPointer<ChannelHub> _hub;
    ReceivedLyricsHook _received;
    EmbeddedReader _embedded;
    // Insertion order kept apart from the map; a stored id is never moved.
    QHash<qint64, std::optional<Lyrics>> _cache;
    QList<qint64> _order;
    QHash<qint64, std::shared_ptr<Pending>> _inFlight;
    int _folderCount = 0;
};

}  // namespace orlun
