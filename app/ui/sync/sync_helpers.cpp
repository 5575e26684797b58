/*
 * Builds the card frame and the texts the sync screens share. Device names are worked out in
 * layers: peerInfoOf() looks up what the running service knows, peerBaseName() picks a name or a
 * word for the kind of device, and peerName() numbers those that come out equal.
 */
#include "ui/sync/sync_helpers.h"

#include <QVBoxLayout>
#include <algorithm>

#include "widgets/desk_snack.h"
#include "widgets/desk_text.h"
#include "widgets/surface_card.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"

namespace orlun {

QWidget* syncCard(QWidget* parent, QVBoxLayout** content) {
    auto* card = new SurfaceCard(parent, 14, true);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    if (content) *content = column;
    return card;
}

QString syncBytes(qint64 bytes) { return deskBytes(bytes); }

// Both times are moved to the zone before their dates are compared, so calendar days count, not
// hours: 23:59 seen at 0:10 is "Yesterday". A later date gives a negative difference and falls
// through to month/day.
QString syncWhen(const std::optional<QDateTime>& time, const QDateTime& now, const QTimeZone& zone) {
    if (!time || !time->isValid()) return dt(QStringLiteral("なし"), QStringLiteral("Never"));
    const QDateTime local = time->toTimeZone(zone);
    // Only the minute is padded to two digits: 9 and 5 give "9:05".
    const QString clock =
        QStringLiteral("%1:%2").arg(local.time().hour()).arg(local.time().minute(), 2, 10, QLatin1Char('0'));
    const qint64 days = local.date().daysTo(now.toTimeZone(zone).date());
    if (days == 0) return dt(QStringLiteral("今日 "), QStringLiteral("Today ")) + clock;
    if (days == 1) return dt(QStringLiteral("昨日 "), QStringLiteral("Yesterday ")) + clock;
    return QStringLiteral("%1/%2 ").arg(local.date().month()).arg(local.date().day()) + clock;
}

QString syncWhen(const std::optional<QDateTime>& time) {
    return syncWhen(time, QDateTime::currentDateTime(), QTimeZone::systemTimeZone());
}

// The returned function may outlive the service: it checks the guarded pointer and the started
// state on each call, and answers two empty values when either fails.
PeerInfo peerInfoOf(SyncBase& base) {
    QPointer<SyncBase> guarded(&base);
    return [guarded](const QString& deviceId) -> std::pair<std::optional<QString>, std::optional<QString>> {
        if (!guarded || !guarded->stack().started) return {};
        SyncNode& node = guarded->stack().node();
        return {node.displayNameOf(deviceId), node.platformOf(deviceId)};
    };
}

// An empty `info` is allowed. Without a usable name the looked-up platform wins over the one
// stored in the peer, and an unrecognised platform gets the general word for its role.
QString peerBaseName(const Peer& peer, const PeerInfo& info) {
    std::pair<std::optional<QString>, std::optional<QString>> known;
    if (info) known = info(peer.deviceId);
    const QString name = known.first.value_or(QString()).trimmed();
    if (!name.isEmpty()) return name;
    const QString platform = known.second.value_or(peer.platform);
    if (peer.role == QLatin1String("base")) {
        if (platform == QLatin1String("windows")) return QStringLiteral("Windows");
        if (platform == QLatin1String("macos")) return QStringLiteral("Mac");
        return dt(QStringLiteral("パソコン"), QStringLiteral("PC"));
    }
    if (platform == QLatin1String("android")) return QStringLiteral("Android");
    if (platform == QLatin1String("ios")) return QStringLiteral("iPhone");
    return dt(QStringLiteral("スマホ"), QStringLiteral("Phone"));
}

// Compares the worked-out names, so a phone named "Android" and an unnamed Android phone share
// one. Three devices called "Phone" become "Phone", "Phone (2)" and "Phone (3)" by pairing time;
// removing the first moves the others up.
QString peerName(const std::vector<Peer>& peers, const Peer& peer, const PeerInfo& info) {
    const QString base = peerBaseName(peer, info);
    std::vector<const Peer*> same;
    for (const Peer& other : peers) {
        if (peerBaseName(other, info) == base) same.push_back(&other);
    }
    // The device id breaks ties, so numbers don't depend on the order of `peers`.
    std::stable_sort(same.begin(), same.end(), [](const Peer* a, const Peer* b) {
        if (a->pairedAt != b->pairedAt) return a->pairedAt < b->pairedAt;
        return a->deviceId < b->deviceId;
    });
    const auto it = std::find_if(same.begin(), same.end(), [&](const Peer* p) { return p->deviceId == peer.deviceId; });
    // The earliest paired device, or one not listed in `peers`, gets no number.
    if (it == same.end() || it == same.begin()) return base;
    return base + QStringLiteral(" (%1)").arg((it - same.begin()) + 1);
}

QString peersCount(const std::vector<Peer>& peers) {
    const int n = int(peers.size());
    return dt(QStringLiteral("端末 %1 台").arg(n), enN(n, QStringLiteral("device")));
}

}  // namespace orlun
