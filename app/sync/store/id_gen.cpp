#include "sync/store/id_gen.h"

#include "core/errors.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstring>
#include <limits>

namespace orlun {

namespace {

constexpr char kHex[] = "0123456789abcdef";

QString hexOf(const unsigned char* bytes, size_t n) {
    QString out;
    out.reserve(qsizetype(n * 2));
    for (size_t i = 0; i < n; ++i) {
        out.append(QLatin1Char(kHex[bytes[i] >> 4]));
        out.append(QLatin1Char(kHex[bytes[i] & 0x0F]));
    }
    return out;
}

}  // namespace

IdGen::Source IdGen::secureSource() {
    return [](unsigned char* buffer, size_t length) {
        if (length > size_t(std::numeric_limits<int>::max()) ||
            RAND_bytes(buffer, int(length)) != 1) {
            throw StateError(QStringLiteral("安全な乱数を得られない"));
        }
    };
}

// Bytes of the secure source not handed out yet. A forked child starts its pool afresh, so
// that parent and child never cut the same ids from one copy of it.
struct IdGen::Pool {
    std::array<unsigned char, kPoolBytes> bytes{};
    size_t used = kPoolBytes;
    unsigned forks = 0;  // forkCount() when the bytes were drawn

    static unsigned forkCount() noexcept {
        static const bool hooked = [] {
            pthread_atfork(nullptr, nullptr, [] { forks_.fetch_add(1); });
            return true;
        }();
        (void)hooked;
        return forks_.load(std::memory_order_relaxed);
    }
    static inline std::atomic<unsigned> forks_{0};
};

IdGen::IdGen() : _source(secureSource()), _pool(std::make_unique<Pool>()) {
    _pool->forks = Pool::forkCount();
}

IdGen::IdGen(Source source) : _source(std::move(source)) {}

IdGen::IdGen(IdGen&& other) noexcept = default;
IdGen& IdGen::operator=(IdGen&& other) noexcept = default;

IdGen::~IdGen() {
    if (_pool) OPENSSL_cleanse(_pool->bytes.data(), _pool->bytes.size());
}

void IdGen::draw(unsigned char* buffer, size_t length) {
    if (!_pool || length > kPoolBytes) {
        _source(buffer, length);
        return;
    }
    Pool& p = *_pool;
    const unsigned forks = Pool::forkCount();
    if (kPoolBytes - p.used < length || p.forks != forks) {
        // Nothing of the old pool is reused: its rest is wiped with the refill.
        p.used = kPoolBytes;
        _source(p.bytes.data(), p.bytes.size());
        p.used = 0;
        p.forks = forks;
    }
    unsigned char* from = p.bytes.data() + p.used;
    std::memcpy(buffer, from, length);
    OPENSSL_cleanse(from, length);  // handed-out bytes do not stay behind in the pool
    p.used += length;
}

quint32 IdGen::below(quint32 bound) {
    if (bound <= 1) return 0;
    // Rejection sampling keeps every value equally likely.
    const quint32 limit =
        std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % bound;
    for (;;) {
        std::array<unsigned char, 4> b{};
        draw(b.data(), b.size());
        const quint32 v =
            quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
        if (v < limit) return v % bound;
    }
}

QString IdGen::uuid() {
    std::array<unsigned char, 16> b{};
    draw(b.data(), b.size());
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;
    QString h = hexOf(b.data(), b.size());
    h.insert(20, QLatin1Char('-'));
    h.insert(16, QLatin1Char('-'));
    h.insert(12, QLatin1Char('-'));
    h.insert(8, QLatin1Char('-'));
    return h;
}

QString IdGen::hex() {
    std::array<unsigned char, 16> b{};
    draw(b.data(), b.size());
    return hexOf(b.data(), b.size());
}

QString IdGen::digits() {
    QString out;
    for (int i = 0; i < 6; ++i) out.append(QLatin1Char(char('0' + below(10))));
    return out;
}

}  // namespace orlun
