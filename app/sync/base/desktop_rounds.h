#pragma once
// The statistics of rounds with other devices: PeerStats (persisted per peer as the local
// key "win.stats." + the peer's id) and RoundCount (the counters of the current round).
// The rounds themselves are SyncBase's (desktop_rounds.cpp).
//
// Thread: any (plain values).

#include "core/json.h"

#include <QDateTime>
#include <optional>

namespace orlun {

struct PeerStats {
    std::optional<QDateTime> lastSync;
    std::optional<QDateTime> lastSeen;
    qint64 lastSent = 0;
    qint64 lastReceived = 0;
    qint64 lastSentBytes = 0;
    qint64 lastReceivedBytes = 0;
    qint64 totalSent = 0;
    qint64 totalReceived = 0;

    // Keys in order lastSync, lastSeen (local ISO-8601 without zone, milliseconds; or null),
    // lastSent, lastReceived, lastSentBytes, lastReceivedBytes, totalSent, totalReceived.
    Json toJson() const;
    // Times that are not text or do not parse read as none; counts that are not numbers as
    // 0, fractions truncated.
    static PeerStats fromJson(const Json& json);

    bool operator==(const PeerStats&) const = default;
};

struct RoundCount {
    qint64 sent = 0;
    qint64 sentBytes = 0;
    qint64 received = 0;
    qint64 receivedBytes = 0;

    void addSent(qint64 size) { ++sent; sentBytes += size; }
    void addReceived(qint64 size) { ++received; receivedBytes += size; }
};

}  // namespace orlun
