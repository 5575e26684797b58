#pragma once
// Sync bases on loopback over a manual clock, with a host side that answers the Bonjour
// channel and records what it was asked.

#include "core/async_count.h"
#include "core/channel_hub.h"
#include "core/clock.h"
#include "sync/base/service_advertiser.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer.h"
#include "sync/transport/sync_control.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace orlun::test {

// The host end of "orlun/bonjour".
struct FakeBonjourHost {
    ChannelHub hub;
    QObject owner;
    QStringList calls;
    QVariantMap lastAdvertise;
    bool answer = true;

    FakeBonjourHost() {
        hub.setHostHandler(QStringLiteral("orlun/bonjour"), &owner,
                           [this](QString method, QVariant argument) -> QCoro::Task<QVariant> {
                               calls.append(method);
                               if (method == QLatin1String("advertise")) {
                                   lastAdvertise = argument.toMap();
                                   co_return answer;
                               }
                               co_return true;
                           });
    }
};

// The host's name for a test desk.
inline SyncBase::DeviceNameSource namedDesk(QString name = QStringLiteral("Desk")) {
    return [name]() -> QCoro::Task<QString> { co_return name; };
}

// The round's transfer step as a test gives it: empty runs the real file transfer.
using TransferStep = std::function<QCoro::Task<>(PeerHttp& client, QString peerId, SyncControl& control)>;

// A round's transfer step that a test may replace, to hold a round there: the test's step
// when it set one, else the real file transfer run.
inline QCoro::Task<TransferReport> steppedTransfer(const TransferStep& step, SyncBase& base, PeerHttp& client,
                                                   QString peerId, SyncControl& control) {
    if (step) {
        auto held = step(client, std::move(peerId), control);
        co_await std::move(held);
        co_return TransferReport{};
    }
    auto run = base.stack().transfer().run(client, control);
    co_return co_await std::move(run);
}

// One desktop: its own data folder, Bonjour host and sync base.
struct Desk {
    QTemporaryDir dir;
    FakeBonjourHost host;
    ServiceAdvertiser bonjour{host.hub};
    TransferStep transferStep;
    // What the base tells of a song file it placed or replaced; a test may set it at any time.
    std::function<void(const QString& path)> fileChanged;
    std::unique_ptr<SyncBase> base;

    explicit Desk(ManualClock& clock) { make(clock); }
    QString dataDir() const { return dir.filePath(QStringLiteral("sync")); }
    // A new base over the same folder; `adjust` changes its options first.
    void make(ManualClock& clock, const std::function<void(SyncBaseOptions&)>& adjust = {}) {
        SyncBaseOptions options;
        options.clock = &clock;
        options.dataDir = dataDir();
        options.bind = QHostAddress::LocalHost;
        options.port = 0;
        options.configuredReceiveDir = dir.filePath(QStringLiteral("Received"));
        options.onFileChanged = [this](const QString& path) {
            if (fileChanged) fileChanged(path);
        };
        options.roundTransfer = [this](PeerHttp& client, QString peerId, SyncControl& control) {
            return steppedTransfer(transferStep, *base, client, std::move(peerId), control);
        };
        if (adjust) adjust(options);
        base = std::make_unique<SyncBase>(bonjour, nullptr, nullptr, namedDesk(), options);
    }
    void start() { orlun::test::waitFor(base->start()); }
    void stop() { orlun::test::waitFor(base->stop()); }
    ~Desk() {
        if (base) orlun::test::waitFor(base->stop());
        base.reset();
        // Work the base started without waiting (a round's request, a rest between slices)
        // ends on the loop once it finds the base gone: let it end before the test does.
        QElapsedTimer waited;
        waited.start();
        while (detachedTasksRunning() > 0 && waited.elapsed() < 5'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
};

inline Peer peerFor(const SyncBase& other, const QString& role = QStringLiteral("base")) {
    Peer p;
    p.deviceId = other.stack().identity().deviceId();
    p.cert = other.stack().identity().cert();
    p.role = role;
    p.platform = QStringLiteral("linux");
    p.pairedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    p.lastHost = QStringLiteral("127.0.0.1");
    p.lastPort = int(other.startState().port.value_or(0));
    p.scanned = true;
    p.theyScanned = true;
    return p;
}

inline bool spinUntil(const std::function<bool()>& done, int ms = 20'000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace orlun::test
