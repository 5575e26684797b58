// "orlun/win" against real desktop services: an MPRIS client and a stand-in screen saver
// (and desktop portal) on a private session bus; the autostart entry in the test's own
// XDG config folder.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "core/channel_hub.h"
#include "core/errors.h"
#include "host_test_support.h"
#include "keep_awake.h"
#include "login_item.h"
#include "mpris_service.h"
#include "host_bridge.h"
#include "updater.h"

using namespace orlun;
using test::call;

namespace {

const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerIface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Runs this thread's events until the condition holds or the time is up. The condition is asked
// once more at the end, so a change made by the last round still counts.
template <typename F>
bool spinUntil(F done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The service and the client live in the same thread, so a blocking call would keep the service
// from ever answering. The call is therefore asynchronous and a local loop delivers events
// meanwhile; after 5000 ms without an answer the reply is an error.
QDBusMessage callAndWait(QDBusConnection& bus, const QDBusMessage& message) {
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, 5000));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // A call that has already finished must not enter the loop, because the signal that ends it
    // may not come again.
    if (!watcher.isFinished()) loop.exec();
    return watcher.reply();
}

// The D-Bus signature of a demarshalled value.
QString signatureOf(const QVariant& v) {
    // Qt leaves container types such as a{sv} undecoded in a QDBusArgument, which can name its own
    // signature. Simple types arrive as Qt values and are mapped back to their D-Bus letter below.
    if (v.canConvert<QDBusArgument>() && v.userType() == qMetaTypeId<QDBusArgument>()) {
        return v.value<QDBusArgument>().currentSignature();
    }
    if (v.userType() == qMetaTypeId<QDBusObjectPath>()) return QStringLiteral("o");
    switch (v.typeId()) {
    case QMetaType::QString: return QStringLiteral("s");
    case QMetaType::QStringList: return QStringLiteral("as");
    case QMetaType::Bool: return QStringLiteral("b");
    case QMetaType::LongLong: return QStringLiteral("x");
    case QMetaType::Double: return QStringLiteral("d");
    // A type outside this list yields its Qt name, which then shows up in the failed comparison.
    default: return QString::fromLatin1(v.typeName());
    }
}

// A map nested in a variant arrives undecoded and is streamed out, while one that is already
// decoded is converted directly. A value of another kind gives an empty map.
QVariantMap demarshalMap(const QVariant& v) {
    QVariantMap map;
    if (v.userType() == qMetaTypeId<QDBusArgument>()) v.value<QDBusArgument>() >> map;
    else map = v.toMap();
    return map;
}

QStringList demarshalTexts(const QVariant& v) {
    if (v.typeId() == QMetaType::QStringList) return v.toStringList();
    QStringList out;
    if (v.userType() == qMetaTypeId<QDBusArgument>()) v.value<QDBusArgument>() >> out;
    return out;
}

// Collects the changed properties of the player interface. PropertiesChanged names its interface
// in the first argument, and other interfaces on the same object path use the same signal, so
// those are dropped.
class PropertiesListener : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> events;
public Q_SLOTS:
    void changed(const QString& iface, const QVariantMap& props, const QStringList&) {
        if (iface == playerIface) events << props;
    }
};

// Stands in for the desktop's screen saver and for the desktop portal's inhibit service.
class FakeInhibitor : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    bool refuse = false;
    int inhibits = 0;
    QString reason;
    QList<uint> released;
public Q_SLOTS:
    uint Inhibit(const QString&, const QString& why) {
        if (refuse) {
            // Once an error reply has been sent, Qt ignores the return value, so the 0 below never
            // reaches the caller.
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
            return 0;
        }
        ++inhibits;
        reason = why;
        // A fixed cookie lets the test recognise the same inhibition when it is released.
        return 42;
    }
    void UnInhibit(uint cookie) { released << cookie; }
};

// Records what was asked of the portal and answers with a request path. Unlike the screen saver
// there is no cookie here: the inhibition ends when the object at that path is closed.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    int inhibits = 0;
    uint flags = 0;
    QString reason;
public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString&, uint how, const QVariantMap& options) {
        ++inhibits;
        flags = how;
        reason = options.value(QStringLiteral("reason")).toString();
        // This must equal the path at which the test registers FakeRequest, or Close would reach
        // no object.
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/orlun"));
    }
};

class FakeRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    int closed = 0;
public Q_SLOTS:
    void Close() { ++closed; }
};

// Holds both ends of the bus in one process: the bridge serves on the shared session connection
// and client speaks over a second one, so messages really pass through the bus. The hub comes
// before the window, which owns the bridge, and so outlives it on destruction.
struct BusBridge {
    ChannelHub hub;
    QMainWindow window;
    HostBridge* mac = new HostBridge(hub, &window, QDBusConnection::sessionBus(), nullptr, &window);
    // Connecting under a separate name gives a connection of its own with its own unique bus name;
    // sessionBus() would return the one the bridge already uses.
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("orlun-test-client"));
    QObject appSide;
    QStringList buttons;

    BusBridge() {
        hub.setAppHandler(QStringLiteral("orlun/win"), &appSide,
                          [this](QString method, QVariant argument) -> QCoro::Task<QVariant> {
                              if (method == QLatin1String("onMediaButton")) buttons << argument.toString();
                              co_return QVariant();
                          });
    }
    // This takes the name out of Qt's list. The connection itself closes when client, which still
    // refers to it, is destroyed afterwards.
    ~BusBridge() { QDBusConnection::disconnectFromBus(QStringLiteral("orlun-test-client")); }

    QVariantMap playerProperties() {
        auto m = QDBusMessage::createMethodCall(QString::fromLatin1(MprisService::busName), mprisPath,
                                                QStringLiteral("org.freedesktop.DBus.Properties"),
                                                QStringLiteral("GetAll"));
        m << playerIface;
        const QDBusMessage reply = callAndWait(client, m);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // An error reply has failed the check above already; the empty map lets the caller carry
        // on with its other checks.
        return reply.arguments().isEmpty() ? QVariantMap() : demarshalMap(reply.arguments().first());
    }
    // Waiting for each reply before returning keeps a series of commands in order. The reply does
    // not show that the button has reached the app, so the test waits for that separately.
    void command(const char* method) {
        auto m = QDBusMessage::createMethodCall(QString::fromLatin1(MprisService::busName), mprisPath,
                                                playerIface, QString::fromLatin1(method));
        EXPECT_EQ(callAndWait(client, m).type(), QDBusMessage::ReplyMessage);
    }
};

// Album is a null value on purpose, to check that it is published as an empty string and not left
// out.
QVariantMap track(const QString& artPath, bool playing = true) {
    return {{"hasMedia", true},   {"playing", playing},   {"trackChanged", true},
            {"hasNext", true},    {"hasPrevious", true},  {"title", QStringLiteral("Song")},
            {"artist", QStringLiteral("Band")}, {"album", QVariant()}, {"artPath", artPath}};
}

}  // namespace

TEST(WinChannelBus, NowPlayingOverMpris) {
    // Outside the wrapper the test hands itself to a run under dbus-run-session and returns. The
    // body is for the inner run, which has a private bus and so cannot meet a real player or
    // screen saver.
    if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
    BusBridge b;
    ASSERT_TRUE(b.client.isConnected());
    ASSERT_TRUE(b.client.interface()->isServiceRegistered(QString::fromLatin1(MprisService::busName)));
    PropertiesListener listener;
    // An empty service name matches signals from any sender on this path.
    ASSERT_TRUE(b.client.connect(QString(), mprisPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"), &listener,
                                 SLOT(changed(QString, QVariantMap, QStringList))));
    EXPECT_EQ(b.playerProperties().value("PlaybackStatus").toString(), QStringLiteral("Stopped"));

    QTemporaryDir dir;
    // The space in the name is deliberate: the published address has to be encoded and end in
    // cover%201.png.
    const QString art = dir.filePath(QStringLiteral("cover 1.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(art));
    EXPECT_EQ(call(b.hub, "orlun/win", "mediaUpdate", track(art)), QVariant(true));

    QVariantMap props = b.playerProperties();
    EXPECT_EQ(props.value("PlaybackStatus").toString(), QStringLiteral("Playing"));
    EXPECT_EQ(signatureOf(props.value("Metadata")), QStringLiteral("a{sv}"));
    QVariantMap meta = demarshalMap(props.value("Metadata"));
    EXPECT_EQ(signatureOf(meta.value("mpris:trackid")), QStringLiteral("o"));
    EXPECT_EQ(signatureOf(meta.value("xesam:title")), QStringLiteral("s"));
    EXPECT_EQ(signatureOf(meta.value("xesam:artist")), QStringLiteral("as"));
    EXPECT_EQ(signatureOf(meta.value("xesam:album")), QStringLiteral("s"));
    EXPECT_EQ(meta.value("xesam:title").toString(), QStringLiteral("Song"));
    EXPECT_EQ(demarshalTexts(meta.value("xesam:artist")), QStringList{QStringLiteral("Band")});
    EXPECT_EQ(meta.value("xesam:album").toString(), QString());  // null counts as empty
    EXPECT_EQ(meta.value("mpris:artUrl").toString(), QUrl::fromLocalFile(art).toString(QUrl::FullyEncoded));
    // Kept to show later that pausing leaves the track's identity alone.
    const QString trackId = meta.value("mpris:trackid").value<QDBusObjectPath>().path();

    // The change was announced, with the exact types.
    ASSERT_TRUE(spinUntil([&] { return !listener.events.isEmpty(); }));
    const QVariantMap announced = listener.events.last();
    EXPECT_EQ(signatureOf(announced.value("Metadata")), QStringLiteral("a{sv}"));
    // State and metadata may be announced in one signal or in two, so the last one may lack the
    // state if another came before it.
    EXPECT_TRUE(announced.contains("PlaybackStatus") || listener.events.size() > 1);

    // Same track, paused: only the state changes.
    listener.events.clear();
    // Neither trackChanged nor a title is sent here, so the metadata published earlier has to
    // stay.
    call(b.hub, "orlun/win", "mediaUpdate", QVariantMap{{"hasMedia", true}, {"playing", false}});
    ASSERT_TRUE(spinUntil([&] { return !listener.events.isEmpty(); }));
    EXPECT_EQ(listener.events.last().keys(), QStringList{QStringLiteral("PlaybackStatus")});
    props = b.playerProperties();
    EXPECT_EQ(props.value("PlaybackStatus").toString(), QStringLiteral("Paused"));
    EXPECT_EQ(demarshalMap(props.value("Metadata")).value("mpris:trackid").value<QDBusObjectPath>().path(), trackId);

    // Artwork that is missing or no image: no art URL, the rest published.
    QFile text(dir.filePath(QStringLiteral("notes.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    // Three cases: a path that does not exist, text under an image's file name, which shows that
    // the content is checked and not just the suffix, and an empty path.
    for (const QString& bad : {dir.filePath(QStringLiteral("gone.png")), text.fileName(), QString()}) {
        call(b.hub, "orlun/win", "mediaUpdate", track(bad));
        meta = demarshalMap(b.playerProperties().value("Metadata"));
        EXPECT_FALSE(meta.contains("mpris:artUrl")) << bad.toStdString();
        EXPECT_EQ(meta.value("xesam:title").toString(), QStringLiteral("Song"));
    }

    // No media, or no argument at all: cleared and stopped.
    for (const QVariant& arg : {QVariant(QVariantMap{{"hasMedia", false}, {"playing", true}}), QVariant()}) {
        // A full track is published before each empty update, so there is something to clear. In
        // the first case hasMedia false outweighs playing true.
        call(b.hub, "orlun/win", "mediaUpdate", track(art));
        call(b.hub, "orlun/win", "mediaUpdate", arg);
        props = b.playerProperties();
        EXPECT_EQ(props.value("PlaybackStatus").toString(), QStringLiteral("Stopped"));
        EXPECT_FALSE(demarshalMap(props.value("Metadata")).contains("xesam:title"));
    }
}

TEST(WinChannelBus, MediaKeysReachTheApp) {
    if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
    BusBridge b;
    call(b.hub, "orlun/win", "mediaUpdate", track(QString(), true));
    // PlayPause depends on the published state: the track is playing, so it arrives as "pause".
    // After the empty update below, the same command arrives as "play".
    for (const char* method : {"Play", "Pause", "Next", "Previous", "PlayPause"}) b.command(method);
    // Stopped by an empty update: the toggle plays.
    call(b.hub, "orlun/win", "mediaUpdate");
    b.command("PlayPause");
    // Five commands and the later toggle make six buttons. Waiting for the count first lets the
    // next check compare the order in full.
    ASSERT_TRUE(spinUntil([&] { return b.buttons.size() == 6; })) << b.buttons.join(u',').toStdString();
    EXPECT_EQ(b.buttons, (QStringList{"play", "pause", "next", "previous", "pause", "play"}));
}

TEST(WinChannelBus, KeepAwakeHoldsOneInhibitionAndRetriesAfterRefusal) {
    if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
    BusBridge b;
    FakeInhibitor saver;
    // The client connection takes the screen saver's name, so the bridge's request goes over the
    // bus to saver.
    ASSERT_TRUE(b.client.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(b.client.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                        QDBusConnection::ExportAllSlots));
    const QVariantMap on{{"on", true}};

    // Refused (and no portal on this bus): not kept awake, and the next request tries again.
    saver.refuse = true;
    // The call answers true even though the request was refused; whether the inhibition is held
    // shows only in awake().
    EXPECT_EQ(call(b.hub, "orlun/win", "keepAwake", on), QVariant(true));
    EXPECT_FALSE(b.mac->keepAwake()->awake());
    saver.refuse = false;
    call(b.hub, "orlun/win", "keepAwake", on);
    EXPECT_TRUE(b.mac->keepAwake()->awake());
    // The refused attempt is not counted, because Inhibit returns before its counter is raised.
    EXPECT_EQ(saver.inhibits, 1);
    EXPECT_EQ(saver.reason, QStringLiteral("Orlun Player is playing"));

    // On twice: one inhibition. No argument: off.
    call(b.hub, "orlun/win", "keepAwake", on);
    EXPECT_EQ(saver.inhibits, 1);
    // A list is not a map with an "on" entry, so it is read as off even though it contains true.
    call(b.hub, "orlun/win", "keepAwake", QVariantList{true});
    // The release may arrive after the channel call has returned, so the test waits for it.
    ASSERT_TRUE(spinUntil([&] { return !saver.released.isEmpty(); }));
    EXPECT_EQ(saver.released, QList<uint>{42});
    EXPECT_FALSE(b.mac->keepAwake()->awake());
    // Off without an inhibition does nothing.
    call(b.hub, "orlun/win", "keepAwake", QVariantMap{{"on", false}});
    call(b.hub, "orlun/win", "keepAwake", on);
    // One inhibition before the release and one after it make two. The single release checked next
    // shows that the extra off sent nothing.
    EXPECT_EQ(saver.inhibits, 2);
    EXPECT_EQ(saver.released.size(), 1);
}

TEST(WinChannelBus, KeepAwakeFallsBackToThePortal) {
    if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
    BusBridge b;
    FakePortal portal;
    FakeRequest request;
    // Nobody owns the screen saver's name on this bus, so the portal is the service left to ask.
    ASSERT_TRUE(b.client.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(b.client.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                        QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(b.client.registerObject(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/orlun"),
                                        &request, QDBusConnection::ExportAllSlots));
    call(b.hub, "orlun/win", "keepAwake", QVariantMap{{"on", true}});
    EXPECT_TRUE(b.mac->keepAwake()->awake());
    EXPECT_EQ(portal.inhibits, 1);
    EXPECT_EQ(portal.flags, 8u);  // idle
    EXPECT_EQ(portal.reason, QStringLiteral("Orlun Player is playing"));
    call(b.hub, "orlun/win", "keepAwake", QVariantMap{{"on", false}});
    EXPECT_TRUE(spinUntil([&] { return request.closed == 1; }));
}

TEST(LoginItem, ExecArgumentsAreQuotedAndEscaped) {
    // Escaping happens in two layers. Inside quotes, a dollar sign, double quote, backtick or
    // backslash gets a backslash, and then each backslash is doubled for the desktop file's string
    // format. So $ ends up behind two backslashes and one backslash becomes four. A percent sign
    // is doubled because a single one starts a field code, and that alone needs no quotes.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/orlun-player", "/usr/bin/orlun-player"},
        {"/opt/My Apps/orlun", "\"/opt/My Apps/orlun\""},
        {"/a b/$x\"y\\z`", "\"/a b/\\\\$x\\\\\"y\\\\\\\\z\\\\`\""},
        {"/opt/100%/orlun", "/opt/100%%/orlun"},
        {"/opt/it's/orlun", "\"/opt/it's/orlun\""},
        {"/opt/line\nbreak", "\"/opt/line\\nbreak\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoginItem::execArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
    }
}

TEST(LoginItem, StartAtLoginWritesAndRemovesTheAutostartEntry) {
    ChannelHub hub;
    QMainWindow window;
    new HostBridge(hub, &window, test::noBus(), nullptr, &window);
    const QString autostart =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    // A run that stopped halfway may have left this path as a folder or as the plain file used
    // further down, so both forms are removed.
    QDir(autostart).removeRecursively();
    QFile::remove(autostart);

    EXPECT_EQ(call(hub, "orlun/win", "getStartAtLogin"), QVariant(false));
    EXPECT_EQ(call(hub, "orlun/win", "setStartAtLogin", QVariantMap{{"on", true}}), QVariant(true));
    EXPECT_EQ(call(hub, "orlun/win", "getStartAtLogin"), QVariant(true));
    QFile entry(LoginItem::entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    // The line breaks on both sides make this match the whole Exec line and not just a part of it.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") +
                              LoginItem::execArgument(QCoreApplication::applicationFilePath()) + u'\n'));
    entry.close();
    // Hidden files are listed as well, so a temporary file with a leading dot would raise the
    // count.
    EXPECT_TRUE(QDir(autostart).entryList(QDir::Files | QDir::Hidden).size() == 1);  // no temporaries left

    // No "on": unregisters; twice is fine.
    EXPECT_EQ(call(hub, "orlun/win", "setStartAtLogin"), QVariant(true));
    EXPECT_EQ(call(hub, "orlun/win", "getStartAtLogin"), QVariant(false));
    EXPECT_EQ(call(hub, "orlun/win", "setStartAtLogin", QVariantMap{{"on", false}}), QVariant(true));

    // The autostart folder cannot be made: the "login" error, with a message and no details.
    QDir(autostart).removeRecursively();
    // A plain file where the folder belongs makes creating the folder fail for every user, root
    // included.
    QFile blocker(autostart);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        call(hub, "orlun/win", "setStartAtLogin", QVariantMap{{"on", true}});
        // Reached only if the call did not throw; without it a missing error would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("login"));
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(e.details().isValid());
    }
    EXPECT_EQ(call(hub, "orlun/win", "getStartAtLogin"), QVariant(false));
    // The entry cannot be removed: the same error.
    QFile::remove(autostart);
    // This turns the entry's own path into a folder with something in it, which cannot be deleted
    // as a file.
    ASSERT_TRUE(QDir().mkpath(LoginItem::entryPath() + QStringLiteral("/inside")));
    EXPECT_THROW(call(hub, "orlun/win", "setStartAtLogin", QVariantMap{{"on", false}}), PlatformError);
    // Clears the folder standing at the entry's path, so that it does not remain in the config
    // folder for other tests.
    QDir(autostart).removeRecursively();
}

#include "win_channel_test.moc"
