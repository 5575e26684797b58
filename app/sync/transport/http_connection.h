#pragma once
// One secured connection of the sync server speaking HTTP/1.1: Boost.Beast's request parser
// fed from the socket with put() (no Asio loop), one request at a time, bodies streamed to
// the handler with a bounded window, replies written with back-pressure, the connection
// closed after 30 s of idling (waiting for a request, or a request waiting on the client).
//
// Malformed requests, oversized headers and broken bodies end with a 400 reply when nothing
// was answered yet, else with a closed connection.
//
// Thread: the main loop. Deletes itself (deleteLater) when closed.

#include "core/clock.h"
#include "sync/transport/http_request.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <functional>
#include <memory>
#include <optional>

namespace orlun {

class HttpConnection : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<>(std::shared_ptr<HttpRequest>)>;

    static constexpr qint64 kHeaderLimit = 16 * 1024;
    // Unread body bytes held per request before the socket is no longer read.
    static constexpr qsizetype kBodyWindow = 256 * 1024;
    // Bytes queued for sending (beyond what the kernel took) before write() waits: two
    // pieces of a streamed file. The kernel's send buffer is what keeps the link busy; a
    // larger queue here only makes the TLS layer's buffers grow and shrink with it, which
    // costs fresh memory pages on every turn.
    static constexpr qint64 kSendWindow = 512 * 1024;

    // Takes ownership of a socket whose handshake has finished.
    HttpConnection(QSslSocket* socket, Clock& clock, qint64 idleMs, Handler handler,
                   QObject* parent = nullptr);
    ~HttpConnection() override;

    // Cuts the connection now (open requests fail).
    void abort();
    bool isClosed() const noexcept { return _closed; }
    const QByteArray& clientCertificate() const noexcept { return _clientCert; }
    const std::optional<QString>& remoteHost() const noexcept { return _remoteHost; }

    // ---- for HttpRequest ----
    void _write(const QByteArray& bytes);
    // Encrypts what is queued and hands it to the kernel now, as far as it takes it.
    void _flush();
    qint64 _queued() const;
    Wakeup& _sendWakeup() { return _sendWake; }
    void _replyEnded(HttpRequest* request);
    void _armIdle();
    void _disarmIdle() { _idle.stop(); }
    void _pump();

signals:
    void closed();

private:
    struct Parser;
    void onClosed();
    void startRequestHandler();
    void runRequestHandler();
    void finishRequest();
    void failRequestEarly();
    void resetParser();

    QSslSocket* _socket;
    Clock* _clock;
    qint64 _idleMs;
    Handler _handler;
    ClockTimer _idle;
    QByteArray _clientCert;
    std::optional<QString> _remoteHost;
    QByteArray _in;
    std::unique_ptr<Parser> _parser;
    std::shared_ptr<HttpRequest> _request;
    bool _messageDone = false;  // the current request was read completely
    bool _keepAlive = true;
    bool _closing = false;
    bool _closed = false;
    bool _pumping = false;
    Wakeup _sendWake;
};

// The remote address as text: IPv4-mapped IPv6 addresses in their IPv4 form; none when null.
std::optional<QString> hostText(const QHostAddress& address);

}  // namespace orlun
