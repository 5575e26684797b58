/*
 * Brings sync up as one chain of steps on the main loop, each leaving in the base's stack what the
 * next ones need: data folder, device, receive folder, file library, gate, node, transfer, and
 * last the open port. `run` wraps the chain and records a failure for the screens before passing
 * it on. The steps that wait hand control back to the loop, so the base may be gone when they
 * resume; a QPointer is checked before anything of it is touched. Requests to renew the device
 * travel between runs as a marker file in the data folder.
 */
#include "sync/base/sync_starter.h"

#include "core/async.h"
#include "core/errors.h"
#include "library/folder_library.h"
#include "library/receive_dir.h"
#include "sync/base/base_keys.h"
#include "sync/base/desktop_gate.h"
#include "sync/base/service_advertiser.h"
#include "sync/base/sync_backup.h"
#include "sync/node/mdns_discovery.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/file_transfer.h"
#include "sync/transfer/local_file_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

namespace orlun {

namespace {

// Adds a slash only when the folder doesn't already end in one of either kind: "C:\Music\" and "a"
// give "C:\Music\a", while "/data" and "sync" give "/data/sync".
QString joinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Keeps what follows the last dot, so "a.b.c" gives "c"; a text without a dot is kept whole.
QString renewalName(DeviceRenewal renewal) {
    return deviceRenewalText(renewal).section(QLatin1Char('.'), -1);
}

// The file beside the data whose presence asks the next start to renew the device.
QString renewMarker(const QString& dataDir) { return joinPath(dataDir, QStringLiteral("renew_requested")); }

}  // namespace

SyncBase::Starter::Starter(SyncBase& base, ServiceAdvertiser& bonjour, DeviceNameSource deviceName)
    : _base(base), _bonjour(bonjour), _deviceName(std::move(deviceName)) {
    if (!_deviceName) throw ArgumentError(QStringLiteral("the sync base needs the device name source"));
}

// The starter belongs to the base, so `_state` is gone as soon as the base is. That is why the
// handler checks `alive` even before storing the error text. The exception goes on to the caller
// either way.
QCoro::Task<> SyncBase::Starter::run() {
    QPointer<SyncBase> alive(&_base);
    try {
        auto steps = runSteps();
        co_await std::move(steps);
    } catch (const std::exception& e) {
        // The sync status says why sync is off.
        if (alive) {
            _state.error = QString::fromUtf8(e.what());
            _base._notify();
        }
        throw;
    }
}

// The order matters: each step reads from the stack what earlier ones put there, and an accessor
// used too soon throws. `started` turns true only after the node listens and its events are
// followed, and before the notice, so observers that react to it already see a started sync.
QCoro::Task<> SyncBase::Starter::runSteps() {
    const QString supportDir = makeDataDir();
    // The base may go (the program quits) while a step below waits: then the start ends
    // there and touches nothing of it.
    QPointer<SyncBase> alive(&_base);
    // Comes before openDevice, so the backup runs before this start opens the store or renews the
    // device.
    auto backup = backupDatabase();
    co_await std::move(backup);
    if (!alive) co_return;
    openDevice();
    auto naming = nameDevice();
    co_await std::move(naming);
    if (!alive) co_return;
    chooseReceiveDir(supportDir);
    buildFilesAndNode();
    markOldBasesChosen();
    resolveOldAnswers();
    buildTransfer();
    auto listening = listenAndAdvertise();
    co_await std::move(listening);
    if (!alive) co_return;
    followNodeEvents();
    _base._stack.started = true;
    _base._notify();
    _base._rounds->arm();
    _base._library->start();
    // Partial files a former run left behind.
    try {
        // Clearing leftovers is optional work: a failure here is dropped and sync stays started.
        _base._stack.transfer().cleanPartials();
    } catch (...) {
    }
}

QCoro::Task<> SyncBase::Starter::withdraw() {
    try {
        auto withdrawing = _bonjour.stop();
        co_await std::move(withdrawing);
    } catch (...) {
    }
}

// The marker outlives the program, which is how the request reaches openDevice in a later run;
// only its presence is tested there, not the time written in it. Repeated signals rewrite the
// file, but observers are told just once, when the flag first changes.
void SyncBase::Starter::onSelfReset() {
    SyncStack& stack = _base._stack;
    QFile marker(renewMarker(stack.dataDir));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        marker.write(stack.now().toString(Qt::ISODateWithMs).toUtf8());
        marker.close();
    }
    if (!_state.restartNeeded) {
        _state.restartNeeded = true;
        _base._notify();
    }
}

// The answer is the parent of the data folder in both cases. By default the support folder is
// answered and its "sync" subfolder holds the data; with a configured "/data/app/sync" the answer
// is "/data/app". mkpath also makes missing parents and succeeds when the folder already exists.
QString SyncBase::Starter::makeDataDir() {
    SyncStack& stack = _base._stack;
    const SyncBaseOptions& options = _base._options;
    QString supportDir;
    if (options.dataDir.isEmpty()) {
        supportDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (supportDir.isEmpty()) {
            throw PlatformError(QStringLiteral("no_support_dir"),
                                QStringLiteral("アプリのデータフォルダがない"));
        }
        stack.dataDir = joinPath(supportDir, QStringLiteral("sync"));
    } else {
        stack.dataDir = options.dataDir;
        supportDir = QFileInfo(stack.dataDir).absolutePath();
    }
    if (!QDir().mkpath(stack.dataDir)) {
        throw PlatformError(QStringLiteral("sync_dir"), QStringLiteral("同期のフォルダを作れない: ") + stack.dataDir);
    }
    return supportDir;
}

QCoro::Task<> SyncBase::Starter::backupDatabase() {
    const QString dir = _base._stack.dataDir;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(_base._stack.clock().nowMs(), Qt::UTC);
    // The worker gets its own copies of the folder and time, so it reads nothing of the base,
    // which may be destroyed while the backup still runs.
    auto work = runInWorker([dir, now] { SyncBackup::run(dir, now); });
    co_await std::move(work);
}

void SyncBase::Starter::openDevice() {
    SyncStack& stack = _base._stack;
    // Renewed when a peer showed that our data was reset.
    SyncDevice device = SyncDevice::open(stack.dataDir, stack.clock());
    const QString marker = renewMarker(stack.dataDir);
    if (QFileInfo::exists(marker)) {
        // The marker is removed only after renew has returned. If renew throws, the marker stays
        // and the next start tries again.
        device = SyncDevice::renew(stack.dataDir, device, stack.clock());
        QFile::remove(marker);
    }
    stack.setIdentity(device.identity);
    stack.setStore(std::move(device.store));
    // A device made anew is not reported as a renewal. For the other kinds the short name is also
    // saved in the store, where it lasts beyond this run, unlike `_state`.
    if (device.renewal && *device.renewal != DeviceRenewal::created) {
        _state.renewal = device.renewal;
        stack.store().localSet(base_keys::kPlaylistHold, renewalName(*device.renewal));
    }
}

// Asks for a name only while the store has none for this device, so a name already stored is left
// alone on later starts. An answer that is empty after trimming falls back to the machine's host
// name. `stack` is part of the base, so it may be used after the wait only once `alive` has been
// checked.
QCoro::Task<> SyncBase::Starter::nameDevice() {
    SyncStack& stack = _base._stack;
    if (stack.store().devices().hasDeviceName(stack.identity().deviceId())) co_return;
    QPointer<SyncBase> alive(&_base);
    auto ask = _deviceName();
    QString name = (co_await std::move(ask)).trimmed();
    if (!alive) co_return;
    if (name.isEmpty()) name = QSysInfo::machineHostName();
    stack.store().devices().setDeviceName(name);
}

void SyncBase::Starter::chooseReceiveDir(const QString& supportDir) {
    SyncStack& stack = _base._stack;
    const SyncBaseOptions& options = _base._options;
    FolderLibrary* folders = stack.folderLibrary();
    std::optional<QString> firstMusicDir;
    if (folders && !folders->musicDirs().isEmpty()) firstMusicDir = folders->musicDirs().first();
    SyncStore* store = &stack.store();
    // Tells whether a record not marked as owned lies under a folder. Paths are compared in lower
    // case with forward slashes, so "D:\Music\A.flac" is tested as "d:/music/a.flac"; the prefix
    // must have that same form, or nothing matches.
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
                                           options.configuredReceiveDir, supportDir);
    stack.receiveDir = decision.dir;
    if (decision.persist && options.setReceiveDirHook) options.setReceiveDirHook(stack.receiveDir);
    // Not awaited: the start goes on while the folder library takes in the receive folder.
    if (folders) startDetached(folders->setExtraDirs({stack.receiveDir}));
}

// Files, gate and node are made in this order because the node's constructor takes the gate, and
// pairing starts once the node exists. The file library's callbacks are set before the node is
// made. They hold a plain pointer to the base, which owns the stack and so the library that calls
// them.
void SyncBase::Starter::buildFilesAndNode() {
    SyncBase* base = &_base;
    SyncStack& stack = base->_stack;
    const SyncBaseOptions& options = base->_options;
    stack.setFiles(std::make_unique<FileLibrary>(stack.store(), joinPath(stack.receiveDir, QStringLiteral(".partial")),
                                                 stack.receiveDir, &stack.clock()));
    FileLibrary& files = stack.files();
    if (options.replaceOwnedHook) {
        files.replaceOwnedFile = options.replaceOwnedHook;
        files.replaceOwnedLyricsFile = options.replaceOwnedHook;
    }
    files.onOwnedReplaced = [base](const QString& trackId, const QString& path, const QString& fileHash) {
        base->_library->onOwnedReplaced(trackId, path, fileHash);
    };
    files.onReclaimed = [base](const QString&, const QString& path) {
        if (base->_options.onFileChanged) base->_options.onFileChanged(path);
        base->_notify();
    };
    stack.setGate(std::make_unique<DesktopGate>(stack, *base->_sessions));
    SyncNode::Options nodeOptions;
    nodeOptions.clock = &stack.clock();
    nodeOptions.port = options.port;
    stack.setNode(std::make_unique<SyncNode>(stack.gate(), stack.identity(), stack.store(), nodeOptions));
    base->_pairing->start();
}

// Runs once per store: computers whose first sync is done get the interim answer "old", which
// resolveOldAnswers then settles. The flag is written last, so a pass that was cut short is
// repeated in full. Computers paired later never get "old" here.
void SyncBase::Starter::markOldBasesChosen() {
    SyncStack& stack = _base._stack;
    if (stack.store().localGet(base_keys::kBaseChosenMigrated)) return;
    for (const auto& peer : stack.node().book().all()) {
        if (peer.role == QLatin1String("base") && peer.initialSyncDone) {
            stack.store().localSet(base_keys::kBaseChosen + peer.deviceId, QStringLiteral("old"));
        }
    }
    stack.store().localSet(base_keys::kBaseChosenMigrated, QStringLiteral("1"));
}

// Turns each "old" into a lasting answer: "1" when mirrorPeerBases is set, otherwise "0". Other
// answers, and peers without one, are left as they are. Since the flag stops later passes,
// changing the option afterwards doesn't alter answers settled here.
void SyncBase::Starter::resolveOldAnswers() {
    SyncStack& stack = _base._stack;
    if (stack.store().localGet(base_keys::kBaseChosenOldResolved)) return;
    for (const auto& peer : stack.node().book().all()) {
        if (stack.store().localGet(base_keys::kBaseChosen + peer.deviceId) == QStringLiteral("old")) {
            stack.store().localSet(base_keys::kBaseChosen + peer.deviceId,
                                   _base._options.mirrorPeerBases ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }
    stack.store().localSet(base_keys::kBaseChosenOldResolved, QStringLiteral("1"));
}

// The set of computers to mirror is worked out here and handed to the transfer at construction, so
// the old answers must be settled first. The signals are connected before the node listens, so the
// sessions hear of the first connection too.
void SyncBase::Starter::buildTransfer() {
    SyncBase* base = &_base;
    SyncStack& stack = base->_stack;
    // The transfer mirrors the computers whose files this one keeps.
    std::set<QString> mirrorFrom;
    for (const auto& peer : stack.node().book().all()) {
        if (peer.role == QLatin1String("base") && base->_pairing->keepsFilesOf(peer.deviceId)) {
            mirrorFrom.insert(peer.deviceId);
        }
    }
    stack.setTransfer(std::make_unique<FileTransfer>(stack.node(), stack.files(), mirrorFrom));
    // Its events, the holds, the peers asking for files and the saved statistics.
    PeerSessions* sessions = base->_sessions.get();
    QObject::connect(&stack.transfer(), &FileTransfer::events, sessions, &PeerSessions::onTransferEvent);
    QObject::connect(&stack.node(), &SyncNode::serverSessions, sessions, &PeerSessions::onServerSession);
    sessions->applyHold(false);
    base->_activity->watchFileRequests();
    base->_activity->loadStats();
}

QCoro::Task<> SyncBase::Starter::listenAndAdvertise() {
    SyncStack& stack = _base._stack;
    stack.listening = true;
    QPointer<SyncBase> alive(&_base);
    auto listen = stack.node().listen(_base._options.bind);
    const quint16 port = co_await std::move(listen);
    if (!alive) co_return;
    // The port kept and advertised is the one `listen` returned, not the one in the options. The
    // address list is cleared first so that entries from an earlier pass don't pile up.
    _state.port = port;
    _state.addresses.clear();
    for (const auto& address : MdnsDiscovery::usableAddresses(QAbstractSocket::IPv4Protocol)) {
        _state.addresses.append(address.toString());
    }
    try {
        auto advertise = _bonjour.advertise(stack.identity().deviceId(), port);
        co_await std::move(advertise);
    } catch (...) {
        // Peers still reach this device by their pairing data.
    }
}

// The base is the context object of these connections, so Qt drops them when it is destroyed and
// no lambda runs on a dead base or starter. Peer data may change before the start is complete:
// pairing hears of it at once, but observers only when `started` is set.
void SyncBase::Starter::followNodeEvents() {
    SyncBase* base = &_base;
    SyncStack& stack = base->_stack;
    SyncNode* node = &stack.node();
    QObject::connect(node, &SyncNode::onPeerDataChanged, base, [base](const QString& peerId) {
        base->_pairing->onPeerChanged(peerId);
        if (base->_stack.started) base->_notify();
    });
    QObject::connect(node, &SyncNode::onSelfReset, base, [this](const QString&) { onSelfReset(); });
    QObject::connect(node, &SyncNode::onCompatibilityChanged, base, [base](const QString&) { base->_notify(); });
    QObject::connect(node, &SyncNode::onPeerHoldChanged, base, [base](const QString& peerId) {
        // The peer's entry is removed before the notice, so observers that read it again don't
        // find the old pause.
        base->_sessions->pausedByPeer.remove(peerId);
        base->_notify();
    });
    if (stack.files().lyricsChanges) base->_bookkeeping->followLyricsChanges(*stack.files().lyricsChanges);
}

}  // namespace orlun
