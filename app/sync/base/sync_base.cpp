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
#include "sync/base/sync_base_links.h"
#include "sync/transport/http_request.h"
#include "sync/transport/sync_control.h"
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
      _deviceName(std::move(deviceName)),
      _options(std::move(options)),
      _stack(_options.clock ? *_options.clock : Clock::system(), folderLibrary, mediaLibrary,
             [this] { _notify(); }) {
    if (!_deviceName) throw ArgumentError(QStringLiteral("the sync base needs the device name source"));
    _stack.paused = _options.paused;
    _createLibrarySync();
    _selections = std::make_unique<DeviceSelections>(_stack, *_indexer);
    _bookkeeping = std::make_unique<SongBookkeeping>(_stack, *_selections, *_indexer, *_libraryLyrics,
                                                     _options.onLyricsDropped,
                                                     [this] { startDetached(_rounds->syncBasesNow()); });
    _activity = std::make_unique<PeerActivity>(_stack, *_selections);
    _sessions = std::make_unique<PeerSessions>(
        _stack, *_activity, *_selections, _options.onFileChanged, [this] { _releasePlaylistHold(); },
        [this] { startDetached(_rounds->syncBasesNow()); });
    _rounds = std::make_unique<DesktopRounds>(
        _stack, *_bonjour, *_sessions, *_activity, _options.roundTransfer,
        [this](const QString& peerId) { return _pairing->awaitingCode(peerId); },
        [this](const QString& peerId) {
            // Playlists held back for the first round go now; a code the peer confirmed is done.
            _releasePlaylistHold();
            if (!_pairing->awaitingCode(peerId) && _pairing->readerCodes.erase(peerId) > 0) {
                _sessions->applyHold(true);
            }
        });
    _pairingHost = std::make_unique<PairingHost>(*this);
    _pairing = std::make_unique<DevicePairing>(_stack, *_selections, *_pairingHost, _addresses);
}

SyncBase::~SyncBase() {
    ++_stack.epoch;
    _rounds->stop();
    _sessions->stop();
    _pairing.reset();
    _stack.takeDown();
}

SyncStore& SyncBase::store() const { return _stack.store(); }
SyncNode& SyncBase::node() const { return _stack.node(); }
FileLibrary& SyncBase::files() const { return _stack.files(); }
FileTransfer& SyncBase::transfer() const { return _stack.transfer(); }
DesktopGate& SyncBase::gate() const { return _stack.gate(); }
const DeviceIdentity& SyncBase::identity() const { return _stack.identity(); }

QString SyncBase::_join(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

void SyncBase::_notify() { notifyChanged(); }

QCoro::Task<> SyncBase::_backupDatabase() {
    const QString dir = _stack.dataDir;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(_stack.clock().nowMs(), Qt::UTC);
    auto work = runInWorker([dir, now] { SyncBackup::run(dir, now); });
    co_await std::move(work);
}

QCoro::Task<> SyncBase::start() {
    // A second start fails here, before anything is made.
    if (!_stack.dataDir.isEmpty()) throw StateError(QStringLiteral("sync was already started once"));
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
    const QString supportDir = _makeDataDir();
    // The base may go (the program quits) while a step below waits: then the start ends
    // there and touches nothing of it.
    QPointer<SyncBase> self(this);
    auto backup = _backupDatabase();
    co_await std::move(backup);
    if (!self) co_return;
    _openDevice();
    auto naming = _nameDevice();
    co_await std::move(naming);
    if (!self) co_return;
    _chooseReceiveDir(supportDir);
    _buildFilesAndNode();
    // Answers kept from older versions are settled before the transfer reads them.
    _markOldBasesChosen();
    _resolveOldAnswers();
    _buildTransfer();
    auto listening = _listenAndAdvertise();
    co_await std::move(listening);
    if (!self) co_return;
    _followNodeEvents();
    _stack.started = true;
    _notify();
    _rounds->arm();
    _startLibrarySync();
    // Partial files a former run left behind.
    try {
        _stack.transfer().cleanPartials();
    } catch (...) {
    }
}

QString SyncBase::_makeDataDir() {
    QString supportDir;
    if (_options.dataDir.isEmpty()) {
        supportDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (supportDir.isEmpty()) {
            throw PlatformError(QStringLiteral("no_support_dir"),
                                QStringLiteral("アプリのデータフォルダがない"));
        }
        _stack.dataDir = _join(supportDir, QStringLiteral("sync"));
    } else {
        _stack.dataDir = _options.dataDir;
        supportDir = QFileInfo(_stack.dataDir).absolutePath();
    }
    if (!QDir().mkpath(_stack.dataDir)) {
        throw PlatformError(QStringLiteral("sync_dir"), QStringLiteral("同期のフォルダを作れない: ") + _stack.dataDir);
    }
    return supportDir;
}

void SyncBase::_openDevice() {
    // Renewed when a peer showed that our data was reset.
    SyncDevice device = SyncDevice::open(_stack.dataDir, _stack.clock());
    const QString marker = _join(_stack.dataDir, kRenewMarker);
    if (QFileInfo::exists(marker)) {
        device = SyncDevice::renew(_stack.dataDir, device, _stack.clock());
        QFile::remove(marker);
    }
    _stack.setIdentity(device.identity);
    _stack.setStore(std::move(device.store));
    if (device.renewal && *device.renewal != DeviceRenewal::created) {
        _renewal = device.renewal;
        _stack.store().localSet(base_keys::kPlaylistHold, renewalName(*device.renewal));
    }
}

QCoro::Task<> SyncBase::_nameDevice() {
    if (_stack.store().devices().hasDeviceName(_stack.identity().deviceId())) co_return;
    QPointer<SyncBase> self(this);
    auto ask = _deviceName();
    QString name = (co_await std::move(ask)).trimmed();
    if (!self) co_return;
    if (name.isEmpty()) name = QSysInfo::machineHostName();
    _stack.store().devices().setDeviceName(name);
}

void SyncBase::_chooseReceiveDir(const QString& supportDir) {
    FolderLibrary* folders = _stack.folderLibrary();
    std::optional<QString> firstMusicDir;
    if (folders && !folders->musicDirs().isEmpty()) firstMusicDir = folders->musicDirs().first();
    SyncStore* store = &_stack.store();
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
                                           _options.configuredReceiveDir, supportDir);
    _stack.receiveDir = decision.dir;
    if (decision.persist && _options.setReceiveDirHook) _options.setReceiveDirHook(_stack.receiveDir);
    if (folders) startDetached(folders->setExtraDirs({_stack.receiveDir}));
}

void SyncBase::_buildFilesAndNode() {
    _stack.setFiles(std::make_unique<FileLibrary>(_stack.store(), _join(_stack.receiveDir, QStringLiteral(".partial")),
                                                  _stack.receiveDir, &_stack.clock()));
    FileLibrary& files = _stack.files();
    if (_options.replaceOwnedHook) {
        files.replaceOwnedFile = _options.replaceOwnedHook;
        files.replaceOwnedLyricsFile = _options.replaceOwnedHook;
    }
    files.onOwnedReplaced = [this](const QString& trackId, const QString& path, const QString& fileHash) {
        _onOwnedReplaced(trackId, path, fileHash);
    };
    files.onReclaimed = [this](const QString&, const QString& path) {
        if (_options.onFileChanged) _options.onFileChanged(path);
        _notify();
    };
    _stack.setGate(std::make_unique<DesktopGate>(_stack, *_sessions));
    SyncNode::Options nodeOptions;
    nodeOptions.clock = &_stack.clock();
    nodeOptions.port = _options.port;
    _stack.setNode(std::make_unique<SyncNode>(_stack.gate(), _stack.identity(), _stack.store(), nodeOptions));
    _pairing->start();
}

void SyncBase::_buildTransfer() {
    // The transfer mirrors the computers whose files this one keeps.
    std::set<QString> mirrorFrom;
    for (const auto& peer : _stack.node().book().all()) {
        if (peer.role == QLatin1String("base") && _pairing->keepsFilesOf(peer.deviceId)) mirrorFrom.insert(peer.deviceId);
    }
    _stack.setTransfer(std::make_unique<FileTransfer>(_stack.node(), _stack.files(), mirrorFrom));
    // Its events, the holds, the route observer and the saved statistics.
    connect(&_stack.transfer(), &FileTransfer::events, _sessions.get(), &PeerSessions::onTransferEvent);
    connect(&_stack.node(), &SyncNode::serverSessions, _sessions.get(), &PeerSessions::onServerSession);
    _sessions->applyHold(false);
    _observerRoute = _stack.node().routes().prepend([this](HttpRequest& request, const Peer& peer) -> QCoro::Task<bool> {
        _observe(request.path(), peer.deviceId);
        co_return false;
    });
    _activity->loadStats();
}

QCoro::Task<> SyncBase::_listenAndAdvertise() {
    QPointer<SyncBase> self(this);
    _stack.listening = true;
    auto listen = _stack.node().listen(_options.bind);
    const quint16 port = co_await std::move(listen);
    if (!self) co_return;
    _port = port;
    _addresses.clear();
    for (const auto& address : MdnsDiscovery::usableAddresses(QAbstractSocket::IPv4Protocol)) {
        _addresses.append(address.toString());
    }
    try {
        auto advertise = _bonjour->advertise(_stack.identity().deviceId(), *_port);
        co_await std::move(advertise);
    } catch (...) {
        // Peers still reach this device by their pairing data.
    }
}

void SyncBase::_followNodeEvents() {
    SyncNode* node = &_stack.node();
    connect(node, &SyncNode::onPeerDataChanged, this, [this](const QString& peerId) {
        _pairing->onPeerChanged(peerId);
        if (_stack.started) _notify();
    });
    connect(node, &SyncNode::onSelfReset, this, [this](const QString&) { _onSelfReset(); });
    connect(node, &SyncNode::onCompatibilityChanged, this, [this](const QString&) { _notify(); });
    connect(node, &SyncNode::onPeerHoldChanged, this, [this](const QString& peerId) {
        _sessions->pausedByPeer.remove(peerId);
        _notify();
    });
    if (_stack.files().lyricsChanges) {
        _lyricsConnection = connect(_stack.files().lyricsChanges.get(), &LyricsChangeSource::changed, this,
                                    [this](const QString& trackId) {
                                        if (_stack.started) _bookkeeping->onLyricsChange(trackId);
                                    });
    }
}

void SyncBase::_onSelfReset() {
    QFile marker(_join(_stack.dataDir, kRenewMarker));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        marker.write(_stack.now().toString(Qt::ISODateWithMs).toUtf8());
        marker.close();
    }
    if (!_restartNeeded) {
        _restartNeeded = true;
        _notify();
    }
}

void SyncBase::_observe(const QString& path, const QString& peerId) {
    if (path.startsWith(QLatin1String("/orlun/v1/files/"))) _activity->statsOf(peerId).lastSeen = _stack.now();
}

void SyncBase::_markOldBasesChosen() {
    if (_stack.store().localGet(base_keys::kBaseChosenMigrated)) return;
    {
        for (const auto& peer : _stack.node().book().all()) {
            if (peer.role == QLatin1String("base") && peer.initialSyncDone) {
                _stack.store().localSet(base_keys::kBaseChosen + peer.deviceId, QStringLiteral("old"));
            }
        }
        _stack.store().localSet(base_keys::kBaseChosenMigrated, QStringLiteral("1"));
    }
}

void SyncBase::_resolveOldAnswers() {
    if (_stack.store().localGet(base_keys::kBaseChosenOldResolved)) return;
    {
        for (const auto& peer : _stack.node().book().all()) {
            if (_stack.store().localGet(base_keys::kBaseChosen + peer.deviceId) == QStringLiteral("old")) {
                _stack.store().localSet(base_keys::kBaseChosen + peer.deviceId,
                                 _options.mirrorPeerBases ? QStringLiteral("1") : QStringLiteral("0"));
            }
        }
        _stack.store().localSet(base_keys::kBaseChosenOldResolved, QStringLiteral("1"));
    }
}

void SyncBase::setPaused(bool on) {
    if (on == _stack.paused) return;
    _stack.paused = on;
    if (_stack.started) {
        _sessions->applyHold(true);
        _pairing->pausedChanged(on);
        if (on) _sessions->pauseOutgoing();
    }
    _notify();
    if (!on) startDetached(_rounds->syncBasesNow());
}

void SyncBase::attachMirror(PlaylistMirror* mirror) {
    _mirror = mirror;
    if (mirror) connect(mirror, &Observable::changed, this, &SyncBase::_notify);
}

void SyncBase::_releasePlaylistHold() {
    if (!_stack.hasStore() || !_stack.store().localGet(base_keys::kPlaylistHold)) return;
    _stack.store().localSet(base_keys::kPlaylistHold, std::nullopt);
    if (_mirror) _mirror->syncNow();
}

QCoro::Task<> SyncBase::stop() {
    if (!_stack.started) co_return;
    _stack.started = false;
    ++_stack.epoch;  // timers and handlers started before now do nothing any more
    _rounds->stop();
    _sessions->stop();
    _pairing->stop();
    if (_mirror) _mirror->stop();
    _bookkeeping->stop();
    if (_lyricsConnection) disconnect(_lyricsConnection);
    _stopLibrarySync();
    if (_stack.listening) {
        try {
            auto withdraw = _bonjour->stop();
            co_await std::move(withdraw);
        } catch (...) {
        }
    }
    auto closeTransfer = _stack.transfer().close();
    co_await std::move(closeTransfer);
    _stack.node().routes().remove(_observerRoute);
    auto closeNode = _stack.node().close();
    co_await std::move(closeNode);
    _stack.store().close();
}

}  // namespace orlun
