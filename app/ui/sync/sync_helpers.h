#pragma once
// Small helpers shared by the sync screens: the card frame, byte and time texts, and the
// names of paired devices (a name shown once per device, numbered when two share it).
// Thread: main thread (the texts follow the process-wide language switch).

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "sync/node/peer.h"

class QVBoxLayout;
class QWidget;

namespace orlun {

class SyncBase;

// A card of the sync screen: the panel colour, a 1 px border in the line colour, corner
// radius 14 and an inner margin of 16. `content` receives the card's column.
QWidget* syncCard(QWidget* parent, QVBoxLayout** content = nullptr);

// "1024 KB", "1 MB", "1.5 GB" (1024-based, as the library screens write sizes).
QString syncBytes(qint64 bytes);

// "Never"; "Today 9:05"; "Yesterday 23:59"; else "3/5 21:40" (month/day, also for times on
// later dates). Days are calendar days of `zone` between the time and `now`.
QString syncWhen(const std::optional<QDateTime>& time, const QDateTime& now, const QTimeZone& zone);
// The same with the present time and the system time zone.
QString syncWhen(const std::optional<QDateTime>& time);

// A device id -> (display name, platform), either may be absent.
using PeerInfo = std::function<std::pair<std::optional<QString>, std::optional<QString>>(const QString&)>;
// The sync service's answer: the name the sync store holds, else the name at pairing; the
// store's platform, else the pairing's unless it is "unknown". Nothing before start.
PeerInfo peerInfoOf(SyncBase& base);

// The device's name without numbering: its display name when not blank, else a word for
// its kind: "Android", "iPhone" or "Phone" for a phone; "Windows", "Mac" or "PC" for a
// computer (role "base").
QString peerBaseName(const Peer& peer, const PeerInfo& info);
// The base name, followed by " (2)", " (3)" … for the later paired of the devices in
// `peers` that share it (pairing time, then device id, decide the order).
QString peerName(const std::vector<Peer>& peers, const Peer& peer, const PeerInfo& info);
// "1 device", "3 devices" / "端末 3 台".
QString peersCount(const std::vector<Peer>& peers);

}  // namespace orlun
