/*
 * Keeps one connection open while a caller streams a request and its reply. open() makes a State
 * per attempt, connects it and hands it over once the certificate matches; PeerStream's methods
 * then send the head at most once, write the body and wait for the reply. The socket's signals
 * feed the parser and fire one wake-up, and the waits go through next(), whose callers test their
 * own condition again after each wake. The first error stays in the State, and next() rethrows it.
 */
#include "sync/transport/peer_http.h"
#include "sync/transport/peer_http_core.h"

#include "core/async.h"
#include "sync/transport/cert_pem.h"
#include "sync/transport/http_request.h"

#include <QPromise>
#include <QSslSocket>

#include <qcoro/qcorofuture.h>

namespace orlun {

using namespace peer_http;

// ---- streamed requests ----

struct PeerStream::State : Abortable {
    std::shared_ptr<PeerHttp::Core> core;
    QSslSocket* socket = nullptr;
    // The request line and headers without the closing blank line, which sendHead() adds; until
    // then setHeader() can append.
    QByteArray head;
    bool headSent = false;
    bool tcpUp = false;
    bool encrypted = false;
    bool connectTimedOut = false;
    bool timedOut = false;
    bool ended = false;  // the reply is complete
    std::exception_ptr error;
    QByteArray in;
    http::response_parser<CollectBody> parser;
    Wakeup wake;
    // Shared by the connect limit and the waits in next(). They do not overlap: while connecting,
    // open() calls next() without a limit, and onEncrypted() stops the timer.
    ClockTimer timer;

    State(std::shared_ptr<PeerHttp::Core> c, QByteArray requestHead)
        : core(std::move(c)), head(std::move(requestHead)), timer(*core->clock) {
        core->live.insert(this);
        parser.header_limit(16 * 1024);
        parser.body_limit(boost::none);
        parser.eager(true);
    }
    ~State() override {
        core->live.erase(this);
        if (socket) socket->abort();
    }

    void connectNow() {
        delete socket;
        socket = new QSslSocket(this);
        tcpUp = encrypted = connectTimedOut = false;
        socket->setSslConfiguration(core->conf);
        connect(socket, &QSslSocket::connected, this, [this] { tcpUp = true; });
        connect(socket, &QSslSocket::encrypted, this, [this] { onEncrypted(); });
        connect(socket, &QSslSocket::readyRead, this, [this] { pump(); });
        connect(socket, &QSslSocket::encryptedBytesWritten, this, [this](qint64) { wake.fire(); });
        connect(socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { onError(e); });
        connect(socket, &QSslSocket::disconnected, this, [this] { onError(QAbstractSocket::RemoteHostClosedError); });
        timer.start(core->options.connectTimeoutMs, [this] {
            // Set before abort(), whose disconnected signal could otherwise reach onError() and be
            // recorded as a final failure rather than a time-out to retry.
            connectTimedOut = true;
            socket->abort();
            wake.fire();
        });
        socket->connectToHostEncrypted(core->host, quint16(core->port));
    }
    // The first error stays, and a completed reply can no longer fail. The error is stored before
    // abort() so that onError() ignores the signals abort() causes.
    void fail(std::exception_ptr e) {
        if (error || ended) return;
        error = std::move(e);
        timer.stop();
        if (socket) socket->abort();
        wake.fire();
    }
    void abort(const SyncException& why) override { fail(std::make_exception_ptr(why)); }
    void onEncrypted() {
        if (error) return;
        timer.stop();
        if (derFingerprint(socket->peerCertificate().toDer()) != core->fingerprint) {
            fail(std::make_exception_ptr(SyncException(
                QStringLiteral("tls"), QStringLiteral("the server's certificate is not the pinned one"))));
            return;
        }
        // Set only after the pin matched; until then pump() reads nothing and open() keeps
        // waiting.
        encrypted = true;
        wake.fire();
    }
    void onError(QAbstractSocket::SocketError code) {
        if (error || ended || connectTimedOut) return;
        if (encrypted) {
            if (socket->bytesAvailable() > 0) pump();
            if (error || ended) return;
            // A reply without a declared length ends with the connection; put_eof() gives an error
            // if a declared one was cut short.
            if (code == QAbstractSocket::RemoteHostClosedError && parser.is_header_done() && !parser.is_done()) {
                boost::beast::error_code ec;
                parser.put_eof(ec);
                if (!ec && parser.is_done()) {
                    ended = true;
                    wake.fire();
                    return;
                }
            }
            fail(std::make_exception_ptr(network(QStringLiteral("the connection closed before the reply ended: ") +
                                                 socket->errorString())));
            return;
        }
        if (code == QAbstractSocket::SocketTimeoutError) {
            connectTimedOut = true;
            wake.fire();
            return;
        }
        const bool tls = tcpUp || code == QAbstractSocket::SslHandshakeFailedError ||
                         code == QAbstractSocket::SslInternalError || code == QAbstractSocket::SslInvalidUserDataError;
        fail(std::make_exception_ptr(
            SyncException(tls ? QStringLiteral("tls") : QStringLiteral("network"), socket->errorString())));
    }
    void pump() {
        if (error || !encrypted) return;
        in += socket->readAll();
        while (!in.isEmpty() && !error && !parser.is_done()) {
            boost::beast::error_code ec;
            const std::size_t n = parser.put(boost::asio::buffer(in.constData(), std::size_t(in.size())), ec);
            if (ec == http::error::need_more) {
                in.remove(0, qsizetype(n));
                break;
            }
            if (ec) {
                fail(std::make_exception_ptr(
                    network(QStringLiteral("bad HTTP reply: ") + QString::fromStdString(ec.message()))));
                return;
            }
            in.remove(0, qsizetype(n));
            if (n == 0) break;
        }
        // Body bytes may still lie in the parser when ended is set; readChunk() hands them out
        // before it reports the end.
        if (parser.is_done()) ended = true;
        wake.fire();
    }
    void sendHead() {
        if (headSent) return;
        headSent = true;
        socket->write(head + "\r\n");
    }
    // Waits for the next event; a time limit throws PeerTimeout.
    QCoro::Task<> next(std::optional<qint64> limitMs) {
        // An earlier error has already fired its wake-up, so waiting for another could last for
        // ever.
        if (error) std::rethrow_exception(error);
        timedOut = false;
        if (limitMs) {
            timer.start(*limitMs, [this] {
                timedOut = true;
                wake.fire();
            });
        }
        QFuture<void> woke = wake.future();
        // Any event ends the wait: received bytes, sent bytes, a failure or the limit. When both
        // are set, the error is thrown rather than the time-out.
        co_await woke;
        if (limitMs) timer.stop();
        if (error) std::rethrow_exception(error);
        if (timedOut) throw PeerTimeout();
    }
};

PeerStream::PeerStream(std::shared_ptr<State> state) : _s(std::move(state)) {}
PeerStream::~PeerStream() { cancel(); }

void PeerStream::setHeader(const QByteArray& name, const QByteArray& value) {
    if (!_s->headSent) _s->head += name + ": " + value + "\r\n";
}

QCoro::Task<> PeerStream::write(QByteArray bytes) {
    // The copy keeps the State alive if the PeerStream is destroyed during a wait; its destructor
    // cancels, and next() then throws here.
    auto s = _s;
    if (s->error) std::rethrow_exception(s->error);
    s->sendHead();
    s->socket->write(bytes);
    // Each encryptedBytesWritten wakes the loop and starts a new wait, so kPutStallMs limits one
    // wait, not the whole upload.
    while (s->socket->bytesToWrite() > PeerHttp::kWriteWindow) {
        auto wait = s->next(PeerHttp::kPutStallMs);
        co_await std::move(wait);
    }
}

QCoro::Task<> PeerStream::response(qint64 timeoutMs) {
    auto s = _s;
    if (s->error) std::rethrow_exception(s->error);
    s->sendHead();
    s->socket->flush();
    // A fixed deadline over all wakes: with 1000 ms, a wake after 400 leaves 600 for the next
    // wait.
    const qint64 until = s->core->clock->nowMs() + timeoutMs;
    while (!s->parser.is_header_done()) {
        const qint64 left = until - s->core->clock->nowMs();
        if (left <= 0) throw PeerTimeout();
        auto wait = s->next(left);
        co_await std::move(wait);
    }
}

int PeerStream::status() const { return _s->parser.is_header_done() ? int(_s->parser.get().result_int()) : 0; }

QByteArray PeerStream::header(const QByteArray& lowerName) const {
    if (!_s->parser.is_header_done()) return {};
    const auto it = _s->parser.get().find(boost::beast::string_view(lowerName.constData(), std::size_t(lowerName.size())));
    if (it == _s->parser.get().end()) return {};
    return QByteArray(it->value().data(), qsizetype(it->value().size()));
}

QCoro::Task<std::optional<QByteArray>> PeerStream::readChunk(qint64 timeoutMs) {
    auto s = _s;
    while (true) {
        // Looked at before the end and the error, so bytes that arrived ahead of a failure are
        // still delivered. The exchange leaves the parser an empty buffer to go on filling.
        if (s->parser.is_header_done() && !s->parser.get().body().isEmpty()) {
            co_return std::exchange(s->parser.get().body(), QByteArray());
        }
        if (s->ended || s->parser.is_done()) co_return std::nullopt;
        auto wait = s->next(timeoutMs);
        co_await std::move(wait);
    }
}

void PeerStream::cancel() {
    // Once the stream has failed or ended, only the socket is cut and the earlier outcome stays.
    if (!_s->error && !_s->ended) _s->fail(std::make_exception_ptr(network(QStringLiteral("the request was cancelled"))));
    else if (_s->socket) _s->socket->abort();
}

QCoro::Task<std::unique_ptr<PeerStream>> PeerHttp::open(QByteArray method, QString path, QUrlQuery query) {
    auto core = _core;
    QByteArray target = path.toUtf8();
    if (!query.isEmpty()) target += '?' + query.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader(core->host, core->port) +
                            "\r\nConnection: close\r\n";
    for (int attempt = 0;; ++attempt) {
        if (core->closed) throw network(QStringLiteral("the client was closed"));
        auto s = std::make_shared<PeerStream::State>(core, head);
        // A HEAD reply may declare a Content-Length but brings no body; without skip() the parser
        // would wait for it.
        if (method == "HEAD") s->parser.skip(true);
        s->connectNow();
        // A failure other than a time-out is thrown out of next() here and ends open() without a
        // retry. State's own connect timer sets the limit, so none is passed.
        while (!s->encrypted && !s->connectTimedOut) {
            auto wait = s->next(std::nullopt);
            co_await std::move(wait);
        }
        if (s->encrypted) co_return std::make_unique<PeerStream>(std::move(s));
        if (attempt >= core->options.connectRetries) {
            throw timedOut(QStringLiteral("connecting took longer than %1 ms").arg(core->options.connectTimeoutMs));
        }
        auto pause = sleepFor(*core->clock, PeerHttp::kRetryDelayMs);
        co_await std::move(pause);
    }
}

}  // namespace orlun
