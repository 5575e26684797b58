#pragma once
// The one failure type of the sync client side: SyncException with a snake_case reason that
// callers branch on ("network" and "tls": the peer cannot be reached now; "paused" and
// "cancelled": the user stopped; "update_required": the protocol levels do not fit; any other
// code: the peer refused or the round failed). A peer's refusal keeps its whole reply body.
//
// Thread: any (plain values).

#include "core/json.h"
#include "sync/transport/peer_sync_level.h"

#include <QString>
#include <optional>
#include <stdexcept>

namespace orlun {

class SyncException : public std::runtime_error {
public:
    explicit SyncException(QString reason, std::optional<QString> message = std::nullopt,
                           std::optional<Json> body = std::nullopt);

    const QString& reason() const noexcept { return _reason; }
    const std::optional<QString>& message() const noexcept { return _message; }
    const std::optional<Json>& body() const noexcept { return _body; }
    // "SyncException(" + reason + [": " + message] + ")".
    QString toString() const;

private:
    QString _reason;
    std::optional<QString> _message;
    std::optional<Json> _body;
};

// Incompatible protocol levels: reason "update_required", message "この端末を更新する" for
// updateSelf, else "相手を更新する".
class UpdateRequiredException : public SyncException {
public:
    UpdateRequiredException(SyncCompat compat, std::optional<QString> platform = std::nullopt,
                            std::optional<QString> name = std::nullopt);

    SyncCompat compat() const noexcept { return _compat; }
    const std::optional<QString>& platform() const noexcept { return _platform; }
    const std::optional<QString>& name() const noexcept { return _name; }

private:
    SyncCompat _compat;
    std::optional<QString> _platform;
    std::optional<QString> _name;
};

// The two kinds of user stop; their reason texts are "paused" and "cancelled".
enum class SyncStop { pause, cancel };

QString syncStopReason(SyncStop stop);

// The message of every failure caused by a user stop.
inline const QString kStoppedByUser = QStringLiteral("利用者が止めた");

}  // namespace orlun
