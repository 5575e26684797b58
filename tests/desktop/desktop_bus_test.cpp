// The desktop adapter against the host's real channels on a private session
// bus: what is playing shows in MPRIS with its artwork file, and an MPRIS
// client's PlayPause pauses.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>

#include "../host/host_test_support.h"
#include "desktop_fixture.h"
#include "mpris_service.h"
#include "host_bridge.h"

using namespace orlun;
using namespace orlun::testing;

namespace {

const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerIface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The service being called lives in this same process, so a blocking call would keep it from
// answering. The call is sent asynchronously and a local event loop runs until the reply or, after
// 5000 ms, an error arrives.
QDBusMessage callAndWait(QDBusConnection& bus, const QDBusMessage& message) {
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, 5000));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // If the call has already finished, no signal would come to end the loop.
    if (!watcher.isFinished()) loop.exec();
    return watcher.reply();
}

// A map nested in a variant arrives still packed as a QDBusArgument and has to be unpacked; one
// that is already decoded is simply converted.
QVariantMap demarshalMap(const QVariant& v) {
    QVariantMap map;
    if (v.userType() == qMetaTypeId<QDBusArgument>())
        v.value<QDBusArgument>() >> map;
    else
        map = v.toMap();
    return map;
}

// Takes a decoded list or a packed one; any other type gives an empty list, which then fails the
// comparison.
QStringList demarshalTexts(const QVariant& v) {
    if (v.typeId() == QMetaType::QStringList) return v.toStringList();
    QStringList out;
    if (v.userType() == qMetaTypeId<QDBusArgument>()) v.value<QDBusArgument>() >> out;
    return out;
}

// Plays the part of another program on the bus. It has a named connection of its own, so its calls
// travel over the bus to the service instead of sharing the host's connection.
class MprisClient {
public:
    MprisClient()
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                            QStringLiteral("orlun-desk-client"))) {}
    // Connection names are kept for the whole process, so the name has to be released for a later
    // client to open a fresh connection.
    ~MprisClient() { QDBusConnection::disconnectFromBus(QStringLiteral("orlun-desk-client")); }

    QVariantMap properties() {
        auto m = QDBusMessage::createMethodCall(
            QString::fromLatin1(MprisService::busName), mprisPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        m << playerIface;
        const QDBusMessage reply = callAndWait(bus, m);
        // A reply without arguments gives an empty map, which makes status() an empty string and
        // lets a waiting test try again.
        return reply.arguments().isEmpty() ? QVariantMap()
                                           : demarshalMap(reply.arguments().first());
    }
    QString status() { return properties().value(QStringLiteral("PlaybackStatus")).toString(); }
    bool command(const char* method) {
        auto m =
            QDBusMessage::createMethodCall(QString::fromLatin1(MprisService::busName), mprisPath,
                                           playerIface, QString::fromLatin1(method));
        // An error or a timeout also comes back as a message, so the type has to be checked.
        return callAndWait(bus, m).type() == QDBusMessage::ReplyMessage;
    }

    QDBusConnection bus;
};

}  // namespace

TEST_F(DesktopFixture, PlayingShowsInMprisAndPlayPausePauses) {
    // The first run starts this test again inside dbus-run-session and returns; the checks below
    // run in that inner process, away from the user's own session bus.
    if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
    // The window is the parent and deletes the bridge. It has to exist before the desk starts so
    // that the adapter's first calls find a host.
    auto* mac = new HostBridge(hub, &window, QDBusConnection::sessionBus(), nullptr, &window);
    MprisClient client;
    ASSERT_TRUE(client.bus.isConnected());
    ASSERT_TRUE(
        client.bus.interface()->isServiceRegistered(QString::fromLatin1(MprisService::busName)));
    covers.insert(7, pngBytes(Qt::red));
    startDesk();
    // The service is already on the bus before a song is loaded and reports a valid state.
    EXPECT_EQ(client.status(), QStringLiteral("Stopped"));

    play({song(7, QStringLiteral("Tone"), QStringLiteral("Fixture Band"),
               QStringLiteral("Fixtures"))});
    // The state passes through the adapter and the bridge before it shows on the bus, so it is
    // polled, not read once.
    ASSERT_TRUE(spinUntil([&] { return client.status() == QLatin1String("Playing"); }));
    // Metadata is a map inside the property map and needs unpacking a second time.
    const QVariantMap meta = demarshalMap(client.properties().value(QStringLiteral("Metadata")));
    EXPECT_EQ(meta.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Tone"));
    EXPECT_EQ(demarshalTexts(meta.value(QStringLiteral("xesam:artist"))),
              QStringList{QStringLiteral("Fixture Band")});
    EXPECT_EQ(meta.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Fixtures"));
    const QUrl art(meta.value(QStringLiteral("mpris:artUrl")).toString());
    ASSERT_TRUE(art.isLocalFile()) << art.toString().toStdString();
    EXPECT_TRUE(QFileInfo::exists(art.toLocalFile()));
    // MPRIS hands out the artwork as a URL; behind it is the file that the adapter stored under
    // the runtime directory.
    EXPECT_TRUE(art.toLocalFile().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));

    ASSERT_TRUE(client.command("PlayPause"));
    ASSERT_TRUE(spinUntil([&] { return !player.isPlaying(); }));
    // The player stops first and the bus follows, so each has its own wait.
    ASSERT_TRUE(spinUntil([&] { return client.status() == QLatin1String("Paused"); }));
    EXPECT_FALSE(mac->playing());
    // The same command now has to resume, which shows that it toggles on the current state.
    ASSERT_TRUE(client.command("PlayPause"));
    ASSERT_TRUE(spinUntil([&] { return player.isPlaying(); }));
    ASSERT_TRUE(spinUntil([&] { return client.status() == QLatin1String("Playing"); }));
}
