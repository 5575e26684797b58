#pragma once
// PairingCodes: the node's live one-time pairing codes, at most one per kind (QR code or text
// link), each 32 hexadecimal digits from the secure random source and live for 600 seconds
// on the clock. Codes are compared in constant time.
//
// Thread: the main loop (memory only).

#include "core/clock.h"
#include "sync/store/id_gen.h"

#include <QString>
#include <array>
#include <optional>

namespace orlun {

class PairingCodes {
public:
    static constexpr qint64 kLifeMs = 600'000;

    PairingCodes(IdGen& ids, const Clock& clock) : _ids(&ids), _clock(&clock) {}

    // A new code of the kind (asText: the text link; else the QR code), replacing the earlier one.
    QString issue(bool asText);
    // Whether a live code matches.
    bool check(const QString& code) const;
    // Consumes the matching live code and answers its kind (asText), or none.
    std::optional<bool> use(const QString& code);
    // Forgets every code.
    void cancel();

private:
    struct Entry {
        QString code;
        qint64 expiresMs = 0;
    };
    std::optional<bool> _match(const QString& code) const;

    IdGen* _ids;
    const Clock* _clock;
    std::array<std::optional<Entry>, 2> _entries;  // [0] QR, [1] text
};

// Equality of two texts without stopping at the first difference (same length required).
bool constantTimeEquals(const QString& a, const QString& b);

}  // namespace orlun
