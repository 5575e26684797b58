// MPRIS position, length, seeking and raising, called over a private session bus as a
// desktop media widget calls them.

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QMainWindow>

#include "core/channel_hub.h"
#include "host_test_support.h"
#include "mpris_service.h"
#include "host_bridge.h"
#include "support/wait_for.h"

using namespace orlun;
using test::call;

namespace {

const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerIface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString rootIface = QStringLiteral("org.mpris.MediaPlayer2");
// A connection name of its own gives the test a second link to the bus, so its calls travel over
// the bus like those of another program.
const QString clientName = QStringLiteral("orlun-seek-client");

// The service lives in this same thread, so a blocking call would keep it from answering. The call
// is sent asynchronously and an event loop runs until the reply, or after 5000 ms an error reply,
// is there. The loop is entered only if the watcher is unfinished, since a finished signal already
// past would never end it.
QDBusMessage callAndWait(QDBusConnection& bus, const QDBusMessage& message) {
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, 5000));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished()) loop.exec();
    return watcher.reply();
}

// Qt hands over a nested D-Bus map such as Metadata as a QDBusArgument still to be unpacked; a map
// already decoded is taken as it is.
QVariantMap demarshalMap(const QVariant& v) {
    QVariantMap map;
    if (v.userType() == qMetaTypeId<QDBusArgument>()) v.value<QDBusArgument>() >> map;
    else map = v.toMap();
    return map;
}

// Needs Q_OBJECT and a declared slot because the bus connection below finds the slot by its text;
// the moc file is included at the end of this source for that.
class SeekedListener : public QObject {
    Q_OBJECT
public:
    QList<qlonglong> positions;
public Q_SLOTS:
    void seeked(qlonglong position) { positions << position; }
};

// Plays both ends: the bridge serves MPRIS on the session bus, client calls it, and the handler
// for orlun/win takes the App's place and records what reaches it. Seeks are kept in milliseconds.
struct SeekBridge {
    ChannelHub hub;
    QMainWindow window;
    HostBridge* mac = new HostBridge(hub, &window, QDBusConnection::sessionBus(), nullptr, &window);
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, clientName);
    QObject appSide;
    QList<qlonglong> seeks;
    QStringList buttons;

    SeekBridge() {
        hub.setAppHandler(QStringLiteral("orlun/win"), &appSide,
                          [this](QString method, QVariant argument) -> QCoro::Task<QVariant> {
                              if (method == QLatin1String("onMediaSeek")) seeks << argument.toLongLong();
                              if (method == QLatin1String("onMediaButton")) buttons << argument.toString();
                              co_return QVariant();
                          });
    }
    ~SeekBridge() { QDBusConnection::disconnectFromBus(clientName); }

    QDBusMessage method(const QString& iface, const QString& name, const QVariantList& args = {}) {
        auto m = QDBusMessage::createMethodCall(QString::fromLatin1(MprisService::busName), mprisPath, iface, name);
        m.setArguments(args);
        return callAndWait(client, m);
    }
    QVariantMap properties(const QString& iface) {
        const QDBusMessage reply =
            method(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {iface});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QVariantMap() : demarshalMap(reply.arguments().first());
    }
    // Waits until the App side has seen `n` seeks or buttons in all.
    bool waitForApp(int n) {
        // Seeks and buttons count together, so the caller waits for the sum: three seeks and one
        // button make 4. After 20 s it gives up and returns false.
        QElapsedTimer waited;
        waited.start();
        while (seeks.size() + buttons.size() < n && waited.elapsed() < 20'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        return seeks.size() + buttons.size() >= n;
    }
};

// Times are in milliseconds, while MPRIS speaks microseconds: 10'000 here reads as 10'000'000 on
// the bus. With trackChanged false the update keeps the present track, and so its track id.
QVariantMap paused(qint64 positionMs, qint64 lengthMs, bool trackChanged = true) {
    return {{"hasMedia", true}, {"playing", false}, {"trackChanged", trackChanged},
            {"title", QStringLiteral("Song")}, {"artist", QStringLiteral("Band")},
            {"album", QStringLiteral("Record")}, {"artPath", QString()},
            {"position", qlonglong(positionMs)}, {"duration", qlonglong(lengthMs)}};
}

}  // namespace

TEST(MprisSeek, PositionLengthAndSeekingWithTheSpecifiedTypes) {
    if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
    SeekBridge b;
    ASSERT_TRUE(b.client.isConnected());
    call(b.hub, "orlun/win", "mediaUpdate", paused(10'000, 200'000));

    QVariantMap player = b.properties(playerIface);
    EXPECT_EQ(player.value("CanSeek"), true);
    EXPECT_EQ(player.value("Position").typeId(), QMetaType::LongLong);  // "x", microseconds
    EXPECT_EQ(player.value("Position").toLongLong(), 10'000'000);
    QVariantMap meta = demarshalMap(player.value("Metadata"));
    EXPECT_EQ(meta.value("mpris:length").typeId(), QMetaType::LongLong);
    EXPECT_EQ(meta.value("mpris:length").toLongLong(), 200'000'000);
    const QString trackId = meta.value("mpris:trackid").value<QDBusObjectPath>().path();
    EXPECT_EQ(b.properties(rootIface).value("CanRaise"), true);

    // Playing: the position moves on from where it was reported, within the length.
    call(b.hub, "orlun/win", "mediaUpdate",
         QVariantMap{{"hasMedia", true}, {"playing", true}, {"trackChanged", false},
                     {"position", qlonglong(10'000)}, {"duration", qlonglong(200'000)}});
    const qlonglong moving = b.properties(playerIface).value("Position").toLongLong();
    EXPECT_GE(moving, 10'000'000);
    EXPECT_LE(moving, 200'000'000);
    // Paused again so that the relative seeks below start from a standing 10 s.
    call(b.hub, "orlun/win", "mediaUpdate", paused(10'000, 200'000, false));

    // Seek is relative: before the start goes to 0, past the end plays the next song.
    EXPECT_EQ(b.method(playerIface, "Seek", {qlonglong(5'000'000)}).type(), QDBusMessage::ReplyMessage);
    // From 10 s, 5 s on gives 15'000 ms; 60 s back would be -50 s and gives 0; 500 s on passes the
    // 200 s length and reaches the App as the button "next", not as a seek.
    EXPECT_EQ(b.method(playerIface, "Seek", {qlonglong(-60'000'000)}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(b.method(playerIface, "Seek", {qlonglong(500'000'000)}).type(), QDBusMessage::ReplyMessage);
    // SetPosition is absolute, for the present track only and within its length.
    const QVariant present = QVariant::fromValue(QDBusObjectPath(trackId));
    const QVariant other = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/orlun/player/track/999")));
    // Another track's id and a position past the end (300 s of 200 s) still get a normal reply but
    // are dropped; only 42 s for the present track reaches the App.
    EXPECT_EQ(b.method(playerIface, "SetPosition", {other, qlonglong(1'000'000)}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(b.method(playerIface, "SetPosition", {present, qlonglong(300'000'000)}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(b.method(playerIface, "SetPosition", {present, qlonglong(42'000'000)}).type(), QDBusMessage::ReplyMessage);
    // The replies do not show that the App has been told, so the four events are waited for. A
    // call that should have been dropped but got through would show up in the lists.
    ASSERT_TRUE(b.waitForApp(4));
    EXPECT_EQ(b.seeks, (QList<qlonglong>{15'000, 0, 42'000}));
    EXPECT_EQ(b.buttons, QStringList{QStringLiteral("next")});

    // A wrongly typed call is refused by the bus, not served.
    EXPECT_EQ(b.method(playerIface, "Seek", {QStringLiteral("5")}).type(), QDBusMessage::ErrorMessage);

    // The App's update after its seek is announced with Seeked.
    SeekedListener listener;
    // Connected before the update, or the signal could be missed. The empty service name accepts
    // the signal from any sender.
    ASSERT_TRUE(b.client.connect(QString(), mprisPath, playerIface, QStringLiteral("Seeked"), &listener,
                                 SLOT(seeked(qlonglong))));
    QVariantMap after = paused(42'000, 200'000, false);
    after.insert("seeked", true);
    call(b.hub, "orlun/win", "mediaUpdate", after);
    // Waits for the signal itself; the bound only keeps a lost signal from hanging the test.
    QElapsedTimer waited;
    waited.start();
    while (listener.positions.isEmpty() && waited.elapsed() < 20'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(listener.positions, QList<qlonglong>{42'000'000});
    EXPECT_EQ(b.properties(playerIface).value("Position").toLongLong(), 42'000'000);
}

TEST(MprisSeek, RaiseShowsTheWindow) {
    if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
    SeekBridge b;
    b.window.hide();
    EXPECT_EQ(b.method(rootIface, "Raise").type(), QDBusMessage::ReplyMessage);
    // The reply may come before the window is shown, so events are run until it is visible, for at
    // most 500 passes.
    for (int i = 0; i < 500 && !b.window.isVisible(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    EXPECT_TRUE(b.window.isVisible());
}

#include "mpris_seek_test.moc"
