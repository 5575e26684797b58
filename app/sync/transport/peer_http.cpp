/*
 * Performs one-shot JSON calls: send() builds the request bytes, runs one Attempt per connection
 * and turns its outcome into a Reply or an exception, and readJson() judges that reply. An Attempt
 * is driven by socket signals and timers whose outcomes end in finish(), where the first one
 * settles the promise send() awaits. The shared Core holds the settings and the set of live
 * attempts, through which close() fails those in flight. The TLS configuration verifies nothing
 * itself, so onEncrypted() must compare the fingerprint before it writes the request.
 */
#include "sync/transport/peer_http.h"
#include "sync/transport/peer_http_core.h"

#include "sync/transport/http_request.h"

#include "core/async.h"
#include "core/json_field.h"
#include "sync/transport/cert_pem.h"
#include "sync/transport/sync_exception.h"
#include "sync/transport/sync_protocol.h"

#include <QPointer>
#include <QPromise>
#include <QSslSocket>
#include <set>
#include <utility>

#include <qcoro/qcorofuture.h>

namespace orlun {

namespace sp = sync_protocol;
using namespace peer_http;

namespace {

// One request over one connection: connect, handshake, pin check, write, read the reply.
class Attempt : public Abortable {
public:
    // Tells send() which result to read: status and body after done, error after failed,
    // timeoutText after connectTimeout. connectTimeout is the one outcome that is tried again.
    enum Kind { done = 1, connectTimeout, failed };

    Attempt(PeerHttp::Core& core, QByteArray request, qint64 connectTimeoutMs,
            std::optional<qint64> callTimeoutMs, bool post);
    QFuture<int> start();
    // Fails the attempt and cuts the connection.
    void abort(const SyncException& why) override;

    int status = 0;
    QByteArray body;
    std::exception_ptr error;
    QString timeoutText;

private:
    void finish(int kind);
    void fail(std::exception_ptr e) {
        if (_settled) return;
        error = std::move(e);
        finish(failed);
    }
    void onEncrypted();
    void onError(QAbstractSocket::SocketError code);
    void pump();
    void armRead();

    PeerHttp::Core* _core;
    QByteArray _request;
    qint64 _connectTimeoutMs;
    std::optional<qint64> _callTimeoutMs;
    bool _post;
    QSslSocket* _socket;
    ClockTimer _connectTimer;
    ClockTimer _readTimer;
    QPromise<int> _promise;
    bool _settled = false;
    bool _tcpUp = false;
    bool _encrypted = false;
    QByteArray _in;
    http::response_parser<CollectBody> _parser;
};

}  // namespace

namespace {

Attempt::Attempt(PeerHttp::Core& core, QByteArray request, qint64 connectTimeoutMs,
                 std::optional<qint64> callTimeoutMs, bool post)
    : _core(&core),
      _request(std::move(request)),
      _connectTimeoutMs(connectTimeoutMs),
      _callTimeoutMs(callTimeoutMs),
      _post(post),
      _socket(new QSslSocket(this)),
      _connectTimer(*core.clock),
      _readTimer(*core.clock) {
    _parser.header_limit(16 * 1024);
    // Beast's own limit is lifted because pump() compares the body with kMaxReply. Eager parsing
    // lets one put() go on from the header into the body instead of stopping between them.
    _parser.body_limit(boost::none);
    _parser.eager(true);
    _socket->setSslConfiguration(core.conf);
    connect(_socket, &QSslSocket::connected, this, [this] { _tcpUp = true; });
    connect(_socket, &QSslSocket::encrypted, this, [this] { onEncrypted(); });
    connect(_socket, &QSslSocket::readyRead, this, [this] { pump(); });
    connect(_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { onError(e); });
    connect(_socket, &QSslSocket::disconnected, this,
            [this] { onError(QAbstractSocket::RemoteHostClosedError); });
}

QFuture<int> Attempt::start() {
    _promise.start();
    QFuture<int> future = _promise.future();
    qint64 limit = _connectTimeoutMs;
    // The call's own limit can only shorten the connect limit: 12000 ms with a call limit of 5000
    // gives 5000. The timer runs until the handshake ends, so it covers TCP and TLS together.
    if (_callTimeoutMs && *_callTimeoutMs < limit) limit = *_callTimeoutMs;
    timeoutText = QStringLiteral("connecting took longer than %1 ms").arg(limit);
    _connectTimer.start(limit, [this] { finish(connectTimeout); });
    _socket->connectToHostEncrypted(_core->host, quint16(_core->port));
    return future;
}

// Results must be in place before this call, since finishing the promise releases the reader.
// _settled is set before abort() because the socket can emit disconnected from inside it, and
// onError() must then do nothing.
void Attempt::finish(int kind) {
    if (_settled) return;
    _settled = true;
    _connectTimer.stop();
    _readTimer.stop();
    if (kind != done) _socket->abort();
    _promise.addResult(kind);
    _promise.finish();
}

void Attempt::abort(const SyncException& why) { fail(std::make_exception_ptr(why)); }

void Attempt::onEncrypted() {
    if (_settled) return;
    _encrypted = true;
    _connectTimer.stop();
    const QString seen = derFingerprint(_socket->peerCertificate().toDer());
    if (seen != _core->fingerprint) {
        fail(std::make_exception_ptr(SyncException(
            QStringLiteral("tls"), QStringLiteral("the server's certificate is not the pinned one"))));
        return;
    }
    _socket->write(_request);
    // Set once a POST has been handed to the socket, and not cleared by later calls. The connect
    // timer has stopped by now, so a request that was written cannot end as connectTimeout and
    // send() does not send it twice.
    if (_post) _core->bodySent = true;
    armRead();
}

// Runs again for each arrival, so the limit applies to the silence since the latest bytes, not to
// the whole reply: with 30000 ms, a reply that brings bytes every 20 s does not run out.
void Attempt::armRead() {
    if (!_callTimeoutMs) return;
    const qint64 ms = *_callTimeoutMs;
    _readTimer.start(ms, [this, ms] {
        fail(std::make_exception_ptr(timedOut(QStringLiteral("no reply within %1 ms").arg(ms))));
    });
}

void Attempt::onError(QAbstractSocket::SocketError code) {
    if (_settled) return;
    if (_encrypted) {
        // Bytes that came with the close are parsed first; they may complete the reply, which
        // settles the attempt.
        if (_socket->bytesAvailable() > 0) pump();
        if (_settled) return;
        // Without Content-Length or chunking, the close is what ends the body, and put_eof()
        // completes it. A body that declared 100 bytes and brought 40 makes put_eof() report an
        // error, so it fails below instead of passing as a short reply.
        if (code == QAbstractSocket::RemoteHostClosedError && _parser.is_header_done() && !_parser.is_done()) {
            // A reply framed by the end of the connection.
            boost::beast::error_code ec;
            _parser.put_eof(ec);
            if (!ec && _parser.is_done()) {
                status = int(_parser.get().result_int());
                body = std::move(_parser.get().body());
                finish(done);
                return;
            }
        }
        fail(std::make_exception_ptr(network(QStringLiteral("the connection closed before the reply ended: ") +
                                             _socket->errorString())));
        return;
    }
    if (code == QAbstractSocket::SocketTimeoutError) {
        finish(connectTimeout);
        return;
    }
    // Once TCP is up, a failure before encryption belongs to the handshake and counts as "tls"; a
    // refused connection, for example, stays "network".
    const bool tls = _tcpUp || code == QAbstractSocket::SslHandshakeFailedError ||
                     code == QAbstractSocket::SslInternalError || code == QAbstractSocket::SslInvalidUserDataError;
    fail(std::make_exception_ptr(SyncException(tls ? QStringLiteral("tls") : QStringLiteral("network"),
                                               _socket->errorString())));
}

void Attempt::pump() {
    if (_settled || !_encrypted) return;
    _in += _socket->readAll();
    armRead();
    while (!_in.isEmpty() && !_settled) {
        boost::beast::error_code ec;
        const std::size_t n = _parser.put(boost::asio::buffer(_in.constData(), std::size_t(_in.size())), ec);
        // need_more is no failure: the unconsumed rest stays in _in and is offered again together
        // with the next bytes.
        if (ec == http::error::need_more) {
            _in.remove(0, qsizetype(n));
            break;
        }
        if (ec) {
            fail(std::make_exception_ptr(network(QStringLiteral("bad HTTP reply: ") +
                                                 QString::fromStdString(ec.message()))));
            return;
        }
        _in.remove(0, qsizetype(n));
        if (_parser.get().body().size() > PeerHttp::kMaxReply) {
            fail(std::make_exception_ptr(
                SyncException(QStringLiteral("protocol"), QStringLiteral("返事が大きすぎる"))));
            return;
        }
        if (_parser.is_done()) {
            status = int(_parser.get().result_int());
            body = std::move(_parser.get().body());
            finish(done);
            return;
        }
        // Without progress the same bytes would be offered for ever.
        if (n == 0) break;
    }
}

struct Reply {
    int status = 0;
    QByteArray body;
};

// One request with the connect retries.
QCoro::Task<Reply> send(std::shared_ptr<PeerHttp::Core> core, QByteArray method, QByteArray target,
                        std::optional<QByteArray> body, qint64 timeoutMs) {
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader(core->host, core->port) +
                         "\r\nConnection: close\r\nAccept: application/json\r\n";
    if (body) {
        request += "Content-Type: " + QByteArray(sp::kJsonContentType) + "\r\nContent-Length: " +
                   QByteArray::number(body->size()) + "\r\n\r\n" + *body;
    } else {
        request += "\r\n";
    }
    // With connectRetries at 1 there are at most two attempts: attempt 0 times out, waits
    // kRetryDelayMs and goes round, attempt 1 times out and throws. A client closed during the
    // pause is noticed at the top of the loop.
    for (int attempt = 0;; ++attempt) {
        if (core->closed) throw network(QStringLiteral("the client was closed"));
        auto a = std::make_unique<Attempt>(*core, request, core->options.connectTimeoutMs, timeoutMs,
                                           body.has_value());
        // Removes the attempt from the live set on every way out, exceptions included. Declared
        // after `a`, it is destroyed first, so close() never finds a freed attempt there.
        struct Live {
            PeerHttp::Core& core;
            QObject* a;
            ~Live() { core.live.erase(a); }
        } live{*core, a.get()};
        core->live.insert(a.get());
        QFuture<int> future = a->start();
        const int kind = co_await future;
        if (kind == Attempt::done) co_return Reply{a->status, std::move(a->body)};
        if (kind == Attempt::failed) std::rethrow_exception(a->error);
        if (attempt >= core->options.connectRetries) throw timedOut(a->timeoutText);
        auto pause = sleepFor(*core->clock, PeerHttp::kRetryDelayMs);
        co_await std::move(pause);
    }
}

// The body has to be a JSON object before the status counts: a 502 with an HTML page gives
// "protocol", while a 404 with {} gives "http_404".
Json readJson(const Reply& reply) {
    const QString status = QString::number(reply.status);
    // The parser refuses malformed UTF-8 (inside strings it checks every sequence; outside
    // them any byte above 0x7f is no token).
    const std::optional<Json> json = jsonParse(reply.body);
    if (!json) {
        throw SyncException(QStringLiteral("protocol"),
                            QStringLiteral("返事が JSON ではない（") + status + QStringLiteral("）"));
    }
    if (!json->is_object()) throw SyncException(QStringLiteral("protocol"), QStringLiteral("返事の形が違う"));
    if (reply.status < 400) return *json;
    const Json& r = jsonField(*json, "reason");
    const Json& d = jsonField(*json, "detail");
    throw SyncException(r.is_string() ? toQ(r.get<std::string>()) : QStringLiteral("http_") + status,
                        d.is_string() ? std::optional<QString>(toQ(d.get<std::string>())) : std::nullopt,
                        *json);
}

QCoro::Task<Json> jsonCall(std::shared_ptr<PeerHttp::Core> core, QByteArray method, QByteArray target,
                           std::optional<QByteArray> body, qint64 timeoutMs) {
    auto call = send(core, std::move(method), std::move(target), std::move(body), timeoutMs);
    const Reply reply = co_await std::move(call);
    co_return readJson(reply);
}

}  // namespace

PeerHttp::PeerHttp(QString host, const DeviceIdentity& identity, QString fingerprint, int port, Options options)
    : _core(std::make_shared<Core>()) {
    _core->host = std::move(host);
    _core->port = port;
    _core->fingerprint = std::move(fingerprint);
    _core->options = options;
    _core->clock = options.clock ? options.clock : &Clock::system();
    QSslConfiguration conf = options.withOwnCert ? identity.context() : QSslConfiguration();
    // Overrides what identity.context() may have set. With verification off, the handshake
    // completes for a certificate no authority signed, and onEncrypted() gets to compare it with
    // the pin.
    conf.setCaCertificates({});
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    _core->conf = conf;
}

PeerHttp::~PeerHttp() { close(); }

const QString& PeerHttp::host() const noexcept { return _core->host; }
int PeerHttp::port() const noexcept { return _core->port; }
const QString& PeerHttp::fingerprint() const noexcept { return _core->fingerprint; }
int PeerHttp::connectRetries() const noexcept { return _core->options.connectRetries; }
bool PeerHttp::bodySent() const noexcept { return _core->bodySent; }
bool PeerHttp::isClosed() const noexcept { return _core->closed; }

QString PeerHttp::uri(const QString& path, const QUrlQuery& query) const {
    QString u = QStringLiteral("https://") + _core->host + QLatin1Char(':') + QString::number(_core->port) + path;
    if (!query.isEmpty()) u += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    return u;
}

// Not a coroutine itself: jsonCall() takes its arguments by value and shares _core, so the
// returned task does not depend on this object.
QCoro::Task<Json> PeerHttp::getJson(QUrlQuery query, qint64 timeoutMs) {
    QByteArray target = sp::kHello;
    if (!query.isEmpty()) target += '?' + query.toString(QUrl::FullyEncoded).toUtf8();
    return jsonCall(_core, "GET", target, std::nullopt, timeoutMs);
}

QCoro::Task<Json> PeerHttp::postJson(QString path, Json body, qint64 timeoutMs) {
    return jsonCall(_core, "POST", path.toUtf8(), jsonDump(body), timeoutMs);
}

void PeerHttp::close() {
    if (_core->closed) return;
    // Set before the aborts, so a send() that resumes starts no further attempt. The loop runs
    // over a copy because an abort can lead to entries leaving the set; every entry must derive
    // from Abortable for the cast to hold.
    _core->closed = true;
    const auto live = _core->live;
    for (QObject* p : live) static_cast<Abortable*>(p)->abort(network(QStringLiteral("the client was closed")));
}

}  // namespace orlun
