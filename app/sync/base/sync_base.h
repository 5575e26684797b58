#pragma once
// SyncBase: the desktop's sync service, the one object the rest of the program talks to for
// sync. start builds and owns the sync stack (device identity and store, file library,
// gate, node, file transfer), listens for peers, advertises the device and arms the round
// timer; stop takes it down again in order. Views listen to changed() and re-read.
//
// Every timer runs on the clock given in the options, and a timer that fires after stop
// does nothing.
//
// Thread: the main loop.

#include "core/clock.h"
#include "core/observable.h"
#include "library/track.h"
#include "sync/base/desktop_rounds.h"
#include "sync/base/device_pairing.h"
#include "sync/base/device_selections.h"
#include "sync/base/playlist_mirror.h"
#include "sync/base/song_bookkeeping.h"
#include "sync/base/sync_stack.h"
#include "sync/base/tag_edit_note.h"
#include "sync/base/tag_sync.h"
#include "sync/base/transfer_run.h"
#include "sync/transfer/file_transfer.h"
#include "sync/transport/device_identity.h"
#include "sync/node/sync_device.h"

#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace orlun {

class DesktopGate;
class FileLibrary;
class FileTransfer;
class FolderLibrary;
class LibraryIndexer;
class LibraryLyrics;
class LibraryRemoval;
class ServiceAdvertiser;
class PeerTrash;
class MediaLibrary;
class PeerHttp;
class PlaylistMirror;
class SyncControl;
class SyncNode;
class SyncStore;
struct LyricsConfirmation;
struct Peer;
struct ServerSessionEvent;
struct Track;
struct TransferEvent;

struct SyncBaseOptions {
    Clock* clock = nullptr;  // the system clock when null
    // The sync folder; empty: "sync" inside the application data folder.
    QString dataDir;
    // Where the node listens (all IPv4 addresses by default) and its preferred port.
    QHostAddress bind = QHostAddress::AnyIPv4;
    quint16 port = 53530;

    // ---- what the program gives the service (all optional) ----
    // Sync starts paused (the user's saved choice).
    bool paused = false;
    // The answer for computers paired before the choice to keep their files was asked.
    bool mirrorPeerBases = false;
    // The receive folder the user chose; empty: chosen at start.
    QString configuredReceiveDir;
    // Keeps the receive folder chosen at start.
    std::function<void(const QString&)> setReceiveDirHook;
    // Puts a newer version of an own file in place, keeping the file's attributes.
    std::function<void(const QString& target, const QString& source)> replaceOwnedHook;
    // A song file sync placed or replaced (the library reloads).
    std::function<void(const QString& path)> onFileChanged;
    // App songs whose lyrics a peer changed (the lyrics service forgets them).
    std::function<void(const QSet<QString>& appTrackIds)> onLyricsDropped;
    // Moves files to the trash; answers the ones moved.
    std::function<QCoro::Task<QSet<QString>>(QStringList paths)> recycle;
    // Song files sync removed (the player drops them from its queue).
    std::function<void(const QStringList& paths)> onFilesRemoved;
    // Songs removed from the library (hidden from it, then a reload).
    std::function<QCoro::Task<>(QStringList paths)> onLibraryRemoved;
};

class SyncBase : public Observable {
    Q_OBJECT
public:
    using Options = SyncBaseOptions;
    static constexpr qint64 kRoundPeriodMs = 300'000;
    static constexpr qint64 kFirstRoundMs = 15'000;
    static constexpr qint64 kYieldWaitMs = 30'000;
    static constexpr qint64 kMarkLingerMs = 10'000;
    static constexpr qint64 kConnectedMs = 120'000;
    static constexpr qint64 kExchangeSideMs = 60'000;

    // The host's name for this device, asked at start when the store holds none; a blank
    // answer stands for the plain host name.
    using DeviceNameSource = std::function<QCoro::Task<QString>()>;

    // folderLibrary and mediaLibrary may be null (then start leaves out the library steps).
    // Throws ArgumentError when deviceName is empty.
    SyncBase(ServiceAdvertiser& bonjour, FolderLibrary* folderLibrary, MediaLibrary* mediaLibrary,
             DeviceNameSource deviceName, Options options = {}, QObject* parent = nullptr);
    ~SyncBase() override;

    // ---- lifecycle ----
    // Builds and starts the sync stack; throws on failure (sync then stays stopped). Runs
    // once per object: a second call throws StateError.
    QCoro::Task<> start();
    // Takes the stack down in order; nothing when not started.
    QCoro::Task<> stop();
    // Keeps the playlist mirror: its changes become ours; it stops at stop and syncs when
    // the playlist hold is released.
    void attachMirror(PlaylistMirror* mirror);

    // ---- the playlist mirror's lookups ----
    // New app playlists wait while the playlist hold is set and some peer is paired.
    bool holdNewPlaylists() const;
    // Path <-> canonical sync id lookups over the indexed library and received copies.
    MirrorIndex mirrorIndex() const;
    // True from the end of the first completed indexing pass until stop.
    bool indexReady() const;

    // ---- getters ----
    const Options& options() const noexcept { return _options; }
    // What start builds, shared by the services.
    SyncStack& stack() noexcept { return _stack; }
    const SyncStack& stack() const noexcept { return _stack; }
    bool started() const noexcept { return _stack.started; }
    bool listening() const noexcept { return _stack.listening; }
    bool paused() const noexcept { return _stack.paused; }
    bool restartNeeded() const noexcept { return _restartNeeded; }
    // Why the last start failed (its error's text); none before a start and after one that
    // succeeded.
    const std::optional<QString>& startError() const noexcept { return _startError; }
    std::optional<quint16> port() const noexcept { return _port; }
    const QStringList& addresses() const noexcept { return _addresses; }
    std::optional<DeviceRenewal> renewal() const noexcept { return _renewal; }
    const QString& dataDir() const noexcept { return _stack.dataDir; }
    const QString& receiveDir() const noexcept { return _stack.receiveDir; }
    SyncStore& store() const;
    SyncNode& node() const;
    FileLibrary& files() const;
    FileTransfer& transfer() const;
    DesktopGate& gate() const;
    const DeviceIdentity& identity() const;
    const std::map<QString, PeerStats>& stats() const noexcept { return _stats; }
    const std::map<QString, QString>& peerErrors() const noexcept { return _peerErrors; }
    const QSet<QString>& pausedNotes() const noexcept { return _pausedNotes; }
    const QSet<QString>& cancelledNotes() const noexcept { return _cancelledNotes; }
    bool roundRunning() const noexcept { return _roundRunning; }
    Clock& clock() const noexcept { return _stack.clock(); }
    PlaylistMirror* mirror() const noexcept { return _mirror; }

    // ---- peers ----
    std::optional<QString> heldByPeer(const QString& peerId);
    bool isConnected(const QString& peerId);
    std::optional<QString> exchangingSide(const QString& peerId) const;

    // ---- rounds and statistics ----
    // One round with every paired computer; nothing when not started, not listening, paused
    // or already running.
    QCoro::Task<> syncBasesNow();
    PeerStats& _statsOf(const QString& peerId);
    void _saveStats(const QString& peerId);
    void _loadStats();
    void _transferEvent(const QString& peerId, const QString& trackId, const QString& direction,
                        const QString& state, qint64 bytes, qint64 size,
                        const std::optional<QString>& reason);
    std::map<QString, QString>& _failOf(const QString& peerId);
    void _saveFail(const QString& peerId);
    void _waitForPeerRound(const QString& peerId);

    // ---- gate and sessions ----
    std::optional<QString> _currentHold(const QString& peerId);
    void _applyHold(bool announce = false);
    void _onSessionStart(const QString& peerId, const std::optional<QString>& sessionId = std::nullopt,
                         const QString& side = QStringLiteral("server"));
    void _onExchangeDone(const QString& peerId);
    QSet<QString> cancelledIncoming;
    QSet<QString> pausedByPeer;

    // ==== tag-edit, lyrics and play bookkeeping ====
    SongBookkeeping& bookkeeping() noexcept { return *_bookkeeping; }
    // ==== sessions, transfer runs and cancelling (sync_base_sessions.cpp) ====
    // The idle notice after the last transfer event; waitTransfersIdle's limit and poll.
    static constexpr qint64 kIdleNoticeMs = 61'000;
    static constexpr qint64 kIdleWaitMs = 30'000;
    static constexpr qint64 kIdlePollMs = 500;
    // The peer's latest run while it is live, else null.
    const TransferRun* liveRun(const QString& peerId) const;
    // The peer's latest run, live or not; null when none.
    const TransferRun* runOf(const QString& peerId) const;
    std::optional<int> transferPct(const Track& track, const QString& peerId);
    std::optional<QString> lastFailure(const Track& track, const QString& peerId);
    bool isTransferring(const Track& track);
    // True once none of the songs moves; false when one still moves after 30 s.
    QCoro::Task<bool> waitTransfersIdle(QList<Track> tracks);
    bool canCancel(const QString& peerId);
    void cancelSync(const QString& peerId);
    bool hasPausedLeft(const QString& peerId) const;
    // Whether the peer is in the peer book.
    bool _isPaired(const QString& peerId);

    // ==== pairing and paired devices ====
    // Invites, confirmations and codes, the paired devices, unpairing, this device's name.
    DevicePairing& pairing() const noexcept { return *_pairing; }
    void setPaused(bool on);

    // ==== what each device gets ====
    DeviceSelections& selections() noexcept { return *_selections; }

    // ---- start-up pieces ----
    QString _makeDataDir();
    QCoro::Task<> _backupDatabase();
    void _openDevice();
    QCoro::Task<> _nameDevice();
    void _chooseReceiveDir(const QString& supportDir);
    void _buildFilesAndNode();
    void _buildTransfer();
    QCoro::Task<> _listenAndAdvertise();
    void _followNodeEvents();
    void _armRounds();
    void _markOldBasesChosen();
    void _resolveOldAnswers();
    void _observe(const QString& path, const QString& peerId);
    static QString _join(const QString& folder, const QString& name);

    // ---- library indexing, the library's lyrics, peer deletions (sync_base_library.cpp) ----
    // The indexing state (pathIndex, progress, edit notes, pending plays, play counts).
    LibraryIndexer& indexer() const noexcept { return *_indexer; }
    // The library's lyrics files and the open lyrics questions.
    LibraryLyrics& libraryLyrics() const noexcept { return *_libraryLyrics; }
    // Files peers asked to trash (waiting, failed) and deleted library songs.
    PeerTrash& peerTrash() const noexcept { return *_peerTrash; }
    // Removing songs from sync, missing songs and reclaiming them.
    LibraryRemoval& removal() const noexcept { return *_removal; }
    int selectionVersion() const noexcept { return _stack.selectionVersion; }
    // The folder watch's lyrics hook: a lyrics file of the library changed.
    void rescanLyrics();
    // Without force refreshes the files waiting for the trash; with force (the user's
    // confirmation) moves them to the trash.
    QCoro::Task<> processPeerTrash(bool force = false);
    // Paths to read again at the next indexing pass.
    void revive(const QStringList& paths);

protected:
    // The after-exchange step of a round with another desktop: this device's file transfer
    // run over the exchange's open client, under the round's control. Tests override it to
    // hold a round in its transfer step.
    virtual QCoro::Task<TransferReport> _roundTransfer(PeerHttp& client, QString peerId,
                                                       SyncControl& control);

private:
    friend class LibraryIndexer;
    friend class LibraryLyrics;
    friend class PeerTrash;
    friend class LibraryRemoval;
    // Start-up's library steps (listen to the media library, drop revived cache entries,
    // the first pass) and the matching part of stop.
    void _createLibrarySync();
    void _startLibrarySync();
    void _stopLibrarySync();
    std::unique_ptr<LibraryIndexer> _indexer;
    std::unique_ptr<LibraryLyrics> _libraryLyrics;
    std::unique_ptr<PeerTrash> _peerTrash;
    std::unique_ptr<LibraryRemoval> _removal;
    QList<QMetaObject::Connection> _libraryConnections;
    std::unique_ptr<ClockTimer> _libraryPeerChangeTimer;
    // ---- end of library indexing ----

private:
    void _notify();
    void _onServerSession(const ServerSessionEvent& event);
    void _onTransferEvent(const TransferEvent& event);
    void _finishRound(const QString& peerId);
    void _onSelfReset();
    // The file library replaced an own song file by a received newer version.
    void _onOwnedReplaced(const QString& trackId, const QString& path, const QString& fileHash);
    void _releasePlaylistHold();
    QCoro::Task<> _roundWith(const Peer& peer, bool& endRound);
    void _runRoundSoon(qint64 delayMs);
    QCoro::Task<> _start();

    ServiceAdvertiser* _bonjour;
    DeviceNameSource _deviceName;
    Options _options;
    SyncStack _stack;

    std::optional<DeviceRenewal> _renewal;
    bool _restartNeeded = false;
    std::optional<QString> _startError;
    std::optional<quint16> _port;
    QStringList _addresses;
    QPointer<PlaylistMirror> _mirror;
    quint64 _observerRoute = 0;
    QMetaObject::Connection _lyricsConnection;

    std::map<QString, PeerStats> _stats;
    std::map<QString, RoundCount> _roundCounts;
    std::map<QString, std::set<QString>> _roundSent;
    std::map<QString, std::set<QString>> _roundReceived;
    std::map<QString, std::map<QString, std::pair<qint64, qint64>>> _transferProgress;
    std::map<QString, std::map<QString, QString>> _failures;
    std::map<QString, std::optional<QString>> _incomingSessions;
    std::map<QString, std::pair<QDateTime, QString>> _exchangeMarks;
    std::map<QString, std::unique_ptr<ClockTimer>> _yieldTimers;
    std::map<QString, std::unique_ptr<ClockTimer>> _markTimers;
    std::map<QString, QString> _peerErrors;
    QSet<QString> _pausedNotes;
    QSet<QString> _cancelledNotes;
    bool _roundRunning = false;
    SyncControl* _roundControl = nullptr;
    std::optional<QString> _roundPeer;

    std::unique_ptr<ClockTimer> _roundTimer;
    std::unique_ptr<ClockTimer> _firstRoundTimer;

    // ==== sessions, transfer runs and cancelling: state ====
    std::map<QString, std::shared_ptr<TransferRun>> _runs;
    std::map<QString, std::shared_ptr<TransferRun>> _finishedRuns;
    std::map<QString, QSet<QString>> _pausedLeft;
    std::unique_ptr<ClockTimer> _idleTimer;

    std::unique_ptr<DeviceSelections> _selections;
    std::unique_ptr<SongBookkeeping> _bookkeeping;
    // What pairing asks of the rounds, holds and sessions (sync_base_links.h).
    class PairingHost;
    std::unique_ptr<PairingHost> _pairingHost;
    std::unique_ptr<DevicePairing> _pairing;
};

}  // namespace orlun
