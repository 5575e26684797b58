// The song table's per-song caches: the songs with a file here (sendable ids and sizes) and
// the received copies by path. Both are rebuilt when selectionVersion moved on: at once when
// a query needs them, or ahead of time in slices short enough for the event loop.
#include "sync/base/sync_base.h"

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

// Own files are written compactly with "owned":true; every other record is decoded in full.
const char kFileIds[] =
    "SELECT k, substr(k, ?) FROM meta WHERE k > ? AND k < ? ORDER BY k LIMIT ?";
const char kReceived[] =
    "SELECT k, substr(k, ?), v FROM meta WHERE k > ? AND k < ? "
    "AND (instr(v, '\"owned\":false') > 0 OR instr(v, '\"owned\":true') = 0) ORDER BY k LIMIT ?";
const char kSizes[] =
    "SELECT value, id FROM fields WHERE kind = 'track' AND field = 'size' "
    "AND (value > ? OR (value = ? AND id > ?)) ORDER BY value, id LIMIT ?";

qint64 sizeValue(const std::string& text) {
    bool ok = false;
    const QByteArray bytes = QByteArray::fromStdString(text);
    const qint64 whole = bytes.toLongLong(&ok);
    if (ok) return whole;
    const double d = bytes.toDouble(&ok);
    return ok && d > 0 && d < 9.0e18 ? qint64(d) : 0;
}

QString pathKeyOf(const QString& path) { return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower(); }

}  // namespace

// One slice of each scan; answers whether more rows follow.
bool SyncBase::_sendableSlice(CacheScan& scan, int limit) {
    SyncStore& store = *_store;
    int rows = 0;
    if (!scan.filesDone) {
        auto c = store._stmt(kFileIds).open({kFileIdAt, scan.fileAfter, kFileTo, qint64(limit)});
        while (c.next()) {
            ++rows;
            scan.fileAfter = c.text(0);
            scan.ids.insert(store.canonicalTrackId(c.qtext(1)));
        }
        if (rows < limit || limit < 0) scan.filesDone = true;
        return true;
    }
    auto c = store._stmt(kSizes).open({scan.sizeAfter, scan.sizeAfter, scan.sizeIdAfter, qint64(limit)});
    while (c.next()) {
        ++rows;
        scan.sizeAfter = c.text(0);
        scan.sizeIdAfter = c.text(1);
        scan.sizes[c.qtext(1)] = sizeValue(scan.sizeAfter);
    }
    return !(rows < limit || limit < 0);
}

bool SyncBase::_receivedSlice(CacheScan& scan, int limit) {
    SyncStore& store = *_store;
    int rows = 0;
    auto c = store._stmt(kReceived).open({kFileIdAt, scan.fileAfter, kFileTo, qint64(limit)});
    while (c.next()) {
        ++rows;
        scan.fileAfter = c.text(0);
        try {
            const auto record = LocalFileRecord::decode(c.qtext(2));
            if (!record.owned) scan.received[pathKeyOf(record.path)] = c.qtext(1);
        } catch (const FormatException&) {
            // an unreadable record names no copy
        }
    }
    return !(rows < limit || limit < 0);
}

const std::set<QString>& SyncBase::sendableIds() {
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

const std::map<QString, QString>& SyncBase::_recvIds() {
    static const std::map<QString, QString> kNone;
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
