/*
 * Tests request paths and device ids against the protocol's fixed sets.
 */
#include "sync/transport/sync_protocol.h"

namespace orlun::sync_protocol {

// The HTTP method is not seen here, so sync/begin matches even for a POST.
bool carriesData(const QString& path) {
    return path == QLatin1String(kBegin) || path == QLatin1String(kExchange) ||
           path == QLatin1String(kPlan) || path.startsWith(QLatin1String(kFilesPrefix)) ||
           path.startsWith(QLatin1String(kLyricsPrefix));
}

bool isSafeDeviceId(const QString& id) {
    if (id.isEmpty() || id.size() > 128) return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        // Only ASCII passes, so a slash, a space or an accented letter rejects the whole id.
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '.' || u == '_' || u == ':' || u == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace orlun::sync_protocol
