// The playlist screens as the composition root mounts them: the side menu's "+" asks a name
// and opens the new playlist's page, songs dropped on the page join it, its export writes
// the file into the music folder's "Playlists", and the Playlists entry shows the grid.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app_start.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "library/media_library.h"
#include "playlists/playlist_store.h"
#include "settings/l10n.h"
#include "shell/desk_app.h"
#include "widgets/desk_button.h"
#include "shell/desk_shell.h"
#include "shell/side_menu.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"
#include "tags/native_tag_library.h"
#include "ui/library/song_table.h"
#include "ui/playlists/playlist_view.h"
#include "ui/playlists/playlists_view.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

namespace orlun {
namespace {

using test::waitUntil;

// The point of the side menu's "+" beside the Playlists heading (where its tooltip shows).
std::optional<QPoint> plusOf(SideMenu* side) {
    // Finds the "+" by its tooltip, starting from the heading's rectangle, so the test needs no
    // knowledge of how the menu places it.
    for (const SideMenu::Entry& e : side->entries()) {
        // The Playlists section can also have an ordinary entry; only the heading carries the "+".
        if (e.kind != SideMenu::Entry::Kind::head || e.place.section != DeskSection::playlists) continue;
        const int y = int(e.rect.center().y());
        // Probes from right to left, one pixel at a time: a row from 10 to 200 is tried at 200
        // down to 11. The first hit is therefore the rightmost pixel that shows the tooltip.
        for (int x = int(e.rect.right()); x > int(e.rect.left()); --x) {
            // A plain hover with no button held. sendEvent delivers it at once, so the tooltip
            // read next already belongs to this point.
            QMouseEvent move(QEvent::MouseMove, QPointF(x, y), side->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(side, &move);
            // Matches the English text, so setEnglish(true) has to come before the search.
            if (side->toolTip() == QStringLiteral("New playlist")) return QPoint(x, y);
        }
    }
    // Without a match the result is empty, and the caller has to check it before using the point.
    return std::nullopt;
}

// Each stage builds on what the one before left behind: the two tracks found in the music folder
// become the dragged songs, the playlist made from the menu receives them, and the export writes
// its two rows. Results that arrive through the event loop are polled for with waitUntil before
// the next stage relies on them.
TEST(PlaylistsFlow, NewPlaylistFromTheSideMenuTakesDroppedSongsAndExports) {
    setEnglish(true);
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString music = temp.path() + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(music));
    for (const char* name : {"tone.flac", "tone.ogg"}) {
        const QString to = music + QLatin1Char('/') + QLatin1String(name);
        // The songs are copied into the temporary folder because the export writes next to them,
        // which keeps the fixtures untouched.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORLUN_FIXTURES_DIR "/audio/") + QLatin1String(name), to));
        // QFile::copy takes over the permissions of the source, so a read-only fixture would give
        // a read-only song.
        QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Set before the start-up, so the path is in place when the library reads the two files.
    native::NativeTagLibrary::setSharedPath(QStringLiteral(ORLUN_TAGS_LIBRARY));
    MemoryPrefStore prefs;
    // With the welcome flow marked as done the home is the desk shell, which the cast further down
    // relies on.
    prefs.setBool(QStringLiteral("win.welcomeDone"), true);
    prefs.setStringList(QStringLiteral("win.musicDirs"), {music});
    prefs.setBool(QStringLiteral("importChosen"), true);
    ChannelHub hub;
    auto* window = new QMainWindow();
    window->resize(1280, 800);
    AppStart::Options options;
    options.prefs = &prefs;
    options.sink = [] { return std::make_unique<audio::ManualSink>(); };
    SyncBaseOptions sync;
    sync.dataDir = temp.path() + QStringLiteral("/sync");
    sync.bind = QHostAddress::LocalHost;
    sync.port = 0;
    options.sync = sync;
    auto* start = new AppStart(options);
    test::waitFor(start->run(AppHostContext{&hub, window, nullptr}));
    // The songs come in after run() has finished; both are needed, as allTracks() later supplies
    // the drag.
    ASSERT_TRUE(waitUntil([&] { return start->library()->allTracks().size() == 2; }));
    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    QApplication::processEvents();

    // "+" asks the name; the new playlist's page opens.
    const std::optional<QPoint> plus = plusOf(shell->sideMenu());
    ASSERT_TRUE(plus);
    shell->sideMenu()->tapAt(*plus);
    // The name field exists only once the tap has been handled, so it is looked up by object name
    // until it appears.
    ASSERT_TRUE(waitUntil([&] { return window->findChild<QLineEdit*>(QStringLiteral("nameField")) != nullptr; }));
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("nameField"));
    QTest::keyClicks(field, QStringLiteral("Evening"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return start->playlists()->playlists().size() == 1; }));
    // Kept for the rest of the test: its rows are read again after the drop, so the songs have to
    // be added to this same object.
    const PlaylistPtr made = start->playlists()->playlists().first();
    EXPECT_EQ(made->name, QStringLiteral("Evening"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PlaylistView*>(shell->mainView()) != nullptr; }));
    auto* page = qobject_cast<PlaylistView*>(shell->mainView());

    // Songs dragged from a song table onto the page join the playlist.
    TrackDrag data(start->library()->allTracks());
    // Both drag events only point at data, which therefore has to outlive them. The enter event
    // goes first, as in a real drag, and the page has to accept it.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &drop);
    ASSERT_TRUE(waitUntil([&] { return made->rows.size() == 2; }));
    // The page is looked up afresh on every try, because the shell may put another view in place
    // when the playlist changes. A pointer taken before the drop could be stale, which is also why
    // page is fetched again for the export.
    ASSERT_TRUE(waitUntil([&] {
        auto* p = qobject_cast<PlaylistView*>(shell->mainView());
        return p && p->table() && p->table()->shown().size() == 2;
    }));

    // Export from the page: the file lands in the music folder's "Playlists".
    page = qobject_cast<PlaylistView*>(shell->mainView());
    page->exportButton()->click();
    const QString file = music + QStringLiteral("/Playlists/Evening.m3u8");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(file); }));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The playlist is written with CRLF line ends, and the checks below count on them as well.
    EXPECT_TRUE(bytes.startsWith("#EXTM3U\r\n"));
    // The playlist file lies one folder below the songs, so tone.flac is reached as ../tone.flac.
    // Either song satisfies this check; the count of #EXTINF entries makes sure both were written.
    EXPECT_TRUE(bytes.contains("\r\n../tone.flac\r\n") || bytes.contains("\r\n../tone.ogg\r\n")) << bytes.constData();
    EXPECT_EQ(bytes.count("#EXTINF:"), 2);

    // The side menu's Playlists entry shows the grid instead of a placeholder.
    shell->nav().go(DeskSection::playlists);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PlaylistsView*>(shell->mainView()) != nullptr; }));

    start->quit();
    // Sync is stopped and a running indexing pass given up to 5 seconds to end before the window
    // and then the program are deleted.
    if (start->sync()) test::waitFor(start->sync()->stop());
    QDeadlineTimer settle(5000);
    while (start->sync() && start->sync()->library().indexer().passRunning() && !settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    delete window;
    delete start;
}

}  // namespace
}  // namespace orlun
