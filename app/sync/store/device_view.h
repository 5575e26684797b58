#pragma once
// DeviceView: a snapshot of the device records for transfer decisions (roles and mirror
// sources), with a lazily filled set of excluded songs per device. Rebuilt by the store on
// the first request after any stored change; the store must outlive the view.
//
// Thread: the store's loop only.

#include <QString>
#include <map>
#include <optional>
#include <set>

namespace orlun {

class SyncStore;

class DeviceView {
public:
    DeviceView(SyncStore& store, qint64 builtAt, std::map<QString, QString> roles,
               std::map<QString, bool> mirror, std::map<QString, QString> mirrorFrom)
        : _store(&store),
          _builtAt(builtAt),
          _roles(std::move(roles)),
          _mirror(std::move(mirror)),
          _mirrorFrom(std::move(mirrorFrom)) {}

    qint64 builtAt() const noexcept { return _builtAt; }
    std::optional<QString> roleOf(const QString& deviceId) const;
    bool mirrorsFrom(const QString& deviceId, const QString& sourceId) const;
    // Whether the device's track selections hold include not true for the canonical id.
    bool isExcludedOn(const QString& deviceId, const QString& canonicalTrackId);

private:
    SyncStore* _store;
    qint64 _builtAt;
    std::map<QString, QString> _roles;
    std::map<QString, bool> _mirror;
    std::map<QString, QString> _mirrorFrom;
    std::map<QString, std::set<QString>> _excluded;
};

}  // namespace orlun
