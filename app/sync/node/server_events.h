#pragma once
// Events of the sync server: server sessions (begun, exchanged, ended, expired) and TCP
// connections (accepted, secured, rejected), with their text forms.
//
// Thread: any (plain values).

#include <QMetaType>
#include <QString>
#include <optional>

namespace orlun {

enum class ServerSessionKind { begun, exchanged, ended, expired };
QString serverSessionKindName(ServerSessionKind kind);

struct ServerSessionEvent {
    ServerSessionKind kind = ServerSessionKind::begun;
    QString deviceId;
    QString sessionId;
    std::optional<bool> ok;
    std::optional<QString> reason;
    // "ServerSessionEvent(" kind " " device [" ok=" ok] [" " reason] ")".
    QString toString() const;
};

// One server session, keyed by the client's session id in the node's table.
struct ServerSession {
    QString deviceId;
    bool initialFullTransfer = false;
    qint64 startedMs = 0;
    bool exchangeDone = false;
    qint64 lastActiveMs = 0;
    std::optional<ServerSessionKind> closedAs;
};

enum class ServerConnectionKind { accepted, secured, rejected };

struct ServerConnectionEvent {
    ServerConnectionKind kind = ServerConnectionKind::accepted;
    int connection = 0;
    std::optional<QString> address;
    std::optional<QString> deviceId;
    qint64 elapsedMs = 0;
    std::optional<QString> reason;
    // "ServerConnectionEvent(" kind " #" n " " address [" " device] " " ms "ms" [" " reason] ")".
    QString toString() const;
};

}  // namespace orlun

Q_DECLARE_METATYPE(orlun::ServerSessionEvent)
Q_DECLARE_METATYPE(orlun::ServerConnectionEvent)
