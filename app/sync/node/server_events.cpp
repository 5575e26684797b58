/*
 * Turns server events into one-line texts, leaving out optional parts that are unset.
 */
#include "sync/node/server_events.h"

namespace orlun {

QString serverSessionKindName(ServerSessionKind kind) {
    switch (kind) {
    case ServerSessionKind::begun: return QStringLiteral("begun");
    case ServerSessionKind::exchanged: return QStringLiteral("exchanged");
    case ServerSessionKind::ended: return QStringLiteral("ended");
    case ServerSessionKind::expired: return QStringLiteral("expired");
    }
    // Reached only by a value outside the enum; without a default case the compiler can warn when
    // a new kind has no name.
    return {};
}

// An ended session with ok set gives "ServerSessionEvent(ended <device> ok=true)"; the session id
// is not part of the text.
QString ServerSessionEvent::toString() const {
    QString s = QStringLiteral("ServerSessionEvent(") + serverSessionKindName(kind) +
                QLatin1Char(' ') + deviceId;
    if (ok) s += QStringLiteral(" ok=") + (*ok ? QStringLiteral("true") : QStringLiteral("false"));
    if (reason) s += QLatin1Char(' ') + *reason;
    return s + QLatin1Char(')');
}

QString ServerConnectionEvent::toString() const {
    // Indexed by the enum's value, so the order must stay that of ServerConnectionKind: rejected
    // is 2 and picks the third name.
    static const char* names[] = {"accepted", "secured", "rejected"};
    QString s = QStringLiteral("ServerConnectionEvent(") + QLatin1String(names[int(kind)]) +
                QStringLiteral(" #") + QString::number(connection) + QLatin1Char(' ') +
                address.value_or(QStringLiteral("null"));
    if (deviceId) s += QLatin1Char(' ') + *deviceId;
    s += QLatin1Char(' ') + QString::number(elapsedMs) + QStringLiteral("ms");
    if (reason) s += QLatin1Char(' ') + *reason;
    return s + QLatin1Char(')');
}

}  // namespace orlun
