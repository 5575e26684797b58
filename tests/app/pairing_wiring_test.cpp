// The pairing pieces as the composition root wires them: the camera dialog scans with the
// host's camera over "orlun/qr", and the welcome flow's pairing step shows the invite as a
// QR code.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app_start.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "settings/l10n.h"
#include "shell/desk_app.h"
#include "desktop/camera_qr_scanner.h"
#include "widgets/qr_box.h"
#include "widgets/qr_code_view.h"
#include "shell/welcome_view.h"
#include "support/wait_for.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"
#include "ui/sync/desk_qr_scan.h"
#include "ui/sync/scan_invite_dialog.h"

namespace orlun {
namespace {

// Starts the whole program without the welcome flag, so its home is the welcome flow, and plays
// the host's camera with a handler on the channel hub. The scan dialog is opened and closed first,
// then the flow is stepped on to its pairing page and the code compared with the invite held by
// the sync service. Both halves depend on sync being ready, and spin keeps events flowing while
// they wait.
bool spin(const std::function<bool()>& done) {
    // Gives up after 15 seconds, so a condition that stays false fails the test instead of hanging
    // it.
    QDeadlineTimer deadline(15000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition that came true in the last batch of events
    // still counts.
    return done();
}

TEST(PairingWiring, CameraDialogAndWelcomeCodeThroughTheRoot) {
    // The texts compared below are the English ones.
    setEnglish(true);
    MemoryPrefStore prefs;
    ChannelHub hub;
    QObject host;
    QStringList cameraCalls;
    // Answers "start" with a missing camera and every other method with an empty value, noting the
    // names in the order they arrive.
    hub.setHostHandler(QStringLiteral("orlun/qr"), &host, [&](QString method, QVariant) -> QCoro::Task<QVariant> {
        cameraCalls.append(method);
        if (method == QLatin1String("start")) co_return QVariantMap{{QStringLiteral("status"), QStringLiteral("noCamera")}};
        co_return QVariant();
    });
    QTemporaryDir temp;
    auto* window = new QMainWindow();
    window->resize(1100, 760);
    AppStart::Options options;
    options.prefs = &prefs;
    options.sink = [] { return std::make_unique<audio::ManualSink>(); };
    options.sync.dataDir = temp.filePath(QStringLiteral("sync"));
    options.sync.bind = QHostAddress::LocalHost;
    // Port 0 lets the system pick a free port, so the test does not collide with another listener.
    options.sync.port = 0;
    auto* start = new AppStart(options);
    test::waitFor(start->run(AppHostContext{&hub, window, nullptr}));
    ASSERT_TRUE(spin([&] { return start->syncReady(); }));
    ASSERT_NE(start->qrScan(), nullptr);
    ASSERT_TRUE(start->qrScan()->available());

    // The camera dialog asks the host's camera and says there is none.
    auto* dialog = new ScanInviteDialog(start->root(), *start->sync(), *start->qrScan());
    EXPECT_NE(qobject_cast<CameraQrScanner*>(dialog->scanner()), nullptr);
    dialog->open();
    // The status begins with "Starting" until the host's answer has come back, so the final text
    // is read only after it changes.
    ASSERT_TRUE(spin([&] { return !dialog->statusText().startsWith(QStringLiteral("Starting")); }));
    EXPECT_EQ(dialog->statusText(), QStringLiteral("No camera found. Use \"Paste invite link\" instead"));
    dialog->done();
    // The "close" call may reach the host after done() has returned, so it is waited for.
    ASSERT_TRUE(spin([&] { return cameraCalls.contains(QStringLiteral("close")); }));
    EXPECT_EQ(cameraCalls.first(), QStringLiteral("start"));

    // The welcome flow's pairing step shows the fresh invite as a code.
    auto* welcome = qobject_cast<WelcomeView*>(start->root()->home());
    ASSERT_NE(welcome, nullptr);
    // Each step is awaited before the next is asked for; four of them have to end on step 5.
    for (int i = 0; i < 4; ++i) test::waitFor(welcome->next());
    ASSERT_EQ(welcome->step(), 5);
    QApplication::processEvents();
    auto* box = welcome->findChild<QrBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(start->sync()->pairing().invite());
    // The painter is an optional that stays empty until the code is there, so it is tested before
    // it is dereferenced.
    ASSERT_TRUE(spin([&] { return box->code()->painter().has_value(); }));
    EXPECT_EQ(box->code()->painter()->text(), *start->sync()->pairing().invite());
    EXPECT_TRUE(box->timeText().endsWith(QStringLiteral(" left")));

    start->quit();
    test::waitFor(start->sync()->stop());
    QDeadlineTimer settle(5000);
    // An indexing pass can still be running after the stop, so it gets up to 5 seconds to end
    // before the objects are deleted.
    while (start->sync()->library().indexer().passRunning() && !settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    delete window;
    delete start;
}

}  // namespace
}  // namespace orlun
