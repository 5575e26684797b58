#pragma once
// Random ids of the store: record ids (UUID v4), session and device ids, pairing codes and
// confirmation digits. The source is the platform's secure random generator; tests may
// hand in a seeded source to replay a run.
//
// Thread: the store's loop only.

#include <QString>
#include <functional>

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

private:
    Source _source;
};

}  // namespace orlun
