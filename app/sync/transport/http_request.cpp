/*
 * Streams a request's body from the connection to a handler coroutine, and the reply the other
 * way. The connection pushes body bytes with _appendBody() and closes the flow with _endBody() or
 * _fail(); each fires the wake-up that readChunk() may be waiting on. A reply has to start with
 * begin() before write(), and end() hands the request back to the connection through
 * _replyEnded(). The connection pointer can become null at a suspension point, so code after a
 * co_await tests it again.
 */
#include "sync/transport/http_request.h"

#include "sync/transport/http_connection.h"

#include <QUrl>

#include <boost/beast/http/status.hpp>

#include <qcoro/qcorofuture.h>

namespace orlun {

QFuture<void> Wakeup::future() {
    if (!_promise) {
        _promise = std::make_shared<QPromise<void>>();
        _promise->start();
    }
    return _promise->future();
}

// The promise leaves the member before it finishes, so a future() asked for afterwards belongs to
// the next fire. A fire with no promise is not remembered: a waiter has to check its condition
// first, then take the future.
void Wakeup::fire() {
    if (!_promise) return;
    auto p = std::move(_promise);
    _promise.reset();
    p->finish();
}

HttpRequest::HttpRequest(HttpConnection* connection, QByteArray method, QByteArray target,
                         Headers headers, std::optional<qint64> contentLength, bool bodyComplete)
    : _connection(connection), _method(std::move(method)), _headers(std::move(headers)),
      _contentLength(contentLength), _bodyEnded(bodyComplete) {
    // The split comes before decoding, so an encoded %3F stays part of the path. For "/a%20b?x=1"
    // q is 6: the raw path is "/a%20b", the path "/a b" and the query x=1.
    const qsizetype q = target.indexOf('?');
    const QByteArray rawPath = q < 0 ? target : target.left(q);
    _rawPath = rawPath;
    _path = QUrl::fromPercentEncoding(rawPath);
    if (q >= 0) _query = QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
}

QByteArray HttpRequest::header(const QByteArray& lowerName) const {
    for (const auto& [name, value] : _headers) {
        if (name == lowerName) return value;
    }
    return {};
}

bool HttpRequest::alive() const { return _connection && !_connection->isClosed(); }

void HttpRequest::_appendBody(const QByteArray& bytes) {
    _pending.append(bytes);
    _bodyWake.fire();
}

void HttpRequest::_endBody() {
    _bodyEnded = true;
    _bodyWake.fire();
}

// The first reason wins, and bytes already pending can still be read before readChunk() throws it.
// Only the pointer is kept, so `why` must outlive the request, as a string literal does.
void HttpRequest::_fail(const char* why) {
    if (!_failure) _failure = why;
    _connection.clear();
    _bodyWake.fire();
}

QCoro::Task<std::optional<QByteArray>> HttpRequest::readChunk() {
    while (true) {
        if (!_pending.isEmpty()) {
            QByteArray out = std::move(_pending);
            _pending.clear();
            if (_connection) _connection->_pump();  // room again in the window
            co_return out;
        }
        if (_bodyEnded) co_return std::nullopt;
        if (_failure || !_connection) throw HttpBodyError(_failure ? _failure : "connection closed");
        _connection->_armIdle();
        // Taken before _pump(), which may deliver bytes and fire at once; a future taken after
        // that would miss them and wait for a later event.
        QFuture<void> wake = _bodyWake.future();
        _connection->_pump();
        if (!wake.isFinished()) co_await wake;
        if (_connection) _connection->_disarmIdle();
    }
}

QCoro::Task<QByteArray> HttpRequest::readAll(qint64 limit) {
    QByteArray all;
    while (true) {
        auto chunk = co_await readChunk();
        if (!chunk) break;
        all.append(*chunk);
        if (all.size() > limit) throw HttpBodyError("body too large");
    }
    co_return all;
}

namespace {

QByteArray statusLine(int status) {
    const auto reason = boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(unsigned(status)));
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' +
           QByteArray(reason.data(), qsizetype(reason.size())) + "\r\n";
}

QByteArray headerBlock(int status, const HttpRequest::Headers& headers,
                       std::optional<qint64> length) {
    QByteArray out = statusLine(status);
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    if (length) {
        out += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    } else {
        out += "Transfer-Encoding: chunked\r\n";
    }
    out += "\r\n";
    return out;
}

}  // namespace

void HttpRequest::send(int status, const Headers& headers, const QByteArray& body) {
    begin(status, headers, body.size());
    if (!isHead() && _connection) _connection->_write(body);
    end();
}

void HttpRequest::begin(int status, const Headers& headers, std::optional<qint64> contentLength) {
    if (_headersSent) throw std::logic_error("Header already sent");
    _headersSent = true;
    // A HEAD reply is never chunked, which also keeps end() from writing a last chunk.
    _chunked = !contentLength && !isHead();
    if (_connection) _connection->_write(headerBlock(status, headers, isHead() && !contentLength ? 0 : contentLength));
}

QCoro::Task<bool> HttpRequest::write(QByteArray bytes) {
    if (!_headersSent || _ended) throw std::logic_error("no reply in progress");
    if (!alive()) co_return false;
    // An empty chunk would be read as the end of a chunked body, so nothing is written for it.
    if (isHead() || bytes.isEmpty()) co_return true;
    if (_chunked) {
        // The chunk size is hexadecimal: 26 bytes go out as "1a", CRLF, the bytes, CRLF.
        _connection->_write(QByteArray::number(bytes.size(), 16) + "\r\n");
        bytes.append("\r\n");
    }
    _connection->_write(bytes);
    // Each piece goes through TLS on its own rather than with everything written before
    // the loop's next turn, so the TLS layer's buffers keep the size of one piece.
    _connection->_flush();
    while (alive() && _connection->_queued() > HttpConnection::kSendWindow) {
        QFuture<void> wake = _connection->_sendWakeup().future();
        _connection->_armIdle();
        co_await wake;
        if (_connection) _connection->_disarmIdle();
    }
    co_return alive();
}

void HttpRequest::end() {
    if (_ended) return;
    _ended = true;
    if (!_connection) return;
    if (_chunked) _connection->_write("0\r\n\r\n");
    _connection->_replyEnded(this);
}

}  // namespace orlun
