// The composition root gives the sync screen's transfer lanes the animal courier: the lane
// of a paired device's card carries one, and a refresh from the real sync service hands
// it the device's name, the texts and the state.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app_start.h"
#include "desktop_program_test.h"
#include "support/wait_until.h"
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
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "ui/animal_courier/animal_courier.h"
#include "ui/sync/courier_lane.h"

namespace orlun {
namespace {

// Puts a paired phone straight into the peer book of the running sync node, then opens the sync
// screen, which has to show exactly one lane for it. The test refreshes that lane by hand and
// reads the outcome from the courier's look and motion. English texts are switched on before the
// start-up, since the look is compared word for word, and the process-wide settings are put back
// afterwards.
class SyncCourierWiring : public test::DesktopProgramTest {
protected:
    void beforeStart() override {
        setEnglish(true);
        window->resize(1100, 720);
    }
    void TearDown() override {
        DesktopProgramTest::TearDown();
        // This state is shared by the whole process, so a later test would otherwise inherit it.
        DeskWindowShown::instance().setNative(true);
        setEnglish(false);
    }
};

TEST_F(SyncCourierWiring, TheLanesOfTheSyncScreenRunTheAnimalCourier) {
    // The identity and the node's book are used next, so the sync stack has to be up first.
    ASSERT_TRUE(test::waitUntil([&] { return start->sync()->stack().started; }));

    Peer phone;
    phone.deviceId = QStringLiteral("phone-1");
    // The program's own certificate stands in for the phone's, as no handshake takes place here.
    phone.cert = start->sync()->stack().identity().cert();
    phone.role = QStringLiteral("mobile");
    phone.platform = QStringLiteral("ios");
    phone.pairedAt = QDateTime::currentDateTimeUtc();
    phone.pairedName = QStringLiteral("Pixel");
    // Saved before the sync screen opens, so the phone is already known when the cards are built.
    start->sync()->stack().node().book().save(phone);

    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_NE(shell, nullptr);
    shell->nav().go(DeskPlace(DeskSection::sync));
    ASSERT_TRUE(test::waitUntil([&] { return shell->mainView() && shell->mainView()->findChild<CourierLane*>(); }));
    const QList<CourierLane*> lanes = shell->mainView()->findChildren<CourierLane*>();
    ASSERT_EQ(lanes.size(), 1);
    // The cast gives null for another kind of courier, so it proves which one the lane was given.
    auto* courier = qobject_cast<AnimalCourier*>(lanes[0]->courier());
    ASSERT_NE(courier, nullptr);

    lanes[0]->refresh(*start->sync(), phone, QStringLiteral("Pixel"));
    EXPECT_EQ(courier->look().second.label, QStringLiteral("Pixel"));
    EXPECT_EQ(courier->look().title, QStringLiteral("Song list, playlists and play counts"));
    EXPECT_EQ(courier->look().state, CourierState::running);
    EXPECT_EQ(courier->motion().lanes().size(), 1u);
    // One lane that runs forward is expected for this state.
    EXPECT_TRUE(courier->motion().lanes()[0].forward);

}

}  // namespace
}  // namespace orlun
