/*
 * Holds one slot per kind of code, each with its own expiry. issue() overwrites a slot, while
 * check() and use() share _match(); only use() empties the slot it matched, which is what makes a
 * code one-time.
 */
#include "sync/node/pairing_codes.h"

#include <openssl/crypto.h>

namespace orlun {

bool constantTimeEquals(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // Equal QString lengths can still differ in bytes: "é" takes two in UTF-8 and "e" one.
    // CRYPTO_memcmp needs both buffers to have the given length.
    if (x.size() != y.size()) return false;
    return CRYPTO_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

QString PairingCodes::issue(bool asText) {
    Entry entry{_ids->hex(), _clock->nowMs() + kLifeMs};
    _entries[asText ? 1 : 0] = entry;
    return entry.code;
}

std::optional<bool> PairingCodes::_match(const QString& code) const {
    if (code.isEmpty()) return std::nullopt;
    const qint64 now = _clock->nowMs();
    std::optional<bool> found;
    for (size_t kind = 0; kind < _entries.size(); ++kind) {
        const auto& entry = _entries[kind];
        // The end is exclusive: a code issued at 0 no longer matches at 600,000 ms.
        if (!entry || entry->expiresMs <= now || entry->code.size() != code.size()) continue;
        if (constantTimeEquals(entry->code, code) && !found) found = kind == 1;
    }
    return found;
}

bool PairingCodes::check(const QString& code) const { return _match(code).has_value(); }

std::optional<bool> PairingCodes::use(const QString& code) {
    const std::optional<bool> kind = _match(code);
    if (kind) _entries[*kind ? 1 : 0].reset();
    return kind;
}

void PairingCodes::cancel() {
    for (auto& entry : _entries) entry.reset();
}

}  // namespace orlun
