#pragma once
// FileTransfer: the file-transfer service of one sync node. It serves the transfer routes
// (plan, song files by ranged GET, resume offsets by HEAD, uploads by PUT with verification
// and placement, the stop and held-back notices), keeps the holds by which this device
// pauses transfers with a peer (and the hold clock the node announces), the set of songs
// wanted here and what is known of each peer's files, and raises every step of a song file
// transfer as a TransferEvent.
//
// Peer-named track ids and hashes are only ever looked up in the file records and the
// store; files are read from recorded paths and written to the partial folder only.
//
// Thread: the main loop; no locks. Only the fingerprint check of a received file runs in a
// background worker. Knowledge keys live in the store's device-local table ("lacking.",
// "hasAt.", "has.", "needs." + device id); holds and notices are in memory.

#include "core/json.h"
#include "sync/node/route_list.h"
#include "sync/node/wire_bodies.h"
#include "sync/transfer/transfer_event.h"
#include "sync/transfer/transfer_ticker.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <qcoro/qcorotask.h>

namespace orlun {

class FileLibrary;
class HttpRequest;
class PeerHttp;
class PeerStream;
class SyncControl;
class SyncException;
class SyncNode;
struct Peer;
struct ServerSessionEvent;
struct TrackHashes;

// What a peer reported holding back: a whole stop and per-track reasons.
struct HeldBack {
    std::optional<QString> stopped;
    std::map<QString, QString> tracks;  // canonical id -> reason
    bool isEmpty() const { return !stopped && tracks.empty(); }
    bool operator==(const HeldBack&) const = default;
};

class FileTransfer : public QObject {
    Q_OBJECT
public:
    // Prefixes of the device-local keys this service owns.
    static constexpr char kLacking[] = "lacking.";
    static constexpr char kHasAt[] = "hasAt.";
    static constexpr char kHas[] = "has.";
    static constexpr char kNeeds[] = "needs.";
    // How long a peer's stop notice and a network failure are taken as belonging together.
    static constexpr qint64 kStopWindowMs = 30'000;
    // Bytes read from or written to a song file per step.
    static constexpr qint64 kChunk = 256 * 1024;

    struct Hold {
        std::optional<QString> fp;
        QString reason;
        int removals = 0;
    };
    struct StopNotice {
        QString reason;
        qint64 atMs = 0;
        std::set<QString> tracks;
    };
    struct NetFailure {
        QString direction;
        qint64 bytes = 0;
        qint64 size = 0;
        qint64 atMs = 0;
    };

    // Declares the mirror-from set in the store, appends the routes to the node, installs
    // the hold source and follows the node's server sessions.
    FileTransfer(SyncNode& node, FileLibrary& files, std::set<QString> mirrorFrom = {},
                 QObject* parent = nullptr);
    ~FileTransfer() override;

    // Removes the routes and the hold source; no event is emitted afterwards.
    QCoro::Task<> close();
    bool isClosed() const noexcept { return _closed; }

    SyncNode& node() const noexcept { return *_node; }
    FileLibrary& files() const noexcept { return *_files; }
    const std::set<QString>& mirrorFrom() const noexcept { return _mirrorFrom; }
    qint64 startMs() const noexcept { return _startMs; }
    const QString& bootId() const noexcept { return _bootId; }

    // The lyrics routes ("/orlun/v1/lyrics/…"): answers whether it handled the request.
    // Empty: not handled (the node answers 404).
    RouteList::Route lyricsRoute;

    // ---- holds ----
    void holdPeer(const QString& deviceId, const QString& reason);
    bool isHeld(const QString& deviceId);
    std::optional<QString> holdReason(const QString& deviceId);
    void releasePeer(const QString& deviceId);
    wire::HoldState _holdState(const QString& deviceId);
    std::optional<qint64> holdClockOf(const QString& deviceId) const;

    // ---- knowledge of peers ----
    std::set<QString> lackingAt(const QString& deviceId);
    void _noteLacking(const QString& deviceId, const std::vector<QString>& ids);
    std::set<QString> peerNeeds(const QString& deviceId);
    void _notePeer(const QString& deviceId, const std::vector<QString>& has, bool prune = false,
                   const std::vector<QString>& addNeeds = {});
    void _noteHeldBack(const QString& deviceId, const std::optional<QString>& stopped,
                       const std::map<QString, QString>& tracks,
                       const std::optional<std::set<QString>>& partial = std::nullopt);
    HeldBack heldBackBy(const QString& deviceId);
    std::set<QString> wantedHere();
    std::set<QString> _wantedOf(const QString& deviceId);
    std::map<QString, std::set<QString>> expectedSourcesOf(const std::vector<QString>& trackIds);

    // ---- peer-level operations ----
    void setMirrorFrom(const QString& deviceId, bool on);
    void forgetPeer(const QString& deviceId);
    bool cancelPeer(const QString& deviceId);
    std::vector<QString> discardPartials(const std::vector<QString>& trackIds);
    std::vector<QString> cleanPartials();

    // ---- who exchanges what ----
    bool _baseOwnSong(const Peer& peer, const QString& trackId);
    bool _withholdFromOwnerBase(const Peer& peer, const QString& canonicalId, const QString& fileHash);
    bool sendBlockedTo(const QString& deviceId);
    bool receiveBlockedFrom(const QString& deviceId);

    // ---- routes ----
    QCoro::Task<bool> _route(HttpRequest& request, const Peer& peer);
    QCoro::Task<> _plan(HttpRequest& request, const Peer& peer);
    QCoro::Task<> _serve(HttpRequest& request, const Peer& peer, QString trackId, QString fileHash);
    void _head(HttpRequest& request, const QString& trackId, const QString& fileHash);
    QCoro::Task<> _receive(HttpRequest& request, const Peer& peer, QString trackId, QString fileHash);
    void _peerStopped(const Peer& peer, const Json& body);
    void _heldBackNotice(const Peer& peer, const Json& body);
    std::optional<QString> _serveStop(const QString& deviceId);
    std::unique_ptr<TransferTicker> _ticker(const Peer& peer, const QString& trackId,
                                            const QString& direction, qint64 start, qint64 size);

    // ---- the transfer run (client) ----
    // A download's waits for the reply head and for each next chunk; an upload's wait for
    // the reply after its body.
    static constexpr qint64 kReplyWaitMs = 30'000;
    static constexpr qint64 kPutReplyWaitMs = 120'000;
    static constexpr qint64 kProbeMs = 3'000;
    // How long a stop waits for the file operation it cut short, which may still finish.
    static constexpr qint64 kStopWaitMs = 5'000;
    QCoro::Task<TransferReport> run(PeerHttp& client, SyncControl& control);
    QCoro::Task<TransferReport> _run(PeerHttp& client, SyncControl& control);
    QCoro::Task<qint64> _download(PeerHttp& client, QString trackId, QString fileHash, qint64 size,
                                  std::optional<QString> deviceId);
    QCoro::Task<qint64> _downloadInner(PeerHttp& client, QString trackId, QString fileHash, qint64 size,
                                       std::optional<QString> deviceId);
    QCoro::Task<qint64> _upload(PeerHttp& client, QString trackId, QString fileHash, std::optional<QString> deviceId);
    std::unique_ptr<TransferTicker> _clientTicker(const std::optional<QString>& deviceId, const QString& trackId,
                                                  const QString& direction, qint64 start, qint64 size);
    QCoro::Task<> _tellStopped(PeerHttp& client, std::optional<QString> deviceId, QString reason,
                               std::vector<std::pair<QString, QString>> items);
    QCoro::Task<bool> _peerHolding(PeerHttp& client, QString trackId, QString fileHash);
    void _peerGotIt(const std::optional<QString>& deviceId, const QString& trackId);
    void _emit(const TransferEvent& event) { _emitEvent(event); }

    // ---- lyrics exchange ----
    // Largest lyrics file, and how much of an oversized upload is read before giving up.
    static constexpr qint64 kLyricsLimit = 1'048'576;
    static constexpr qint64 kLyricsDrainLimit = 8'388'608;
    static constexpr qint64 kSmallBody = 65'536;
    static constexpr qint64 kLyricsWaitMs = 30'000;
    QCoro::Task<> _exchangeLyrics(PeerHttp& client, Json reply, TransferReport& report,
                                  std::function<bool(const SyncException&)> stops, SyncControl& control,
                                  std::function<bool()> heldNow);
    QCoro::Task<QByteArray> _getLyrics(PeerHttp& client, QString trackId, QString fingerprint);
    QCoro::Task<bool> _putLyrics(PeerHttp& client, QString trackId, QString fingerprint, QByteArray bytes);
    // The start of a small reply body (about 64 KiB) as text; never fails.
    static QCoro::Task<QString> _readSmall(PeerStream& reply);
    QString _writeTmpLyrics(const QString& trackId, const QByteArray& bytes);
    void _dropTmp(const std::optional<QString>& path);
    QCoro::Task<bool> _lyricsRoute(HttpRequest& request, QString path, const Peer& peer);
    // Whether a peer's reason code is taken over unchanged.
    static bool _passes(const std::optional<QString>& reason);
    // The "reason" member of a JSON object body.
    static std::optional<QString> _reasonOf(const QString& body);

    // ---- state (in memory), readable for the composition root and tests ----
    std::map<QString, Hold> holds;
    std::map<QString, qint64> holdClock;
    std::map<QString, QString> cancelledSessions;
    std::map<QString, std::set<QString>> plannedTakes;
    std::map<QString, std::vector<TransferItem>> serverPlans;
    std::map<QString, StopNotice> stopNotices;
    std::map<QString, std::map<QString, NetFailure>> recentFailures;
    std::map<QString, HeldBack> heldBackReports;
    std::set<QString> partialsInUse;
    bool lastUploadDiscarded = false;

    // Emits one event (nothing after close()).
    void _emitEvent(const TransferEvent& event);

signals:
    void events(const orlun::TransferEvent& event);
    void progress(const orlun::TransferProgress& pulse);

private:
    void _onSession(const ServerSessionEvent& event);
    void _bumpHold(const QString& deviceId);
    void _touchHold(const QString& deviceId, const std::optional<QString>& previous);
    void _declareMirror();
    std::optional<QString> _roleOf(const QString& deviceId);
    std::set<QString> _canonicalList(const QString& key);
    std::map<QString, QString> _seenMap(const QString& deviceId);
    void _dropIfCancelled(const Peer& peer, const QString& canonicalId, const QString& partial);
    void _noteServerFailure(const QString& deviceId, const QString& canonicalId, const NetFailure& f);
    QCoro::Task<> _drain(HttpRequest& request);
    // The steps of receiving an uploaded song file, in order; their shared state is Upload.
    struct Upload;
    QCoro::Task<bool> _admitUpload(Upload& up, HttpRequest& request);
    QCoro::Task<bool> _readUpload(Upload& up, HttpRequest& request);
    bool _answerCutUpload(Upload& up, HttpRequest& request);
    QCoro::Task<> _placeUpload(Upload& up, HttpRequest& request, TrackHashes hashes);
    // Reads and discards the body, then answers (the refusals that keep the connection).
    QCoro::Task<> _refuse(HttpRequest& request, int status, Json body);
    qint64 _nowMs() const;

    SyncNode* _node;
    FileLibrary* _files;
    std::set<QString> _mirrorFrom;
    qint64 _startMs = 0;
    QString _bootId;
    qint64 _lastHoldAt = 0;
    RouteList::Handle _routeHandle = 0;
    QMetaObject::Connection _sessionSub;
    bool _closed = false;

    // Caches keyed by the store's change counter (and the replaced-ids set).
    struct WantedCache {
        qint64 counter = -1;
        std::shared_ptr<const std::set<QString>> replaced;
        std::set<QString> ids;
    };
    std::optional<WantedCache> _wantedCache;
    qint64 _wantedOfAt = -1;
    std::map<QString, std::set<QString>> _wantedOfCache;
    struct ListCache {
        qint64 counter = -1;
        std::optional<QString> text;
        std::set<QString> ids;
    };
    std::map<QString, ListCache> _listCache;
};

}  // namespace orlun
