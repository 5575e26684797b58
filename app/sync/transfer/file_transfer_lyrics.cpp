// The lyrics exchange: the client half fetches the lyrics files a plan serves and sends the
// ones it takes; the server half answers GET and PUT on the lyrics routes. Lyrics files are
// small: each is held whole in memory, fingerprinted in place and written with one call.

#include "core/async.h"
#include "core/json_field.h"
#include "sync/transport/http_request.h"
#include "sync/transport/peer_http.h"
#include "sync/transport/sync_control.h"
#include "sync/node/sync_node.h"
#include "sync/transport/sync_protocol.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/file_transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <filesystem>

#include <unistd.h>

namespace orlun {

namespace sp = sync_protocol;

namespace {

Json reasonBody(const QString& reason) { return {{"reason", toStd(reason)}}; }

// A missing or non-string value becomes an empty string, so a malformed plan entry raises nothing
// here.
QString text(const Json& v) { return v.is_string() ? toQ(v.get<std::string>()) : QString(); }

// A file-system failure as the run records it.
SyncException writeFailure(const std::exception& e) {
    return SyncException(QStringLiteral("write"), QString::fromLocal8Bit(e.what()));
}

// Both parts are percent-encoded, slashes included, so the path always ends in exactly two
// segments: track id "a/b" travels as "a%2Fb". The server route relies on this when it splits the
// raw path.
QString lyricsPath(const QString& trackId, const QString& fingerprint) {
    return QLatin1String(sp::kLyricsPrefix) + QString::fromLatin1(QUrl::toPercentEncoding(trackId, "!~*'()")) +
           QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(fingerprint, "!~*'()"));
}

}  // namespace

// Tells which reasons named by the peer keep their meaning on this side. The callers turn any
// other reason, or none, into "http_" plus the status: a 500 with "write" stays "write", while a
// 422 with "hash_mismatch" becomes "http_422".
bool FileTransfer::_passes(const std::optional<QString>& reason) {
    static const std::set<QString> passed{QStringLiteral("write"), QStringLiteral("paused"),
                                          QStringLiteral("cancelled"), QStringLiteral("update_required"),
                                          QStringLiteral("editing")};
    return reason && passed.count(*reason);
}

std::optional<QString> FileTransfer::_reasonOf(const QString& body) {
    const std::optional<Json> json = jsonParse(body.toUtf8());
    if (!json || !json->is_object()) return std::nullopt;
    const Json& r = jsonField(*json, "reason");
    if (!r.is_string()) return std::nullopt;
    return toQ(r.get<std::string>());
}

// Reads a short answer body without ever throwing: a failure midway yields an empty string, so the
// caller still reports the HTTP status rather than a read error.
QCoro::Task<QString> FileTransfer::_readSmall(PeerStream& reply) {
    QByteArray got;
    try {
        while (true) {
            auto next = reply.readChunk(kLyricsWaitMs);
            const std::optional<QByteArray> chunk = co_await std::move(next);
            if (!chunk) break;
            // The stream is read to its end even when the cap is reached; later chunks are
            // dropped. The check comes before the append, so the result can exceed kSmallBody by
            // part of one chunk.
            if (got.size() < kSmallBody) got += *chunk;
        }
    } catch (...) {
        co_return QString();
    }
    co_return QString::fromUtf8(got);
}

// Writes the bytes to a new file in the partial folder and returns its path; the caller then hands
// it to placeLyrics or drops it. Every failure leaves as a filesystem_error, the type the callers
// catch to fail one entry instead of the whole exchange.
QString FileTransfer::_writeTmpLyrics(const QString& trackId, const QByteArray& bytes) {
    const QString dir = _files->partialDir;
    if (!QDir().mkpath(dir)) {
        throw std::filesystem::filesystem_error("Cannot create folder", dir.toStdString(),
                                                std::make_error_code(std::errc::io_error));
    }
    const QString path = dir + QLatin1Char('/') + FileLibrary::safeFileName(trackId) + QStringLiteral("-lyrics-") +
                         QString::number(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count()) +
                         QStringLiteral(".tmp");
    QFile f(path);
    // NewOnly makes the open fail if the name is already taken, so two writes can't share one
    // temporary file. A short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(bytes) != bytes.size() || !f.flush()) {
        // The error text is taken before close(), which clears it.
        const std::string why = f.errorString().toStdString();
        f.close();
        QFile::remove(path);
        throw std::filesystem::filesystem_error(why, path.toStdString(), std::make_error_code(std::errc::io_error));
    }
    ::fsync(f.handle());
    f.close();
    return path;
}

// Accepts an empty path, which is what the callers hold when the failure came before a temporary
// file existed, and a path whose file is already gone.
void FileTransfer::_dropTmp(const std::optional<QString>& path) {
    if (path && QFileInfo::exists(*path)) QFile::remove(*path);
}

// ---- client ----

QCoro::Task<QByteArray> FileTransfer::_getLyrics(PeerHttp& client, QString trackId, QString fingerprint) {
    auto opening = client.open("GET", lyricsPath(trackId, fingerprint));
    std::unique_ptr<PeerStream> reply = co_await std::move(opening);
    auto head = reply->response(kLyricsWaitMs);
    co_await std::move(head);
    const int status = reply->status();
    if (status != 200) {
        auto small = _readSmall(*reply);
        const QString body = co_await std::move(small);
        const std::optional<QString> reason = _reasonOf(body);
        // A 404 always means not found, whatever reason the body carries; only other statuses look
        // at the body.
        if (status == 404) throw SyncException(QLatin1String(sp::reason::kNotFound));
        throw SyncException(_passes(reason) ? *reason : QStringLiteral("http_") + QString::number(status));
    }
    QByteArray bytes;
    while (true) {
        auto next = reply->readChunk(kLyricsWaitMs);
        const std::optional<QByteArray> chunk = co_await std::move(next);
        if (!chunk) break;
        bytes += *chunk;
        // Checked after each append, so a file of exactly kLyricsLimit bytes is accepted and one
        // byte more cancels the stream.
        if (bytes.size() > kLyricsLimit) {
            reply->cancel();
            throw SyncException(QStringLiteral("protocol"), QStringLiteral("歌詞が大きすぎる"));
        }
    }
    co_return bytes;
}

// Returns true when the peer accepted the upload but discarded the file. A 200 whose body can't be
// parsed counts as kept.
QCoro::Task<bool> FileTransfer::_putLyrics(PeerHttp& client, QString trackId, QString fingerprint, QByteArray bytes) {
    auto opening = client.open("PUT", lyricsPath(trackId, fingerprint));
    std::unique_ptr<PeerStream> reply = co_await std::move(opening);
    reply->setHeader("Content-Type", "application/octet-stream");
    reply->setHeader("Content-Length", QByteArray::number(bytes.size()));
    auto write = reply->write(bytes);
    co_await std::move(write);
    auto head = reply->response(kLyricsWaitMs);
    co_await std::move(head);
    auto small = _readSmall(*reply);
    const QString body = co_await std::move(small);
    const int status = reply->status();
    if (status == 200) {
        const std::optional<Json> json = jsonParse(body.toUtf8());
        co_return json && jsonField(*json, "discarded") == Json(true);
    }
    const std::optional<QString> reason = _reasonOf(body);
    throw SyncException(_passes(reason) ? *reason : QStringLiteral("http_") + QString::number(status), body);
}

QCoro::Task<> FileTransfer::_exchangeLyrics(PeerHttp& client, Json reply, TransferReport& report,
                                            std::function<bool(const SyncException&)> stops,
                                            SyncControl& control, std::function<bool()> heldNow) {
    QPointer<FileTransfer> self(this);
    // The stop check: records a stop of the user or of the peer and answers whether one came.
    auto stopped = [&](const SyncException* failure) {
        // A local stop takes precedence over one reported by the peer. Without either,
        // report.stopped is left as it was.
        std::optional<QString> why = control.reason();
        if (!why && failure && (failure->reason() == QLatin1String("paused") ||
                                failure->reason() == QLatin1String("cancelled"))) {
            why = failure->reason();
        }
        if (why) report.stopped = why;
        return why.has_value();
    };
    // A SyncException of one entry: true when the exchange ends.
    auto onSync = [&](const QString& t, const SyncException& e) {
        // Tested before anything is recorded, so a pause or cancel doesn't show up as a failed
        // track. A lost connection while held also ends the exchange unrecorded; any other failure
        // is noted, and stops() decides whether to go on.
        if (stopped(&e)) return true;
        if ((e.reason() == QLatin1String("network") || e.reason() == QLatin1String("tls")) && heldNow()) return true;
        report.lyricsFailed[t] = e.toString();
        return stops(e);
    };
    // These refer into reply, which the coroutine holds by value, so they stay valid across the
    // awaits below.
    const Json& serve = jsonField(reply, "serveLyrics");
    const Json& take = jsonField(reply, "takeLyrics");
    if (serve.is_array()) {
        for (const Json& entry : serve) {
            const QString t = text(jsonField(entry, "t"));
            const QString h = text(jsonField(entry, "h"));
            if (stopped(nullptr) || heldNow()) co_return;
            std::optional<QString> tmp;
            try {
                auto fetch = control.guard(_getLyrics(client, t, h));
                const QByteArray bytes = co_await std::move(fetch);
                // This object may have been destroyed during the await; no member may be touched
                // before this check.
                if (!self) co_return;
                // Thrown inside the try on purpose: the handler below records it against this
                // track like a failure from the peer.
                if (FileLibrary::lyricsHashOf(bytes) != h) throw SyncException(QStringLiteral("hash_mismatch"), t);
                // The need is asked again because it may have changed during the download. A file
                // no longer needed is skipped without being reported as failed.
                if (_files->lyricsNeeded(t) != h) continue;
                tmp = _writeTmpLyrics(_node->store().songs().canonicalTrackId(t), bytes);
                _files->placeLyrics(t, *tmp, h, bytes.size());
                // lastLyricsDiscarded describes the latest placement only, so it is read right
                // after placeLyrics with no await in between.
                if (!_files->lastLyricsDiscarded) report.lyricsReceived.push_back(t);
            } catch (const SyncException& e) {
                if (onSync(t, e)) co_return;
            } catch (const std::filesystem::filesystem_error& e) {
                // tmp is set only once the write has succeeded; a failed write has already removed
                // its own file. The loop then goes on with the next entry.
                _dropTmp(tmp);
                report.lyricsFailed[t] = writeFailure(e).toString();
            } catch (...) {
                // Any other exception ends the exchange quietly if a stop was requested, and
                // otherwise reaches the caller.
                if (stopped(nullptr)) co_return;
                throw;
            }
        }
    }
    if (take.is_array()) {
        for (const Json& entry : take) {
            const QString t = text(jsonField(entry, "t"));
            const QString h = text(jsonField(entry, "h"));
            if (stopped(nullptr) || heldNow()) co_return;
            try {
                const std::optional<LocalFileRecord> rec = _files->_lyricsRecord(_files->_lyricsKey(t));
                if (!rec || rec->fileHash != h) continue;
                const QFileInfo info(rec->path);
                // A file that no longer matches its recorded size is skipped. An edit that keeps
                // the size passes here, but the receiver's hash check answers it with 422.
                if (!info.exists() || info.size() != rec->size) continue;
                QFile f(rec->path);
                if (!f.open(QIODevice::ReadOnly)) {
                    throw std::filesystem::filesystem_error(f.errorString().toStdString(), rec->path.toStdString(),
                                                            std::make_error_code(std::errc::io_error));
                }
                const QByteArray bytes = f.readAll();
                auto send = control.guard(_putLyrics(client, t, h, bytes));
                const bool discarded = co_await std::move(send);
                if (!self) co_return;
                if (!discarded) report.lyricsSent.push_back(t);
            } catch (const SyncException& e) {
                if (onSync(t, e)) co_return;
            } catch (const std::filesystem::filesystem_error& e) {
                report.lyricsFailed[t] = writeFailure(e).toString();
            } catch (...) {
                if (stopped(nullptr)) co_return;
                throw;
            }
        }
    }
}

// ---- server ----

QCoro::Task<bool> FileTransfer::_lyricsRoute(HttpRequest& request, QString path, const Peer& peerRef) {
    const Peer peer = peerRef;
    QPointer<FileTransfer> self(this);
    // The raw path is split before decoding, so an encoded slash inside an id doesn't create a
    // third part.
    const QList<QByteArray> parts = request.rawPath().mid(qsizetype(sizeof(sp::kLyricsPrefix) - 1)).split('/');
    Q_UNUSED(path);
    if (parts.size() != 2) co_return false;
    const QString t = QUrl::fromPercentEncoding(parts[0]);
    const QString h = QUrl::fromPercentEncoding(parts[1]);
    if (request.method() == "GET") {
        const std::optional<LocalFileRecord> rec = _files->presentLyrics(t);
        // Every ground for refusal, be it a missing file, another fingerprint, a song the peer's
        // base owns or one not given to it, gets the same 404.
        const bool serve = rec && rec->fileHash == h &&
                           (rec->owned || !_baseOwnSong(peer, _node->store().songs().canonicalTrackId(t))) &&
                           _files->gives(peer.deviceId, t);
        if (!serve) {
            _node->_reply(request, 404, reasonBody(QLatin1String(sp::reason::kNotFound)));
            co_return true;
        }
        QFile f(rec->path);
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("the lyrics file cannot be read");
        request.send(200, {{"content-type", "application/octet-stream"}}, f.readAll());
        co_return true;
    }
    if (request.method() != "PUT") co_return false;
    const QString c = _node->store().songs().canonicalTrackId(t);
    QByteArray body;
    qint64 total = 0;
    while (true) {
        auto next = request.readChunk();
        const std::optional<QByteArray> chunk = co_await std::move(next);
        if (!self) co_return true;
        if (!chunk) break;
        // Counts all bytes but stores only up to the limit. With a limit of 10 and chunks of 6,
        // the second chunk brings the total to 12 and is dropped whole; reading goes on to the
        // drain limit, and the 413 below keeps the incomplete body from being used.
        total += chunk->size();
        if (total <= kLyricsLimit) {
            body += *chunk;
        } else if (total > kLyricsDrainLimit) {
            // Past the drain limit: stop reading and close the connection after the answer.
            request.closeAfterReply();
            break;
        }
    }
    if (total > kLyricsLimit) {
        request.closeAfterReply();
        _node->_reply(request, 413, {{"reason", toStd(QLatin1String(sp::reason::kBadRequest))},
                                     {"detail", toStd(QStringLiteral("歌詞が大きすぎる"))}});
        co_return true;
    }
    // Judged after the body has arrived, since the need may change while reading. No await
    // follows, so the answer still holds when the file is placed.
    if (!wantedHere().count(c) || _files->lyricsNeeded(c) != h) {
        _node->_reply(request, 409, reasonBody(QLatin1String(sp::reason::kNotFound)));
        co_return true;
    }
    if (FileLibrary::lyricsHashOf(body) != h) {
        _node->_reply(request, 422, reasonBody(QStringLiteral("hash_mismatch")));
        co_return true;
    }
    std::optional<QString> tmp;
    try {
        tmp = _writeTmpLyrics(c, body);
        _files->placeLyrics(c, *tmp, h, body.size());
    } catch (const std::filesystem::filesystem_error&) {
        _dropTmp(tmp);
        // The client passes "write" through unchanged, so its report names the cause instead of
        // "http_500".
        _node->_reply(request, 500, reasonBody(QStringLiteral("write")));
        co_return true;
    }
    Json answer{{"done", true}};
    // Sent only when true; the client reads a missing key as kept.
    if (_files->lastLyricsDiscarded) answer["discarded"] = true;
    _node->_reply(request, 200, answer);
    co_return true;
}

}  // namespace orlun
