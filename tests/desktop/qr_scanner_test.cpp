// The pairing dialog's scanner over "orlun/qr": start answers, scanned codes,
// resume and closing while the camera is still starting.

#include <gtest/gtest.h>

#include <QObject>

#include <qcoro/qcorotimer.h>

#include "core/channel_hub.h"
#include "desktop_fixture.h"
#include "desktop/camera_qr_scanner.h"

using namespace orlun;
using namespace orlun::testing;

namespace {

// The host's end of the scanner channel. Each method name is logged before it is answered, so a
// start that is still held already shows in calls.
struct QrHost {
    ChannelHub hub;
    QObject owner;
    QStringList calls;
    QVariantMap startAnswer{{"status", "scanning"}, {"textureId", 3}};
    bool holdStart = false;
    bool released = false;

    QrHost() {
        hub.setHostHandler("orlun/qr", &owner,
                           [this](QString method, QVariant) -> QCoro::Task<QVariant> {
                               calls << method;
                               if (method == "start") {
                                   // Sleeps in short steps instead of blocking, so the event loop
                                   // keeps running and the test can close the scanner while start
                                   // is pending.
                                   while (holdStart && !released)
                                       co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                                   co_return startAnswer;
                               }
                               co_return true;
                           });
    }
    // Pumps after sending, so that the test can check the scanner's reaction right away.
    void scan(const QString& text) {
        hub.sendToApp("orlun/qr", "onQr", text);
        pumpEvents();
    }
};

bool acceptsInvite(const QString& text) {
    return text.trimmed().startsWith("orlun://pair");
}

}  // namespace

TEST(CameraQrScanner, ScansRefusesOnceAndFinds) {
    QrHost host;
    CameraQrScanner scanner(&host.hub, nullptr, acceptsInvite);
    int notes = 0;
    QObject::connect(&scanner, &Observable::changed, [&] { ++notes; });
    EXPECT_EQ(scanner.preview(), nullptr);
    test::waitFor(scanner.start());
    EXPECT_EQ(scanner.status(), QrScanStatus::scanning);
    EXPECT_EQ(scanner.textureId(), 3);
    EXPECT_DOUBLE_EQ(scanner.aspect(), 4.0 / 3.0);  // no width or height given
    // The whole start gives a single notification.
    EXPECT_EQ(notes, 1);

    // The same refused text three times raises the count only from 1 to 2: repeats stay silent, as
    // a camera sees one code in many frames.
    for (int i = 0; i < 3; ++i) host.scan("https://example.com");
    EXPECT_EQ(scanner.lastRefused(), QStringLiteral("https://example.com"));
    EXPECT_EQ(notes, 2);

    host.scan("  orlun://pair?x=1");
    EXPECT_EQ(scanner.status(), QrScanStatus::found);
    // The code is kept as scanned, with its two leading blanks; trimming happens only inside the
    // acceptance check.
    EXPECT_EQ(scanner.foundCode(), QStringLiteral("  orlun://pair?x=1"));
    EXPECT_TRUE(host.calls.contains("pause"));
    host.scan("orlun://pair?y=2");  // not scanning: ignored
    EXPECT_EQ(scanner.foundCode(), QStringLiteral("  orlun://pair?x=1"));

    // Resuming clears both the found code and the refused text, so nothing of the earlier round
    // remains.
    test::waitFor(scanner.resume());
    EXPECT_EQ(scanner.status(), QrScanStatus::scanning);
    EXPECT_FALSE(scanner.foundCode());
    EXPECT_FALSE(scanner.lastRefused());
    EXPECT_EQ(host.calls.last(), QStringLiteral("resume"));

    test::waitFor(scanner.dispose());
    EXPECT_TRUE(scanner.closed());
    EXPECT_EQ(host.calls.last(), QStringLiteral("close"));
    // Counted after dispose has finished, so only a notification caused by the late scan could
    // change it.
    const int before = notes;
    host.scan("orlun://pair?z");
    EXPECT_EQ(notes, before);
}

TEST(CameraQrScanner, StartAnswersAndFailures) {
    struct Case {
        QVariantMap answer;
        QrScanStatus status;
        double aspect;
        QString error;
    };
    // The aspect is width by height, 1920 / 1080 in the first case. A zero width, like a missing
    // size, falls back to 4 / 3. A status the scanner does not know, here "odd", becomes failed
    // with the error "unknown".
    const QList<Case> cases{
        {{{"status", "scanning"}, {"textureId", 1}, {"width", 1920}, {"height", 1080}},
         QrScanStatus::scanning,
         1920.0 / 1080.0,
         {}},
        {{{"status", "scanning"}, {"width", 0}, {"height", 1080}},
         QrScanStatus::scanning,
         4.0 / 3.0,
         {}},
        {{{"status", "noCamera"}}, QrScanStatus::noCamera, 4.0 / 3.0, {}},
        {{{"status", "failed"}, {"error", "denied"}}, QrScanStatus::failed, 4.0 / 3.0, "denied"},
        {{{"status", "odd"}}, QrScanStatus::failed, 4.0 / 3.0, "unknown"},
    };
    for (const Case& c : cases) {
        // A new host and scanner for each case, so no status or error carries over from the one
        // before.
        QrHost host;
        host.startAnswer = c.answer;
        CameraQrScanner scanner(&host.hub, nullptr, acceptsInvite);
        test::waitFor(scanner.start());
        EXPECT_EQ(scanner.status(), c.status);
        EXPECT_DOUBLE_EQ(scanner.aspect(), c.aspect);
        // A missing error is compared as an empty string, which is what the cases without an error
        // expect.
        EXPECT_EQ(scanner.error().value_or(QString()), c.error);
        EXPECT_EQ(scanner.denied(), c.error == "denied");
    }
    // No handler on the host: failed with the failure's text.
    ChannelHub bare;
    CameraQrScanner lonely(&bare, nullptr, acceptsInvite);
    test::waitFor(lonely.start());
    EXPECT_EQ(lonely.status(), QrScanStatus::failed);
    // Only the presence of a text is checked, not its wording.
    EXPECT_FALSE(lonely.error().value_or(QString()).isEmpty());
}

TEST(CameraQrScanner, ClosingWhileStartingClosesTheCamera) {
    QrHost host;
    host.holdStart = true;
    CameraQrScanner scanner(&host.hub, nullptr, acceptsInvite);
    auto started = scanner.start();
    // Lets start reach the host, where it is held, before close is called; this fixes the order of
    // the first two calls.
    pumpEvents();
    test::waitFor(scanner.close());
    EXPECT_EQ(host.calls, QStringList({"start", "close"}));
    host.released = true;
    test::waitFor(std::move(started));
    // The second close follows the late answer to start: the camera may have opened after the
    // first close, so it has to be closed again. The answer "scanning" is not taken over, and the
    // status stays at starting.
    EXPECT_EQ(host.calls, QStringList({"start", "close", "close"}));
    EXPECT_EQ(scanner.status(), QrScanStatus::starting);
}
