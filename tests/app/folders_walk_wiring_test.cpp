// The Folders screen on the services the composition root builds: while the library reads
// the music folders again, the screen shows the shell's walking animal as the scan's
// progress bar, 320 × 56, and the folder tree once the reading is done.

#include <QApplication>
#include <gtest/gtest.h>

#include "desktop_program_test.h"
#include "library/media_library.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "shell/walk_progress.h"
#include "support/wait_for.h"
#include "ui/library/folders_view.h"
#include "ui/library/loading_walk.h"
#include "library/library_keys.h"

#include <QFile>
#include <QTemporaryDir>

namespace orlun {
namespace {

// A music folder with a song, so that reading it is work done off the event loop.
class FoldersWalkWiring : public test::DesktopProgramTest {
protected:
    QTemporaryDir music;
    void beforeStart() override {
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORLUN_FIXTURES_DIR "/audio/tone.wav"), music.filePath(QStringLiteral("tone.wav"))));
        prefs.setStringList(library_keys::kMusicDirs, {music.path()});
    }
};

TEST_F(FoldersWalkWiring, ARescanShowsTheWalkingBarInTheFoldersScreen) {
    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_NE(shell, nullptr);
    shell->nav().go(DeskPlace(DeskSection::folders));
    QApplication::processEvents();
    auto* view = qobject_cast<FoldersView*>(shell->mainView());
    ASSERT_NE(view, nullptr) << "the folders section shows the folders screen";
    ASSERT_FALSE(view->reading());

    // The reading can be over before reload() returns (a small folder, a fast worker), so
    // the screen is looked at when the library tells it reading has begun: the screen
    // heard that first, it was made before this test's listener.
    bool sawReading = false;
    bool loadingShown = false;
    QSize barSize;
    bool barIsWalk = false;
    QObject listener;
    QObject::connect(start->library(), &MediaLibrary::changed, &listener, [&] {
        if (sawReading || !view->reading()) return;
        sawReading = true;
        loadingShown = view->loading()->isVisible();
        auto* bar = qobject_cast<WalkProgress*>(view->loading()->bar());
        barIsWalk = bar != nullptr;
        if (bar) barSize = bar->size();
    });
    auto reading = start->library()->reload();
    test::waitFor(std::move(reading));
    ASSERT_TRUE(sawReading);
    EXPECT_TRUE(loadingShown);
    EXPECT_TRUE(barIsWalk) << "the scan's bar is the walking animal";
    EXPECT_EQ(barSize, QSize(320, 56));
    EXPECT_FALSE(view->reading());
    EXPECT_FALSE(view->loading()->isVisible());
}

}  // namespace
}  // namespace orlun
