#pragma once
// One HTTP/1.1 request on a secured connection of the sync server, with its reply.
//
// The body streams: readChunk() hands over what has arrived, and the connection stops
// reading from the socket while more than a small window waits unread, so a peer's
// Content-Length never makes the server buffer the body. The reply is either one call of
// send() or begin(), write()… and end(); write() waits while the socket's send buffer is
// full. A HEAD request's reply carries the headers only.
//
// Thread: the main loop. Owned through shared_ptr by the connection and the handler that
// runs for it; when the connection goes, reads throw and writes are dropped.

#include <QByteArray>
#include <QFuture>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QUrlQuery>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace orlun {

class HttpConnection;

// A one-shot wake-up that coroutines await and the connection fires.
class Wakeup {
public:
    QFuture<void> future();
    void fire();

private:
    std::shared_ptr<QPromise<void>> _promise;
};

// A failure of the request's transport: the body could not be read (connection closed,
// malformed framing) or it passed the limit.
class HttpBodyError : public std::runtime_error {
public:
    explicit HttpBodyError(const char* what) : std::runtime_error(what) {}
};

class HttpRequest {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    HttpRequest(HttpConnection* connection, QByteArray method, QByteArray target, Headers headers,
                std::optional<qint64> contentLength, bool bodyComplete);

    const QByteArray& method() const noexcept { return _method; }
    // The path without the query, percent-decoded.
    const QString& path() const noexcept { return _path; }
    // The path without the query, as sent (still percent-encoded).
    const QByteArray& rawPath() const noexcept { return _rawPath; }
    const QUrlQuery& query() const noexcept { return _query; }
    QByteArray header(const QByteArray& lowerName) const;
    const Headers& headers() const noexcept { return _headers; }
    std::optional<qint64> contentLength() const noexcept { return _contentLength; }
    // The client certificate's DER bytes, empty when the client showed none.
    const QByteArray& clientCertificate() const noexcept { return _clientCert; }
    // The remote address (IPv4-mapped addresses in their IPv4 form), or none.
    const std::optional<QString>& remoteHost() const noexcept { return _remoteHost; }
    bool isHead() const noexcept { return _method == "HEAD"; }

    // The largest body a reader may take (readAll fails past it).
    qint64 bodyLimit() const noexcept { return _bodyLimit; }
    void setBodyLimit(qint64 limit) { _bodyLimit = limit; }

    // The next piece of the body, or nullopt at its end. Throws HttpBodyError when the
    // connection is gone or the framing breaks.
    QCoro::Task<std::optional<QByteArray>> readChunk();
    // The whole body; throws HttpBodyError once more than `limit` bytes arrived (reading
    // stops at the first chunk that passes it).
    QCoro::Task<QByteArray> readAll(qint64 limit);
    // Whether the whole body has been read by the handler.
    bool bodyConsumed() const noexcept { return _bodyEnded && _pending.isEmpty(); }

    // ---- the reply ----
    bool headersSent() const noexcept { return _headersSent; }
    bool ended() const noexcept { return _ended; }
    // A whole reply with a body (dropped for HEAD; Content-Length kept).
    void send(int status, const Headers& headers, const QByteArray& body);
    // Starts a streamed reply: with a length, exactly that many bytes follow; without one
    // the body is chunked.
    void begin(int status, const Headers& headers, std::optional<qint64> contentLength);
    // Writes body bytes, waiting while the send buffer is full. Returns false when the
    // connection is gone.
    QCoro::Task<bool> write(QByteArray bytes);
    // Ends the reply (the last chunk of a chunked body).
    void end();
    // Whether the connection still exists.
    bool alive() const;
    // The connection closes once this reply has ended (unread body, refused upload).
    void closeAfterReply() noexcept { _closeAfterReply = true; }
    bool closesAfterReply() const noexcept { return _closeAfterReply; }

    // ---- for the connection ----
    void _appendBody(const QByteArray& bytes);
    void _endBody();
    void _fail(const char* why);
    qsizetype _pendingSize() const noexcept { return _pending.size(); }
    void _setClient(QByteArray cert, std::optional<QString> host) {
        _clientCert = std::move(cert);
        _remoteHost = std::move(host);
    }
    Wakeup& _bodyWakeup() { return _bodyWake; }

private:
    QPointer<HttpConnection> _connection;
    QByteArray _method;
    QString _path;
    QByteArray _rawPath;
    QUrlQuery _query;
    Headers _headers;
    std::optional<qint64> _contentLength;
    QByteArray _clientCert;
    std::optional<QString> _remoteHost;
    qint64 _bodyLimit = 33'554'432;

    QByteArray _pending;
    bool _bodyEnded = false;
    const char* _failure = nullptr;
    Wakeup _bodyWake;

    bool _headersSent = false;
    bool _ended = false;
    bool _chunked = false;
    bool _closeAfterReply = false;
};

}  // namespace orlun
