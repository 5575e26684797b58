#pragma once
// A Beast body that appends every received byte to a QByteArray. `ReserveLimit` bounds the
// room reserved up front from a declared length (0: nothing is reserved); the length is a
// peer's word, so it is trusted only that far. Internal to the sync network.

#include <QByteArray>
#include <algorithm>
#include <cstdint>

// Beast's parser trips GCC 12's -Wmaybe-uninitialized on a boost::optional it sets before use.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

namespace orlun {

template <std::uint64_t ReserveLimit>
struct BufferBody {
    using value_type = QByteArray;

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : _body(body) {}
        void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
            if (ReserveLimit > 0 && length) _body.reserve(qsizetype(std::min<std::uint64_t>(*length, ReserveLimit)));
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

}  // namespace orlun
