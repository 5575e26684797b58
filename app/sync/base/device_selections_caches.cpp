// The song table's per-song caches: the songs with a file here (sendable ids and sizes) and
// the received copies by path. The first is rebuilt when the selection version moved on, the
// second when the file records may have changed (an indexing pass raises the selection
// version but mostly leaves the records as they were): at once when a query needs them, or
// ahead of time in slices short enough for the event loop.
#include "sync/base/device_selections.h"

#include "core/path_key.h"
#include "sync/base/sync_stack.h"

#include "core/errors.h"
#include "sync/store/sqlite_db.h"
#include "sync/store/store_keys.h"
#include "sync/transfer/transfer_keys.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/local_file_record.h"

#include <QElapsedTimer>
#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace orlun {

namespace {

// Keys of the file records: the meta table's "local:file." + track id.
const std::string kFileFrom = std::string(store_keys::kLocalPrefix) + transfer_keys::kFile;
const std::string kFileTo = std::string(store_keys::kLocalPrefix) + "file/";

const char kFileKeys[] = "SELECT k FROM meta WHERE k > ? AND k < ? ORDER BY k LIMIT ?";
// Candidates for received copies: the records are read in place and own files (written
// compactly with "owned":true) are skipped before any text is made of them.
const char kFileRecords[] = "SELECT k, v FROM meta WHERE k > ? AND k < ? ORDER BY k LIMIT ?";
const char kAllSizes[] = "SELECT value, id FROM fields WHERE kind = 'track' AND field = 'size'";
// Slices follow the table's own order: each one reads on from the last row it saw.
const char kSizes[] =
    "SELECT rowid, id, value FROM fields NOT INDEXED WHERE rowid > ? AND kind = 'track' AND field = 'size' "
    "ORDER BY rowid LIMIT ?";

// How long the sliced rebuild may hold one turn of the event loop (a frame is 16 ms).
constexpr qint64 kTurnNs = 4'000'000;

// Empties a cache that has been replaced, a part per turn of the loop: freeing a hundred
// thousand strings at once would hold the loop for several milliseconds. Answers whether it
// is empty. A cache still shared with a copy elsewhere is only let go (nothing is freed).
template <class Hash>
bool releaseSome(Hash& hash, const QElapsedTimer& turn) {
    if (!hash.isDetached()) {
        hash = Hash();
        return true;
    }
    int n = 0;
    for (auto it = hash.begin(); it != hash.end();) {
        it = hash.erase(it);
        if (++n % 256 == 0 && turn.nsecsElapsed() >= kTurnNs) return false;
    }
    hash = Hash();
    return true;
}

QString textOf(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }

// The track id of a file record's key.
std::string_view fileIdOf(std::string_view key) { return key.substr(kFileFrom.size()); }

// The text of a JSON string starting at `at` (just after its opening quote) when it holds no
// escape; moves `at` past the closing quote.
std::optional<std::string_view> plainString(std::string_view text, size_t& at) {
    const size_t end = text.find('"', at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view out = text.substr(at, end - at);
    if (out.find('\\') != std::string_view::npos) return std::nullopt;
    at = end + 1;
    return out;
}

bool skip(std::string_view text, size_t& at, std::string_view expected) {
    if (text.substr(at, expected.size()) != expected) return false;
    at += expected.size();
    return true;
}

// The record as this program writes it ({"path":…,"fileHash":…,"size":n,"owned":b}, no
// escapes): whether it is owned and its path. Anything else: none (decode it in full).
std::optional<std::pair<bool, std::string_view>> quickRecord(std::string_view v) {
    size_t at = 0;
    if (!skip(v, at, "{\"path\":\"")) return std::nullopt;
    const auto path = plainString(v, at);
    if (!path || !skip(v, at, ",\"fileHash\":\"") || !plainString(v, at) || !skip(v, at, ",\"size\":")) {
        return std::nullopt;
    }
    const size_t digits = at;
    while (at < v.size() && v[at] >= '0' && v[at] <= '9') ++at;
    if (at == digits) return std::nullopt;
    if (skip(v, at, ",\"owned\":false}") && at == v.size()) return std::make_pair(false, *path);
    if (skip(v, at, ",\"owned\":true}") && at == v.size()) return std::make_pair(true, *path);
    return std::nullopt;
}


}  // namespace

// One slice of each scan (all rows when limit < 0); answers whether more rows follow.
bool DeviceSelections::_sendableSlice(CacheScan& scan, int limit) {
    SyncStore& store = _stack.store();
    int rows = 0;
    if (!scan.filesDone) {
        auto c = store._stmt(kFileKeys).open({scan.fileAfter, kFileTo, qint64(limit)});
        while (c.next()) {
            ++rows;
            const std::string_view key = c.view(0);
            if (limit > 0) scan.fileAfter.assign(key);
            scan.ids.insert(store.songs().canonicalTrackId(textOf(fileIdOf(key))));
        }
        if (rows < limit || limit < 0) scan.filesDone = true;
        return true;
    }
    if (limit < 0) {
        auto c = store._stmt(kAllSizes).open({});
        while (c.next()) scan.sizes.insert(textOf(c.view(1)), c.integer(0));
        return false;
    }
    auto c = store._stmt(kSizes).open({scan.sizeRowAfter, qint64(limit)});
    while (c.next()) {
        ++rows;
        scan.sizeRowAfter = c.integer(0);
        scan.sizes.insert(textOf(c.view(1)), c.integer(2));
    }
    return rows == limit;
}

bool DeviceSelections::_receivedSlice(CacheScan& scan, int limit) {
    SyncStore& store = _stack.store();
    int rows = 0;
    auto c = store._stmt(kFileRecords).open({scan.fileAfter, kFileTo, qint64(limit)});
    while (c.next()) {
        ++rows;
        const std::string_view key = c.view(0);
        if (limit > 0) scan.fileAfter.assign(key);
        const std::string_view v = c.view(1);
        if (const auto quick = quickRecord(v)) {
            if (!quick->first) scan.received.insert(pathKey(textOf(quick->second)), textOf(fileIdOf(key)));
            continue;
        }
        try {
            const auto record = LocalFileRecord::decode(textOf(v));
            if (!record.owned) scan.received.insert(pathKey(record.path), textOf(fileIdOf(key)));
        } catch (const FormatException&) {
            // an unreadable record names no copy
        }
    }
    return limit > 0 && rows == limit;
}

const QSet<QString>& DeviceSelections::sendableIds() {
    if (_stack.started && _sendableVersion != _stack.selectionVersion) {
        CacheScan scan;
        scan.fileAfter = kFileFrom;
        scan.ids.reserve(_sendableCache.size());
        scan.sizes.reserve(_sizeById.size());
        while (_sendableSlice(scan, -1)) {
        }
        _sendableCache = std::move(scan.ids);
        _sizeById = std::move(scan.sizes);
        _sendableVersion = _stack.selectionVersion;
    }
    return _sendableCache;
}

DeviceSelections::RecordsKey DeviceSelections::_recordsKey() const {
    // Every write of a file record goes through the file library and raises its records
    // version; a roll-back takes writes back without one, and raises the store's merge
    // generation (as merges do) instead.
    if (!_stack.hasFiles()) return {_stack.epoch, nullptr, 0, 0, _rebuildAsked};
    const FileLibrary& files = _stack.files();
    return {_stack.epoch, &files, files.recordsVersion, _stack.store().mergeGeneration(), _rebuildAsked};
}

const QHash<QString, QString>& DeviceSelections::receivedIds() {
    static const QHash<QString, QString> kNone;
    if (!_stack.started) return kNone;
    if (!_receivedCurrent()) {
        const RecordsKey key = _recordsKey();
        CacheScan scan;
        scan.fileAfter = kFileFrom;
        scan.received.reserve(_receivedIds.size());
        _receivedSlice(scan, -1);
        _receivedIds = std::move(scan.received);
        _receivedAt = key;
    }
    return _receivedIds;
}

QCoro::Task<> DeviceSelections::warmScreenCaches(int sliceRows) {
    auto warming = _warm(true, sliceRows);
    co_await std::move(warming);
}

QCoro::Task<> DeviceSelections::warmReceivedIds(int sliceRows) {
    auto warming = _warm(false, sliceRows);
    co_await std::move(warming);
}

QCoro::Task<> DeviceSelections::_warm(bool withSendable, int sliceRows) {
    const std::weak_ptr<const bool> life = _life;
    const quint64 epoch = _stack.epoch;
    const auto sendableStale = [&] { return withSendable && _sendableVersion != _stack.selectionVersion; };
    // Starts again when what a cache is built from moved on during the scan.
    while (_stack.started && epoch == _stack.epoch && (sendableStale() || !_receivedCurrent())) {
        const int version = _stack.selectionVersion;
        const RecordsKey key = _recordsKey();
        const bool scanSendable = sendableStale();
        const bool scanReceived = !_receivedCurrent();
        const auto moved = [&] {
            return !_stack.started || epoch != _stack.epoch || (scanSendable && version != _stack.selectionVersion) ||
                   (scanReceived && !(key == _recordsKey()));
        };
        CacheScan sendable;
        sendable.fileAfter = kFileFrom;
        sendable.ids.reserve(_sendableCache.size());
        sendable.sizes.reserve(_sizeById.size());
        CacheScan received;
        received.fileAfter = kFileFrom;
        received.received.reserve(_receivedIds.size());
        bool more = scanSendable;
        bool moreReceived = scanReceived;
        QElapsedTimer turn;
        turn.start();
        while (more || moreReceived) {
            if (more) more = _sendableSlice(sendable, sliceRows);
            if (moreReceived) moreReceived = _receivedSlice(received, sliceRows);
            // Slices follow each other until this turn of the loop has used its share of time.
            if ((more || moreReceived) && turn.nsecsElapsed() < kTurnNs) continue;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (life.expired()) co_return;
            turn.restart();
            if (moved()) break;
        }
        if (moved()) continue;
        // The new caches take over at once; the old ones go in parts on the following turns.
        if (scanSendable) {
            std::swap(_sendableCache, sendable.ids);
            std::swap(_sizeById, sendable.sizes);
            _sendableVersion = version;
        }
        if (scanReceived) {
            std::swap(_receivedIds, received.received);
            _receivedAt = key;
        }
        for (;;) {
            if (releaseSome(sendable.ids, turn) && releaseSome(sendable.sizes, turn) &&
                releaseSome(received.received, turn)) {
                break;
            }
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (life.expired()) co_return;
            turn.restart();
        }
    }
}

}  // namespace orlun
