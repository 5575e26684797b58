/*
 * Finds lyrics source by source and gives every caller waiting for the same song the same result.
 * load answers from the cache, joins a lookup under way, or runs lookup itself and then both
 * stores the result and finishes the shared promise. lookup tries the host, the received file and
 * the tags in turn, and a failure in one of them counts as no lyrics there. The service may be
 * destroyed while a coroutine is suspended, so those that use members after a co_await check a
 * QPointer to it first.
 */
#include "lyrics/lyrics_service.h"

#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QVariantMap>

#include <qcoro/qcorofuture.h>

#include "core/async.h"
#include "core/contracts/media_channel.h"
#include "lyrics/lyrics_keys.h"
#include "lyrics/lyrics_parser.h"
#include "lyrics/tag_lyrics.h"
#include "text/text_codec.h"

namespace orlun {

// One lookup under way. The load that started it fulfils the promise, and later loads wait on
// copies of the future. Shared ownership lets it outlive its map entry, which forget() may remove,
// and the service itself.
struct LyricsService::Pending {
    QPromise<std::optional<Lyrics>> promise;
    QFuture<std::optional<Lyrics>> future;
};

namespace {

// A usable result: parsed and not blank.
std::optional<Lyrics> nonEmpty(std::optional<Lyrics> lyrics) {
    if (lyrics && !lyrics->isEmpty()) return lyrics;
    return std::nullopt;
}

// Serves bytes from the host and from disk alike. Blank lyrics become none, so that lookup goes on
// to the next source.
std::optional<Lyrics> parseFileBytes(const QByteArray& bytes) {
    return nonEmpty(parseLyrics(decodeM3uBytes(bytes).text, lyrics_keys::kSourceFile));
}

// Reads and parses a lyrics file of at most kMaxLyricsFileBytes. Runs in a worker.
std::optional<Lyrics> readLyricsFileAt(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = file.size();
    if (size <= 0 || size > lyrics_keys::kMaxLyricsFileBytes) return std::nullopt;
    // Asks for one byte more than allowed, so a file that grew after size() was taken is noticed
    // and refused instead of being cut off.
    const QByteArray bytes = file.read(lyrics_keys::kMaxLyricsFileBytes + 1);
    if (bytes.isEmpty() || bytes.size() > lyrics_keys::kMaxLyricsFileBytes) return std::nullopt;
    return parseFileBytes(bytes);
}

// Tests the stored type, because toLongLong() would also convert strings and floating-point
// values.
bool isWholeNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

}  // namespace

LyricsService::LyricsService(ChannelHub* hub, QObject* parent)
    : Observable(parent),
      _hub(hub),
      _embedded([](QString path) { return readEmbeddedLyrics(std::move(path)); }) {}

LyricsService::~LyricsService() = default;

QCoro::Task<std::optional<Lyrics>> LyricsService::load(Track track) {
    const qint64 id = track.id;
    if (auto it = _cache.constFind(id); it != _cache.cend()) co_return *it;

    if (auto it = _inFlight.constFind(id); it != _inFlight.cend()) {
        // A copy, because the map entry may be gone by the time this coroutine resumes.
        QFuture<std::optional<Lyrics>> shared = (*it)->future;
        co_await shared;
        co_return shared.result();
    }

    auto pending = std::make_shared<Pending>();
    pending->promise.start();
    pending->future = pending->promise.future();
    // Entered before the lookup starts, so a load that arrives while it is suspended joins it.
    _inFlight.insert(id, pending);

    QPointer<LyricsService> self(this);
    auto looking = lookup(std::move(track));
    std::optional<Lyrics> result = co_await std::move(looking);
    if (self) {
        // A forget() during the lookup may have replaced the entry with a newer lookup.
        if (_inFlight.value(id) == pending) _inFlight.remove(id);
        store(id, result);
    }
    // Outside the check on self: callers waiting on the future must be released even when the
    // service is gone. The result is added before finish(), since they read it as soon as they
    // resume.
    pending->promise.addResult(result);
    pending->promise.finish();
    co_return result;
}

// Each cached id stands in _order exactly once; storing it again replaces the value but keeps its
// place. The 65th id pushes out the first.
void LyricsService::store(qint64 trackId, const std::optional<Lyrics>& lyrics) {
    if (!_cache.contains(trackId)) _order.append(trackId);
    _cache.insert(trackId, lyrics);
    while (_order.size() > kCacheLimit) _cache.remove(_order.takeFirst());
}

void LyricsService::forget(qint64 trackId) {
    if (_cache.remove(trackId) > 0) _order.removeOne(trackId);
    _inFlight.remove(trackId);
    notifyChanged();
}

QCoro::Task<std::optional<Lyrics>> LyricsService::lookup(Track track) {
    QPointer<LyricsService> self(this);
    auto beside = fromHost(track.path);
    std::optional<Lyrics> found = co_await std::move(beside);
    if (found || !self) co_return found;
    auto received = fromReceived(track.path);
    found = co_await std::move(received);
    if (found) co_return found;
    // _embedded is a member, so it may be read only while the service still exists.
    if (!self || !_embedded) co_return std::nullopt;
    try {
        auto reading = _embedded(track.path);
        const std::optional<QString> text = co_await std::move(reading);
        if (text) co_return nonEmpty(parseLyrics(*text, lyrics_keys::kSourceEmbedded));
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Lyrics>> LyricsService::fromHost(QString songPath) {
    if (!_hub) co_return std::nullopt;
    try {
        auto call = _hub->callHost(media_channel::name, media_channel::method::readLyricsFile,
                                   QVariantMap{{media_channel::key::path, songPath}});
        const QVariant answer = co_await std::move(call);
        // The answer must be a map holding a byte array; any other shape counts as no lyrics from
        // the host.
        if (answer.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
        const QVariant bytes = answer.toMap().value(media_channel::key::bytes);
        if (bytes.typeId() != QMetaType::QByteArray) co_return std::nullopt;
        const QByteArray data = bytes.toByteArray();
        if (data.isEmpty()) co_return std::nullopt;
        co_return parseFileBytes(data);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<Lyrics>> LyricsService::fromReceived(QString songPath) {
    if (!_received) co_return std::nullopt;
    std::optional<QString> path;
    try {
        path = _received(songPath);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!path || path->isEmpty()) co_return std::nullopt;
    try {
        // The path is copied into the job, which reads and parses on a worker so that the main
        // thread does not wait for the disk.
        auto reading = runInWorker([p = *path] { return readLyricsFileAt(p); });
        co_return co_await std::move(reading);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> LyricsService::refreshFolders() {
    QPointer<LyricsService> self(this);
    int count = 0;
    if (_hub) {
        try {
            auto call = _hub->callHost(media_channel::name, media_channel::method::lyricsFolders);
            const QVariant answer = co_await std::move(call);
            // An answer of another type leaves the count at 0, the same as a failed call.
            if (isWholeNumber(answer)) count = int(answer.toLongLong());
        } catch (...) {
        }
    }
    if (!self) co_return;
    _folderCount = count;
    notifyChanged();
}

}  // namespace orlun
