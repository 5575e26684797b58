/*
 * Answers three questions about a device: its role, whether it mirrors from a source, and whether
 * a track is excluded on it. The first two read maps fixed at construction; the third fills
 * _excluded from the store's selections when a device is first asked about.
 */
#include "sync/store/device_view.h"

#include "sync/store/sync_store.h"

namespace orlun {

std::optional<QString> DeviceView::roleOf(const QString& deviceId) const {
    auto it = _roles.find(deviceId);
    if (it == _roles.end()) return std::nullopt;
    return it->second;
}

bool DeviceView::mirrorsFrom(const QString& deviceId, const QString& sourceId) const {
    if (sourceId.isEmpty()) return false;
    auto from = _mirrorFrom.find(deviceId);
    // An entry here decides alone, even an empty one; _mirror counts only without it. Parts are
    // compared untrimmed: "a,b" matches "b", "a, b" does not.
    if (from != _mirrorFrom.end()) {
        if (from->second == QStringLiteral("*")) return true;
        if (from->second.isEmpty()) return false;
        return from->second.split(QLatin1Char(',')).contains(sourceId);
    }
    auto mirror = _mirror.find(deviceId);
    return mirror != _mirror.end() && mirror->second;
}

bool DeviceView::isExcludedOn(const QString& deviceId, const QString& canonicalTrackId) {
    auto it = _excluded.find(deviceId);
    if (it == _excluded.end()) {
        std::set<QString> excluded;
        const auto sel = _store->selection().selections(deviceId);
        if (auto tracks = sel.find(QStringLiteral("track")); tracks != sel.end()) {
            for (const auto& [id, include] : tracks->second) {
                if (!include) excluded.insert(id);
            }
        }
        // An empty set is kept too, so a device without exclusions is not looked up again.
        it = _excluded.emplace(deviceId, std::move(excluded)).first;
    }
    return it->second.count(canonicalTrackId) > 0;
}

}  // namespace orlun
