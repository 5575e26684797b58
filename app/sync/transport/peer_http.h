#pragma once
// PeerHttp: this device's HTTPS client toward one peer at one host and port. Our own
// HTTP/1.1 over QSslSocket, one request per connection ("Connection: close"), the reply read
// with Boost.Beast's parser. No certificate authority is trusted: the server's certificate is
// accepted only when the SHA-256 of its DER bytes equals the pinned fingerprint, checked when
// the handshake ends and before a byte of the request is written. Every failure becomes a
// SyncException (see sync_exception.h).
//
// Connecting: each attempt is limited to the connect time-out; a time-out is followed by up
// to `connectRetries` further attempts, 300 ms apart; any other failure is final at once.
// Replies: at most 32 MiB, the status judged after the whole body was read; from 400 on the
// peer's "reason" (else "http_" + status) becomes the failure's reason.
//
// Every time-out runs on the Clock seam. The handle is owned by its creator, who closes it in
// every outcome; requests in flight keep the shared state alive, so destroying the handle
// while one runs is safe (the request fails).
//
// Thread: the main loop.

#include "core/clock.h"
#include "core/json.h"
#include "sync/transport/device_identity.h"
#include "sync/transport/sync_exception.h"

#include <QByteArray>
#include <QString>
#include <QUrlQuery>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace orlun {

struct PeerHttpOptions {
    bool withOwnCert = true;
    qint64 connectTimeoutMs = 12'000;
    int connectRetries = 1;
    Clock* clock = nullptr;  // the system clock when null
};

// A request opened for streaming (PeerHttp::open): the connection is up and its certificate
// pinned. The caller sets headers, writes the body, then reads the reply head and body under
// its own time limits. Time-outs throw PeerTimeout; socket and HTTP failures throw
// SyncException "network" with their text. Destroying the stream cuts the connection.
class PeerStream {
public:
    struct State;
    explicit PeerStream(std::shared_ptr<State> state);
    ~PeerStream();
    PeerStream(const PeerStream&) = delete;
    PeerStream& operator=(const PeerStream&) = delete;

    void setHeader(const QByteArray& name, const QByteArray& value);
    // Sends the head (once) and the bytes; waits while much is still unsent.
    QCoro::Task<> write(QByteArray bytes);
    // Sends the head when not sent yet and waits for the reply's head.
    QCoro::Task<> response(qint64 timeoutMs);
    int status() const;
    // The reply header (lower-case name), empty when absent.
    QByteArray header(const QByteArray& lowerName) const;
    // The next body bytes; none when the body has ended.
    QCoro::Task<std::optional<QByteArray>> readChunk(qint64 timeoutMs);
    // Cuts the connection; later calls fail.
    void cancel();

private:
    std::shared_ptr<State> _s;
};

// A time-out of a streamed request: "network" with the message "時間切れ".
class PeerTimeout : public SyncException {
public:
    PeerTimeout() : SyncException(QStringLiteral("network"), QStringLiteral("時間切れ")) {}
};

class PeerHttp {
public:
    using Options = PeerHttpOptions;

    static constexpr qint64 kGetTimeoutMs = 30'000;
    static constexpr qint64 kPostTimeoutMs = 60'000;
    static constexpr qint64 kRetryDelayMs = 300;
    static constexpr qint64 kMaxReply = 33'554'432;
    // A streamed body waits while more than this is unsent, at most kPutStallMs at a time.
    static constexpr qint64 kWriteWindow = 1'048'576;
    static constexpr qint64 kPutStallMs = 120'000;

    PeerHttp(QString host, const DeviceIdentity& identity, QString fingerprint, int port,
             Options options = {});
    ~PeerHttp();
    PeerHttp(const PeerHttp&) = delete;
    PeerHttp& operator=(const PeerHttp&) = delete;

    const QString& host() const noexcept;
    int port() const noexcept;
    const QString& fingerprint() const noexcept;
    int connectRetries() const noexcept;
    // Whether a POST body has been written to a request of this client.
    bool bodySent() const noexcept;
    bool isClosed() const noexcept;

    // "https://" + host + ":" + port + path [+ "?" + query].
    QString uri(const QString& path, const QUrlQuery& query = {}) const;

    // GET hello with the query; the reply object.
    QCoro::Task<Json> getJson(QUrlQuery query, qint64 timeoutMs = kGetTimeoutMs);
    // POST of the object as UTF-8 JSON; the reply object.
    QCoro::Task<Json> postJson(QString path, Json body, qint64 timeoutMs = kPostTimeoutMs);

    // Connects (with the connect retries) and answers the request for the caller to stream;
    // no per-call time-out. Used for "GET", "HEAD" and "PUT".
    QCoro::Task<std::unique_ptr<PeerStream>> open(QByteArray method, QString path, QUrlQuery query = {});

    // Force-closes the client: requests in flight fail at once, later ones fail too.
    void close();

    struct Core;

private:
    std::shared_ptr<Core> _core;
};

}  // namespace orlun
