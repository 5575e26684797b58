#pragma once
// What the one-shot requests (peer_http.cpp) and the streamed requests (peer_stream.cpp)
// of PeerHttp share: the client's state, the reply body collector, the failures and the
// Host header. Internal to the sync network.

#include "sync/transport/buffer_body.h"
#include "sync/transport/peer_http.h"
#include "sync/transport/sync_exception.h"

#include <QSslConfiguration>
#include <set>

// Beast's parser trips GCC 12's -Wmaybe-uninitialized on a boost::optional it sets before use.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

namespace orlun {

namespace peer_http {

namespace http = boost::beast::http;

// Collects every body byte into one buffer; a declared length is trusted only up to one
// byte past the largest reply.
using CollectBody = BufferBody<PeerHttp::kMaxReply + 1>;

inline SyncException network(const QString& text) { return SyncException(QStringLiteral("network"), text); }
inline SyncException timedOut(const QString& text) {
    return SyncException(QStringLiteral("network"), QStringLiteral("時間切れ: ") + text);
}

// Something in flight that the client's close() fails at once.
class Abortable : public QObject {
public:
    virtual void abort(const SyncException& why) = 0;
};

inline QByteArray hostHeader(const QString& host, int port) {
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return (h + QLatin1Char(':') + QString::number(port)).toUtf8();
}

}  // namespace peer_http

struct PeerHttp::Core {
    QString host;
    int port = 0;
    QString fingerprint;
    Options options;
    Clock* clock = nullptr;
    QSslConfiguration conf;
    bool bodySent = false;
    bool closed = false;
    std::set<QObject*> live;  // attempts in flight
};

}  // namespace orlun
