// MPRIS Volume: the player's volume as the App reports it, and a client's change passed to
// the App, over a private session bus.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>

#include "core/channel_hub.h"
#include "host_bridge.h"
#include "host_test_support.h"
#include "mpris_service.h"

using namespace orlun;
using test::call;

namespace {

const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerIface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propsIface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString clientName = QStringLiteral("orlun-volume-client");

// The bridge serves MPRIS on the shared session connection while client calls it over a second
// one; the handler for orlun/win records each volume the App is asked to set.
struct VolumeBridge {
    ChannelHub hub;
    QMainWindow window;
    HostBridge* mac = new HostBridge(hub, &window, QDBusConnection::sessionBus(), nullptr, &window);
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, clientName);
    QObject appSide;
    QList<double> asked;

    VolumeBridge() {
        hub.setAppHandler(QStringLiteral("orlun/win"), &appSide,
                          [this](QString method, QVariant argument) -> QCoro::Task<QVariant> {
                              if (method == QLatin1String("onMediaVolume")) asked << argument.toDouble();
                              co_return QVariant();
                          });
    }
    ~VolumeBridge() { QDBusConnection::disconnectFromBus(clientName); }

    QDBusMessage send(const QString& name, const QVariantList& args) {
        auto m = QDBusMessage::createMethodCall(QString::fromLatin1(MprisService::busName), mprisPath,
                                                propsIface, name);
        m.setArguments(args);
        // The service answers from this same thread, so the call must not block: an event loop
        // runs until the watcher has the reply or the error after 5000 ms.
        QDBusPendingCallWatcher watcher(client.asyncCall(m, 5000));
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!watcher.isFinished()) loop.exec();
        return watcher.reply();
    }
    // Get wraps the value in a D-Bus variant, which has to be opened before the number can be
    // read. Without a value the result is -1, which no volume in the range 0 to 1 equals, so the
    // caller's comparison fails too.
    double volume() {
        const QDBusMessage reply = send(QStringLiteral("Get"), {playerIface, QStringLiteral("Volume")});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().isEmpty()) return -1;
        return reply.arguments().first().value<QDBusVariant>().variant().toDouble();
    }
    // Set expects a variant as its third argument; a bare double would not match the signature.
    QDBusMessage setVolume(const QVariant& value) {
        return send(QStringLiteral("Set"), {playerIface, QStringLiteral("Volume"),
                                            QVariant::fromValue(QDBusVariant(value))});
    }
    bool waitForApp(int n) {
        QElapsedTimer waited;
        waited.start();
        while (asked.size() < n && waited.elapsed() < 20'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        return asked.size() >= n;
    }
};

}  // namespace

TEST(MprisVolume, ReadsTheAppsVolumeAndPassesAClientsChangeToTheApp) {
    if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
    VolumeBridge b;
    ASSERT_TRUE(b.client.isConnected());
    EXPECT_EQ(b.volume(), 1.0);  // until the App tells
    EXPECT_EQ(call(b.hub, "orlun/win", "mediaVolume", 0.4), QVariant(true));
    EXPECT_EQ(b.volume(), 0.4);

    // A client's volume goes to the App, clamped; the shown value waits for the App's answer.
    EXPECT_EQ(b.setVolume(0.25).type(), QDBusMessage::ReplyMessage);
    // -0.5 becomes 0.0 and 3.0 becomes 1.0, both with a normal reply; 0.25 passes unchanged.
    EXPECT_EQ(b.setVolume(-0.5).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(b.setVolume(3.0).type(), QDBusMessage::ReplyMessage);
    // A reply says nothing about the App having been told, so its three requests are waited for
    // before they are compared.
    ASSERT_TRUE(b.waitForApp(3));
    EXPECT_EQ(b.asked, (QList<double>{0.25, 0.0, 1.0}));
    // Three client changes later the volume still reads 0.4, the last one the App reported. Only
    // the next mediaVolume call makes it 0.25.
    EXPECT_EQ(b.volume(), 0.4);
    call(b.hub, "orlun/win", "mediaVolume", 0.25);
    EXPECT_EQ(b.volume(), 0.25);
    // A volume that is no number changes nothing.
    call(b.hub, "orlun/win", "mediaVolume", std::nan(""));
    // If NaN had been stored this would fail, as NaN equals no number.
    EXPECT_EQ(b.volume(), 0.25);
}
