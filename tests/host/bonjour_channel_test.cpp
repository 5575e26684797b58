// "orlun/bonjour" against a real avahi-daemon in a private network and mount namespace
// (loopback only), checked with avahi-browse.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QMap>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cctype>
#include <functional>
#include <unistd.h>

#include "core/channel_hub.h"
#include "host_test_support.h"
#include "host_bridge.h"
#include "support/wait_for.h"
#include "sync/base/service_advertiser.h"
#include "sync/base/sync_base.h"
#include "sync/transport/device_identity.h"

using namespace orlun;
using test::call;

namespace {

// Loopback with multicast, a private /run with its own system bus, and the daemon.
const char* avahiNamespace = R"(set -e
ip link set lo up
ip link set lo multicast on
mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon
dbus-daemon --system --fork
printf '[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n' > /run/avahi-test.conf
avahi-daemon -f /run/avahi-test.conf --no-chroot --no-drop-root --no-rlimits -D
"$@"
)";

// GTEST_SKIP only leaves this function, so each test calls it as `return rerunWithAvahi();`. That
// ends the test body in the outer process, whether the test was skipped or run again under the
// wrapper.
void rerunWithAvahi() {
    if (::geteuid() != 0) GTEST_SKIP() << "a private network namespace needs root";
    for (const char* tool : {"avahi-daemon", "avahi-browse", "dbus-daemon", "ip"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    // The new mount namespace with private propagation keeps the script's tmpfs on /run away from
    // the host. The new PID namespace makes the shell its first process, so the kernel kills both
    // daemons when that process ends. The closing "sh" becomes $0 of the -c script, so arguments
    // placed after it land in "$@".
    test::rerunUnder({"unshare", "-n", "-m", "-p", "-f", "--propagation", "private", "--mount-proc",
                      "/bin/sh", "-c", QString::fromLatin1(avahiNamespace), "sh"},
                     "avahi");
}

struct Seen {
    QString name;
    int port = 0;
    // Holds the TXT entries as avahi-browse prints them, each in double quotes, which is why the
    // tests look for "\"v=1\"" with the quotes included.
    QString txt;
    bool operator==(const Seen&) const = default;
};

// avahi-browse's parsable output writes some characters as a backslash and three digits.
QString unescape(const QByteArray& field) {
    // Collects bytes and decodes UTF-8 only at the end, since one character can arrive as several
    // escapes: \195\169 is two bytes but a single é.
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The three digits are decimal: studio\032\0352 gives byte 32 (space), byte 35 (#) and
        // then a plain 2, so "studio #2". A backslash without a digit after it, or too close to
        // the end for three, is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(uchar(field[i + 1]))) {
            out += char(field.mid(i + 1, 3).toInt());
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QString::fromUtf8(out);
}

// Watches "_orlun._tcp" services with one running avahi-browse: the resolved services it
// sees now, one per name.
class Browser {
public:
    Browser() {
        // -r resolves each service to its port and TXT, -p gives the semicolon format that read()
        // splits, and -k keeps the raw type name. Without a terminate option the process goes on
        // reporting, so one Browser sees services both come and go.
        _process.start(QStringLiteral("avahi-browse"), {"-r", "-p", "-k", "_orlun._tcp"});
        _process.waitForStarted();
    }
    ~Browser() {
        // avahi-browse does not end by itself here, so it is killed and then waited for before the
        // QProcess member is destroyed.
        _process.kill();
        _process.waitForFinished();
    }

    // Waits until the services seen satisfy `done` (or a few seconds pass); answers them.
    QList<Seen> until(const std::function<bool(const QList<Seen>&)>& done, int ms = 8000) {
        QElapsedTimer t;
        t.start();
        while (true) {
            // Reads before testing, so `done` is asked at least once and judges what earlier calls
            // collected plus the output already waiting. On a timeout the current list is returned
            // all the same, so callers have to check the result themselves.
            read();
            const QList<Seen> now = _seen.values();
            if (done(now) || t.elapsed() > ms) return now;
            // Waits in slices of at most 100 ms, so the deadline is looked at regularly even when
            // no output comes. This drives the process's pipe without running the thread's event
            // loop.
            _process.waitForReadyRead(100);
        }
    }

private:
    void read() {
        // Takes complete lines only; a line that has arrived in part stays buffered for the next
        // call.
        while (_process.canReadLine()) {
            const QList<QByteArray> f = _process.readLine().trimmed().split(';');
            if (f.size() < 6) continue;
            const QString name = unescape(f[3]);
            if (f[0] == "-") _seen.remove(name);
            // TXT text may contain semicolons itself, so the fields from 9 on are joined again.
            // Inserting under the same name replaces the entry, which keeps one per service.
            if (f[0] == "=" && f.size() >= 10) _seen.insert(name, Seen{name, f[8].toInt(), QString::fromUtf8(f.mid(9).join(';'))});
        }
    }

    QProcess _process;
    QMap<QString, Seen> _seen;
};

// Browses afresh until the services seen satisfy `done`: a new browser resolves anew.
QList<Seen> freshUntil(const std::function<bool(const QList<Seen>&)>& done, int ms = 8000) {
    QElapsedTimer t;
    t.start();
    QList<Seen> seen;
    // The time limit is checked between rounds only. A round begun just before 8000 ms may still
    // wait its own 2000 ms, and the last list is returned even if `done` never held. Each round's
    // Browser is destroyed before the next one starts.
    do {
        Browser browser;
        seen = browser.until([&](const QList<Seen>& s) { return !s.isEmpty(); }, 2000);
    } while (!done(seen) && t.elapsed() < ms);
    return seen;
}

// The port goes in as an int, which matters because the channel refuses text and double ports. The
// name doubles as the "id" TXT entry, so a test can check both from one value.
QVariantMap advert(const QString& name, int port) {
    return {{"type", QStringLiteral("_orlun._tcp.")},
            {"name", name},
            {"port", port},
            {"txt", QVariantMap{{"id", name}, {"v", QStringLiteral("1")}, {"l", QStringLiteral("3")},
                                {"m", QStringLiteral("3")}}}};
}

struct Bridge {
    // Members are destroyed in reverse order, so the window goes first and the hub is still alive
    // while the window's children are torn down.
    ChannelHub hub;
    QMainWindow window;
    HostBridge* mac = new HostBridge(hub, &window, test::noBus(), nullptr, &window);
};

}  // namespace

TEST(BonjourChannel, RefusesIncompleteAdverts) {
    Bridge b;
    QVariantMap noPort = advert(QStringLiteral("dev"), 1);
    noPort.remove("port");
    QVariantMap textPort = advert(QStringLiteral("dev"), 1);
    textPort.insert("port", QStringLiteral("4242"));
    QVariantMap noType = advert(QStringLiteral("dev"), 1);
    noType.remove("type");
    QVariantMap doublePort = advert(QStringLiteral("dev"), 1);
    doublePort.insert("port", 4242.0);
    // Ports just outside 1 to 65535 in spirit: 0, 70000 and -1. After them come a missing port,
    // one given as text, a missing type, 4242.0 as a double and no argument at all. These are
    // refused without a daemon, so this test runs outside the wrapper.
    for (const QVariant& arg : {QVariant(advert(QStringLiteral("dev"), 0)), QVariant(advert(QStringLiteral("dev"), 70000)),
                                QVariant(advert(QStringLiteral("dev"), -1)), QVariant(noPort), QVariant(textPort),
                                QVariant(noType), QVariant(doublePort), QVariant()}) {
        EXPECT_EQ(call(b.hub, "orlun/bonjour", "advertise", arg), QVariant(false));
    }
    // Stopping succeeds even though nothing was ever published.
    EXPECT_EQ(call(b.hub, "orlun/bonjour", "stop"), QVariant(true));
}

TEST(BonjourChannelAvahi, PublishesOneServiceAndWithdrawsIt) {
    // The first pass runs outside the wrapper and only starts the second one; the steps below run
    // inside, where the daemon is up.
    if (!test::insideWrapper("avahi")) return rerunWithAvahi();
    Bridge b;
    Browser browser;
    const QString id = QStringLiteral("4f1c0d2e-orlun");
    ASSERT_EQ(call(b.hub, "orlun/bonjour", "advertise", advert(id, 4242)), QVariant(true));
    auto seen = browser.until([](const QList<Seen>& s) { return s.size() == 1; });
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].name, id);
    EXPECT_EQ(seen[0].port, 4242);
    // Entries are looked for one by one, so their order in the record does not matter. The quotes
    // make the match exact: "v=1" would not be found in "v=10".
    for (const char* entry : {"\"v=1\"", "\"l=3\"", "\"m=3\""}) {
        EXPECT_TRUE(seen[0].txt.contains(QString::fromLatin1(entry))) << seen[0].txt.toStdString();
    }
    EXPECT_TRUE(seen[0].txt.contains(QStringLiteral("\"id=%1\"").arg(id)));

    // Again on another port: still one service, on the new port (a fresh browser resolves
    // it anew).
    ASSERT_EQ(call(b.hub, "orlun/bonjour", "advertise", advert(id, 4343)), QVariant(true));
    // The withdrawn record may linger in the daemon's cache for a moment.
    seen = freshUntil([](const QList<Seen>& s) { return s.size() == 1 && s[0].port == 4343; });
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].port, 4343);
    EXPECT_EQ(seen[0].name, id);
    Browser again;
    // This browser must have seen the service before the next step, because a browser that has
    // read nothing yet would satisfy the isEmpty() check at once.
    ASSERT_EQ(again.until([](const QList<Seen>& s) { return s.size() == 1 && s[0].port == 4343; }).size(), 1);

    // A refused advert withdraws the previous one too.
    QVariantMap noPort = advert(id, 1);
    noPort.remove("port");
    EXPECT_EQ(call(b.hub, "orlun/bonjour", "advertise", noPort), QVariant(false));
    EXPECT_TRUE(again.until([](const QList<Seen>& s) { return s.isEmpty(); }).isEmpty());

    // Without TXT entries; then withdrawn.
    QVariantMap bare = advert(id, 4444);
    bare.remove("txt");
    ASSERT_EQ(call(b.hub, "orlun/bonjour", "advertise", bare), QVariant(true));
    seen = again.until([](const QList<Seen>& s) { return s.size() == 1; });
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].port, 4444);
    EXPECT_EQ(call(b.hub, "orlun/bonjour", "stop"), QVariant(true));
    EXPECT_TRUE(again.until([](const QList<Seen>& s) { return s.isEmpty(); }).isEmpty());
    EXPECT_EQ(call(b.hub, "orlun/bonjour", "stop"), QVariant(true));
}

TEST(BonjourChannelAvahi, RenamesOnANameClashAndRefusesInvalidServices) {
    if (!test::insideWrapper("avahi")) return rerunWithAvahi();
    Bridge b;
    Browser browser;
    QProcess other;
    other.start(QStringLiteral("avahi-publish"), {"-s", "studio", "_orlun._tcp", "5000", "id=other"});
    ASSERT_TRUE(other.waitForStarted());
    // Waits until "studio" on port 5000 is visible, so that the name is already taken when the
    // bridge asks for it.
    ASSERT_EQ(browser.until([](const QList<Seen>& s) { return s.size() == 1; }).size(), 1);

    ASSERT_EQ(call(b.hub, "orlun/bonjour", "advertise", advert(QStringLiteral("studio"), 4242)), QVariant(true));
    const auto seen = browser.until([](const QList<Seen>& s) { return s.size() == 2; });
    ASSERT_EQ(seen.size(), 2);
    QSet<QString> names;
    for (const Seen& s : seen) names.insert(s.name + u':' + QString::number(s.port));
    // The first publisher keeps its name and the bridge's service gets the next free one, "studio
    // #2". The ports tell which service is which.
    EXPECT_EQ(names, (QSet<QString>{QStringLiteral("studio:5000"), QStringLiteral("studio #2:4242")}));
    other.kill();
    other.waitForFinished();

    // Avahi refuses a malformed type at once: the answer is false.
    QVariantMap bad = advert(QStringLiteral("dev"), 4242);
    bad.insert("type", QStringLiteral("not a type"));
    EXPECT_EQ(call(b.hub, "orlun/bonjour", "advertise", bad), QVariant(false));
}

TEST(BonjourChannelAvahi, PublishesAgainWhenTheDaemonComesBack) {
    if (!test::insideWrapper("avahi")) return rerunWithAvahi();
    Bridge b;
    ASSERT_EQ(call(b.hub, "orlun/bonjour", "advertise", advert(QStringLiteral("dev-3"), 4242)), QVariant(true));
    ASSERT_EQ(freshUntil([](const QList<Seen>& s) { return s.size() == 1; }).size(), 1);

    ASSERT_EQ(QProcess::execute(QStringLiteral("avahi-daemon"), {"-k"}), 0);
    // The daemon removes its pid file as it exits; starting the new one while the old still runs
    // would fail.
    QProcess::execute(QStringLiteral("sh"), {"-c", "while [ -e /run/avahi-daemon/pid ]; do sleep 0.05; done"});
    ASSERT_EQ(QProcess::execute(QStringLiteral("avahi-daemon"),
                                {"-f", "/run/avahi-test.conf", "--no-chroot", "--no-drop-root", "--no-rlimits", "-D"}),
              0);
    // Let the client notice the new daemon (its callbacks run on Avahi's own thread).
    const auto seen = freshUntil([](const QList<Seen>& s) { return s.size() == 1; });
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].name, QStringLiteral("dev-3"));
    EXPECT_EQ(seen[0].port, 4242);
}

// The sync service advertises itself through the channel while it runs.
TEST(BonjourChannelAvahi, AStartedSyncServiceIsAdvertisedUntilItStops) {
    if (!test::insideWrapper("avahi")) return rerunWithAvahi();
    Bridge b;
    QTemporaryDir dir;
    ServiceAdvertiser bonjour(b.hub);
    SyncBaseOptions options;
    options.dataDir = dir.filePath(QStringLiteral("sync"));
    options.bind = QHostAddress::LocalHost;
    // Port 0 lets the system choose a free one, so the expected port is read from startState()
    // after the start.
    options.port = 0;
    options.configuredReceiveDir = dir.filePath(QStringLiteral("Received"));
    SyncBase sync(
        bonjour, nullptr, nullptr, []() -> QCoro::Task<QString> { co_return QStringLiteral("Test Desktop"); },
        options);
    Browser browser;
    test::waitFor(sync.start());
    ASSERT_TRUE(sync.startState().port.has_value());
    const QString id = sync.stack().identity().deviceId();
    auto seen = browser.until([](const QList<Seen>& s) { return s.size() == 1; });
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].name, id);
    EXPECT_EQ(seen[0].port, int(*sync.startState().port));
    for (const QString& entry : {QStringLiteral("\"id=%1\"").arg(id), QStringLiteral("\"v=1\""),
                                 QStringLiteral("\"l=3\""), QStringLiteral("\"m=3\"")}) {
        EXPECT_TRUE(seen[0].txt.contains(entry)) << seen[0].txt.toStdString();
    }
    test::waitFor(sync.stop());
    // The browser has already seen this service, so an empty list means that it was withdrawn.
    EXPECT_TRUE(browser.until([](const QList<Seen>& s) { return s.isEmpty(); }).isEmpty());
}
