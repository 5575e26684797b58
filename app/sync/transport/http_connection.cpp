/*
 * Reads HTTP/1.1 requests from one TLS socket and runs the handler for one request at a time.
 * Socket signals drive _pump(), which moves bytes through _in into the Beast parser and on to the
 * current HttpRequest. Once the header is complete, startRequestHandler() builds the request and
 * runRequestHandler() starts the coroutine; _replyEnded() then prepares for the next request or
 * begins closing. _closing stops parsing while output may still drain; _closed means the socket is
 * finished.
 */
#include "sync/transport/http_connection.h"

#include "core/async.h"
#include "sync/transport/buffer_body.h"
#include "sync/transport/sync_protocol.h"

#include <QSslCertificate>

// Beast's parser trips GCC 12's -Wmaybe-uninitialized on a boost::optional it sets before use.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

namespace orlun {

namespace http = boost::beast::http;

namespace {

// A body that hands every received byte to a buffer the connection empties after each put.
using StreamBody = BufferBody<0>;

// Written out by hand because a request that fails in its header has no HttpRequest to reply
// through.
QByteArray badRequestReply() {
    const QByteArray body = R"({"reason":"bad_request","detail":"malformed request"})";
    return "HTTP/1.1 400 Bad Request\r\nContent-Type: " +
           QByteArray(sync_protocol::kJsonContentType) + "\r\n" +
           QByteArray(sync_protocol::kReasonHeader) +
           ": bad_request\r\nConnection: close\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

struct HttpConnection::Parser {
    http::request_parser<StreamBody> p;
};

std::optional<QString> hostText(const QHostAddress& address) {
    if (address.isNull()) return std::nullopt;
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (ok) return QHostAddress(v4).toString();
    return address.toString();
}

HttpConnection::HttpConnection(QSslSocket* socket, Clock& clock, qint64 idleMs, Handler handler,
                               QObject* parent)
    : QObject(parent), _socket(socket), _clock(&clock), _idleMs(idleMs),
      _handler(std::move(handler)), _idle(clock) {
    _socket->setParent(this);
    // Four windows make 1 MiB. When _pump() stops reading, this buffer fills, Qt stops taking data
    // from the kernel, and TCP slows the client down.
    _socket->setReadBufferSize(4 * kBodyWindow);
    const QSslCertificate cert = _socket->peerCertificate();
    if (!cert.isNull()) _clientCert = cert.toDer();
    _remoteHost = hostText(_socket->peerAddress());
    connect(_socket, &QSslSocket::readyRead, this, [this] { _pump(); });
    // _queued() counts both plain and encrypted bytes, so a sender has to be woken when either
    // amount shrinks.
    connect(_socket, &QSslSocket::encryptedBytesWritten, this, [this] { _sendWake.fire(); });
    connect(_socket, &QSslSocket::bytesWritten, this, [this] { _sendWake.fire(); });
    connect(_socket, &QSslSocket::disconnected, this, [this] { onClosed(); });
    connect(_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError || _socket->bytesAvailable() == 0) onClosed();
    });
    resetParser();
    _armIdle();
    // Bytes decrypted before readyRead was connected raise no new signal, so one pump is queued to
    // pick them up. Queuing also lets the constructor finish before a handler can run.
    QMetaObject::invokeMethod(this, [this] { _pump(); }, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() {
    // A handler may still share the request after the connection is gone; failing it reports the
    // end.
    if (_request) _request->_fail("connection closed");
}

void HttpConnection::resetParser() {
    // A Beast parser handles a single message, so the next request needs a new one.
    _parser = std::make_unique<Parser>();
    _parser->p.header_limit(std::uint32_t(kHeaderLimit));
    // Beast's default body limit would reject large uploads. Memory stays bounded by kBodyWindow
    // instead, since bodies are handed on in pieces.
    _parser->p.body_limit(boost::none);
    // Eager parsing goes on into the body in the same put(); otherwise the parser would stop after
    // the header.
    _parser->p.eager(true);
    _messageDone = false;
}

void HttpConnection::_armIdle() {
    if (_closed) return;
    _idle.start(_idleMs, [this] { abort(); });
}

void HttpConnection::abort() {
    if (_closed) return;
    _socket->abort();
    onClosed();
}

void HttpConnection::onClosed() {
    if (_closed) return;
    // Set first, because the calls below and the socket's own signals can lead back here; the
    // second entry then returns at once.
    _closed = true;
    _idle.stop();
    if (_request) _request->_fail("connection closed");
    // Wakes a sender waiting for queue space; _queued() now reports 0, so it does not wait for a
    // drain that cannot come.
    _sendWake.fire();
    emit closed();
    deleteLater();
}

void HttpConnection::_write(const QByteArray& bytes) {
    if (_closed || bytes.isEmpty()) return;
    _socket->write(bytes);
}

void HttpConnection::_flush() {
    if (_closed) return;
    _socket->flush();
}

qint64 HttpConnection::_queued() const {
    if (_closed) return 0;
    return _socket->bytesToWrite() + _socket->encryptedBytesToWrite();
}

void HttpConnection::_pump() {
    // A handler started by this loop runs inside it until it first waits. A nested _pump()
    // therefore returns and leaves the work to the outer loop.
    if (_closed || _closing || _pumping) return;
    _pumping = true;
    struct Unset {
        bool& b;
        ~Unset() { b = false; }
    } unset{_pumping};
    while (!_closed && !_closing) {
        // A finished message waits for its reply before the next one is parsed; a body that
        // is not being read waits for its reader.
        if (_messageDone) return;
        if (_request && _request->_pendingSize() >= kBodyWindow) return;
        if (_in.size() < kBodyWindow) {
            // Only what has arrived: a read of the whole window would allocate it every time.
            const qint64 room = std::min<qint64>(kBodyWindow - _in.size(), _socket->bytesAvailable());
            const QByteArray more = room > 0 ? _socket->read(room) : QByteArray();
            if (!more.isEmpty()) {
                _in.append(more);
                if (_request) _disarmIdle();
            }
        }
        if (_in.isEmpty()) return;
        boost::beast::error_code ec;
        const std::size_t used =
            _parser->p.put(boost::asio::const_buffer(_in.constData(), size_t(_in.size())), ec);
        // put() may leave bytes unused, such as an unfinished header line or the start of a
        // pipelined request. They stay in _in for the next turn.
        _in.remove(0, qsizetype(used));
        // Must be worked out before startRequestHandler() sets _request, since the value is needed
        // again further down.
        const bool starting = !_request && _parser->p.is_header_done() && !ec;
        if (starting) startRequestHandler();
        if (_request) {
            QByteArray& got = _parser->p.get().body();
            if (!got.isEmpty()) {
                _request->_appendBody(got);
                // Emptying the parser's body after the hand-over keeps it from growing to the size
                // of the whole upload.
                got.clear();
            }
        }
        if (starting) {
            // The handler starts once what arrived with the header is in place; it may reply
            // (and so reset the parser) before it first waits.
            if (_parser->p.is_done() && (!ec || ec == http::error::need_more)) {
                // A request without a body is complete in the same put() as its header. This must
                // be set before the handler runs, because _replyEnded() reads it to decide on
                // reuse.
                _messageDone = true;
                _request->_endBody();
            }
            runRequestHandler();
            continue;  // the handler may be waiting for body bytes already buffered
        }
        if (ec == http::error::need_more) {
            // Bytes still in the socket may complete the message, so the loop goes on; otherwise
            // the next readyRead resumes it.
            if (_socket->bytesAvailable() > 0 && _in.size() < kBodyWindow) continue;
            return;
        }
        if (ec) {
            if (_request) {
                _request->_fail("malformed request");
                _closing = true;  // the handler's reply (if any) is the last one
                return;
            }
            failRequestEarly();
            return;
        }
        if (_parser->p.is_done()) {
            _messageDone = true;
            if (_request) _request->_endBody();
            return;
        }
        // Nothing was used and nothing is left to read, so another turn would spin; new data calls
        // _pump() again.
        if (used == 0 && _socket->bytesAvailable() == 0) return;
    }
}

void HttpConnection::failRequestEarly() {
    _closing = true;
    _idle.stop();
    _socket->write(badRequestReply());
    // disconnectFromHost() sends what is already written before it closes, so the 400 reply can
    // still go out; abort() would discard it.
    _socket->disconnectFromHost();
    _armIdle();  // a client that never reads is cut after the idle time
}

void HttpConnection::startRequestHandler() {
    _idle.stop();
    const auto& msg = _parser->p.get();
    HttpRequest::Headers headers;
    for (const auto& f : msg) {
        // The parser's views die with resetParser(), so names and values are copied. HTTP field
        // names ignore case; lower case gives lookups one spelling.
        headers.append({QByteArray(f.name_string().data(), qsizetype(f.name_string().size())).toLower(),
                        QByteArray(f.value().data(), qsizetype(f.value().size()))});
    }
    std::optional<qint64> length;
    // A chunked body has no declared length, and `length` stays empty.
    if (const auto l = _parser->p.content_length()) length = qint64(*l);
    _keepAlive = _parser->p.keep_alive();
    const auto method = msg.method_string();
    const auto target = msg.target();
    _request = std::make_shared<HttpRequest>(
        this, QByteArray(method.data(), qsizetype(method.size())),
        QByteArray(target.data(), qsizetype(target.size())), headers, length, false);
    _request->_setClient(_clientCert, _remoteHost);
}

void HttpConnection::runRequestHandler() {
    auto request = _request;
    QPointer<HttpConnection> self(this);
    // The lambda captures nothing and takes parameters, because a coroutine copies parameters into
    // its frame, while captures would vanish with the closure at the end of this function.
    auto run = [](Handler handler, std::shared_ptr<HttpRequest> req,
                  QPointer<HttpConnection> conn) -> QCoro::Task<> {
        try {
            co_await handler(req);
        } catch (...) {
        }
        // Exceptions are swallowed above, so a handler that threw before ending its reply is also
        // caught here and the client does not wait for nothing.
        if (conn && !req->ended()) conn->abort();  // a handler that never replied
    };
    startDetached(run(_handler, request, self));
}

void HttpConnection::_replyEnded(HttpRequest* request) {
    // A late call from an earlier request must not end the one now in progress.
    if (_closed || request != _request.get()) return;
    // Reuse needs the body read to its end: if a reply ends after 100 KiB of a 1 MiB upload, the
    // remaining bytes would be parsed as the next request, so the connection closes instead.
    const bool reuse = _keepAlive && !_closing && _messageDone && request->bodyConsumed() &&
                       !request->closesAfterReply();
    _request.reset();
    if (!reuse) {
        _closing = true;
        _socket->disconnectFromHost();
        _armIdle();
        return;
    }
    resetParser();
    _armIdle();
    // A pipelined request may already lie in _in, where no readyRead will announce it. Queuing
    // runs the pump after the current call, which may itself come from inside _pump().
    QMetaObject::invokeMethod(this, [this] { _pump(); }, Qt::QueuedConnection);
}

}  // namespace orlun
