// The file routes: plan, song files by ranged GET, resume offsets by HEAD, uploads by PUT
// with verification and placement, and the peer's stop and held-back notices.

#include "core/async.h"
#include "fingerprint/audio_fingerprint.h"
#include "sync/transport/http_request.h"
#include "sync/node/sync_node.h"
#include "sync/transport/sync_protocol.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/file_transfer.h"
#include "sync/transfer/transfer_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QUrl>
#include <filesystem>

namespace orlun {

namespace sp = sync_protocol;

namespace {

// Raised inside a running body when the peer's stop state becomes set.
struct HeldSignal {};

// The volume of the partial folder is full.
struct NoSpace {};
constexpr const char* kNoSpace = "no_space";

// A file-system failure while writing a received file.
struct WriteFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Json reasonBody(const QString& reason) { return {{"reason", toStd(reason)}}; }

bool startsWith(const QString& path, const char* prefix) { return path.startsWith(QLatin1String(prefix)); }

}  // namespace

std::optional<QString> FileTransfer::_serveStop(const QString& deviceId) {
    if (cancelledSessions.count(deviceId)) return QStringLiteral("cancelled");
    if (isHeld(deviceId)) return QStringLiteral("paused");
    return std::nullopt;
}

QCoro::Task<> FileTransfer::_drain(HttpRequest& request) {
    try {
        while (true) {
            auto next = request.readChunk();
            const std::optional<QByteArray> chunk = co_await std::move(next);
            if (!chunk) break;
        }
    } catch (const std::exception&) {
        request.closeAfterReply();
    }
}

QCoro::Task<> FileTransfer::_refuse(HttpRequest& request, int status, Json body) {
    QPointer<FileTransfer> self(this);
    auto drain = _drain(request);
    co_await std::move(drain);
    if (self) _node->_reply(request, status, body);
}

QCoro::Task<bool> FileTransfer::_route(HttpRequest& request, const Peer& peerRef) {
    const Peer peer = peerRef;
    QPointer<FileTransfer> self(this);
    const QString path = request.path();
    const QByteArray method = request.method();
    const bool files = startsWith(path, sp::kFilesPrefix);
    const bool lyrics = startsWith(path, sp::kLyricsPrefix);
    const bool put = method == "PUT";

    if (files || lyrics || path == QLatin1String(sp::kPlan)) {
        if (const auto stop = _serveStop(peer.deviceId)) {
            if (put) {
                request.closeAfterReply();
            } else {
                auto drain = _drain(request);
                co_await std::move(drain);
                if (!self) co_return true;
            }
            _node->_reply(request, 503, reasonBody(*stop));
            co_return true;
        }
    }
    if (files || lyrics) {
        const bool blocked = (put || method == "HEAD") ? receiveBlockedFrom(peer.deviceId) : sendBlockedTo(peer.deviceId);
        if (blocked) {
            if (put) {
                request.closeAfterReply();
            } else {
                auto drain = _drain(request);
                co_await std::move(drain);
                if (!self) co_return true;
            }
            _node->_reply(request, 404, reasonBody(QLatin1String(sp::reason::kNotFound)));
            co_return true;
        }
    }
    if (method == "POST" && path == QLatin1String(sp::kTransferStopped)) {
        auto read = _node->readJson(request);
        const Json body = co_await std::move(read);
        if (!self) co_return true;
        _peerStopped(peer, body);
        _node->_reply(request, 200, {{"ok", true}});
        co_return true;
    }
    if (method == "POST" && path == QLatin1String(sp::kPlan)) {
        auto plan = _plan(request, peer);
        co_await std::move(plan);
        co_return true;
    }
    if (method == "POST" && path == QLatin1String(sp::kTransferHeldBack)) {
        auto read = _node->readJson(request);
        const Json body = co_await std::move(read);
        if (!self) co_return true;
        _heldBackNotice(peer, body);
        _node->_reply(request, 200, {{"ok", true}});
        co_return true;
    }
    if (lyrics) {
        if (!lyricsRoute) co_return false;
        auto routed = lyricsRoute(request, peer);
        co_return co_await std::move(routed);
    }
    if (files) {
        // Split the encoded path, so that an encoded "/" stays inside its part.
        const QList<QByteArray> parts = request.rawPath().mid(qsizetype(sizeof(sp::kFilesPrefix) - 1)).split('/');
        if (parts.size() != 2) co_return false;
        const QString trackId = QUrl::fromPercentEncoding(parts[0]);
        const QString fileHash = QUrl::fromPercentEncoding(parts[1]);
        if (method == "GET") {
            auto serve = _serve(request, peer, trackId, fileHash);
            co_await std::move(serve);
            co_return true;
        }
        if (method == "HEAD") {
            _head(request, trackId, fileHash);
            co_return true;
        }
        if (put) {
            auto receive = _receive(request, peer, trackId, fileHash);
            co_await std::move(receive);
            co_return true;
        }
    }
    co_return false;
}

// ---- GET ----

QCoro::Task<> FileTransfer::_serve(HttpRequest& request, const Peer& peerRef, QString trackId, QString fileHash) {
    const Peer peer = peerRef;
    QPointer<FileTransfer> self(this);
    if (_files->isEditing(trackId)) {
        _node->_reply(request, 409, reasonBody(QStringLiteral("editing")));
        co_return;
    }
    const auto rec = _files->presentToServe(trackId);
    if (!rec || rec->fileHash != fileHash || !_files->gives(peer.deviceId, trackId)) {
        _node->_reply(request, 404, reasonBody(QLatin1String(sp::reason::kNotFound)));
        co_return;
    }
    const qint64 size = rec->size;
    qint64 start = 0;
    const QByteArray range = request.header("range");
    if (!range.isNull()) {
        static const QRegularExpression re(QStringLiteral("^bytes=(\\d+)-$"));
        const auto m = re.match(QString::fromLatin1(range.trimmed()));
        bool ok = m.hasMatch();
        if (ok) start = m.captured(1).toLongLong(&ok);
        if (!ok || start > size) {
            _node->_reply(request, 416, reasonBody(QLatin1String(sp::reason::kBadRequest)));
            co_return;
        }
    }
    QFile file(rec->path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(start)) {
        _node->_reply(request, 404, reasonBody(QLatin1String(sp::reason::kNotFound)));
        co_return;
    }
    HttpRequest::Headers headers{{"Content-Type", "application/octet-stream"},
                                 {"x-orlun-size", QByteArray::number(size)}};
    if (start > 0) {
        headers.append({"content-range", "bytes " + QByteArray::number(start) + '-' + QByteArray::number(size - 1) +
                                             '/' + QByteArray::number(size)});
    }
    request.begin(start == 0 ? 200 : 206, headers, size - start);
    std::unique_ptr<TransferTicker> ticker = _ticker(peer, trackId, QStringLiteral("up"), start, size);
    const QString pid = peer.deviceId;
    try {
        qint64 left = size - start;
        while (left > 0) {
            const QByteArray chunk = file.read(std::min(left, kChunk));
            if (chunk.isEmpty()) throw std::runtime_error("the file ended early");
            if (_serveStop(pid)) throw HeldSignal{};
            ticker->add(chunk.size());
            left -= chunk.size();
            auto write = request.write(chunk);
            const bool alive = co_await std::move(write);
            if (!self) co_return;
            if (!alive) throw std::runtime_error("connection lost");
        }
        request.end();
        if (ticker->position() < size) {
            ticker->report(ServeState::failed, QStringLiteral("network"));
        } else {
            ticker->report(ServeState::done);
        }
    } catch (...) {
        if (!self) co_return;
        ticker->report(ServeState::failed, _serveStop(pid).value_or(QStringLiteral("network")));
        request.closeAfterReply();  // the body is short: the connection cannot carry on
        if (!request.ended()) request.end();
    }
}

// ---- HEAD ----

void FileTransfer::_head(HttpRequest& request, const QString& trackId, const QString& fileHash) {
    if (_files->isEditing(trackId)) {
        request.send(409, {{sp::kReasonHeader, "editing"}}, {});
        return;
    }
    const QString root = _node->store().songs().canonicalTrackId(trackId);
    const QFileInfo info(_files->partialPath(root, fileHash));
    const qint64 received = info.exists() ? info.size() : 0;
    request.send(200, {{"x-orlun-received", QByteArray::number(received)}}, {});
}

// ---- PUT ----

QCoro::Task<> FileTransfer::_receive(HttpRequest& request, const Peer& peerRef, QString trackId, QString fileHash) {
    const Peer peer = peerRef;
    const QString pid = peer.deviceId;
    QPointer<FileTransfer> self(this);
    SyncStore& store = _node->store();

    std::optional<qint64> size;
    {
        bool ok = false;
        const QByteArray text = request.header("x-orlun-size").trimmed();
        const qint64 v = text.toLongLong(&ok);
        if (ok && v >= 0) size = v;
    }
    qint64 offset = 0;
    if (request.query().hasQueryItem(QStringLiteral("offset"))) {
        bool ok = false;
        offset = request.query().queryItemValue(QStringLiteral("offset")).toLongLong(&ok);
        if (!ok) offset = 0;
    }
    const QString root = store.songs().canonicalTrackId(trackId);
    const std::optional<sync::Track> track = store.songs().track(root);

    if (track && _files->isEditing(root)) {
        auto r = _refuse(request, 409, reasonBody(QStringLiteral("editing")));
        co_await std::move(r);
        co_return;
    }
    // A declared size must be the song's recorded one: a peer cannot make this device keep
    // more bytes than the song has.
    const std::optional<qint64> recorded = track ? track->size() : std::nullopt;
    if (!track || !size || (recorded && *recorded != *size) || !wantedHere().count(root) ||
        !_files->needsFile(root, fileHash)) {
        auto r = _refuse(request, 409, reasonBody(QStringLiteral("role_not_allowed")));
        co_await std::move(r);
        co_return;
    }
    QDir().mkpath(_files->partialDir);
    const QString partial = _files->partialPath(root, fileHash);
    if (!isStrictlyInside(partial, normalisedAbsolute(_files->partialDir))) {
        auto r = _refuse(request, 409, reasonBody(QStringLiteral("role_not_allowed")));
        co_await std::move(r);
        co_return;
    }
    const qint64 received = QFileInfo::exists(partial) ? QFileInfo(partial).size() : 0;
    if (offset != received) {
        Json body = reasonBody(QLatin1String(sp::reason::kBadRequest));
        body["received"] = received;
        auto r = _refuse(request, 416, body);
        co_await std::move(r);
        co_return;
    }

    // Refused before a byte is written when the rest cannot fit; the body is not read.
    if (*size > received) {
        const QStorageInfo volume(_files->partialDir);
        if (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < *size - received) {
            request.closeAfterReply();
            _node->_reply(request, 507, reasonBody(QLatin1String(kNoSpace)));
            co_return;
        }
    }

    std::unique_ptr<TransferTicker> ticker = _ticker(peer, trackId, QStringLiteral("down"), received, *size);
    // In use from the first byte written until it is placed or dropped, checks included.
    partialsInUse.insert(partial);
    struct InUse {
        QPointer<FileTransfer> self;
        QString path;
        ~InUse() {
            if (self) self->partialsInUse.erase(path);
        }
    } inUse{self, partial};
    enum class Failure { none, held, network, write, noSpace };
    Failure failure = Failure::none;
    std::exception_ptr error;
    bool overflow = false;
    QFile file(partial);
    try {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) throw WriteFailure(file.errorString().toStdString());
        qint64 room = *size - received;
        while (true) {
            auto next = request.readChunk();
            std::optional<QByteArray> chunk = co_await std::move(next);
            if (!self) co_return;
            if (!chunk) break;
            if (chunk->isEmpty()) continue;
            if (_serveStop(pid)) throw HeldSignal{};
            // Never write past the declared size: a longer body is refused.
            if (chunk->size() > room) {
                overflow = true;
                chunk->truncate(qsizetype(std::max<qint64>(room, 0)));
            }
            ticker->add(chunk->size());
            if (!chunk->isEmpty() && file.write(*chunk) != chunk->size()) {
                if (file.error() == QFileDevice::ResourceError) throw NoSpace{};
                throw WriteFailure(file.errorString().toStdString());
            }
            room -= chunk->size();
            if (overflow) break;
        }
    } catch (const HeldSignal&) {
        failure = Failure::held;
    } catch (const NoSpace&) {
        failure = Failure::noSpace;
    } catch (const WriteFailure&) {
        failure = Failure::write;
        error = std::current_exception();
    } catch (...) {
        failure = Failure::network;
        error = std::current_exception();
    }
    if (file.isOpen()) {
        const bool flushed = file.flush();
        file.close();
        if (!flushed && failure == Failure::none) {
            failure = Failure::write;
            error = std::make_exception_ptr(WriteFailure("the partial file could not be written"));
        }
    }
    const qint64 got = QFileInfo::exists(partial) ? QFileInfo(partial).size() : 0;

    if (failure == Failure::held) {
        const QString reason = _serveStop(pid).value_or(QStringLiteral("paused"));
        qint64 count = got;
        if (reason == QLatin1String("cancelled")) {
            QFile::remove(partial);
            count = 0;
        }
        ticker->report(ServeState::failed, reason, count);
        request.closeAfterReply();
        Json body = reasonBody(reason);
        body["received"] = count;
        _node->_reply(request, 503, body);
        co_return;
    }
    if (failure == Failure::noSpace) {
        // Nothing of a file that cannot be finished stays on a full disk.
        QFile::remove(partial);
        ticker->report(ServeState::failed, QLatin1String(kNoSpace), 0);
        request.closeAfterReply();
        _node->_reply(request, 507, reasonBody(QLatin1String(kNoSpace)));
        co_return;
    }
    if (failure == Failure::write) {
        ticker->report(ServeState::failed, QStringLiteral("write"), got);
        std::rethrow_exception(error);
    }
    if (failure == Failure::network) {
        ticker->report(ServeState::failed, QStringLiteral("network"), got);
        _dropIfCancelled(peer, root, partial);
        std::rethrow_exception(error);
    }
    if (overflow) {
        QFile::remove(partial);
        ticker->report(ServeState::failed, QStringLiteral("hash_mismatch"), got);
        request.closeAfterReply();
        _node->_reply(request, 422, reasonBody(QStringLiteral("hash_mismatch")));
        co_return;
    }
    if (got < *size) {
        ticker->report(ServeState::failed, QStringLiteral("network"), got);
        _dropIfCancelled(peer, root, partial);
        _node->_reply(request, 200, {{"received", got}, {"done", false}});
        co_return;
    }

    // Verification off the loop.
    std::optional<TrackHashes> hashes;
    try {
        auto verify = runInWorker([partial] { return hashTrackFileSync(partial); });
        hashes = co_await std::move(verify);
    } catch (const std::exception&) {
        hashes.reset();
    }
    if (!self) co_return;
    if (!hashes || hashes->fileHash != fileHash || hashes->size != *size) {
        QFile::remove(partial);
        ticker->report(ServeState::failed, QStringLiteral("hash_mismatch"), got);
        _node->_reply(request, 422, reasonBody(QStringLiteral("hash_mismatch")));
        co_return;
    }

    QString placed;
    try {
        auto owned = _files->hashOwnedFile(root);
        const std::optional<TrackHashes> ownHashes = co_await std::move(owned);
        if (!self) co_return;
        auto atTarget = _files->hashTargetFile(store.songs().track(root).value_or(*track), *size);
        co_await std::move(atTarget);
        if (!self) co_return;
        const std::optional<sync::Track> current = store.songs().track(root);
        placed = _files->placeReceived(current.value_or(*track), partial, fileHash, *hashes, ownHashes, *size);
    } catch (const std::filesystem::filesystem_error&) {
        if (!self) co_return;
        ticker->report(ServeState::failed, QStringLiteral("write"), got);
        _node->_reply(request, 500, reasonBody(QStringLiteral("write")));
        co_return;
    } catch (...) {
        if (self) ticker->report(ServeState::failed, QStringLiteral("write"), got);
        throw;
    }
    ticker->report(ServeState::done, std::nullopt, got);
    Json body = {{"received", got}, {"done", true}};
    if (_files->lastPlacementDiscarded) body["discarded"] = true;
    _node->_reply(request, 200, body);
}

void FileTransfer::_dropIfCancelled(const Peer& peer, const QString& canonicalId, const QString& partial) {
    const auto it = stopNotices.find(peer.deviceId);
    if (it == stopNotices.end() || it->second.reason != QLatin1String("cancelled")) return;
    if (!it->second.tracks.empty() && !it->second.tracks.count(canonicalId)) return;
    if (_nowMs() - it->second.atMs >= kStopWindowMs) return;
    QFile::remove(partial);
}

// ---- notices ----

void FileTransfer::_peerStopped(const Peer& peer, const Json& body) {
    SyncStore& store = _node->store();
    const auto r = body.find("reason");
    const bool cancelled = r != body.end() && r->is_string() && r->get<std::string>() == "cancelled";
    StopNotice notice;
    notice.reason = cancelled ? QStringLiteral("cancelled") : QStringLiteral("paused");
    notice.atMs = _nowMs();
    std::vector<QString> down;
    if (const auto t = body.find("tracks"); t != body.end() && t->is_array()) {
        for (const Json& e : *t) {
            if (!e.is_object() || !e.contains("t") || !e["t"].is_string()) continue;
            const QString id = toQ(e["t"].get<std::string>());
            notice.tracks.insert(store.songs().canonicalTrackId(id));
            if (e.contains("d") && e["d"].is_string() && e["d"].get<std::string>() == "down") down.push_back(id);
        }
    }
    stopNotices[peer.deviceId] = notice;
    if (cancelled && !down.empty()) discardPartials(down);
    const auto failures = recentFailures.find(peer.deviceId);
    if (failures == recentFailures.end()) return;
    const std::map<QString, NetFailure> taken = std::move(failures->second);
    recentFailures.erase(failures);
    for (const auto& [id, f] : taken) {
        if (!notice.tracks.empty() && !notice.tracks.count(id)) continue;
        if (notice.atMs - f.atMs >= kStopWindowMs) continue;
        TransferEvent e;
        e.kind = TransferEventKind::interrupted;
        e.deviceId = peer.deviceId;
        e.side = QStringLiteral("server");
        e.trackId = id;
        e.direction = f.direction;
        e.bytes = f.bytes;
        e.size = f.size;
        e.reason = notice.reason;
        _emitEvent(e);
    }
}

void FileTransfer::_heldBackNotice(const Peer& peer, const Json& body) {
    SyncStore& store = _node->store();
    std::optional<QString> stopped;
    if (const auto s = body.find("stopped"); s != body.end() && s->is_string()) stopped = toQ(s->get<std::string>());
    std::map<QString, QString> reported;
    if (const auto t = body.find("tracks"); t != body.end() && t->is_object()) {
        for (auto it = t->begin(); it != t->end(); ++it) {
            if (it.value().is_string()) reported[store.songs().canonicalTrackId(toQ(it.key()))] = toQ(it.value().get<std::string>());
        }
    }
    std::vector<TransferItem> items;
    if (const auto it = serverPlans.find(peer.deviceId); it != serverPlans.end()) {
        items = std::move(it->second);
        serverPlans.erase(it);
    }
    const auto p = body.find("partial");
    if (p != body.end() && p->is_boolean() && p->get<bool>()) {
        std::set<QString> ids;
        for (const TransferItem& item : items) ids.insert(item.trackId);
        _noteHeldBack(peer.deviceId, stopped, reported, ids);
    } else {
        _noteHeldBack(peer.deviceId, stopped, reported);
    }
    for (const TransferItem& item : items) {
        const bool up = item.direction == QLatin1String("up");
        std::optional<QString> reason;
        if (stopped == QStringLiteral("no_space")) {
            if (up) reason = stopped;
        } else if (!stopped) {
            if (up) {
                const auto r = reported.find(store.songs().canonicalTrackId(item.trackId));
                if (r != reported.end()) reason = r->second;
            }
        } else {
            reason = stopped;
        }
        if (!reason) continue;
        TransferEvent e;
        e.kind = TransferEventKind::interrupted;
        e.deviceId = peer.deviceId;
        e.side = QStringLiteral("server");
        e.trackId = item.trackId;
        e.direction = item.direction;
        e.size = item.size;
        e.reason = reason;
        _emitEvent(e);
    }
}

// ---- progress ----

std::unique_ptr<TransferTicker> FileTransfer::_ticker(const Peer& peer, const QString& trackId,
                                                      const QString& direction, qint64 start, qint64 size) {
    const QString pid = peer.deviceId;
    const QString root = _node->store().songs().canonicalTrackId(trackId);
    QPointer<FileTransfer> self(this);
    auto first = std::make_shared<bool>(true);
    auto ticker = std::make_unique<TransferTicker>(
        _node->clock(), start,
        [self, pid, root, direction, size, first](ServeState state, qint64 bytes, const std::optional<QString>& reason) {
            if (!self) return;
            FileTransfer& t = *self;
            t._node->touchPeer(pid);
            const qint64 now = t._nowMs();
            bool stoppedByPeer = false;
            std::optional<QString> noticeReason;
            if (state == ServeState::failed && reason == QStringLiteral("network")) {
                const auto n = t.stopNotices.find(pid);
                if (n != t.stopNotices.end() && (n->second.tracks.empty() || n->second.tracks.count(root)) &&
                    now - n->second.atMs < kStopWindowMs) {
                    stoppedByPeer = true;
                    noticeReason = n->second.reason;
                } else {
                    t.recentFailures[pid][root] = NetFailure{direction, bytes, size, now};
                }
            }
            TransferEvent e;
            switch (state) {
            case ServeState::active:
                e.kind = *first ? TransferEventKind::started : TransferEventKind::progress;
                *first = false;
                break;
            case ServeState::done: e.kind = TransferEventKind::done; break;
            case ServeState::failed:
                e.kind = (reason == QStringLiteral("paused") || stoppedByPeer) ? TransferEventKind::interrupted
                                                                                : TransferEventKind::failed;
                break;
            }
            e.deviceId = pid;
            e.side = QStringLiteral("server");
            e.trackId = root;
            e.direction = direction;
            e.bytes = bytes;
            e.size = size;
            e.reason = stoppedByPeer ? noticeReason : reason;
            t._emitEvent(e);
        });
    ticker->report(ServeState::active);
    return ticker;
}

}  // namespace orlun
