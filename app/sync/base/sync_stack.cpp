/*
 * Guards access to the pieces sync is built from. An accessor throws StateError until its piece
 * exists, and the setters of the owned pieces refuse to replace one that is in place. The same
 * stack serves a whole start and stop: setters fill it piece by piece, and takeDown, which the
 * destructor also runs, empties it again except for the identity and the closed store.
 */
#include "sync/base/sync_stack.h"

#include "core/errors.h"
#include "sync/base/desktop_gate.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/file_transfer.h"

namespace orlun {

namespace {

template <typename T>
T& built(const std::unique_ptr<T>& piece) {
    if (!piece) throw StateError(QStringLiteral("sync has not started"));
    return *piece;
}

template <typename T>
void setOnce(std::unique_ptr<T>& field, std::unique_ptr<T> value, const char* name) {
    // Only a filled field refuses: setting null leaves the field empty, so a later set still
    // works.
    if (field) throw StateError(QStringLiteral("already set: ") + QLatin1String(name));
    field = std::move(value);
}

}  // namespace

SyncStack::SyncStack(Clock& clock, FolderLibrary* folderLibrary, MediaLibrary* mediaLibrary,
                     std::function<void()> changed)
    : _clock(&clock), _folderLibrary(folderLibrary), _mediaLibrary(mediaLibrary), _changed(std::move(changed)) {
    if (!_changed) throw ArgumentError(QStringLiteral("the sync stack needs its change notice"));
}

SyncStack::~SyncStack() { takeDown(); }

// Users go before what they use: the transfer was built on the node and files, the node on the
// gate. The store is closed but kept, so hasStore() stays true while storeOpen() turns false. The
// destructor repeats this after an explicit call, so close() must bear a second call.
void SyncStack::takeDown() {
    _transfer.reset();
    _node.reset();
    _gate.reset();
    _files.reset();
    if (_store) _store->close();
}

QDateTime SyncStack::now() const { return QDateTime::fromMSecsSinceEpoch(_clock->nowMs()); }

SyncStore& SyncStack::store() const { return built(_store); }
SyncNode& SyncStack::node() const { return built(_node); }
FileLibrary& SyncStack::files() const { return built(_files); }
FileTransfer& SyncStack::transfer() const { return built(_transfer); }
DesktopGate& SyncStack::gate() const { return built(_gate); }

const DeviceIdentity& SyncStack::identity() const {
    if (!_identity) throw StateError(QStringLiteral("sync has not started"));
    return *_identity;
}

bool SyncStack::storeOpen() const { return _store && _store->isOpen(); }

void SyncStack::setIdentity(DeviceIdentity identity) { _identity = std::move(identity); }
void SyncStack::setStore(std::unique_ptr<SyncStore> store) { setOnce(_store, std::move(store), "store"); }
void SyncStack::setFiles(std::unique_ptr<FileLibrary> files) { setOnce(_files, std::move(files), "files"); }
void SyncStack::setGate(std::unique_ptr<DesktopGate> gate) { setOnce(_gate, std::move(gate), "gate"); }
void SyncStack::setNode(std::unique_ptr<SyncNode> node) { setOnce(_node, std::move(node), "node"); }
void SyncStack::setTransfer(std::unique_ptr<FileTransfer> transfer) {
    setOnce(_transfer, std::move(transfer), "transfer");
}

}  // namespace orlun
