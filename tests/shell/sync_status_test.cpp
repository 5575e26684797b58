// The status bar's sync part over a real sync service: not started, no peers, paused, and
// paired with a computer that is not connected; the tray's line and the side menu's dot.

#include <gtest/gtest.h>

#include "settings/l10n.h"
#include "shell/desk_sync_status.h"
#include "sync/base/base_fixture.h"
#include "sync/base/sync_base_status.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"

namespace orlun {
namespace {

TEST(DeskSyncStatus, FollowsTheSyncServiceState) {
    setEnglish(true);
    ManualClock clock(1'700'000'000'000);
    test::Desk here(clock);
    test::Desk other(clock);
    SyncBaseStatus status(*here.base);
    const QColor warn(Qt::red);
    const QColor dim(Qt::gray);
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(deskSyncStatus(nullptr, warn, dim, now).text.isEmpty());
    EXPECT_TRUE(deskSyncStatus(&status, warn, dim, now).text.isEmpty());  // not started
    EXPECT_TRUE(traySyncText(&status).isEmpty());
    EXPECT_TRUE(traySyncText(nullptr).isEmpty());

    here.start();
    other.start();
    auto part = deskSyncStatus(&status, warn, dim, now);
    EXPECT_EQ(part.text, QStringLiteral("No paired devices yet"));
    EXPECT_FALSE(part.dot.has_value());

    here.base->stack().paused = true;
    part = deskSyncStatus(&status, warn, dim, now);
    EXPECT_EQ(part.text, QStringLiteral("Sync is off"));
    EXPECT_EQ(part.dot, warn);
    here.base->stack().paused = false;

    here.base->stack().node().book().save(test::peerFor(*other.base));
    part = deskSyncStatus(&status, warn, dim, now);
    const QString name = here.base->pairing().peerNameFor(other.base->stack().identity().deviceId());
    EXPECT_EQ(part.text, QStringLiteral("Paired with ") + name);
    EXPECT_EQ(part.dot, dim);
    EXPECT_FALSE(part.walk.has_value());  // no work: no walking bar
    EXPECT_EQ(part.lyricsQuestions, 0);
    // Paired, nobody connected: the tray waits and the side menu's dot stays off.
    EXPECT_EQ(traySyncText(&status), QStringLiteral("Waiting for other devices"));
    EXPECT_FALSE(syncConnected(&status));

    setEnglish(false);
    const QString jaName = here.base->pairing().peerNameFor(other.base->stack().identity().deviceId());
    EXPECT_EQ(deskSyncStatus(&status, warn, dim, now).text, jaName + QStringLiteral(" とペアリング済み"));
    setEnglish(true);
}

}  // namespace
}  // namespace orlun
