#include "sync/base/sync_base.h"

#include "core/async.h"
#include "core/errors.h"
#include "library/folder_library.h"
#include "library/receive_dir.h"
#include "sync/base/base_keys.h"
#include "sync/base/service_advertiser.h"
#include "sync/base/playlist_mirror.h"
#include "sync/base/desktop_gate.h"
#include "sync/base/library_indexer.h"
#include "sync/base/library_lyrics.h"
#include "sync/base/library_removal.h"
#include "sync/base/peer_trash.h"
#include "sync/base/sync_backup.h"
#include "sync/transport/http_request.h"
#include "sync/node/mdns_discovery.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/file_transfer.h"
#include "sync/transfer/local_file_record.h"
#include "sync/transfer/lyrics_change_source.h"
#include "sync/transfer/transfer_event.h"

#include <QPointer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimeZone>

namespace orlun {

namespace {

const QString kRenewMarker = QStringLiteral("renew_requested");

QString renewalName(DeviceRenewal renewal) {
    return deviceRenewalText(renewal).section(QLatin1Char('.'), -1);
}

}  // namespace

SyncBase::SyncBase(ServiceAdvertiser& bonjour, FolderLibrary* folderLibrary, MediaLibrary* mediaLibrary,
                   DeviceNameSource deviceName, Options options, QObject* parent)
    : Observable(parent),
      _bonjour(&bonjour),
      _folderLibrary(folderLibrary),
      _mediaLibrary(mediaLibrary),
      _clock(options.clock ? options.clock : &Clock::system()),
      _deviceName(std::move(deviceName)),
      _options(std::move(options)) {
    if (!_deviceName) throw ArgumentError(QStringLiteral("the sync base needs the device name source"));
    _createLibrarySync();
}

SyncBase::~SyncBase() {
    ++_epoch;
    _roundTimer.reset();
    _firstRoundTimer.reset();
    _yieldTimers.clear();
    _markTimers.clear();
    _stopPairing();
    _pairing.reset();
    // The transfer and node refer to the gate and the file library: go in reverse order.
    _transfer.reset();
    _node.reset();
    _gate.reset();
    _files.reset();
    if (_store) _store->close();
}

template <typename T>
void SyncBase::_setOnce(std::unique_ptr<T>& field, std::unique_ptr<T> value, const char* name) {
    if (field) throw StateError(QStringLiteral("already set: ") + QLatin1String(name));
    field = std::move(value);
}

SyncStore& SyncBase::store() const {
    if (!_store) throw StateError(QStringLiteral("sync has not started"));
    return *_store;
}
SyncNode& SyncBase::node() const {
    if (!_node) throw StateError(QStringLiteral("sync has not started"));
    return *_node;
}
FileLibrary& SyncBase::files() const {
    if (!_files) throw StateError(QStringLiteral("sync has not started"));
    return *_files;
}
FileTransfer& SyncBase::transfer() const {
    if (!_transfer) throw StateError(QStringLiteral("sync has not started"));
    return *_transfer;
}
DesktopGate& SyncBase::gate() const {
    if (!_gate) throw StateError(QStringLiteral("sync has not started"));
    return *_gate;
}
const DeviceIdentity& SyncBase::identity() const {
    if (!_identity) throw StateError(QStringLiteral("sync has not started"));
    return *_identity;
}

QString SyncBase::_join(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

QDateTime SyncBase::_now() const {
    return QDateTime::fromMSecsSinceEpoch(_clock->nowMs());
}

void SyncBase::_notify() { notifyChanged(); }

QCoro::Task<> SyncBase::_backupDatabase() {
    const QString dir = _dataDir;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(_clock->nowMs(), Qt::UTC);
    auto work = runInWorker([dir, now] { SyncBackup::run(dir, now); });
    co_await std::move(work);
}

QCoro::Task<> SyncBase::start() {
    // A second start fails here, before anything is made.
    if (!_dataDir.isEmpty()) throw StateError(QStringLiteral("sync was already started once"));
    QPointer<SyncBase> self(this);
    try {
        auto starting = _start();
        co_await std::move(starting);
    } catch (const std::exception& e) {
        // The sync status says why sync is off.
        if (self) {
            _startError = QString::fromUtf8(e.what());
            _notify();
        }
        throw;
    }
}

QCoro::Task<> SyncBase::_start() {
    // The sync folder.
    QString supportDir;
    if (_options.dataDir.isEmpty()) {
        supportDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (supportDir.isEmpty()) {
            throw PlatformError(QStringLiteral("no_support_dir"),
                                QStringLiteral("アプリのデータフォルダがない"));
        }
        _dataDir = _join(supportDir, QStringLiteral("sync"));
    } else {
        _dataDir = _options.dataDir;
        supportDir = QFileInfo(_dataDir).absolutePath();
    }
    if (!QDir().mkpath(_dataDir)) {
        throw PlatformError(QStringLiteral("sync_dir"), QStringLiteral("同期のフォルダを作れない: ") + _dataDir);
    }
    // The base may go (the program quits) while a step below waits: then the start ends
    // there and touches nothing of it.
    QPointer<SyncBase> self(this);
    // The backup of the database.
    auto backup = _backupDatabase();
    co_await std::move(backup);
    if (!self) co_return;

    // The device, renewed when a peer showed that our data was reset.
    SyncDevice device = SyncDevice::open(_dataDir, *_clock);
    const QString marker = _join(_dataDir, kRenewMarker);
    if (QFileInfo::exists(marker)) {
        device = SyncDevice::renew(_dataDir, device, *_clock);
        QFile::remove(marker);
    }
    _identity = device.identity;
    _setOnce(_store, std::move(device.store), "store");
    if (device.renewal && *device.renewal != DeviceRenewal::created) {
        _renewal = device.renewal;
        _store->localSet(base_keys::kPlaylistHold, renewalName(*device.renewal));
    }
    // This device's name.
    if (!_store->devices().hasDeviceName(_identity->deviceId())) {
        auto ask = _deviceName();
        QString name = (co_await std::move(ask)).trimmed();
        if (!self) co_return;
        if (name.isEmpty()) name = QSysInfo::machineHostName();
        _store->devices().setDeviceName(name);
    }
    // The receive folder.
    std::optional<QString> firstMusicDir;
    if (_folderLibrary && !_folderLibrary->musicDirs().isEmpty()) firstMusicDir = _folderLibrary->musicDirs().first();
    SyncStore* store = _store.get();
    const auto receivedUnder = [store](const QString& prefix) {
        for (const auto& [key, value] : store->localList(base_keys::kFileRecord)) {
            try {
                const auto record = LocalFileRecord::decode(value);
                if (record.owned) continue;
                const QString path = QString(record.path).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
                if (path.startsWith(prefix)) return true;
            } catch (const FormatException&) {
                // an unreadable record names no folder
            }
        }
        return false;
    };
    const auto decision = decideReceiveDir(firstMusicDir, receivedUnder,
                                           QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
                                           configuredReceiveDir, supportDir);
    _receiveDir = decision.dir;
    if (decision.persist && setReceiveDirHook) setReceiveDirHook(_receiveDir);
    if (_folderLibrary) startDetached(_folderLibrary->setExtraDirs({_receiveDir}));

    // File library, gate, node.
    _setOnce(_files, std::make_unique<FileLibrary>(*_store, _join(_receiveDir, QStringLiteral(".partial")),
                                                   _receiveDir, _clock),
             "files");
    if (replaceOwnedHook) {
        _files->replaceOwnedFile = replaceOwnedHook;
        _files->replaceOwnedLyricsFile = replaceOwnedHook;
    }
    _files->onOwnedReplaced = [this](const QString& trackId, const QString& path, const QString& fileHash) {
        _onOwnedReplaced(trackId, path, fileHash);
    };
    _files->onReclaimed = [this](const QString&, const QString& path) {
        if (onFileChanged) onFileChanged(path);
        _notify();
    };
    _setOnce(_gate, std::make_unique<DesktopGate>(*this), "gate");
    SyncNode::Options nodeOptions;
    nodeOptions.clock = _clock;
    nodeOptions.port = _options.port;
    _setOnce(_node, std::make_unique<SyncNode>(*_gate, *_identity, *_store, nodeOptions), "node");
    _startPairing();

    // Migrations, then the transfer with the computers to mirror.
    _markOldBasesChosen();
    _resolveOldAnswers();
    std::set<QString> mirrorFrom;
    for (const auto& peer : _node->book().all()) {
        if (peer.role == QLatin1String("base") && keepsFilesOf(peer.deviceId)) mirrorFrom.insert(peer.deviceId);
    }
    _setOnce(_transfer, std::make_unique<FileTransfer>(*_node, *_files, mirrorFrom), "transfer");

    // Event sources, holds, the route observer, statistics.
    connect(_transfer.get(), &FileTransfer::events, this, &SyncBase::_onTransferEvent);
    connect(_node.get(), &SyncNode::serverSessions, this, &SyncBase::_onServerSession);
    _applyHold(false);
    _observerRoute = _node->routes().prepend([this](HttpRequest& request, const Peer& peer) -> QCoro::Task<bool> {
        _observe(request.path(), peer.deviceId);
        co_return false;
    });
    _loadStats();

    // Listen, addresses, advertise.
    _listening = true;
    auto listen = _node->listen(_options.bind);
    const quint16 port = co_await std::move(listen);
    if (!self) co_return;
    _port = port;
    _addresses.clear();
    for (const auto& address : MdnsDiscovery::usableAddresses(QAbstractSocket::IPv4Protocol)) {
        _addresses.append(address.toString());
    }
    try {
        auto advertise = _bonjour->advertise(_identity->deviceId(), *_port);
        co_await std::move(advertise);
    } catch (...) {
        // Peers still reach this device by their pairing data.
    }
    if (!self) co_return;

    // Node events.
    connect(_node.get(), &SyncNode::onPeerDataChanged, this, [this](const QString& peerId) {
        _onPeerChanged(peerId);
        if (_started) _notify();
    });
    connect(_node.get(), &SyncNode::onSelfReset, this, [this](const QString&) { _onSelfReset(); });
    connect(_node.get(), &SyncNode::onCompatibilityChanged, this, [this](const QString&) { _notify(); });
    connect(_node.get(), &SyncNode::onPeerHoldChanged, this, [this](const QString& peerId) {
        pausedByPeer.remove(peerId);
        _notify();
    });
    // Lyrics changes.
    if (_files->lyricsChanges) {
        _lyricsConnection = connect(_files->lyricsChanges.get(), &LyricsChangeSource::changed, this,
                                    [this](const QString& trackId) {
                                        if (_started) _onLyricsChange(trackId);
                                    });
    }

    // Started, the round timers.
    _started = true;
    _notify();
    const quint64 epoch = _epoch;
    _roundTimer = std::make_unique<ClockTimer>(*_clock);
    _roundTimer->startRepeating(kRoundPeriodMs, [this, epoch] {
        if (epoch == _epoch && _started) startDetached(syncBasesNow());
    });
    _runRoundSoon(kFirstRoundMs);
    // 24, 29-30: the media library, revived paths, the first indexing pass.
    _startLibrarySync();
    // Stale partial files.
    try {
        _transfer->cleanPartials();
    } catch (...) {
    }
}

void SyncBase::_runRoundSoon(qint64 delayMs) {
    const quint64 epoch = _epoch;
    if (!_firstRoundTimer) _firstRoundTimer = std::make_unique<ClockTimer>(*_clock);
    _firstRoundTimer->start(delayMs, [this, epoch] {
        if (epoch == _epoch && _started) startDetached(syncBasesNow());
    });
}

void SyncBase::_onSelfReset() {
    QFile marker(_join(_dataDir, kRenewMarker));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        marker.write(_now().toString(Qt::ISODateWithMs).toUtf8());
        marker.close();
    }
    if (!_restartNeeded) {
        _restartNeeded = true;
        _notify();
    }
}

void SyncBase::_observe(const QString& path, const QString& peerId) {
    if (path.startsWith(QLatin1String("/orlun/v1/files/"))) _statsOf(peerId).lastSeen = _now();
}

void SyncBase::_markOldBasesChosen() {
    if (_store->localGet(base_keys::kBaseChosenMigrated)) return;
    {
        for (const auto& peer : _node->book().all()) {
            if (peer.role == QLatin1String("base") && peer.initialSyncDone) {
                _store->localSet(base_keys::kBaseChosen + peer.deviceId, QStringLiteral("old"));
            }
        }
        _store->localSet(base_keys::kBaseChosenMigrated, QStringLiteral("1"));
    }
}

void SyncBase::_resolveOldAnswers() {
    if (_store->localGet(base_keys::kBaseChosenOldResolved)) return;
    {
        for (const auto& peer : _node->book().all()) {
            if (_store->localGet(base_keys::kBaseChosen + peer.deviceId) == QStringLiteral("old")) {
                _store->localSet(base_keys::kBaseChosen + peer.deviceId,
                                 mirrorPeerBases ? QStringLiteral("1") : QStringLiteral("0"));
            }
        }
        _store->localSet(base_keys::kBaseChosenOldResolved, QStringLiteral("1"));
    }
}

bool SyncBase::keepsFilesOf(const QString& peerId) {
    return _store && _store->localGet(base_keys::kBaseChosen + peerId) == QStringLiteral("1");
}

void SyncBase::attachMirror(PlaylistMirror* mirror) {
    _mirror = mirror;
    if (mirror) connect(mirror, &Observable::changed, this, &SyncBase::_notify);
}

void SyncBase::_releasePlaylistHold() {
    if (!_store || !_store->localGet(base_keys::kPlaylistHold)) return;
    _store->localSet(base_keys::kPlaylistHold, std::nullopt);
    if (_mirror) _mirror->syncNow();
}

QCoro::Task<> SyncBase::stop() {
    if (!_started) co_return;
    _started = false;
    ++_epoch;  // timers and handlers started before now do nothing any more
    _roundTimer.reset();
    _firstRoundTimer.reset();
    cancelledIncoming.clear();
    readerCodes.clear();
    _stopPairing();
    _yieldTimers.clear();
    _markTimers.clear();
    if (_mirror) _mirror->stop();
    _stopBookkeeping();
    if (_lyricsConnection) disconnect(_lyricsConnection);
    _stopLibrarySync();
    if (_listening) {
        try {
            auto withdraw = _bonjour->stop();
            co_await std::move(withdraw);
        } catch (...) {
        }
    }
    if (_roundControl) _roundControl = nullptr;
    auto closeTransfer = _transfer->close();
    co_await std::move(closeTransfer);
    _node->routes().remove(_observerRoute);
    auto closeNode = _node->close();
    co_await std::move(closeNode);
    _store->close();
}

}  // namespace orlun
