#pragma once
// SyncStack: what the sync base's start builds and its stop takes down, shared by the
// base's services: the clock, the folder and media libraries (either may be null), the data
// and receive folders, the device identity, the store, the file library, the gate, the node
// and the file transfer, whether sync has started and listens, the user's pause, the stop
// epoch and the selection version. Each built piece is made once; before that its accessor
// throws StateError "sync has not started".
//
// Thread: the main loop.

#include "core/clock.h"
#include "sync/transport/device_identity.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace orlun {

class DesktopGate;
class FileLibrary;
class FileTransfer;
class FolderLibrary;
class MediaLibrary;
class SyncNode;
class SyncStore;

class SyncStack {
public:
    // `changed` tells the base's observers that something they show changed.
    SyncStack(Clock& clock, FolderLibrary* folderLibrary, MediaLibrary* mediaLibrary,
              std::function<void()> changed);
    // Takes the built pieces down (takeDown).
    ~SyncStack();
    SyncStack(const SyncStack&) = delete;
    SyncStack& operator=(const SyncStack&) = delete;

    Clock& clock() const noexcept { return *_clock; }
    FolderLibrary* folderLibrary() const noexcept { return _folderLibrary; }
    MediaLibrary* mediaLibrary() const noexcept { return _mediaLibrary; }
    QDateTime now() const;
    void notifyChanged() const { _changed(); }

    // ---- the built pieces ----
    SyncStore& store() const;
    SyncNode& node() const;
    FileLibrary& files() const;
    FileTransfer& transfer() const;
    DesktopGate& gate() const;
    const DeviceIdentity& identity() const;
    // Whether the piece is made: work that may run before start or after stop asks first.
    bool hasStore() const noexcept { return bool(_store); }
    bool hasNode() const noexcept { return bool(_node); }
    bool hasFiles() const noexcept { return bool(_files); }
    bool hasTransfer() const noexcept { return bool(_transfer); }
    // The store is made and not closed by stop.
    bool storeOpen() const;

    // Takes the built pieces down in reverse order (the transfer and node refer to the gate
    // and the file library) and closes the store. The owner calls it while what listens to
    // the pieces still lives.
    void takeDown();
    // Start makes each piece once; a second one throws StateError.
    void setIdentity(DeviceIdentity identity);
    void setStore(std::unique_ptr<SyncStore> store);
    void setFiles(std::unique_ptr<FileLibrary> files);
    void setGate(std::unique_ptr<DesktopGate> gate);
    void setNode(std::unique_ptr<SyncNode> node);
    void setTransfer(std::unique_ptr<FileTransfer> transfer);

    // ---- shared state ----
    QString dataDir;
    QString receiveDir;
    bool started = false;
    bool listening = false;
    // The user paused sync on this computer.
    bool paused = false;
    // Bumped by stop: timers and work started before it see a different value and do nothing.
    quint64 epoch = 0;
    // Bumped whenever what the devices get or hold may have changed; the screen caches
    // follow it.
    int selectionVersion = 0;

private:
    Clock* _clock;
    FolderLibrary* _folderLibrary;
    MediaLibrary* _mediaLibrary;
    std::function<void()> _changed;
    std::optional<DeviceIdentity> _identity;
    std::unique_ptr<SyncStore> _store;
    std::unique_ptr<FileLibrary> _files;
    std::unique_ptr<DesktopGate> _gate;
    std::unique_ptr<SyncNode> _node;
    std::unique_ptr<FileTransfer> _transfer;
};

}  // namespace orlun
