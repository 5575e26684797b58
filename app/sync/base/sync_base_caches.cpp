// The song table's per-song caches: the songs with a file here (sendable ids and sizes) and
// the received copies by path. Both are rebuilt when selectionVersion moved on: at once when
// a query needs them, or ahead of time in slices short enough for the event loop.
#include "sync/base/sync_base.h"
#include "core/path_key.h"

#include "core/errors.h"
#include "sync/store/sqlite_db.h"
#include "sync/store/store_keys.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/local_file_record.h"

#include <QElapsedTimer>
#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace orlun {

namespace {

// Keys of the file records: the meta table's "local:file." + track id.
const std::string kFileFrom = std::string(store_keys::kLocalPrefix) + "file.";
const std::string kFileTo = std::string(store_keys::kLocalPrefix) + "file/";
const qint64 kFileIdAt = qint64(kFileFrom.size()) + 1;  // substr() counts from 1

const char kFileIds[] =
    "SELECT k, substr(k, ?) FROM meta WHERE k > ? AND k < ? ORDER BY k LIMIT ?";
// Candidates for received copies: own files are written compactly with "owned":true and are
// skipped before any parse (inside a JSON string the quotes would be escaped).
const char kReceived[] =
    "SELECT k, substr(k, ?), v FROM meta WHERE k > ? AND k < ? AND instr(v, '\"owned\":true') = 0 "
    "ORDER BY k LIMIT ?";
const char kAllSizes[] = "SELECT value, id FROM fields WHERE kind = 'track' AND field = 'size'";
// Slices follow the table's own order: each one reads on from the last row it saw.
const char kSizes[] =
    "SELECT rowid, id, value FROM fields NOT INDEXED WHERE rowid > ? AND kind = 'track' AND field = 'size' "
    "ORDER BY rowid LIMIT ?";

// The text of a JSON string starting at `at` (just after its opening quote) when it holds no
// escape; moves `at` past the closing quote.
std::optional<std::string_view> plainString(std::string_view text, size_t& at) {
    const size_t end = text.find_first_of("\\\"", at);
    if (end == std::string_view::npos || text[end] != '"') return std::nullopt;
    const std::string_view out = text.substr(at, end - at);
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

// One slice of each scan; answers whether more rows follow.
bool SyncBase::_sendableSlice(CacheScan& scan, int limit) {
    SyncStore& store = *_store;
    int rows = 0;
    if (!scan.filesDone) {
        auto c = store._stmt(kFileIds).open({kFileIdAt, scan.fileAfter, kFileTo, qint64(limit)});
        while (c.next()) {
            ++rows;
            if (limit > 0) scan.fileAfter = c.text(0);
            scan.ids.insert(store.canonicalTrackId(c.qtext(1)));
        }
        if (rows < limit || limit < 0) scan.filesDone = true;
        return true;
    }
    if (limit < 0) {
        auto c = store._stmt(kAllSizes).open({});
        while (c.next()) scan.sizes.insert(c.qtext(1), c.integer(0));
        return false;
    }
    auto c = store._stmt(kSizes).open({scan.sizeRowAfter, qint64(limit)});
    while (c.next()) {
        ++rows;
        scan.sizeRowAfter = c.integer(0);
        scan.sizes.insert(c.qtext(1), c.integer(2));
    }
    return rows == limit;
}

bool SyncBase::_receivedSlice(CacheScan& scan, int limit) {
    SyncStore& store = *_store;
    int rows = 0;
    auto c = store._stmt(kReceived).open({kFileIdAt, scan.fileAfter, kFileTo, qint64(limit)});
    while (c.next()) {
        ++rows;
        if (limit > 0) scan.fileAfter = c.text(0);
        const std::string v = c.text(2);
        if (const auto quick = quickRecord(v)) {
            if (!quick->first) {
                scan.received.insert(pathKey(QString::fromUtf8(quick->second.data(), qsizetype(quick->second.size()))),
                                     c.qtext(1));
            }
            continue;
        }
        try {
            const auto record = LocalFileRecord::decode(QString::fromStdString(v));
            if (!record.owned) scan.received.insert(pathKey(record.path), c.qtext(1));
        } catch (const FormatException&) {
            // an unreadable record names no copy
        }
    }
    return limit > 0 && rows == limit;
}

const QSet<QString>& SyncBase::sendableIds() {
    if (_started && _sendableVersion != _selectionVersion) {
        CacheScan scan;
        scan.fileAfter = kFileFrom;
        while (_sendableSlice(scan, -1)) {
        }
        _sendableCache = std::move(scan.ids);
        _sizeById = std::move(scan.sizes);
        _sendableVersion = _selectionVersion;
    }
    return _sendableCache;
}

const QHash<QString, QString>& SyncBase::_recvIds() {
    static const QHash<QString, QString> kNone;
    if (!_started) return kNone;
    if (_receivedIdsVersion != _selectionVersion) {
        CacheScan scan;
        scan.fileAfter = kFileFrom;
        _receivedSlice(scan, -1);
        _receivedIds = std::move(scan.received);
        _receivedIdsVersion = _selectionVersion;
    }
    return _receivedIds;
}

QCoro::Task<> SyncBase::warmScreenCaches(int sliceRows) {
    const quint64 epoch = _epoch;
    // Starts again when the selection moved on during the scan.
    while (_started && epoch == _epoch &&
           (_sendableVersion != _selectionVersion || _receivedIdsVersion != _selectionVersion)) {
        const int version = _selectionVersion;
        CacheScan sendable;
        sendable.fileAfter = kFileFrom;
        CacheScan received;
        received.fileAfter = kFileFrom;
        bool more = true;
        bool moreReceived = true;
        while (more || moreReceived) {
            if (more) more = _sendableSlice(sendable, sliceRows);
            if (moreReceived) moreReceived = _receivedSlice(received, sliceRows);
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!_started || epoch != _epoch || version != _selectionVersion) break;
        }
        if (!_started || epoch != _epoch || version != _selectionVersion) continue;
        _sendableCache = std::move(sendable.ids);
        _sizeById = std::move(sendable.sizes);
        _sendableVersion = version;
        _receivedIds = std::move(received.received);
        _receivedIdsVersion = version;
    }
}

}  // namespace orlun
