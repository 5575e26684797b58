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
// The same text goes out in the 507 reply and in the ticker's report, and _heldBackNotice compares
// a peer's stop reason with it.
constexpr const char* kNoSpace = "no_space";

// A file-system failure while writing a received file.
struct WriteFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Json reasonBody(const QString& reason) { return {{"reason", toStd(reason)}}; }

bool startsWith(const QString& path, const char* prefix) { return path.startsWith(QLatin1String(prefix)); }

}  // namespace

// A cancelled session wins over a held one, since a cancel deletes a partial file and a pause
// keeps it. The routes ask before starting and the body loops ask again at each chunk, so a stop
// set in mid-song takes effect within one chunk.
std::optional<QString> FileTransfer::_serveStop(const QString& deviceId) {
    if (cancelledSessions.count(deviceId)) return QStringLiteral("cancelled");
    if (isHeld(deviceId)) return QStringLiteral("paused");
    return std::nullopt;
}

// Reads the body to its end and throws the bytes away, so that a reply can follow on a connection
// that stays usable. A read that fails is not passed on: the reply is still tried, and the
// connection closes after it.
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

// The status goes out only after the body has been drained. The service may be destroyed during
// that wait, in which case no reply is sent.
QCoro::Task<> FileTransfer::_refuse(HttpRequest& request, int status, Json body) {
    QPointer<FileTransfer> self(this);
    auto drain = _drain(request);
    co_await std::move(drain);
    if (self) _node->_reply(request, status, body);
}

// Answers whether the request was dealt with here; false leaves it to the caller. It is also true
// when the service vanished during an await, because nothing more can be done with the request
// then.
QCoro::Task<bool> FileTransfer::_route(HttpRequest& request, const Peer& peerRef) {
    // A copy, because the caller's object may change or go away while this coroutine is suspended.
    const Peer peer = peerRef;
    QPointer<FileTransfer> self(this);
    const QString path = request.path();
    const QByteArray method = request.method();
    const bool files = startsWith(path, sp::kFilesPrefix);
    const bool lyrics = startsWith(path, sp::kLyricsPrefix);
    const bool put = method == "PUT";

    // The two notice routes are left out of this check, so a peer's stop or held-back message is
    // still heard while this device is itself stopped.
    if (files || lyrics || path == QLatin1String(sp::kPlan)) {
        if (const auto stop = _serveStop(peer.deviceId)) {
            // An upload's body may be a whole song, so it is left unread. The connection must then
            // close, or the unread bytes would be taken for the next request.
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
        // HEAD goes with PUT because it asks how much of an upload has already arrived here; the
        // other methods count as sending to the peer. A blocked peer gets the same 404 that _serve
        // gives for a song it does not have.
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
        // Without a lyrics handler the request counts as unhandled.
        if (!lyricsRoute) co_return false;
        auto routed = lyricsRoute(request, peer);
        co_return co_await std::move(routed);
    }
    if (files) {
        // Split the encoded path, so that an encoded "/" stays inside its part.
        const QList<QByteArray> parts = request.rawPath().mid(qsizetype(sizeof(sp::kFilesPrefix) - 1)).split('/');
        // A path with a missing or an extra part is not a file route; a trailing slash alone makes
        // a third, empty part.
        if (parts.size() != 2) co_return false;
        // Decoding has to come after the split: "a%2Fb/ff" gives the id "a/b" and the hash "ff",
        // where decoding first would have given three parts.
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
    // The hash in the path must be that of the present file. Otherwise a resumed download could
    // join the start of one version to the end of another.
    if (!rec || rec->fileHash != fileHash || !_files->gives(peer.deviceId, trackId)) {
        _node->_reply(request, 404, reasonBody(QLatin1String(sp::reason::kNotFound)));
        co_return;
    }
    const qint64 size = rec->size;
    qint64 start = 0;
    const QByteArray range = request.header("range");
    // Null means that the header is absent and the whole file is wanted. A header that is present
    // but empty fails the pattern below and gets 416.
    if (!range.isNull()) {
        // Only an open-ended range is accepted, which is all that resuming needs. "bytes=0-99" and
        // "bytes=-500" get 416, and so does a number too large for 64 bits, through the ok flag of
        // the conversion.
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
    // The last position is inclusive. For a song of 1000 bytes, "bytes=400-" gives "bytes
    // 400-999/1000", status 206 and a body of 600 bytes, while "bytes=0-" is answered as a plain
    // 200.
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
            // Reading at most what is left keeps the body to the length announced in begin(), even
            // if the file has grown since.
            const QByteArray chunk = file.read(std::min(left, kChunk));
            // Bytes are still owed here, so an empty read means that the file shrank or could not
            // be read.
            if (chunk.isEmpty()) throw std::runtime_error("the file ended early");
            if (_serveStop(pid)) throw HeldSignal{};
            ticker->add(chunk.size());
            left -= chunk.size();
            auto write = request.write(chunk);
            const bool alive = co_await std::move(write);
            // This test must come before any further use of the service, as the peer may take long
            // to accept a chunk and the service can be closed meanwhile.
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
        // A stop, a short file and a lost connection all end here. The status line has already
        // gone out, so the failure can only be shown by ending the connection.
        if (!self) co_return;
        // A stop on this device gives its own reason. Otherwise the reason is "network", which
        // makes the ticker's callback check whether the peer had announced a stop.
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
    // _admitUpload names the partial file by the canonical id too, so an upload begun under
    // another id of the same song is found again.
    const QString root = _node->store().songs().canonicalTrackId(trackId);
    const QFileInfo info(_files->partialPath(root, fileHash));
    // No partial file reads as 0, which starts the upload from the beginning.
    const qint64 received = info.exists() ? info.size() : 0;
    request.send(200, {{"x-orlun-received", QByteArray::number(received)}}, {});
}

// ---- PUT ----

// A song file being received: what the request declares and where its bytes go, then how
// reading its body ended. It lives in the frame of _receive, which awaits each step at once.
struct FileTransfer::Upload {
    // "held" is a stop set on this device. "network" also takes in whatever exception is not one
    // of the other kinds.
    enum class Failure { none, held, network, write, noSpace };

    Peer peer;
    QString trackId;
    QString fileHash;
    // Must be tested after each await before the service is used; the frame can outlive it.
    QPointer<FileTransfer> self;
    std::optional<qint64> size{};  // as declared; known once admitted
    // The canonical id, used for the store, the partial file's name and the stop notices, while
    // trackId stays as the peer sent it.
    QString root{};
    // As it was at admission. Placement reads the song again and falls back on this one if it is
    // gone.
    std::optional<sync::Track> track{};
    QString partial{};
    qint64 received = 0;  // bytes in the partial file before the body
    std::unique_ptr<TransferTicker> ticker{};

    Failure failure = Failure::none;
    // Set for write and network failures only, the two that _answerCutUpload throws again.
    std::exception_ptr error{};
    // The body was longer than declared. The file then ends exactly at the declared size, so its
    // length alone would not show it.
    bool overflow = false;
    qint64 got = 0;  // bytes in the partial file after the body
};

// Runs the steps in a fixed order: admit, mark the partial file as in use, read, answer a cut
// body, hash, place. A step that ends the upload has already replied, thrown, or found the service
// gone, so the steps after it are skipped without another reply.
QCoro::Task<> FileTransfer::_receive(HttpRequest& request, const Peer& peerRef, QString trackId, QString fileHash) {
    Upload up{.peer = peerRef, .trackId = std::move(trackId), .fileHash = std::move(fileHash), .self = this};
    auto admit = _admitUpload(up, request);
    if (!co_await std::move(admit)) co_return;

    // The size can be read without a test because admission succeeds only with one. Progress
    // starts at the bytes already on disk, not at 0.
    up.ticker = _ticker(up.peer, up.trackId, QStringLiteral("down"), up.received, *up.size);
    // In use from the first byte written until it is placed or dropped, checks included.
    partialsInUse.insert(up.partial);
    struct InUse {
        QPointer<FileTransfer> self;
        QString path;
        // Releases the path on every way out, including the exceptions that _answerCutUpload and
        // _placeUpload throw again.
        ~InUse() {
            if (self) self->partialsInUse.erase(path);
        }
    } inUse{up.self, up.partial};
    auto read = _readUpload(up, request);
    if (!co_await std::move(read)) co_return;
    if (_answerCutUpload(up, request)) co_return;

    // Verification off the loop.
    std::optional<TrackHashes> hashes;
    try {
        // The path is captured by value, so the worker needs nothing from this frame or from the
        // service.
        auto verify = runInWorker([partial = up.partial] { return hashTrackFileSync(partial); });
        hashes = co_await std::move(verify);
    } catch (const std::exception&) {
        // A file that could not be hashed is treated like one with the wrong hash.
        hashes.reset();
    }
    if (!up.self) co_return;
    if (!hashes || hashes->fileHash != up.fileHash || hashes->size != *up.size) {
        // The file must go: it has its full length, so if it were kept, HEAD would report it as
        // complete and no resumed upload could repair it.
        QFile::remove(up.partial);
        up.ticker->report(ServeState::failed, QStringLiteral("hash_mismatch"), up.got);
        _node->_reply(request, 422, reasonBody(QStringLiteral("hash_mismatch")));
        co_return;
    }
    auto place = _placeUpload(up, request, *hashes);
    co_await std::move(place);
}

// Reads what the request declares and refuses it, before a byte is written, unless the
// song is wanted here with this size and file, its partial file lies in the partial folder,
// the upload resumes where that file ends and the volume has room for the rest. Answers
// whether the body is to be read.
QCoro::Task<bool> FileTransfer::_admitUpload(Upload& up, HttpRequest& request) {
    SyncStore& store = _node->store();
    {
        bool ok = false;
        const QByteArray text = request.header("x-orlun-size").trimmed();
        const qint64 v = text.toLongLong(&ok);
        // A missing, unreadable or negative size leaves the field empty, and the check on the song
        // below refuses the upload.
        if (ok && v >= 0) up.size = v;
    }
    qint64 offset = 0;
    if (request.query().hasQueryItem(QStringLiteral("offset"))) {
        bool ok = false;
        offset = request.query().queryItemValue(QStringLiteral("offset")).toLongLong(&ok);
        // A missing or unreadable offset counts as 0, which is right only if no bytes are here
        // yet; otherwise the comparison with the partial file refuses it.
        if (!ok) offset = 0;
    }
    up.root = store.songs().canonicalTrackId(up.trackId);
    up.track = store.songs().track(up.root);

    if (up.track && _files->isEditing(up.root)) {
        auto r = _refuse(request, 409, reasonBody(QStringLiteral("editing")));
        co_await std::move(r);
        co_return false;
    }
    // A declared size must be the song's recorded one: a peer cannot make this device keep
    // more bytes than the song has.
    const std::optional<qint64> recorded = up.track ? up.track->size() : std::nullopt;
    // If the song's size is not recorded, any declared size passes here and the hash check decides
    // later.
    if (!up.track || !up.size || (recorded && *recorded != *up.size) || !wantedHere().count(up.root) ||
        !_files->needsFile(up.root, up.fileHash)) {
        auto r = _refuse(request, 409, reasonBody(QStringLiteral("role_not_allowed")));
        co_await std::move(r);
        co_return false;
    }
    QDir().mkpath(_files->partialDir);
    up.partial = _files->partialPath(up.root, up.fileHash);
    if (!isStrictlyInside(up.partial, normalisedAbsolute(_files->partialDir))) {
        auto r = _refuse(request, 409, reasonBody(QStringLiteral("role_not_allowed")));
        co_await std::move(r);
        co_return false;
    }
    up.received = QFileInfo::exists(up.partial) ? QFileInfo(up.partial).size() : 0;
    // The body is appended, so any other offset would leave a gap or repeat bytes. With 4000 bytes
    // here and an offset of 0, the answer is 416 with "received" 4000, from which the peer can
    // resume.
    if (offset != up.received) {
        Json body = reasonBody(QLatin1String(sp::reason::kBadRequest));
        body["received"] = up.received;
        auto r = _refuse(request, 416, body);
        co_await std::move(r);
        co_return false;
    }

    // When the rest cannot fit the body is not read.
    if (*up.size > up.received) {
        const QStorageInfo volume(_files->partialDir);
        // Only the missing part has to fit: with 4 MB of 10 MB here, 6 MB must be free. If the
        // volume cannot tell its free space, the upload goes ahead and a full disk shows up at the
        // write.
        if (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < *up.size - up.received) {
            request.closeAfterReply();
            _node->_reply(request, 507, reasonBody(QLatin1String(kNoSpace)));
            co_return false;
        }
    }
    co_return true;
}

// Appends the body to the partial file, never past the declared size, and records how the
// reading ended. Answers false when the service was closed meanwhile.
QCoro::Task<bool> FileTransfer::_readUpload(Upload& up, HttpRequest& request) {
    using Failure = Upload::Failure;
    QFile file(up.partial);
    try {
        // Append keeps the bytes of earlier attempts, which a plain write-only open would cut off.
        // Unbuffered makes a full disk show at the chunk that hits it instead of at closing.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) throw WriteFailure(file.errorString().toStdString());
        // The bytes that may still be written. For a size of 1000 with 400 here it is 600; a chunk
        // of 700 is then cut to 600, marked as overflow and ends the reading.
        qint64 room = *up.size - up.received;
        while (true) {
            auto next = request.readChunk();
            std::optional<QByteArray> chunk = co_await std::move(next);
            if (!up.self) co_return false;
            if (!chunk) break;
            // An empty chunk is not the end of the body; only a missing one is.
            if (chunk->isEmpty()) continue;
            // Tested before the write, so the chunk in hand is dropped. The reply's "received"
            // does not include it, and the peer sends it again on resuming.
            if (_serveStop(up.peer.deviceId)) throw HeldSignal{};
            // Never write past the declared size: a longer body is refused.
            if (chunk->size() > room) {
                up.overflow = true;
                chunk->truncate(qsizetype(std::max<qint64>(room, 0)));
            }
            up.ticker->add(chunk->size());
            // A partly written chunk counts as a failure too. An error that Qt reports as lack of
            // resources is taken for a full disk.
            if (!chunk->isEmpty() && file.write(*chunk) != chunk->size()) {
                if (file.error() == QFileDevice::ResourceError) throw NoSpace{};
                throw WriteFailure(file.errorString().toStdString());
            }
            room -= chunk->size();
            if (up.overflow) break;
        }
    } catch (const HeldSignal&) {
        up.failure = Failure::held;
    } catch (const NoSpace&) {
        up.failure = Failure::noSpace;
    } catch (const WriteFailure&) {
        up.failure = Failure::write;
        up.error = std::current_exception();
    } catch (...) {
        up.failure = Failure::network;
        up.error = std::current_exception();
    }
    if (file.isOpen()) {
        const bool flushed = file.flush();
        file.close();
        // A failed flush is recorded only if nothing failed earlier, so that the first cause is
        // the one reported.
        if (!flushed && up.failure == Failure::none) {
            up.failure = Failure::write;
            up.error = std::make_exception_ptr(WriteFailure("the partial file could not be written"));
        }
    }
    // Measured on disk after closing instead of counted, so the offset given to the peer matches
    // the file even after a partial write.
    up.got = QFileInfo::exists(up.partial) ? QFileInfo(up.partial).size() : 0;
    co_return true;
}

// Answers an upload whose body did not arrive whole and right: stopped here, no room, a
// write or network failure (rethrown), too long, or short (kept to be resumed). Answers
// whether it did.
bool FileTransfer::_answerCutUpload(Upload& up, HttpRequest& request) {
    using Failure = Upload::Failure;
    const QString& pid = up.peer.deviceId;
    if (up.failure == Failure::held) {
        // The stop is asked for again, since it decides the file's fate; should it have been
        // lifted by now, the upload counts as paused and the bytes stay.
        const QString reason = _serveStop(pid).value_or(QStringLiteral("paused"));
        qint64 count = up.got;
        // A cancel gives up the bytes, so "received" is 0 and a later upload starts afresh. A
        // pause answers with the length kept.
        if (reason == QLatin1String("cancelled")) {
            QFile::remove(up.partial);
            count = 0;
        }
        up.ticker->report(ServeState::failed, reason, count);
        request.closeAfterReply();
        Json body = reasonBody(reason);
        body["received"] = count;
        _node->_reply(request, 503, body);
        return true;
    }
    if (up.failure == Failure::noSpace) {
        // Nothing of a file that cannot be finished stays on a full disk.
        QFile::remove(up.partial);
        up.ticker->report(ServeState::failed, QLatin1String(kNoSpace), 0);
        request.closeAfterReply();
        _node->_reply(request, 507, reasonBody(QLatin1String(kNoSpace)));
        return true;
    }
    if (up.failure == Failure::write) {
        // The report must come before the rethrow, because no later step of the upload runs to
        // make it. The partial file stays.
        up.ticker->report(ServeState::failed, QStringLiteral("write"), up.got);
        std::rethrow_exception(up.error);
    }
    if (up.failure == Failure::network) {
        up.ticker->report(ServeState::failed, QStringLiteral("network"), up.got);
        // A peer that cancels may send its notice and then cut the connection, so the bytes it
        // gave up are dropped here.
        _dropIfCancelled(up.peer, up.root, up.partial);
        std::rethrow_exception(up.error);
    }
    // This has to precede the length test: a body cut at the declared size has the full length and
    // would go on to verification.
    if (up.overflow) {
        QFile::remove(up.partial);
        up.ticker->report(ServeState::failed, QStringLiteral("hash_mismatch"), up.got);
        request.closeAfterReply();
        _node->_reply(request, 422, reasonBody(QStringLiteral("hash_mismatch")));
        return true;
    }
    if (up.got < *up.size) {
        up.ticker->report(ServeState::failed, QStringLiteral("network"), up.got);
        _dropIfCancelled(up.peer, up.root, up.partial);
        // The body ended normally, so the connection stays open. With 400 of 1000 bytes here and
        // 300 more received, the peer is told 700 and "done" false.
        _node->_reply(request, 200, {{"received", up.got}, {"done", false}});
        return true;
    }
    return false;
}

// Places a verified file in the library (after hashing the song's own file and the file at
// its target, which placement compares against) and answers the peer.
QCoro::Task<> FileTransfer::_placeUpload(Upload& up, HttpRequest& request, TrackHashes hashes) {
    SyncStore& store = _node->store();
    try {
        auto owned = _files->hashOwnedFile(up.root);
        const std::optional<TrackHashes> ownHashes = co_await std::move(owned);
        if (!up.self) co_return;
        auto atTarget = _files->hashTargetFile(store.songs().track(up.root).value_or(*up.track), *up.size);
        co_await std::move(atTarget);
        if (!up.self) co_return;
        // Read once more, because the song may have changed during the hashing. No await lies
        // between this and the placement.
        const std::optional<sync::Track> current = store.songs().track(up.root);
        _files->placeReceived(current.value_or(*up.track), up.partial, up.fileHash, hashes, ownHashes, *up.size);
    } catch (const std::filesystem::filesystem_error&) {
        // A file-system error is answered here with 500; other exceptions are reported and passed
        // on to the caller.
        if (!up.self) co_return;
        up.ticker->report(ServeState::failed, QStringLiteral("write"), up.got);
        _node->_reply(request, 500, reasonBody(QStringLiteral("write")));
        co_return;
    } catch (...) {
        if (up.self) up.ticker->report(ServeState::failed, QStringLiteral("write"), up.got);
        throw;
    }
    up.ticker->report(ServeState::done, std::nullopt, up.got);
    Json body = {{"received", up.got}, {"done", true}};
    // The flag belongs to this upload because nothing is awaited between the placement and this
    // line.
    if (_files->lastPlacementDiscarded) body["discarded"] = true;
    _node->_reply(request, 200, body);
}

// Removes a partial file only if the peer's latest notice is a cancel, covers this song and is
// younger than kStopWindowMs. The id must be canonical, as the notice stores canonical ids, and an
// empty set there stands for all songs.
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
    // Any reason other than "cancelled", even a missing one, counts as a pause, which loses no
    // bytes.
    notice.reason = cancelled ? QStringLiteral("cancelled") : QStringLiteral("paused");
    notice.atMs = _nowMs();
    std::vector<QString> down;
    if (const auto t = body.find("tracks"); t != body.end() && t->is_array()) {
        for (const Json& e : *t) {
            // A malformed entry is skipped without rejecting the rest of the notice.
            if (!e.is_object() || !e.contains("t") || !e["t"].is_string()) continue;
            const QString id = toQ(e["t"].get<std::string>());
            notice.tracks.insert(store.songs().canonicalTrackId(id));
            if (e.contains("d") && e["d"].is_string() && e["d"].get<std::string>() == "down") down.push_back(id);
        }
    }
    // The latest notice replaces the peer's earlier one, songs and time included.
    stopNotices[peer.deviceId] = notice;
    if (cancelled && !down.empty()) discardPartials(down);
    const auto failures = recentFailures.find(peer.deviceId);
    if (failures == recentFailures.end()) return;
    const std::map<QString, NetFailure> taken = std::move(failures->second);
    // The peer's failures are taken out before any event is emitted, so none is corrected twice.
    // Those that the loop passes over, for another song or for age, are forgotten as well.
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

// Emits "interrupted" for songs of the peer's plan that will not move. An item's direction is seen
// from this device, so "up" is a song that the peer was to fetch.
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
        // The plan is used up by the first notice; a second one finds no items and emits no
        // events.
        serverPlans.erase(it);
    }
    const auto p = body.find("partial");
    // This "partial" is a flag in the message and has nothing to do with partial files. When it is
    // true, the ids of the plan's songs are passed along.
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
        // A peer without room can still send, so only the songs going up to it are interrupted;
        // downloads from it get no event.
        if (stopped == QStringLiteral("no_space")) {
            if (up) reason = stopped;
        } else if (!stopped) {
            // Without a general stop, only songs named in the report are affected, each with its
            // own reason. The lookup uses the canonical id because the report was keyed that way.
            if (up) {
                const auto r = reported.find(store.songs().canonicalTrackId(item.trackId));
                if (r != reported.end()) reason = r->second;
            }
        } else {
            // Any other stop halts both directions.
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
    // Shared because the callback cannot change its own captured values, and copies of it must
    // agree on whether "started" has been sent.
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
            // Only "network" is in doubt. The other reasons were found on this device and stand as
            // they are.
            if (state == ServeState::failed && reason == QStringLiteral("network")) {
                const auto n = t.stopNotices.find(pid);
                if (n != t.stopNotices.end() && (n->second.tracks.empty() || n->second.tracks.count(root)) &&
                    now - n->second.atMs < kStopWindowMs) {
                    stoppedByPeer = true;
                    noticeReason = n->second.reason;
                } else {
                    // No fitting notice yet, so the failure is kept for _peerStopped. A later
                    // failure of the same song replaces it.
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
                // A pause here and any stop by the peer count as interrupted, even a peer's
                // cancel. A cancel on this device is reported as failed.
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
    // This report uses up the first-time flag, so "started" is emitted before any byte moves and
    // later active reports become "progress".
    ticker->report(ServeState::active);
    return ticker;
}

}  // namespace orlun
