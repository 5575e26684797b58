#pragma once
// A started sync service for the sync benchmarks: its own temporary folder, a host that
// answers the service advertiser, a manual clock, listening on loopback only. Stop it with
// base().stop() before it goes. Thread: main thread.

#include <QObject>
#include <QTemporaryDir>
#include <memory>

#include "core/channel_hub.h"
#include "core/clock.h"
#include "sync/base/service_advertiser.h"
#include "sync/base/sync_base.h"
#include "support/wait_for.h"

namespace orlun::bench {

class StartedSyncBase {
public:
    StartedSyncBase() {
        hub.setHostHandler(QStringLiteral("orlun/bonjour"), &owner,
                           [](QString, QVariant) -> QCoro::Task<QVariant> { co_return true; });
        SyncBaseOptions options;
        options.clock = &clock;
        options.dataDir = dir.filePath(QStringLiteral("sync"));
        options.bind = QHostAddress::LocalHost;
        options.port = 0;
        options.configuredReceiveDir = dir.filePath(QStringLiteral("Received"));
        _base = std::make_unique<SyncBase>(
            bonjour, nullptr, nullptr, []() -> QCoro::Task<QString> { co_return QStringLiteral("Bench"); }, options);
        test::waitFor(_base->start());
    }

    SyncBase& base() noexcept { return *_base; }

    QTemporaryDir dir;
    ChannelHub hub;
    QObject owner;
    ServiceAdvertiser bonjour{hub};
    ManualClock clock{1'700'000'000'000};

private:
    std::unique_ptr<SyncBase> _base;
};

}  // namespace orlun::bench
