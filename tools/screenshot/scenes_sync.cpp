// The sync screen over a sync service started on loopback in a temporary folder, with two
// made-up paired devices: a computer and a phone.

#include <QApplication>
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
#include "sync/net/peer.h"
#include "sync/net/peer_book.h"
#include "sync/net/sync_node.h"
#include "ui/sync/plain_courier.h"
#include "ui/sync/sync_view.h"
#include "widgets/desk_scope.h"

namespace orlun::shot {
namespace {

struct DemoSyncService {
    QTemporaryDir dir;
    ChannelHub hub;
    QObject host;
    std::unique_ptr<ServiceAdvertiser> bonjour;
    std::unique_ptr<SyncBase> base;
    MemoryPrefStore store;
    DesktopPrefs prefs{nullptr};
    bool tried = false;

    SyncBase* start() {
        if (tried) return base && base->started() ? base.get() : nullptr;
        tried = true;
        // The host's Bonjour end answers every call; nothing is advertised.
        hub.setHostHandler(QStringLiteral("orlun/bonjour"), &host, [](QString, QVariant) -> QCoro::Task<QVariant> {
            co_return true;
        });
        bonjour = std::make_unique<ServiceAdvertiser>(hub);
        SyncBaseOptions options;
        options.dataDir = dir.filePath(QStringLiteral("sync"));
        options.bind = QHostAddress::LocalHost;
        options.port = 0;
        base = std::make_unique<SyncBase>(*bonjour, nullptr, nullptr,
                                          []() -> QCoro::Task<QString> { co_return QStringLiteral("Studio"); }, options);
        base->configuredReceiveDir = dir.filePath(QStringLiteral("Received"));
        startDetached(base->start());
        startDetached(prefs.load(store));
        QElapsedTimer t;
        t.start();
        while (!base->started() && t.elapsed() < 10'000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!base->started()) return nullptr;

        Peer pc;
        pc.deviceId = QStringLiteral("demo-pc");
        pc.cert = base->identity().cert();
        pc.role = QStringLiteral("base");
        pc.platform = QStringLiteral("windows");
        pc.pairedName = QStringLiteral("Living room PC");
        pc.pairedAt = QDateTime::currentDateTimeUtc().addDays(-30);
        base->node().book().save(pc);
        Peer phone = pc;
        phone.deviceId = QStringLiteral("demo-phone");
        phone.role = QStringLiteral("mobile");
        phone.platform = QStringLiteral("ios");
        phone.pairedName = std::nullopt;
        base->node().book().save(phone);
        base->chooseBaseFiles(pc.deviceId, true);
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
    options.courier = PlainCourier::factory();
    options.openSelection = [](QWidget*, const QString&) {};
    return new SyncView(std::move(options), c.size.width(), window);
}

const bool registered = [] {
    addScene({"desk-sync", 140, syncScene, {}});
    return true;
}();

}  // namespace
}  // namespace orlun::shot
