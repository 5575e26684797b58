#pragma once
// Random ids of the store: record ids (UUID v4), session and device ids, pairing codes and
// confirmation digits. The source is the platform's secure random generator, asked for a
// few kilobytes at a time (one call to it costs more than cutting many ids from its bytes);
// tests may hand in a seeded source to replay a run, which is asked for each id's bytes
// as they are needed.
//
// Thread: the store's loop only.

#include <QString>
#include <functional>
#include <memory>

namespace orlun {

class IdGen {
public:
    // Fills the buffer with random bytes; throws on failure.
    using Source = std::function<void(unsigned char* buffer, size_t length)>;

    // Over OpenSSL's RAND_bytes.
    IdGen();
    explicit IdGen(Source source);

    // A random version-4 UUID, 36 characters, lower case. Throws StateError when the
    // random source fails.
    QString uuid();
    // 32 lower-case hex digits.
    QString hex();
    // 6 decimal digits, leading zeros kept.
    QString digits();
    // One uniform integer in [0, bound); bound ≥ 1.
    quint32 below(quint32 bound);

    static Source secureSource();

    // Bytes drawn from the secure source at once.
    static constexpr size_t kPoolBytes = 4096;

    IdGen(const IdGen&) = delete;
    IdGen& operator=(const IdGen&) = delete;
    IdGen(IdGen&& other) noexcept;
    IdGen& operator=(IdGen&& other) noexcept;
    // Wipes the bytes not handed out yet.
    ~IdGen();

private:
    struct Pool;
    // Fills the buffer from the pool, or straight from a handed-in source.
    void draw(unsigned char* buffer, size_t length);

    Source _source;
    std::unique_ptr<Pool> _pool;  // null for a handed-in source
};

}  // namespace orlun
