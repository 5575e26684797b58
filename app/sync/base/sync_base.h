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
#include "sync/base/peer_activity.h"
#include "sync/base/peer_sessions.h"
#include "sync/base/playlist_mirror.h"
#include "sync/base/song_bookkeeping.h"
#include "sync/base/sync_stack.h"
#include "sync/base/tag_edit_note.h"
#include "sync/base/tag_sync.h"
#include "sync/node/sync_pairing.h"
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
    // The after-exchange step of a round with another desktop; empty: this device's file
    // transfer run over the exchange's open client, under the round's control. Tests give one
    // to hold a round in its transfer step.
    DesktopRounds::TransferStep roundTransfer;
};

class SyncBase : public Observable {
    Q_OBJECT
public:
    using Options = SyncBaseOptions;
    static constexpr qint64 kConnectedMs = 120'000;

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
    Clock& clock() const noexcept { return _stack.clock(); }
    PlaylistMirror* mirror() const noexcept { return _mirror; }

    // ---- peers ----
    std::optional<QString> heldByPeer(const QString& peerId);
    bool isConnected(const QString& peerId);

    // ==== rounds with the other computers ====
    DesktopRounds& rounds() noexcept { return *_rounds; }
    const DesktopRounds& rounds() const noexcept { return *_rounds; }
    // ==== sessions, transfer runs, holds and cancelling ====
    PeerSessions& sessions() noexcept { return *_sessions; }
    const PeerSessions& sessions() const noexcept { return *_sessions; }
    // ==== per-peer statistics, songs moving and failed, errors and notes ====
    PeerActivity& activity() noexcept { return *_activity; }
    const PeerActivity& activity() const noexcept { return *_activity; }
    // ==== tag-edit, lyrics and play bookkeeping ====
    SongBookkeeping& bookkeeping() noexcept { return *_bookkeeping; }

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
    void _onSelfReset();
    // The file library replaced an own song file by a received newer version.
    void _onOwnedReplaced(const QString& trackId, const QString& path, const QString& fileHash);
    void _releasePlaylistHold();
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



    std::unique_ptr<DeviceSelections> _selections;
    std::unique_ptr<SongBookkeeping> _bookkeeping;
    std::unique_ptr<PeerActivity> _activity;
    std::unique_ptr<PeerSessions> _sessions;
    std::unique_ptr<DesktopRounds> _rounds;
    // What pairing asks of the rounds, holds and sessions (sync_base_links.h).
    class PairingHost;
    std::unique_ptr<PairingHost> _pairingHost;
    std::unique_ptr<DevicePairing> _pairing;
};

}  // namespace orlun
