#pragma once
// Keys of the store's meta table. Device-local settings live under kLocalPrefix; the key
// prefixes of the networking, transfer and desktop-sync code are theirs to define.

namespace orlun::store_keys {

inline constexpr char kDeviceId[] = "deviceId";
inline constexpr char kIncarnation[] = "incarnation";
inline constexpr char kHlc[] = "hlc";
inline constexpr char kSchema[] = "schema";
// Every device-local key is stored as kLocalPrefix + key.
inline constexpr char kLocalPrefix[] = "local:";
// Device-local key of a trusted base: kTrustPrefix + device id, value "1".
inline constexpr char kTrustPrefix[] = "trust.";

}  // namespace orlun::store_keys
