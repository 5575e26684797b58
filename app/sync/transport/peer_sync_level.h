#pragma once
// A peer's protocol levels as read from a body (hello, sync/begin, pairing, refusal), how
// this build stands to them, and two small value forms of the protocol (hold reasons and
// the local date key).
//
// Thread: any (values and pure functions).

#include "core/json.h"

#include <QDate>
#include <QString>
#include <optional>

namespace orlun {

enum class SyncCompat { ok, updateSelf, updatePeer, unknown };

// "SyncCompat.ok" …
QString syncCompatText(SyncCompat compat);

struct PeerSyncLevel {
    int level = 2;
    int minLevel = 1;
    std::optional<QString> pkg;
    bool given = false;

    // "level" when an integer above 0 (else 2); "minLevel" when "level" was valid and it is
    // an integer of at least 1 (else 1); "pkg" when a string of 1 to 65 UTF-16 code units.
    static PeerSyncLevel fromMap(const Json& body);
    bool operator==(const PeerSyncLevel&) const = default;
};

// Compatibility of a peer's levels with this build's (level 3, minLevel 3): a peer level
// below our minLevel must update; a peer minLevel above our level means we must.
SyncCompat compatibilityOf(const PeerSyncLevel& peer);

// Empty -> "unknown"; otherwise at most 32 code points and never more than 64 UTF-16 units.
QString normalizeHoldReason(const QString& reason);
// The long-text cut of received hold texts: over 64 code points -> the first 32.
QString longTextCut(const QString& text);
// "YYYY-MM-DD" of a local date, zero-padded.
QString dateKey(const QDate& date);

}  // namespace orlun
