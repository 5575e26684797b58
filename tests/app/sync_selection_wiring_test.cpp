// The composition root builds a device's selection page for the navigation place of that
// device: the page opens for a paired phone, reads the real sync store and goes back.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app_start.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "desktop/desk_window_shown.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "support/wait_for.h"
#include "ui/sync/sync_selection_page.h"
#include "ui/sync/sync_selection_texts.h"
#include "widgets/elided_label.h"

namespace orlun {
namespace {

// Starts the program with the welcome flow done, saves a phone in the peer book and walks the
// shell's navigation from the sync screen to that phone's selection page. The page is checked for
// its pairing state and title, then cancelled to see where the navigation ends up. spinUntil does
// all the waiting: it keeps events flowing until its condition holds or the time, 10 seconds by
// default, is over.
template <typename F>
bool spinUntil(F done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks again after the loop, so success in the last batch of events is not reported as a
    // timeout.
    return done();
}

TEST(SyncSelectionWiring, TheSyncPickPlaceOpensThePageOfThePairedDevice) {
    MemoryPrefStore prefs;
    // Makes the desk shell the home instead of the welcome flow, as the cast below expects.
    prefs.setBool(QStringLiteral("win.welcomeDone"), true);
    ChannelHub hub;
    QTemporaryDir syncDir;
    auto* window = new QMainWindow();
    AppStart::Options options;
    options.prefs = &prefs;
    options.sink = [] { return std::make_unique<audio::ManualSink>(); };
    options.sync.port = 0;
    options.sync.dataDir = syncDir.path();
    auto* start = new AppStart(options);
    test::waitFor(start->run(AppHostContext{&hub, window, nullptr}));
    // run() can finish before the sync stack has started, and the identity and book below need it.
    ASSERT_TRUE(spinUntil([&] { return start->sync()->stack().started; }));

    Peer phone;
    phone.deviceId = QStringLiteral("phone-1");
    phone.cert = start->sync()->stack().identity().cert();
    phone.role = QStringLiteral("mobile");
    phone.platform = QStringLiteral("ios");
    phone.pairedAt = QDateTime::currentDateTimeUtc();
    phone.pairedName = QStringLiteral("Pixel");
    start->sync()->stack().node().book().save(phone);

    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_NE(shell, nullptr);
    // The sync screen is visited first so that cancel() has a place to go back to.
    shell->nav().go(DeskPlace(DeskSection::sync));
    // The place carries the device id, which has to match the saved peer for the page to count as
    // paired.
    shell->nav().go(DeskPlace(DeskSection::syncPick, phone.deviceId));
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<SyncSelectionPage*>(shell->mainView()) != nullptr; }));
    auto* page = qobject_cast<SyncSelectionPage*>(shell->mainView());
    // The title label may appear later than the page itself, so it is waited for separately.
    ASSERT_TRUE(spinUntil([&] { return page->findChild<ElidedLabel*>(QStringLiteral("syncSelectionTitle")); }));
    EXPECT_TRUE(page->paired());
    // The expected text comes from the same function that the screen's texts are built with, so
    // the check does not depend on the language.
    EXPECT_EQ(page->findChild<ElidedLabel*>(QStringLiteral("syncSelectionTitle"))->text(),
              syncSelectionTitle(false, QStringLiteral("Pixel")));
    page->cancel();
    EXPECT_EQ(shell->nav().place(), DeskPlace(DeskSection::sync));

    start->quit();
    if (start->sync()->stack().started) test::waitFor(start->sync()->stop());
    QDeadlineTimer settle(5000);
    // Lets a running indexing pass end, for at most 5 seconds, before its owner is deleted.
    while (start->sync()->library().indexer().passRunning() && !settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    delete window;
    delete start;
    // Restores state shared by the whole process for the tests that follow.
    DeskWindowShown::instance().setNative(true);
}

}  // namespace
}  // namespace orlun
