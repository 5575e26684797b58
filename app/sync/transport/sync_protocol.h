#pragma once
// The LAN sync protocol's fixed tables: paths, reason codes, protocol levels, limits and
// the device-local key prefix of the peer book. Wire bodies are built in wire_bodies.h.
//
// Thread: any (constants and pure functions).

#include <QString>

namespace orlun::sync_protocol {

// Every path begins with this prefix.
inline constexpr char kPrefix[] = "/orlun/v1";
inline constexpr char kHello[] = "/orlun/v1/hello";
inline constexpr char kPair[] = "/orlun/v1/pair";
inline constexpr char kPairCancel[] = "/orlun/v1/pair/cancel";
inline constexpr char kBegin[] = "/orlun/v1/sync/begin";
inline constexpr char kExchange[] = "/orlun/v1/sync/exchange";
inline constexpr char kEnd[] = "/orlun/v1/sync/end";
inline constexpr char kHold[] = "/orlun/v1/hold";
inline constexpr char kPlan[] = "/orlun/v1/sync/plan";
inline constexpr char kFilesPrefix[] = "/orlun/v1/files/";
inline constexpr char kLyricsPrefix[] = "/orlun/v1/lyrics/";
inline constexpr char kTransferStopped[] = "/orlun/v1/transfer/stopped";
inline constexpr char kTransferHeldBack[] = "/orlun/v1/transfer/heldback";

// Reason codes of error replies.
namespace reason {
inline constexpr char kNotPaired[] = "not_paired";
inline constexpr char kPendingConfirm[] = "pending_confirm";
inline constexpr char kBadRequest[] = "bad_request";
inline constexpr char kNotFound[] = "not_found";
inline constexpr char kUpdateRequired[] = "update_required";
inline constexpr char kCollision[] = "collision";
inline constexpr char kUnknownSession[] = "unknown_session";
inline constexpr char kPeerReset[] = "peer_reset";
inline constexpr char kDeviceReset[] = "device_reset";
}  // namespace reason

// Header that repeats the reason of replies from status 400 on.
inline constexpr char kReasonHeader[] = "x-orlun-reason";
inline constexpr char kJsonContentType[] = "application/json; charset=utf-8";

// Protocol levels of this build.
inline constexpr int kLevel = 3;
inline constexpr int kMinLevel = 3;
inline constexpr char kPkg[] = "0.9.22";
inline constexpr int kProtocol = 1;
inline constexpr char kRoleBase[] = "base";
inline constexpr char kRoleMobile[] = "mobile";

// The server's port, and the port assumed for a peer that never told its own.
inline constexpr quint16 kDefaultPort = 53530;
// Largest request body of the JSON endpoints.
inline constexpr qint64 kMaxBody = 33'554'432;
// Largest body of the pairing routes, which any client may reach without a certificate.
inline constexpr qint64 kMaxPairBody = 65'536;

// Device-local key of a peer record: kPeerKeyPrefix + device id.
inline constexpr char kPeerKeyPrefix[] = "peer.";

// Whether a path (with its prefix) is refused to a peer of an incompatible level: sync/begin
// (when not sent with POST), sync/exchange, sync/plan and every path under files/ or lyrics/.
bool carriesData(const QString& path);

// Whether a device id read from outside (a stored peer record, a pairing body) may be used
// in keys, logs and file names: 1 to 128 characters of A-Z, a-z, 0-9, ".", "_", ":" and "-".
bool isSafeDeviceId(const QString& id);

}  // namespace orlun::sync_protocol
