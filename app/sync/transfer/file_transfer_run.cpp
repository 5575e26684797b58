// The transfer run, the client half of file sync with one peer: asks for a plan, fetches the
// songs the peer serves (resuming partial files, verifying each before placement), sends the
// songs the peer takes (resuming at the peer's received offset), exchanges lyrics files, and
// tells the peer which files a stop cut off.

#include "core/async.h"
#include "core/json_field.h"
#include "fingerprint/audio_fingerprint.h"
#include "sync/node/peer_book.h"
#include "sync/transport/peer_http.h"
#include "sync/transport/sync_control.h"
#include "sync/node/sync_node.h"
#include "sync/transport/sync_protocol.h"
#include "sync/store/device_view.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/file_transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <filesystem>

namespace orlun {

namespace sp = sync_protocol;

namespace {

// Both parts are percent-encoded, so a "/" or ":" inside an id cannot split or alter the path: a
// hash "f1:ab" travels as "f1%3Aab" and stays one segment.
QString filesPath(const QString& t, const QString& f) {
    return QLatin1String(sp::kFilesPrefix) + QString::fromLatin1(QUrl::toPercentEncoding(t, "!~*'()")) +
           QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(f, "!~*'()"));
}

// The task's result, or a failure once `ms` have passed (the task then runs on unheeded).
template <class T>
QCoro::Task<T> limited(Clock& clock, QCoro::Task<T> task, qint64 ms) {
    // The timer is declared after the control that its callback cancels, so it is destroyed first
    // and the captured reference never outlives its target.
    SyncControl limit;
    ClockTimer timer(clock);
    timer.start(ms, [&limit] { limit.cancel(); });
    auto guarded = limit.guard(std::move(task));
    co_return co_await std::move(guarded);
}

}  // namespace

// Keeps the client attached to the control for exactly as long as _run lasts, on success and on
// failure alike. Only an attach that returned true is undone here; otherwise the run still goes
// ahead and the control is left as it was. Exceptions from _run reach the caller unchanged.
QCoro::Task<TransferReport> FileTransfer::run(PeerHttp& client, SyncControl& control) {
    const bool attached = control.attach(&client);
    try {
        auto inner = _run(client, control);
        TransferReport report = co_await std::move(inner);
        if (attached) control.detach(&client);
        co_return report;
    } catch (...) {
        if (attached) control.detach(&client);
        throw;
    }
}

// Builds the ticker that turns byte counts into client-side TransferEvents. The first active
// report becomes "started" and later ones "progress"; other states are dropped, so the end of a
// transfer must be announced elsewhere. Counting begins at `start`, so a transfer resumed at 400
// of 1000 bytes does not show 0 again.
std::unique_ptr<TransferTicker> FileTransfer::_clientTicker(const std::optional<QString>& deviceId,
                                                            const QString& trackId, const QString& direction,
                                                            qint64 start, qint64 size) {
    // Events carry the merge root, so a song asked for under a merged id is still reported under
    // its canonical one.
    const QString root = _node->store().songs().canonicalTrackId(trackId);
    QPointer<FileTransfer> self(this);
    // The flag is shared on the heap because the callback captures by value: the change from
    // "started" to "progress" must survive from one call to the next, and in copies of the
    // callback too.
    auto first = std::make_shared<bool>(true);
    auto ticker = std::make_unique<TransferTicker>(
        _node->clock(), start, [self, deviceId, root, direction, size, first](ServeState state, qint64 bytes,
                                                                              const std::optional<QString>&) {
            if (!self || state != ServeState::active) return;
            TransferEvent e;
            e.kind = *first ? TransferEventKind::started : TransferEventKind::progress;
            *first = false;
            e.deviceId = deviceId;
            e.side = QStringLiteral("client");
            e.trackId = root;
            e.direction = direction;
            e.bytes = bytes;
            e.size = size;
            self->_emit(e);
        });
    ticker->report(ServeState::active);
    return ticker;
}

void FileTransfer::_peerGotIt(const std::optional<QString>& deviceId, const QString& trackId) {
    if (deviceId) _notePeer(*deviceId, {trackId});
}

// Asks with a HEAD request whether the peer is paused. The answer is true only for status 503 with
// the reason header "paused"; other replies, errors and timeouts count as false, so the caller
// never has to handle a failed probe.
QCoro::Task<bool> FileTransfer::_peerHolding(PeerHttp& client, QString trackId, QString fileHash) {
    // The lambda captures nothing and takes its inputs as parameters, which are kept in the
    // coroutine frame; captures would live in the lambda object, which can be gone before the
    // coroutine resumes.
    auto probe = [](PeerHttp& c, QString path) -> QCoro::Task<bool> {
        auto opening = c.open("HEAD", path);
        std::unique_ptr<PeerStream> reply = co_await std::move(opening);
        auto head = reply->response(FileTransfer::kProbeMs);
        co_await std::move(head);
        co_return reply->status() == 503 && reply->header("x-orlun-reason") == "paused";
    };
    try {
        // The outer limit covers the opening of the stream as well, which the reply wait inside
        // the probe does not.
        auto task = limited(_node->clock(), probe(client, filesPath(trackId, fileHash)), kProbeMs);
        co_return co_await std::move(task);
    } catch (...) {
        co_return false;
    }
}

// Posts the cut-off files to the peer as a best-effort notice. It takes only host and port from
// `client` and opens a connection of its own, so it does not depend on the run's connection still
// being usable. Failures and timeouts are swallowed, and without a device id nothing is sent,
// since openPeer needs one.
QCoro::Task<> FileTransfer::_tellStopped(PeerHttp& client, std::optional<QString> deviceId, QString reason,
                                         std::vector<std::pair<QString, QString>> items) {
    if (!deviceId) co_return;
    Json tracks = Json::array();
    for (const auto& [id, d] : items) tracks.push_back(Json{{"t", toStd(id)}, {"d", toStd(d)}});
    const Json body{{"reason", toStd(reason)}, {"tracks", tracks}};
    auto notice = [](SyncNode& node, QString id, QString host, int port, Json b) -> QCoro::Task<bool> {
        auto opening = node.openPeer(id, host, port);
        std::unique_ptr<PeerHttp> c = co_await std::move(opening);
        try {
            auto post = c->postJson(QLatin1String(sp::kTransferStopped), b, FileTransfer::kProbeMs);
            co_await std::move(post);
        } catch (...) {
            // The connection is closed on the failing path too, then the error goes on to the
            // outer catch, which ends the notice quietly.
            c->close();
            throw;
        }
        c->close();
        co_return true;
    };
    try {
        auto task = limited(_node->clock(), notice(*_node, *deviceId, client.host(), client.port(), body), kProbeMs);
        co_await std::move(task);
    } catch (...) {
    }
}

// Runs _downloadInner and turns file system errors into the transfer reason "write", so that
// callers meet one exception type for them. Other exceptions pass through untouched.
QCoro::Task<qint64> FileTransfer::_download(PeerHttp& client, QString trackId, QString fileHash, qint64 size,
                                            std::optional<QString> deviceId) {
    try {
        auto inner = _downloadInner(client, trackId, fileHash, size, deviceId);
        co_return co_await std::move(inner);
    } catch (const std::filesystem::filesystem_error& e) {
        throw SyncException(QStringLiteral("write"),
                            QStringLiteral("受け取り途中のファイルを扱えなかった（使用中など）: ") +
                                QString::fromLocal8Bit(e.what()));
    }
}

// Brings the partial file up to `s` bytes, checks its hash and places it. The result counts only
// bytes fetched by this call: with 400 of 1000 already on disk it returns 600, and with a complete
// partial it returns 0 without any request.
QCoro::Task<qint64> FileTransfer::_downloadInner(PeerHttp& client, QString t, QString f, qint64 s,
                                                 std::optional<QString> deviceId) {
    QPointer<FileTransfer> self(this);
    const QString partial = _files->partialPath(t, f);
    // Qt reports failure by return value; throwing filesystem_error here lets _download map these
    // cases to "write" together with those of the standard library.
    const auto fsFail = [](const QString& what, const QString& path) {
        throw std::filesystem::filesystem_error(what.toStdString(), path.toStdString(),
                                                std::make_error_code(std::errc::io_error));
    };
    if (!QDir().mkpath(QFileInfo(partial).absolutePath())) fsFail(QStringLiteral("Cannot create folder"), partial);
    qint64 have = QFileInfo(partial).exists() ? QFileInfo(partial).size() : 0;
    // A partial longer than the planned size cannot be a beginning of this file, so it is dropped
    // and the fetch starts at zero. One of exactly the planned size is kept and goes straight to
    // the hash check.
    if (s < have) {
        if (!QFile::remove(partial)) fsFail(QStringLiteral("Cannot delete file"), partial);
        have = 0;
    }
    // In use from here until the file is placed or dropped, its check included: a stop or a
    // peer's cancel must not delete it under the writer or the check.
    partialsInUse.insert(partial);
    // Releases the partial on every way out, exceptions included. The pointer is guarded because
    // the FileTransfer may be destroyed before this coroutine's frame is.
    struct InUse {
        QPointer<FileTransfer> self;
        QString key;
        ~InUse() {
            if (self) self->partialsInUse.erase(key);
        }
    } inUse{self, partial};
    std::unique_ptr<TransferTicker> ticker = _clientTicker(deviceId, t, QStringLiteral("down"), have, s);
    qint64 fetched = 0;
    if (have < s) {
        auto opening = client.open("GET", filesPath(t, f));
        std::unique_ptr<PeerStream> reply = co_await std::move(opening);
        // With 400 bytes on disk this asks for "bytes=400-", the open-ended rest. The file is
        // appended to below, so a 206 reply has to continue at that offset.
        if (have > 0) reply->setHeader("range", "bytes=" + QByteArray::number(have) + '-');
        auto head = reply->response(kReplyWaitMs);
        co_await std::move(head);
        // The object can be destroyed while the coroutine is suspended, so `self` is tested before
        // members are used again.
        if (!self) throw SyncException(QStringLiteral("cancelled"));
        const int status = reply->status();
        if (status == 200 && have > 0) {
            // The peer ignored the range: the body is the whole file.
            if (!QFile::remove(partial)) fsFail(QStringLiteral("Cannot delete file"), partial);
            have = 0;
        } else if (status != 200 && status != 206) {
            // A 404 becomes "not found" whatever the body says. For other statuses a reason in the
            // body is used if _passes accepts it; otherwise the status itself is the reason, such
            // as "http_500".
            auto small = _readSmall(*reply);
            const QString body = co_await std::move(small);
            const std::optional<QString> reason = _reasonOf(body);
            if (status == 404) throw SyncException(QLatin1String(sp::reason::kNotFound));
            throw SyncException(_passes(reason) ? *reason : QStringLiteral("http_") + QString::number(status));
        }
        QFile out(partial);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) fsFail(out.errorString(), partial);
        // `length` is the size of the whole file so far and guards the planned limit; `fetched`
        // counts only what this call received and becomes the result.
        qint64 length = have;
        while (true) {
            std::optional<QByteArray> chunk;
            try {
                // The wait applies to each chunk, not to the whole transfer, so a slow but steady
                // peer is not cut off. On a timeout the partial stays on disk and a later run can
                // resume it.
                auto next = reply->readChunk(kReplyWaitMs);
                chunk = co_await std::move(next);
            } catch (const PeerTimeout&) {
                throw SyncException(QStringLiteral("network"), QStringLiteral("受け取りの途中で止まった"));
            }
            if (!chunk) break;
            if (length + chunk->size() > s) {
                // More than the plan declared: cut the peer off and drop what came.
                reply->cancel();
                // Closed before removal, because Windows does not delete a file that is still open
                // this way.
                out.close();
                QFile::remove(partial);
                throw SyncException(QStringLiteral("protocol"), QStringLiteral("計画より大きい"));
            }
            if (out.write(*chunk) != chunk->size()) fsFail(out.errorString(), partial);
            length += chunk->size();
            fetched += chunk->size();
            ticker->add(chunk->size());
        }
        // Buffered bytes can still fail to reach the disk here. Since close() returns no result,
        // the flush is where that is noticed, before the size is read back.
        if (!out.flush()) fsFail(out.errorString(), partial);
        out.close();
    }
    // The size is read from disk, so a partial that was already complete passes the same test. A
    // body that ended early is reported as "network" and its partial is kept for resuming.
    const qint64 length = QFileInfo(partial).size();
    if (length != s) {
        throw SyncException(QStringLiteral("network"), QStringLiteral("途中まで（") + QString::number(length) +
                                                           QLatin1Char('/') + QString::number(s) +
                                                           QStringLiteral("）"));
    }
    std::optional<TrackHashes> hashes;
    try {
        // Hashing reads the whole file, so it runs in a worker. A file system error is rethrown
        // and keeps the partial; other failures clear the hashes and are then treated as a
        // mismatch, which deletes it.
        auto verify = runInWorker([partial] { return hashTrackFileSync(partial); });
        hashes = co_await std::move(verify);
    } catch (const std::filesystem::filesystem_error&) {
        throw;
    } catch (const std::exception&) {
        hashes.reset();
    }
    if (!self) throw SyncException(QStringLiteral("cancelled"));
    if (!hashes || hashes->fileHash != f || hashes->size != s) {
        // Wrong bytes must not be resumed from: a kept partial would have full length, skip the
        // request and fail the same check again.
        QFile::remove(partial);
        throw SyncException(QStringLiteral("hash_mismatch"), t);
    }
    // The root and the track are looked up after the download, because the store may have changed
    // during the waits above.
    const QString root = _node->store().songs().canonicalTrackId(t);
    const std::optional<sync::Track> track = _node->store().songs().track(root);
    if (!track) throw SyncException(QLatin1String(sp::reason::kNotFound), t);
    auto owned = _files->hashOwnedFile(root);
    const std::optional<TrackHashes> ownHashes = co_await std::move(owned);
    if (!self) throw SyncException(QStringLiteral("cancelled"));
    // Both hashing steps are awaited before placement. placeReceived is a plain call, so nothing
    // can suspend between the last `self` test and the moment the file is placed.
    auto atTarget = _files->hashTargetFile(*track, s);
    co_await std::move(atTarget);
    if (!self) throw SyncException(QStringLiteral("cancelled"));
    _files->placeReceived(*track, partial, f, *hashes, ownHashes, s);
    co_return fetched;
}

// Sends the part of the file that the peer does not have yet and returns the number of bytes sent
// by this call. The local checks come first, so a song that is not given, not present or of
// another version costs no request.
QCoro::Task<qint64> FileTransfer::_upload(PeerHttp& client, QString t, QString f, std::optional<QString> deviceId) {
    QPointer<FileTransfer> self(this);
    // Reset at the start, so a failed upload does not leave the answer of an earlier one behind.
    lastUploadDiscarded = false;
    if (deviceId && !_files->gives(*deviceId, t)) {
        throw SyncException(QLatin1String(sp::reason::kNotFound), QStringLiteral("渡さない設定"));
    }
    const std::optional<LocalFileRecord> record = _files->presentToServe(t);
    if (!record) throw SyncException(QLatin1String(sp::reason::kNotFound), t);
    // The file here may have changed since the plan was made; its bytes must not be sent under the
    // old hash.
    if (record->fileHash != f) throw SyncException(QLatin1String(sp::reason::kNotFound), QStringLiteral("版が違う"));
    const QString path = filesPath(t, f);
    qint64 offset = 0;
    {
        // The probe has its own scope, so its stream is released before the PUT is opened on the
        // same client.
        auto opening = client.open("HEAD", path);
        std::unique_ptr<PeerStream> probe = co_await std::move(opening);
        auto head = probe->response(kReplyWaitMs);
        co_await std::move(head);
        const int status = probe->status();
        if (status != 200) {
            // A HEAD reply has no body, so the reason comes from a header here, while the PUT
            // below reads it from the body.
            const QString reason = QString::fromUtf8(probe->header("x-orlun-reason"));
            throw SyncException(_passes(reason) ? reason : QStringLiteral("http_") + QString::number(status));
        }
        bool ok = false;
        offset = probe->header("x-orlun-received").toLongLong(&ok);
        // A missing, unreadable or out-of-range offset means starting over. For a 1000-byte file
        // "400" resumes there, while "1200" gives 0. An offset of 1000 is valid: the PUT then has
        // an empty body but still obtains the peer's final answer.
        if (!ok || offset < 0 || offset > record->size) offset = 0;
    }
    const qint64 total = record->size;
    std::unique_ptr<TransferTicker> ticker = _clientTicker(deviceId, t, QStringLiteral("up"), offset, total);
    QFile in(record->path);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(offset)) {
        throw SyncException(QLatin1String(sp::reason::kNotFound), t);
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("offset"), QString::number(offset));
    auto opening = client.open("PUT", path, query);
    std::unique_ptr<PeerStream> reply = co_await std::move(opening);
    reply->setHeader("x-orlun-size", QByteArray::number(total));
    reply->setHeader("Content-Type", "application/octet-stream");
    // The two sizes differ on a resume: for 1000 bytes from offset 400, x-orlun-size is 1000 and
    // Content-Length is 600.
    reply->setHeader("Content-Length", QByteArray::number(total - offset));
    qint64 left = total - offset;
    while (left > 0) {
        const QByteArray chunk = in.read(std::min(left, kChunk));
        // An empty read while bytes are still due means that the file shrank or became unreadable.
        // The announced length can no longer be met, so the upload is abandoned.
        if (chunk.isEmpty()) throw SyncException(QLatin1String(sp::reason::kNotFound), t);
        left -= chunk.size();
        auto write = reply->write(chunk);
        // Each write is awaited before the next read, so this loop holds one chunk at a time,
        // whatever the file size.
        co_await std::move(write);
        if (!self) throw SyncException(QStringLiteral("cancelled"));
        ticker->add(chunk.size());
    }
    auto head = reply->response(kPutReplyWaitMs);
    co_await std::move(head);
    auto small = _readSmall(*reply);
    const QString body = co_await std::move(small);
    if (!self) throw SyncException(QStringLiteral("cancelled"));
    const int status = reply->status();
    if (status == 200) {
        const std::optional<Json> json = jsonParse(body.toUtf8());
        // Status 200 alone is not success; the body must also say "done": true. An answer of
        // {"done": true, "discarded": true} still returns the byte count and leaves the discard in
        // lastUploadDiscarded for the caller.
        if (json && jsonField(*json, "done") == Json(true)) {
            lastUploadDiscarded = jsonField(*json, "discarded") == Json(true);
            co_return total - offset;
        }
        throw SyncException(QStringLiteral("network"), QStringLiteral("送りの途中で止まった"));
    }
    const std::optional<QString> reason = _reasonOf(body);
    throw SyncException(_passes(reason) ? *reason : QStringLiteral("http_") + QString::number(status), body);
}

}  // namespace orlun
