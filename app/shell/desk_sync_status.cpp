#include "shell/desk_sync_status.h"

#include "widgets/desk_text.h"
#include "shell/side_menu.h"
#include "sync/base/library_indexer.h"
#include "sync/base/library_lyrics.h"
#include "sync/base/sync_base.h"
#include "sync/net/peer_book.h"
#include "sync/net/sync_node.h"

namespace orlun {

namespace {

QString peersCount(int n) {
    return dt(QStringLiteral("端末 ") + QString::number(n) + QStringLiteral(" 台"),
              enN(n, QStringLiteral("device")));
}

}  // namespace

DeskStatusBar::SyncPart deskSyncStatus(SyncBase* sync, const QColor& warn, const QColor& dim,
                                       const QDateTime& now) {
    if (sync && !sync->started() && sync->startError()) {
        return {dt(QStringLiteral("同期を開始できませんでした: "), QStringLiteral("Sync could not start: ")) +
                    *sync->startError(),
                warn, std::nullopt, 0};
    }
    if (!sync || !sync->started()) return {};
    const LibraryIndexer& index = sync->indexer();
    if (index.indexing() && index.indexTotal() > 0 && index.indexDone() < index.indexTotal()) {
        return {dt(QStringLiteral("同期の準備中（曲を解析しています）"),
                   QStringLiteral("Preparing to sync (reading audio)")) +
                    QLatin1Char(' ') + commas(index.indexDone()) + QStringLiteral(" / ") +
                    commas(index.indexTotal()),
                std::nullopt, double(index.indexDone()) / double(index.indexTotal()), 0};
    }
    if (!sync->listening()) return {};
    if (sync->paused) return {dt(QStringLiteral("同期はオフです"), QStringLiteral("Sync is off")), warn, std::nullopt, 0};
    const std::vector<Peer> peers = sync->node().book().all();
    if (peers.empty()) {
        return {dt(QStringLiteral("ペアリング済みの端末はありません"), QStringLiteral("No paired devices yet")),
                std::nullopt, std::nullopt, 0};
    }
    std::vector<const Peer*> connected;
    std::optional<QDateTime> last;
    for (const Peer& peer : peers) {
        if (sync->isConnected(peer.deviceId)) connected.push_back(&peer);
        const auto stats = sync->stats().find(peer.deviceId);
        if (stats != sync->stats().end() && stats->second.lastSync && (!last || *stats->second.lastSync > *last)) {
            last = stats->second.lastSync;
        }
    }
    QString name;
    if (connected.empty()) {
        name = peers.size() == 1 ? sync->peerNameFor(peers.front().deviceId) : peersCount(int(peers.size()));
    } else if (connected.size() == 1) {
        name = sync->peerNameFor(connected.front()->deviceId);
    } else {
        name = peersCount(int(connected.size()));
    }
    const QString suffix = last ? dt(QStringLiteral(" · 最終同期 "), QStringLiteral(" · last sync ")) +
                                      statusTimeText(*last, now)
                                : QString();
    const int questions = int(sync->libraryLyrics().questions().size());
    if (!connected.empty()) {
        return {dt(name + QStringLiteral(" と接続中") + suffix, QStringLiteral("Connected to ") + name + suffix),
                QColor::fromRgba(0xFF2FBF71), std::nullopt, questions};
    }
    return {dt(name + QStringLiteral(" とペアリング済み") + suffix, QStringLiteral("Paired with ") + name + suffix),
            dim, std::nullopt, questions};
}

}  // namespace orlun

namespace orlun {

QString traySyncText(SyncBase* sync) {
    if (!sync || !sync->started() || !sync->listening()) return {};
    const std::vector<Peer> peers = sync->node().book().all();
    if (peers.empty()) {
        return dt(QStringLiteral("ペアリング済みの端末はありません"), QStringLiteral("No paired devices yet"));
    }
    std::vector<const Peer*> connected;
    for (const Peer& peer : peers) {
        if (sync->isConnected(peer.deviceId)) connected.push_back(&peer);
    }
    if (connected.empty()) {
        return dt(QStringLiteral("他の端末からの接続を待っています"), QStringLiteral("Waiting for other devices"));
    }
    const QString name = connected.size() == 1 ? sync->peerNameFor(connected.front()->deviceId)
                                               : peersCount(int(connected.size()));
    return dt(name + QStringLiteral(" と接続中"), QStringLiteral("Connected to ") + name);
}

}  // namespace orlun
