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
#include "sync/base/library_sync.h"
#include "sync/base/peer_activity.h"
#include "sync/base/peer_sessions.h"
#include "sync/base/playlist_mirror.h"
#include "sync/base/song_bookkeeping.h"
#include "sync/base/sync_base_options.h"
#include "sync/base/sync_stack.h"
#include "sync/base/sync_start_state.h"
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
class ServiceAdvertiser;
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

class SyncBase : public Observable {
    Q_OBJECT
public:
    using Options = SyncBaseOptions;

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

    // ---- getters ----
    const Options& options() const noexcept { return _options; }
    // What start builds, shared by the services (the store, node, files, transfer, gate,
    // identity, clock and folders; whether sync started, listens or is paused).
    SyncStack& stack() noexcept { return _stack; }
    const SyncStack& stack() const noexcept { return _stack; }
    // What start found: the device's renewal, the port and addresses, why it failed, whether
    // the next start must renew the device.
    const SyncStartState& startState() const noexcept;
    PlaylistMirror* mirror() const noexcept { return _mirror; }

    // ==== rounds with the other computers ====
    DesktopRounds& rounds() const noexcept { return *_rounds; }
    // ==== sessions, transfer runs, holds and cancelling ====
    PeerSessions& sessions() const noexcept { return *_sessions; }
    // ==== per-peer statistics, songs moving and failed, errors and notes ====
    PeerActivity& activity() const noexcept { return *_activity; }
    // ==== tag-edit, lyrics and play bookkeeping ====
    SongBookkeeping& bookkeeping() noexcept { return *_bookkeeping; }

    // ==== pairing and paired devices ====
    // Invites, confirmations and codes, the paired devices, unpairing, this device's name.
    DevicePairing& pairing() const noexcept { return *_pairing; }
    void setPaused(bool on);

    // ==== what each device gets ====
    DeviceSelections& selections() noexcept { return *_selections; }

    // ==== library indexing, the library's lyrics, peer deletions and removing songs ====
    LibrarySync& library() const noexcept { return *_library; }

private:
    // Start's steps and what only they use (sync_starter.h).
    class Starter;
    // What the services made first reach of those made after them (sync_base_links.h).
    class Links;

    void _notify();
    void _releasePlaylistHold();

    Options _options;
    SyncStack _stack;
    QPointer<PlaylistMirror> _mirror;

    std::unique_ptr<Starter> _starter;
    std::unique_ptr<Links> _links;
    std::unique_ptr<LibrarySync> _library;
    std::unique_ptr<DeviceSelections> _selections;
    std::unique_ptr<SongBookkeeping> _bookkeeping;
    std::unique_ptr<PeerActivity> _activity;
    std::unique_ptr<PeerSessions> _sessions;
    std::unique_ptr<DesktopRounds> _rounds;
    std::unique_ptr<DevicePairing> _pairing;
};

}  // namespace orlun
