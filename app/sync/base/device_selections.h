#pragma once
// DeviceSelections: what each device gets, as the selection editor and the song tables ask
// it. The songs each paired device wants, what this computer keeps, the songs with a file
// here to send, what was delivered to each phone, the summaries the editor shows, and the
// user's choices written into the store. Its caches follow the stack's selection version (the
// received copies: their records, see receivedIds): rebuilt at once when a query needs them,
// or ahead of time in slices short enough for the event loop (warmScreenCaches,
// warmReceivedIds).
//
// Thread: the main loop.

#include "library/track.h"
#include "sync/node/peer.h"
#include "sync/transfer/file_transfer.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace orlun {

class LibraryIndexer;
class SyncStack;

class DeviceSelections {
public:
    struct GiveSummary {
        bool all = false;
        qint64 bytes = 0;
        int count = 0;
    };

    DeviceSelections(SyncStack& stack, LibraryIndexer& indexer);

    // ---- per song ----
    // The sync id of a song: a placeholder's own, else the indexed path's, else the received
    // copy's; not yet canonical.
    std::optional<QString> syncIdOf(const Track& track);
    // Path key of a received copy -> the track id its record is stored under. Rebuilt when
    // the file records may have changed: the file library wrote one, a store transaction was
    // rolled back or songs merged, sync restarted, or selectionChanged() was called (after a
    // record was written around the file library).
    const QHash<QString, QString>& receivedIds();
    std::optional<bool> wantedOn(const Track& track, const QString& peerId);
    std::optional<bool> keepsHere(const Track& track);
    QStringList chosenPlaylistsWith(const Track& track, const QString& peerId);
    std::vector<Peer> basesExcluding(const Track& track);
    std::vector<Peer> withholdingPeers(const Track& track);
    bool deliveredTo(const Track& track, const QString& peerId);

    // ---- per device ----
    const std::set<QString>& wantedOf(const QString& peerId);
    // Canonical ids of the songs whose file is here (own or received).
    const QSet<QString>& sendableIds();
    // (bytes, count) of the peer's wanted songs that are sendable.
    std::pair<qint64, int> sendableSummary(const QString& peerId);
    GiveSummary giveSummary(const QString& peerId);
    HeldBack heldBackBy(const QString& peerId);
    std::set<QString> removedFromPhone(const QString& peerId, const std::set<QString>& newSelection);
    static std::set<QString> removedOnSave(const std::set<QString>& delivered, const std::set<QString>& newSelection,
                                           const std::set<QString>& wantedNow);
    int baseWantedCount();
    std::set<QString> wantedHereIds();
    // Sync id -> the paired devices expected to send that song.
    std::map<QString, std::set<QString>> expectedSourcesOf(const QList<Track>& tracks);
    // Rebuilds the sendable ids and the received copies ahead of use, slices of rows for a
    // few milliseconds per turn of the event loop; restarts when the selection moves on.
    QCoro::Task<> warmScreenCaches(int sliceRows = 200);
    // The same for the received copies only.
    QCoro::Task<> warmReceivedIds(int sliceRows = 200);

    // ---- deliveries ----
    // Canonical id -> delivered file hash, read from "delivered." + peer id once.
    std::map<QString, QString>& delivered(const QString& peerId);
    void noteDelivered(const QString& peerId, const QString& canonicalId);

    // ---- the user's choices ----
    void setWantedOn(const QList<Track>& tracks, const QString& peerId, bool wanted);
    void setKeepHere(const QList<Track>& tracks, bool keep);
    // What the devices get may have changed: the caches are rebuilt and the views re-read.
    void selectionChanged();

    // The peer's transfer was planned anew: the songs it withholds are read again.
    void forgetWithheld(const QString& peerId) { _withheldCache.erase(peerId); }
    // Forgets what is kept about an unpaired peer.
    void forgetPeer(const QString& peerId);

private:
    struct CacheScan {
        std::string fileAfter;
        bool filesDone = false;
        qint64 sizeRowAfter = 0;
        QSet<QString> ids;
        QHash<QString, qint64> sizes;
        QHash<QString, QString> received;
    };
    // What the received copies' cache was built from: equal keys, equal records.
    struct RecordsKey {
        quint64 epoch = 0;
        const void* files = nullptr;
        qint64 recordsVersion = 0;
        qint64 storeGeneration = 0;
        int asked = 0;
        bool operator==(const RecordsKey&) const = default;
    };
    RecordsKey _recordsKey() const;
    bool _receivedCurrent() const { return _receivedAt == _recordsKey(); }
    bool _sendableSlice(CacheScan& scan, int limit);
    bool _receivedSlice(CacheScan& scan, int limit);
    QCoro::Task<> _warm(bool sendable, int sliceRows);

    SyncStack& _stack;
    LibraryIndexer& _indexer;
    std::map<QString, std::set<QString>> _withheldCache;
    std::map<QString, std::set<QString>> _wantedCache;
    int _wantedVersion = -1;
    QSet<QString> _sendableCache;
    QHash<QString, qint64> _sizeById;
    int _sendableVersion = -1;
    QHash<QString, QString> _receivedIds;
    std::optional<RecordsKey> _receivedAt;
    // Raised by selectionChanged(): every cache is rebuilt.
    int _rebuildAsked = 0;
    std::map<QString, std::map<QString, QString>> _delivered;
    // Gone with this object: a sliced rebuild resumed after it ends there.
    std::shared_ptr<const bool> _life = std::make_shared<const bool>(true);
};

}  // namespace orlun
