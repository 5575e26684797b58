/*
 * Turns the state of the sync into the status bar's left part, a line for the tray and a plain
 * connected or not. The functions keep no state and read the SyncStatus anew on each call; a null
 * one gives an empty result or false. In deskSyncStatus() the first matching case wins: failed
 * start, not started, indexing, not listening, paused, no devices, then connected or merely
 * paired. The tray line and the connected test look at devices only once sync is started and
 * listening.
 */
#include "shell/desk_sync_status.h"

#include "core/sync_status.h"
#include "widgets/desk_text.h"
#include "shell/side_menu.h"

namespace orlun {

namespace {

QString peersCount(int n) {
    return dt(QStringLiteral("端末 ") + QString::number(n) + QStringLiteral(" 台"),
              enN(n, QStringLiteral("device")));
}

// The one connected device's name, or how many are connected.
QString connectedName(const QList<const SyncStatus::Device*>& connected) {
    return connected.size() == 1 ? connected.front()->name : peersCount(int(connected.size()));
}

// The result points into the given list, so that list must outlive it and stay unchanged; the
// callers hold it in a local variable for this.
QList<const SyncStatus::Device*> connectedOf(const QList<SyncStatus::Device>& devices) {
    QList<const SyncStatus::Device*> out;
    for (const SyncStatus::Device& device : devices) {
        if (device.connected) out.push_back(&device);
    }
    return out;
}

}  // namespace

DeskStatusBar::SyncPart deskSyncStatus(const SyncStatus* sync, const QColor& warn, const QColor& dim,
                                       const QDateTime& now) {
    // Must come before the started() check below, which would otherwise return an empty part and
    // hide the error.
    if (sync && !sync->started() && sync->startError()) {
        return {dt(QStringLiteral("同期を開始できませんでした: "), QStringLiteral("Sync could not start: ")) +
                    *sync->startError(),
                warn, std::nullopt, 0};
    }
    if (!sync || !sync->started()) return {};
    const SyncStatus::Indexing index = sync->indexing();
    // A total above 0 guards the division: 30 of 120 gives a bar at 0.25. Once done reaches the
    // total, the later cases take over.
    if (index.running && index.total > 0 && index.done < index.total) {
        return {dt(QStringLiteral("同期の準備中（曲を解析しています）"),
                   QStringLiteral("Preparing to sync (reading audio)")) +
                    QLatin1Char(' ') + commas(index.done) + QStringLiteral(" / ") + commas(index.total),
                std::nullopt, double(index.done) / double(index.total), 0};
    }
    if (!sync->listening()) return {};
    if (sync->paused()) return {dt(QStringLiteral("同期はオフです"), QStringLiteral("Sync is off")), warn, std::nullopt, 0};
    const QList<SyncStatus::Device> devices = sync->pairedDevices();
    if (devices.empty()) {
        return {dt(QStringLiteral("ペアリング済みの端末はありません"), QStringLiteral("No paired devices yet")),
                std::nullopt, std::nullopt, 0};
    }
    std::optional<QDateTime> last;
    for (const SyncStatus::Device& device : devices) {
        // Finds the newest sync among all paired devices, connected or not. Devices that have not
        // synced are passed over, and if none has, the suffix stays empty.
        if (device.lastSync && (!last || *device.lastSync > *last)) last = device.lastSync;
    }
    const QList<const SyncStatus::Device*> connected = connectedOf(devices);
    QString name;
    if (connected.empty()) {
        // A single paired device goes by its name, several by their count.
        name = devices.size() == 1 ? devices.front().name : peersCount(int(devices.size()));
    } else {
        name = connectedName(connected);
    }
    const QString suffix = last ? dt(QStringLiteral(" · 最終同期 "), QStringLiteral(" · last sync ")) +
                                      statusTimeText(*last, now)
                                : QString();
    // Only the two results below carry the questions; the earlier cases pass 0, so the strip then
    // shows no lyrics note.
    const int questions = sync->lyricsQuestions();
    if (!connected.empty()) {
        return {dt(name + QStringLiteral(" と接続中") + suffix, QStringLiteral("Connected to ") + name + suffix),
                QColor::fromRgba(0xFF2FBF71), std::nullopt, questions};
    }
    return {dt(name + QStringLiteral(" とペアリング済み") + suffix, QStringLiteral("Paired with ") + name + suffix),
            dim, std::nullopt, questions};
}

QString traySyncText(const SyncStatus* sync) {
    if (!sync || !sync->started() || !sync->listening()) return {};
    const QList<SyncStatus::Device> devices = sync->pairedDevices();
    if (devices.empty()) {
        return dt(QStringLiteral("ペアリング済みの端末はありません"), QStringLiteral("No paired devices yet"));
    }
    const QList<const SyncStatus::Device*> connected = connectedOf(devices);
    if (connected.empty()) {
        return dt(QStringLiteral("他の端末からの接続を待っています"), QStringLiteral("Waiting for other devices"));
    }
    const QString name = connectedName(connected);
    return dt(name + QStringLiteral(" と接続中"), QStringLiteral("Connected to ") + name);
}

bool syncConnected(const SyncStatus* sync) {
    if (!sync || !sync->started() || !sync->listening()) return false;
    for (const SyncStatus::Device& device : sync->pairedDevices()) {
        if (device.connected) return true;
    }
    return false;
}

}  // namespace orlun
