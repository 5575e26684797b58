#pragma once
// What the one-shot requests (peer_http.cpp) and the streamed requests (peer_stream.cpp)
// of PeerHttp share: the client's state, the reply body collector, the failures and the
// Host header. Internal to the sync network.

#include "sync/net/peer_http.h"
#include "sync/net/sync_exception.h"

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

// Collects every body byte into one buffer.
struct CollectBody {
    using value_type = QByteArray;

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body) : _body(body) {}
        void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
            // A declared length is trusted only up to one byte past the largest reply.
            if (length) _body.reserve(qsizetype(std::min<std::uint64_t>(*length, PeerHttp::kMaxReply + 1)));
            ec = {};
        }
        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
            std::size_t n = 0;
            for (const auto b : boost::beast::buffers_range_ref(buffers)) {
                _body.append(static_cast<const char*>(b.data()), qsizetype(b.size()));
                n += b.size();
            }
            ec = {};
            return n;
        }
        void finish(boost::beast::error_code& ec) { ec = {}; }

    private:
        value_type& _body;
    };
};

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
