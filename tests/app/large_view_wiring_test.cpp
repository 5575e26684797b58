// The large now-playing view as the composition root wires it: the shell opens it over the
// band and the main area with the services the start-up gives, Esc and its chip close it.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app_start.h"
#include "desktop_program_test.h"
#include "support/wait_until.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "support/wait_for.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"
#include "ui/band/band_resizer.h"
#include "ui/large_view/close_chip.h"
#include "ui/large_view/now_playing_big.h"
#include "ui/turntables/spin_turntable.h"
#include "widgets/desk_geom.h"

namespace orlun {
namespace {

// Runs two rounds against the program's real window: each opens the view with openLargeView and
// reads it back through largeView, which has to give null once the view is closed. The first round
// also checks the layout and leaves by the key, the second leaves by the mouse and follows the
// view until it is destroyed.
class LargeViewWiring : public test::DesktopProgramTest {};

TEST_F(LargeViewWiring, TheLargeViewOpensOverTheBandAndClosesOnEscAndItsChip) {
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
    window->resize(1400, 900);
    QApplication::processEvents();
    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_TRUE(shell);
    auto* resizer = window->findChild<BandResizer*>(QStringLiteral("bandResizer"));
    ASSERT_TRUE(resizer);

    shell->openLargeView();
    NowPlayingBig* big = shell->largeView();
    ASSERT_TRUE(big) << "the start-up gives the shell what the record player needs";
    EXPECT_TRUE(big->isVisible());
    // The view starts right below the title bar and gives up the title and status heights
    // together, so its lower edge meets the status bar.
    EXPECT_EQ(big->geometry(), QRect(0, int(DeskGeom::titleHeight), shell->width(),
                                     shell->height() - int(DeskGeom::titleHeight + DeskGeom::statusHeight)));
    EXPECT_FALSE(resizer->isVisible()) << "no band resizing under the large view";
    // Nothing has been played yet, so the title falls back to the pick text.
    EXPECT_EQ(big->titleText(), NowPlayingBig::pickText());
    EXPECT_TRUE(big->turntable()->isVisible());

    QTest::keyClick(big, Qt::Key_Escape);
    EXPECT_FALSE(shell->largeView()) << "Esc leaves the large view";
    EXPECT_TRUE(resizer->isVisible());

    shell->openLargeView();
    // The pointer from the first round belongs to a closed view, so it is fetched again.
    big = shell->largeView();
    ASSERT_TRUE(big);
    // A QPointer turns null when its object is destroyed, so it can still be asked after the
    // deletion, when big would dangle.
    QPointer<NowPlayingBig> guard(big);
    QTest::mouseClick(big->closeChip(), Qt::LeftButton, {}, big->closeChip()->rect().center());
    EXPECT_FALSE(shell->largeView());
    EXPECT_FALSE(guard->isVisible());
    // A deferred delete waits for the event loop, so the test delivers it by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "the view goes once its click has ended";
}

}  // namespace
}  // namespace orlun
