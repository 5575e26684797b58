// The update feed's address as a setting reached over "orlun/update", and the check's
// result shown as plain text: the feed's own words never become markup.

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>

#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "host_test_support.h"
#include "host_bridge.h"
#include "updater.h"

using namespace orlun;
using test::call;

TEST(UpdateFeed, TheAddressIsASettingOfTheUpdateChannel) {
    ChannelHub hub;
    QMainWindow window;
    // The window owns both the updater and the bridge, so the plain new is released with it. The
    // hub is declared first and is therefore destroyed after the bridge that uses it.
    auto* updater = new Updater(&window, std::make_unique<MemoryPrefStore>(), &window);
    new HostBridge(hub, &window, test::noBus(), updater, &window);
    EXPECT_EQ(call(hub, "orlun/update", "getFeed"), QVariant(QString()));
    // The spaces around the address are cut off before it is stored, as both reads below show.
    EXPECT_EQ(call(hub, "orlun/update", "setFeed", QVariantMap{{"url", "  https://example.org/feed.json "}}),
              QVariant(true));
    EXPECT_EQ(call(hub, "orlun/update", "getFeed"), QVariant(QStringLiteral("https://example.org/feed.json")));
    EXPECT_EQ(updater->feedUrl(), QStringLiteral("https://example.org/feed.json"));
    // No text: refused, the address stays.
    EXPECT_EQ(call(hub, "orlun/update", "setFeed", QVariantMap{{"url", 7}}), QVariant(false));
    EXPECT_EQ(updater->feedUrl(), QStringLiteral("https://example.org/feed.json"));
}

TEST(UpdateFeed, TheResultIsShownAsPlainText) {
    QTcpServer server;
    // No port is given, so the system picks a free one; serverPort() puts it into the feed address
    // below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray feed = R"({"version":"1.2.0<b>bold</b>","url":"https://example.org/download"})";
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &feed] {
            if (!socket->readAll().contains("\r\n\r\n")) return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                          "Content-Length: " + QByteArray::number(feed.size()) + "\r\n\r\n" + feed);
            // The socket closes only after the pending bytes have been written, so the answer is
            // not cut short.
            socket->disconnectFromHost();
        });
    });
    QMainWindow window;
    Updater updater(&window, std::make_unique<MemoryPrefStore>());
    updater.setFeedUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server.serverPort()));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    bool done = false;
    QEventLoop loop;
    // The flag covers a result that arrives before the loop runs: quit() has no effect on a loop
    // not yet started, and exec() would then sit until the timer fires.
    QObject::connect(&updater, &Updater::checked, &window, [&done, &loop] { done = true; loop.quit(); });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a safety net only
    updater.checkNow();
    if (!done) loop.exec();
    // If the timer ended the loop, done is still false and the test fails here instead of hanging.
    ASSERT_TRUE(done);
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    // QMessageBox guesses the format by default and would render the b tags as bold; the fixed
    // plain format keeps them as visible characters.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->text().contains(QStringLiteral("1.2.0<b>bold</b>"))) << box->text().toStdString();
    box->close();
}
