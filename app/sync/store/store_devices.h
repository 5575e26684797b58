#pragma once
// StoreDevices: each device's published record (role, platform, name, mirror sources,
// storage), as the store's replicated "device" records hold it.
//
// Part of SyncStore (reached through SyncStore::devices()). Thread: the store's loop only.

#include "core/json.h"
#include "sync/store/store_types.h"

#include <QString>
#include <optional>
#include <set>

namespace orlun {

class SyncStore;

class StoreDevices {
public:
    explicit StoreDevices(SyncStore& store) : _s(store) {}
    StoreDevices(const StoreDevices&) = delete;
    StoreDevices& operator=(const StoreDevices&) = delete;

    std::optional<QString> roleOf(const QString& deviceId);
    // Whether this device is a base.
    bool _isBase();
    // Throws ArgumentError "役割は base か mobile: " + role.
    void declareRole(const QString& role);
    void declarePlatform();
    std::optional<QString> devicePlatform(const QString& deviceId);
    static std::optional<QString> normalizePlatform(const Json& value);
    std::optional<QString> deviceName(const QString& deviceId);
    bool hasDeviceName(const QString& deviceId);
    void setDeviceName(const std::optional<QString>& name);
    static std::optional<QString> normalizeDeviceName(const Json& value);
    static std::optional<QString> normalizeDeviceName(const QString& value);
    void declareMirror(const std::set<QString>& sources);
    bool mirrorsOf(const QString& deviceId);
    bool mirrorsFrom(const QString& deviceId, const QString& sourceId);
    std::optional<DeviceStorage> deviceStorage(const QString& deviceId);

private:
    friend class SyncStore;

    SyncStore& _s;
    // The own device's role, once read (dropped by a device field write or a roll-back).
    std::optional<std::optional<QString>> _ownRole;
};

}  // namespace orlun
