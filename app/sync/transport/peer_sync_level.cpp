/*
 * Turns JSON received from a peer into bounded protocol values. fromMap reads the levels through
 * intOf and clampInt, and compatibilityOf compares the result with the constants in sync_protocol.
 * A field of the wrong type falls back to its default. The text helpers count code points, so a
 * cut does not split a surrogate pair.
 */
#include "sync/transport/peer_sync_level.h"

#include "sync/transport/sync_protocol.h"

#include <limits>

namespace orlun {

namespace {

std::optional<qint64> intOf(const Json& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto u = it->get<quint64>();
        // Saturates, because a plain conversion of a value such as 2^63 would turn negative and
        // fromMap would then take the level as absent.
        if (u > quint64(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
        return qint64(u);
    }
    return it->get<qint64>();
}

int clampInt(qint64 v) {
    return int(std::min<qint64>(v, std::numeric_limits<int>::max()));
}

// Code points of a text, counting a surrogate pair once.
qsizetype codePoints(const QString& s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

// The first `count` code points, stopping before the UTF-16 length would pass maxUnits.
QString firstCodePoints(const QString& s, qsizetype count, qsizetype maxUnits) {
    qsizetype i = 0, taken = 0;
    while (i < s.size() && taken < count) {
        const qsizetype w =
            (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
        // A pair that does not fit is left out whole: with two pairs and maxUnits 3, the result
        // ends at 2 units.
        if (i + w > maxUnits) break;
        i += w;
        ++taken;
    }
    return s.left(i);
}

}  // namespace

QString syncCompatText(SyncCompat compat) {
    switch (compat) {
    case SyncCompat::ok: return QStringLiteral("SyncCompat.ok");
    case SyncCompat::updateSelf: return QStringLiteral("SyncCompat.updateSelf");
    case SyncCompat::updatePeer: return QStringLiteral("SyncCompat.updatePeer");
    case SyncCompat::unknown: return QStringLiteral("SyncCompat.unknown");
    }
    return {};
}

PeerSyncLevel PeerSyncLevel::fromMap(const Json& body) {
    PeerSyncLevel out;
    const auto level = intOf(body, "level");
    if (level && *level > 0) {
        out.level = clampInt(*level);
        out.given = true;
        const auto min = intOf(body, "minLevel");
        if (min && *min >= 1) out.minLevel = clampInt(*min);
    }
    if (body.is_object()) {
        auto it = body.find("pkg");
        if (it != body.end() && it->is_string()) {
            const QString pkg = toQ(it->get<std::string>());
            if (!pkg.isEmpty() && pkg.size() <= 65) out.pkg = pkg;
        }
    }
    return out;
}

SyncCompat compatibilityOf(const PeerSyncLevel& peer) {
    // Tested first, so it wins when both conditions hold. A body without a level keeps the default
    // 2, which is below 3, and gives updatePeer.
    if (peer.level < sync_protocol::kMinLevel) return SyncCompat::updatePeer;
    if (peer.minLevel > sync_protocol::kLevel) return SyncCompat::updateSelf;
    return SyncCompat::ok;
}

QString normalizeHoldReason(const QString& reason) {
    if (reason.isEmpty()) return QStringLiteral("unknown");
    return firstCodePoints(reason, 32, 64);
}

QString longTextCut(const QString& text) {
    // A text of 64 code points stays whole, while one of 65 drops to 32.
    if (codePoints(text) > 64) return firstCodePoints(text, 32, std::numeric_limits<qsizetype>::max());
    return text;
}

// 5 March 2024 gives "2024-03-05"; the padding lets four-digit years sort by date as plain text.
QString dateKey(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace orlun
