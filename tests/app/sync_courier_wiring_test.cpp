// The composition root gives the sync screen's transfer lanes the animal courier: the lane
// of a paired device's card carries one, and a refresh from the real sync service hands
// it the device's name, the texts and the state.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app_start.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "core/dual_text.h"
#include "core/pref_store.h"
#include "desktop/desk_window_shown.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "support/wait_for.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"
#include "sync/net/peer_book.h"
#include "sync/net/sync_node.h"
#include "ui/animal_courier/animal_courier.h"
#include "ui/sync/courier_lane.h"

namespace orlun {
namespace {

template <typename F>
bool spinUntil(F done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(SyncCourierWiring, TheLanesOfTheSyncScreenRunTheAnimalCourier) {
    setEnglish(true);
    MemoryPrefStore prefs;
    prefs.setBool(QStringLiteral("win.welcomeDone"), true);
    ChannelHub hub;
    QTemporaryDir syncDir;
    auto* window = new QMainWindow();
    window->resize(1100, 720);
    AppStart::Options options;
    options.prefs = &prefs;
    options.sink = [] { return std::make_unique<audio::ManualSink>(); };
    options.sync.port = 0;
    options.sync.dataDir = syncDir.path();
    auto* start = new AppStart(options);
    test::waitFor(start->run(AppHostContext{&hub, window, nullptr}));
    ASSERT_TRUE(spinUntil([&] { return start->sync()->started(); }));

    Peer phone;
    phone.deviceId = QStringLiteral("phone-1");
    phone.cert = start->sync()->identity().cert();
    phone.role = QStringLiteral("mobile");
    phone.platform = QStringLiteral("ios");
    phone.pairedAt = QDateTime::currentDateTimeUtc();
    phone.pairedName = QStringLiteral("Pixel");
    start->sync()->node().book().save(phone);

    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_NE(shell, nullptr);
    shell->nav().go(DeskPlace(DeskSection::sync));
    ASSERT_TRUE(spinUntil([&] { return shell->mainView() && shell->mainView()->findChild<CourierLane*>(); }));
    const QList<CourierLane*> lanes = shell->mainView()->findChildren<CourierLane*>();
    ASSERT_EQ(lanes.size(), 1);
    auto* courier = qobject_cast<AnimalCourier*>(lanes[0]->courier());
    ASSERT_NE(courier, nullptr);

    lanes[0]->refresh(*start->sync(), phone, QStringLiteral("Pixel"));
    EXPECT_EQ(courier->look().second.label, QStringLiteral("Pixel"));
    EXPECT_EQ(courier->look().title, QStringLiteral("Song list, playlists and play counts"));
    EXPECT_EQ(courier->look().state, CourierState::running);
    EXPECT_EQ(courier->motion().lanes().size(), 1u);
    EXPECT_TRUE(courier->motion().lanes()[0].forward);

    start->quit();
    if (start->sync()->started()) test::waitFor(start->sync()->stop());
    QDeadlineTimer settle(5000);
    while (start->sync()->indexer().passRunning() && !settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    delete window;
    delete start;
    DeskWindowShown::instance().setNative(true);
    setEnglish(false);
}

}  // namespace
}  // namespace orlun
