#pragma once
// What a device card shows, worked out from the sync state of one paired device: the
// connection line, the last sync's counts, the cancel row, the base-files choice, the state
// line, the notes, what the device gets, the status text and which buttons show and are
// enabled. peerCardInputOf reads the sync service; peerCardFacts is the pure rule.
// Thread: main thread.

#include <QDateTime>
#include <QTimeZone>
#include <QStringList>
#include <optional>
#include <utility>

#include "sync/base/peer_activity.h"
#include "sync/transport/peer_sync_level.h"
#include "sync/store/store_types.h"
#include "sync/transfer/file_transfer.h"

namespace orlun {

class SyncBase;
struct Peer;

struct PeerCardInput {
    QString name;  // the shown name
    bool base = false;
    bool awaiting = false;     // a computer whose pairing waits for its 6-digit code
    bool codeExpired = false;
    std::optional<QString> error;   // the last sync's error with a computer
    std::optional<QString> heldBy;  // the hold the device declared for this computer
    bool paused = false;            // this computer is paused
    SyncCompat compat = SyncCompat::ok;
    bool connected = false;
    PeerStats stats;
    bool needsBaseChoice = false;
    bool keepsFiles = false;
    bool canCancel = false;
    bool hasPausedLeft = false;
    bool hasLiveRun = false;
    bool pausedNote = false;
    bool cancelledNote = false;
    HeldBack heldBack;
    // What a computer is sent: bytes, count and whether everything is given.
    qint64 giveBytes = 0;
    int giveCount = 0;
    bool giveAll = false;
    // What a phone syncs: its playlists, its mode and the bytes and count of its songs here.
    int playlists = 0;
    SelectionMode mode = SelectionMode::all;
    qint64 sendBytes = 0;
    int sendCount = 0;
};

struct PeerCardFacts {
    bool connected = false;
    QString connection;
    QString lastSync;
    QString sent, sentBytes, received, receivedBytes;
    bool showCancel = false;
    QString cancelText;
    bool showBaseChoice = false;
    bool showKeepRow = false;
    QString keepRow;
    bool showUpdateNote = false;
    QString stateLine;  // empty: none
    bool stateWarn = false;
    QStringList notes;
    QString heldBack;  // lines joined by "\n"; empty: none
    QString getsTitle;
    QString getsSummary;
    QString status;
    bool statusWarn = false;
    bool showSyncNow = false;
    bool syncNowEnabled = false;
    bool operator==(const PeerCardFacts&) const = default;
};

// `now` and `zone` set the day words of the times.
PeerCardFacts peerCardFacts(const PeerCardInput& in, const QDateTime& now, const QTimeZone& zone);
PeerCardInput peerCardInputOf(SyncBase& base, const Peer& peer, const QString& name);

}  // namespace orlun
