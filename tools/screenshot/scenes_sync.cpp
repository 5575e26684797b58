// The sync screen over a sync service started on loopback in a temporary folder, with two
// made-up paired devices: a computer and a phone; then the same screen while songs travel
// to and from the phone, its lane running the animal courier.

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "core/async.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "screenshot_scene.h"
#include "settings/desktop_prefs.h"
#include "sync/base/service_advertiser.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/transfer/file_transfer.h"
#include "ui/animal_courier/animal_courier.h"
#include "ui/sync/sync_view.h"
#include "widgets/desk_scope.h"

namespace orlun::shot {
namespace {

// Runs a real sync service on loopback inside a temporary folder and shows it with two invented
// peers. The first call of `start` brings the service up, waits for it and saves the peers; both
// scenes then share that one instance. The lane scene first emits made-up transfer events on the
// service and then builds the same view as the plain scene, so the view finds a run already under
// way. If the service does not come up, the scenes fall back to an empty widget.
struct DemoSyncService {
    QTemporaryDir dir;
    ChannelHub hub;
    QObject host;
    std::unique_ptr<ServiceAdvertiser> bonjour;
    // Built on `*bonjour`, so it is declared after it: members are destroyed in reverse order, and
    // the base goes before the advertiser.
    std::unique_ptr<SyncBase> base;
    MemoryPrefStore store;
    DesktopPrefs prefs{nullptr};
    bool tried = false;

    SyncBase* start() {
        // A later call does not try again; it returns the base if it is running and null
        // otherwise.
        if (tried) return base && base->stack().started ? base.get() : nullptr;
        tried = true;
        // The host's Bonjour end answers every call; nothing is advertised.
        hub.setHostHandler(QStringLiteral("orlun/bonjour"), &host, [](QString, QVariant) -> QCoro::Task<QVariant> {
            co_return true;
        });
        bonjour = std::make_unique<ServiceAdvertiser>(hub);
        SyncBaseOptions options;
        options.dataDir = dir.filePath(QStringLiteral("sync"));
        options.bind = QHostAddress::LocalHost;
        // Port 0 asks the system for any free port, so a fixed one that is already taken cannot
        // stop the scene.
        options.port = 0;
        options.configuredReceiveDir = dir.filePath(QStringLiteral("Received"));
        base = std::make_unique<SyncBase>(*bonjour, nullptr, nullptr,
                                          []() -> QCoro::Task<QString> { co_return QStringLiteral("Studio"); }, options);
        // Only launches the coroutine. The loop below has to run the event loop until the stack
        // reports that it has started, for ten seconds at most.
        startDetached(base->start());
        startDetached(prefs.load(store));
        QElapsedTimer t;
        t.start();
        while (!base->stack().started && t.elapsed() < 10'000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!base->stack().started) return nullptr;

        Peer pc;
        pc.deviceId = QStringLiteral("demo-pc");
        // Reuses the service's own certificate, which saves making a second one for a device that
        // does not exist.
        pc.cert = base->stack().identity().cert();
        pc.role = QStringLiteral("base");
        pc.platform = QStringLiteral("windows");
        pc.pairedName = QStringLiteral("Living room PC");
        pc.pairedAt = QDateTime::currentDateTimeUtc().addDays(-30);
        base->stack().node().book().save(pc);
        // Starts as a copy, so the phone shares the computer's certificate and pairing time; only
        // the fields set below differ.
        Peer phone = pc;
        phone.deviceId = QStringLiteral("demo-phone");
        phone.role = QStringLiteral("mobile");
        phone.platform = QStringLiteral("ios");
        phone.pairedName = std::nullopt;
        base->stack().node().book().save(phone);
        base->pairing().chooseBaseFiles(pc.deviceId, true);
        return base.get();
    }
};

DemoSyncService& demoSync() {
    static auto* d = new DemoSyncService();
    return *d;
}

QWidget* syncScene(QWidget* window, const SceneContext& c) {
    DemoSyncService& d = demoSync();
    SyncBase* base = d.start();
    if (!base) return new QWidget(window);
    new DeskScope(window, nullptr, nullptr, &d.prefs, base);
    SyncViewOptions options;
    options.base = base;
    options.prefs = &d.prefs;
    options.courier = AnimalCourier::factory();
    options.openSelection = [](QWidget*, const QString&) {};
    return new SyncView(std::move(options), c.size.width(), window);
}

// A transfer with the phone under way: 12 songs to receive (4 in, the fifth on its way)
// and 3 to send.
QWidget* syncLaneScene(QWidget* window, const SceneContext& c) {
    DemoSyncService& d = demoSync();
    // The service outlives a single scene, so a second build may find the run still live. The
    // events are then skipped instead of being played twice.
    if (SyncBase* base = d.start(); base && !base->sessions().liveRun(QStringLiteral("demo-phone"))) {
        TransferEvent planned;
        planned.kind = TransferEventKind::planned;
        planned.deviceId = QStringLiteral("demo-phone");
        planned.side = QStringLiteral("client");
        // The ids `down0` to `down11` tie the later events to this plan, which must therefore be
        // sent first.
        for (int i = 0; i < 12; ++i) planned.items.push_back({QStringLiteral("down%1").arg(i), QStringLiteral("down"), 4'000'000});
        for (int i = 0; i < 3; ++i) planned.items.push_back({QStringLiteral("up%1").arg(i), QStringLiteral("up"), 4'000'000});
        // Qt signals can be emitted from outside their class, so listeners react as they would to
        // a transfer while no file moves.
        emit base->stack().transfer().events(planned);
        for (int i = 0; i < 5; ++i) {
            TransferEvent e;
            // Items 0 to 3 are done with all 4,000,000 bytes; item 4 stops at 1,500,000. That
            // makes 17,500,000 of the 48,000,000 bytes to receive.
            e.kind = i < 4 ? TransferEventKind::done : TransferEventKind::progress;
            e.deviceId = planned.deviceId;
            e.side = planned.side;
            e.trackId = QStringLiteral("down%1").arg(i);
            e.direction = QStringLiteral("down");
            e.bytes = i < 4 ? 4'000'000 : 1'500'000;
            e.size = 4'000'000;
            emit base->stack().transfer().events(e);
        }
    }
    return syncScene(window, c);
}

// Lets the animals run a little way into the lane.
void letRun(QWidget*, const SceneContext&) {
    // Keeps handling events instead of sleeping, since a blocked event loop would hold the
    // animation still.
    QDeadlineTimer until(1500);
    while (!until.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The order numbers matter: the lane scene leaves its run in the shared service, so the plain
// scene comes before it.
const bool registered = [] {
    addScene({"desk-sync", 140, syncScene, {}});
    addScene({"desk-sync-lane", 141, syncLaneScene, letRun});
    return true;
}();

}  // namespace
}  // namespace orlun::shot
