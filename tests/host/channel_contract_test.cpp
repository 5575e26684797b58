// The channel contract as the App meets it: argument maps, not-implemented answers and
// calls that arrive after the bridge is gone.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "channel_args.h"
#include "core/channel_hub.h"
#include "core/errors.h"
#include "core/pref_store.h"
#include "host_test_support.h"
#include "keep_awake.h"
#include "host_bridge.h"
#include "updater.h"

using namespace orlun;
using test::call;

namespace {

struct Bridge {
    ChannelHub hub;
    QMainWindow window;
    // Initialised before the bridge, which takes this pointer as an argument. The settings live in
    // memory, so every Bridge starts from an empty store.
    Updater* updater = new Updater(&window, std::make_unique<MemoryPrefStore>(), &window);
    HostBridge* mac = new HostBridge(hub, &window, test::noBus(), updater, &window);
};

}  // namespace

TEST(ChannelArgs, ReadsOnlyMapsAndTypedKeys) {
    // Not a map: every key is absent.
    for (const QVariant& arg : {QVariant(), QVariant(QVariantList{true}), QVariant(QStringLiteral("on")),
                                QVariant(7)}) {
        const ChannelArgs a(arg);
        EXPECT_TRUE(a.isEmpty());
        // Asked with both fallbacks, so it is the fallback that comes back and not a fixed value.
        EXPECT_EQ(a.boolOr(QStringLiteral("on"), false), false);
        EXPECT_EQ(a.boolOr(QStringLiteral("on"), true), true);
    }
    // One map holds a value of each kind, so the checks below can ask for it both as its own type
    // and as a wrong one. "big" is 2 to the power of 40, 1099511627776, which does not fit into 32
    // bits.
    const ChannelArgs a(QVariantMap{
        {QStringLiteral("b"), true},
        {QStringLiteral("s"), QStringLiteral("x")},
        {QStringLiteral("i"), 5},
        {QStringLiteral("big"), qint64(1) << 40},
        {QStringLiteral("d"), 5.0},
        {QStringLiteral("list"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("mixed"), QVariantList{QStringLiteral("a"), 1}},
        {QStringLiteral("txt"), QVariantMap{{QStringLiteral("id"), QStringLiteral("x")}}},
        {QStringLiteral("badTxt"), QVariantMap{{QStringLiteral("id"), 1}}},
    });
    EXPECT_EQ(a.boolean(QStringLiteral("b")), true);
    EXPECT_EQ(a.boolean(QStringLiteral("s")), std::nullopt);  // mistyped: absent
    // QVariant itself would convert 5 to true; the typed reader does not convert.
    EXPECT_EQ(a.boolean(QStringLiteral("i")), std::nullopt);
    EXPECT_EQ(a.text(QStringLiteral("s")), QStringLiteral("x"));
    EXPECT_EQ(a.text(QStringLiteral("list")), std::nullopt);
    EXPECT_EQ(a.integer(QStringLiteral("i")), 5);
    EXPECT_EQ(a.integer(QStringLiteral("big")), qint64(1) << 40);
    EXPECT_EQ(a.integer(QStringLiteral("d")), std::nullopt);  // a double is no integer
    EXPECT_EQ(a.texts(QStringLiteral("list")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // A single element of another type makes the whole list absent; "a" is not returned alone.
    EXPECT_EQ(a.texts(QStringLiteral("mixed")), std::nullopt);
    // A lone string is not taken for a list of one, although QVariant's own conversion would do
    // that.
    EXPECT_EQ(a.texts(QStringLiteral("s")), std::nullopt);
    EXPECT_TRUE(a.textMap(QStringLiteral("txt")).has_value());
    // As with lists, one value that is not text makes the whole map absent.
    EXPECT_EQ(a.textMap(QStringLiteral("badTxt")), std::nullopt);
}

TEST(ChannelContract, UnservedMethodsAnswerNotImplemented) {
    Bridge b;
    // Channel and method pairs that must end in the error, among them methods on channels that do
    // serve others: "orlun/bonjour" knows "advertise" and "stop" but not "browse".
    const char* cases[][2] = {
        {"orlun/win", "fly"},         {"orlun/files", "pickColour"}, {"orlun/media", "queryAudio"},
        {"orlun/media", "artwork"},   {"orlun/bonjour", "browse"},   {"orlun/update", "install"},
        {"orlun/hdr", "supported"},   {"orlun/pip", "enter"},        {"orlun/qr-none", "start"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(call(b.hub, c[0], c[1]), NotImplementedError) << c[0] << " " << c[1];
    }
}

TEST(ChannelContract, SimpleWindowAnswers) {
    Bridge b;
    EXPECT_EQ(call(b.hub, "orlun/win", "maxButtonRect", QVariantMap{{"w", 0.0}, {"h", 0.0}}), QVariant(true));
    // An invalid QVariant is the null answer: the method is served but has no volume to tell,
    // which differs from throwing NotImplementedError. Setting the volume is likewise served and
    // answers false.
    EXPECT_FALSE(call(b.hub, "orlun/win", "getVolume").isValid());
    EXPECT_EQ(call(b.hub, "orlun/win", "setVolume", 0.5), QVariant(false));
    const QVariant name = call(b.hub, "orlun/win", "computerName");
    ASSERT_EQ(name.typeId(), QMetaType::QString);
    EXPECT_FALSE(name.toString().isEmpty());
    const QVariant volume = call(b.hub, "orlun/win", "bootVolumeName");
    // The name may be unknown, which is answered with null; an empty string would be wrong.
    EXPECT_TRUE(!volume.isValid() || (volume.typeId() == QMetaType::QString && !volume.toString().isEmpty()));
    // Without a screen saver service keeping awake stays off, and the call still answers true.
    EXPECT_EQ(call(b.hub, "orlun/win", "keepAwake", QVariantMap{{"on", true}}), QVariant(true));
    EXPECT_FALSE(b.mac->keepAwake()->awake());
}

// A call that arrives after the bridge is gone is answered as missing, never left waiting.
TEST(ChannelContract, CallsAfterTheBridgeIsGoneAnswerMissing) {
    Bridge b;
    // Deleting a QObject takes it out of its parent's children, so the window does not delete it a
    // second time at the end of the test.
    delete b.mac;
    for (const char* channel : {"orlun/win", "orlun/files", "orlun/media", "orlun/bonjour", "orlun/update"}) {
        // "stop" on "orlun/bonjour" answers true while a bridge exists, so there the error comes
        // from the bridge's absence and not from an unknown method.
        EXPECT_THROW(call(b.hub, channel, "stop"), NotImplementedError) << channel;
    }
}

TEST(ChannelContract, CallInFlightWhenTheBridgeGoesAnswersMissing) {
    Bridge b;
    // The timer has to be set before the call, because call() does not return until there is an
    // answer. It fires from the event loop that runs during that wait, when the picker has already
    // been opened.
    QTimer::singleShot(0, [&b] {
        // The picker is open: the bridge goes while the App still waits for it.
        ASSERT_NE(b.window.findChild<QFileDialog*>(), nullptr);
        delete b.mac;
    });
    // The error belongs to the pickFolder call that was already waiting when the bridge was
    // deleted, not to a later one.
    EXPECT_THROW(call(b.hub, "orlun/files", "pickFolder"), NotImplementedError);
}

TEST(ChannelContract, UpdateChannelKeepsTheAutomaticChecksSetting) {
    Bridge b;
    QAction item;
    // Ties the menu item to the setting in both directions: setAuto moves its check mark, and
    // unchecking it further down changes what getAuto answers.
    b.updater->bindAutoItem(&item);
    EXPECT_EQ(call(b.hub, "orlun/update", "getAuto"), QVariant(false));
    // No argument, or "on" not a bool: on.
    EXPECT_EQ(call(b.hub, "orlun/update", "setAuto"), QVariant(true));
    EXPECT_EQ(call(b.hub, "orlun/update", "getAuto"), QVariant(true));
    EXPECT_TRUE(item.isChecked());
    // The answer true means that the call was carried out; it is not the new value, as turning the
    // setting off also answers true.
    EXPECT_EQ(call(b.hub, "orlun/update", "setAuto", QVariantMap{{"on", false}}), QVariant(true));
    EXPECT_EQ(call(b.hub, "orlun/update", "getAuto"), QVariant(false));
    EXPECT_FALSE(item.isChecked());
    // The setting is off at this point, so the true read next shows that a mistyped "on" really
    // switched it on.
    call(b.hub, "orlun/update", "setAuto", QVariantMap{{"on", QStringLiteral("yes")}});
    EXPECT_EQ(call(b.hub, "orlun/update", "getAuto"), QVariant(true));
    // The menu item changes the same setting.
    item.setChecked(false);
    EXPECT_EQ(call(b.hub, "orlun/update", "getAuto"), QVariant(false));
}

TEST(ChannelContract, UpdateChannelWithoutUpdaterAnswersNull) {
    ChannelHub hub;
    QMainWindow window;
    new HostBridge(hub, &window, test::noBus(), nullptr, &window);
    // Without an updater even an unknown method such as "anything" is answered with null, whereas
    // with one "install" on this channel throws NotImplementedError.
    for (const char* method : {"getAuto", "setAuto", "checkNow", "anything"}) {
        const QVariant answer = call(hub, "orlun/update", method);
        EXPECT_FALSE(answer.isValid()) << method;
    }
}

TEST(Updater, ReadsTheFeedAndJudgesVersions) {
    // Each text fails for one reason: no JSON, no url, a url that is a local file, and an empty
    // version.
    EXPECT_FALSE(Updater::parseFeed("not json"));
    EXPECT_FALSE(Updater::parseFeed(R"({"version":"2.0"})"));
    EXPECT_FALSE(Updater::parseFeed(R"({"version":"2.0","url":"file:///etc/passwd"})"));
    EXPECT_FALSE(Updater::parseFeed(R"({"version":"","url":"https://example.org/dl"})"));
    const auto feed = Updater::parseFeed(R"({"version":"1.10.0","url":"https://example.org/dl"})");
    ASSERT_TRUE(feed);
    // Versions are compared number by number: 10 is greater than 9, so 1.10.0 is newer than 1.9.3,
    // although plain text order would put it first.
    EXPECT_EQ(Updater::judge(*feed, QStringLiteral("1.9.3")).kind, Updater::Outcome::available);
    EXPECT_EQ(Updater::judge(*feed, QStringLiteral("1.9.3")).page, QUrl(QStringLiteral("https://example.org/dl")));
    EXPECT_EQ(Updater::judge(*feed, QStringLiteral("1.10.0")).kind, Updater::Outcome::upToDate);
    // A program newer than the feed counts as up to date, so no downgrade is offered.
    EXPECT_EQ(Updater::judge(*feed, QStringLiteral("2.0")).kind, Updater::Outcome::upToDate);
}

TEST(Updater, CheckWithoutAFeedSaysSo) {
    Updater updater(nullptr, std::make_unique<MemoryPrefStore>());
    const auto outcome = test::waitFor<Updater::Outcome>(updater.check());
    EXPECT_EQ(outcome.kind, Updater::Outcome::failed);
    EXPECT_TRUE(outcome.text.startsWith(QStringLiteral("No update feed is set, so updates cannot be checked."))) << outcome.text.toStdString();
}

TEST(Updater, ChecksTheFeedAtItsAddress) {
    // A feed served over HTTP on loopback, one answer per connection.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The handler below captures this by reference, so changing the text before a check changes
    // what the next request gets.
    QByteArray feed;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &feed] {
            // The blank line marks the end of the request's headers, and a GET has no body after
            // it.
            if (!socket->readAll().contains("\r\n\r\n")) return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                          "Content-Length: " + QByteArray::number(feed.size()) + "\r\n\r\n" + feed);
            // Closes once the pending bytes are written. With "Connection: close" the next check
            // opens a new connection, which triggers newConnection again.
            socket->disconnectFromHost();
        });
    });
    Updater updater(nullptr, std::make_unique<MemoryPrefStore>());
    updater.setFeedUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server.serverPort()));
    // check() compares the feed with this process-wide version, so it is cleared again at the end
    // for the tests that follow.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));

    feed = R"({"version":"1.2.0","url":"https://example.org/download"})";
    auto outcome = test::waitFor<Updater::Outcome>(updater.check());
    EXPECT_EQ(outcome.kind, Updater::Outcome::available) << outcome.text.toStdString();
    EXPECT_EQ(outcome.page, QUrl(QStringLiteral("https://example.org/download")));

    feed = R"({"version":"1.0.0","url":"https://example.org/download"})";
    outcome = test::waitFor<Updater::Outcome>(updater.check());
    EXPECT_EQ(outcome.kind, Updater::Outcome::upToDate);

    // The server still answers 200; the check fails because the body is no valid feed.
    feed = "<html>moved</html>";
    outcome = test::waitFor<Updater::Outcome>(updater.check());
    EXPECT_EQ(outcome.kind, Updater::Outcome::failed);
    QCoreApplication::setApplicationVersion(QString());
}
