/*
 * Builds the sync services around one shared stack and runs them from start to stop. Services made
 * early reach later ones through callbacks that look them up when called. The started flag and the
 * epoch in the stack are the common signal: stop changes both before its first wait, so work still
 * under way can tell that its run is over. A playlist hold kept in the store is released from the
 * sessions or the rounds, and the mirror then syncs.
 */
#include "sync/base/sync_base.h"

#include "core/async.h"
#include "core/errors.h"
#include "sync/base/base_keys.h"
#include "sync/base/playlist_mirror.h"
#include "sync/base/sync_base_links.h"
#include "sync/base/sync_starter.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_transfer.h"

#include <QPointer>

namespace orlun {

// _options is declared before _stack and so is initialised first, which the clock choice depends
// on. Without a clock in the options the system clock is used.
SyncBase::SyncBase(ServiceAdvertiser& bonjour, FolderLibrary* folderLibrary, MediaLibrary* mediaLibrary,
                   DeviceNameSource deviceName, Options options, QObject* parent)
    : Observable(parent),
      _options(std::move(options)),
      _stack(_options.clock ? *_options.clock : Clock::system(), folderLibrary, mediaLibrary,
             [this] { _notify(); }) {
    _starter = std::make_unique<Starter>(*this, bonjour, std::move(deviceName));
    _stack.paused = _options.paused;
    _links = std::make_unique<Links>(*this);
    _library = std::make_unique<LibrarySync>(_stack, _options, *_links);
    LibraryIndexer& indexer = _library->indexer();
    _selections = std::make_unique<DeviceSelections>(_stack, indexer);
    // The round callback dereferences _rounds, which is made further down, so it must not be
    // called before the constructor has finished.
    _bookkeeping = std::make_unique<SongBookkeeping>(_stack, *_selections, indexer, _library->lyrics(),
                                                     _options.onLyricsDropped,
                                                     [this] { startDetached(_rounds->syncBasesNow()); });
    _activity = std::make_unique<PeerActivity>(_stack, *_selections);
    _sessions = std::make_unique<PeerSessions>(
        _stack, *_activity, *_selections, _options.onFileChanged, [this] { _releasePlaylistHold(); },
        [this] { startDetached(_rounds->syncBasesNow()); });
    _rounds = std::make_unique<DesktopRounds>(
        _stack, bonjour, *_sessions, *_activity, _options.roundTransfer,
        [this](const QString& peerId) { return _pairing->awaitingCode(peerId); },
        [this](const QString& peerId) {
            // Playlists held back for the first round go now; a code the peer confirmed is done.
            _releasePlaylistHold();
            // erase gives 0 for a peer without a reader code, so the hold is applied again only
            // when a code was really removed.
            if (!_pairing->awaitingCode(peerId) && _pairing->readerCodes.erase(peerId) > 0) {
                _sessions->applyHold(true);
            }
        });
    _pairing = std::make_unique<DevicePairing>(_stack, *_selections, *_links, _starter->state().addresses);
}

SyncBase::~SyncBase() {
    // Raised first, so that callbacks comparing the epoch do nothing during the teardown. Pairing
    // is destroyed while the stack is still up; the other services follow as members after
    // takeDown.
    ++_stack.epoch;
    _rounds->stop();
    _sessions->stop();
    _pairing.reset();
    _stack.takeDown();
}

void SyncBase::_notify() { notifyChanged(); }

const SyncStartState& SyncBase::startState() const noexcept { return _starter->state(); }

QCoro::Task<> SyncBase::start() {
    // A second start fails here, before anything is made.
    if (!_stack.dataDir.isEmpty()) throw StateError(QStringLiteral("sync was already started once"));
    auto starting = _starter->run();
    co_await std::move(starting);
}

void SyncBase::setPaused(bool on) {
    if (on == _stack.paused) return;
    // Set before the services are told, so they already see the new value. Before start only the
    // flag changes and listeners are notified, since there are no sessions to hold.
    _stack.paused = on;
    if (_stack.started) {
        _sessions->applyHold(true);
        _pairing->pausedChanged(on);
        if (on) _sessions->pauseOutgoing();
    }
    _notify();
    // Resuming asks for a round at once instead of waiting for the round timer.
    if (!on) startDetached(_rounds->syncBasesNow());
}

void SyncBase::attachMirror(PlaylistMirror* mirror) {
    // Held through a QPointer, so a mirror destroyed elsewhere reads as null here. Passing null
    // stores no mirror and connects nothing.
    _mirror = mirror;
    if (mirror) connect(mirror, &Observable::changed, this, &SyncBase::_notify);
}

void SyncBase::_releasePlaylistHold() {
    // Does nothing before there is a store or when no hold is set, so the sessions and the rounds
    // may both call it freely.
    if (!_stack.hasStore() || !_stack.store().localGet(base_keys::kPlaylistHold)) return;
    // Cleared before syncNow, or the mirror would still find the hold in place and keep new
    // playlists back.
    _stack.store().localSet(base_keys::kPlaylistHold, std::nullopt);
    if (_mirror) _mirror->syncNow();
}

QCoro::Task<> SyncBase::stop() {
    if (!_stack.started) co_return;
    // Cleared before the first wait, so a second stop during the teardown returns at once.
    _stack.started = false;
    ++_stack.epoch;  // timers and handlers started before now do nothing any more
    _rounds->stop();
    _sessions->stop();
    _pairing->stop();
    if (_mirror) _mirror->stop();
    _bookkeeping->stop();
    _library->stop();
    // Advertising is withdrawn only if the stack was listening, and before the transfer and node
    // close.
    if (_stack.listening) {
        auto withdraw = _starter->withdraw();
        co_await std::move(withdraw);
    }
    // Transfer closes before the node, and the store comes last, after both have finished closing.
    auto closeTransfer = _stack.transfer().close();
    co_await std::move(closeTransfer);
    _activity->unwatchFileRequests();
    auto closeNode = _stack.node().close();
    co_await std::move(closeNode);
    _stack.store().close();
}

}  // namespace orlun
