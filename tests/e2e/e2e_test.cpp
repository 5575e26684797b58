// The player end to end, in one process: the host's main window and channels with the App's
// composition root, the real preferences file, scan cache, tag writer and sound output (SDL,
// falling back to its silent driver), over a fresh home whose music folder holds a few
// fixture songs. A first run goes through the welcome flow, sees the songs, plays one,
// pauses, edits a title and quits; the next start finds everything as it was left.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app_start.h"
#include "core/async.h"
#include "core/channel_hub.h"
#include "host_channels.h"
#include "library/media_library.h"
#include "library/folder_library.h"
#include "main_window.h"
#include "playback/player.h"
#include "settings/desktop_prefs.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "shell/welcome_view.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "sync/base/sync_base.h"
#include "desktop/desktop_adapter.h"
#include "tags/tag_reader.h"
#include "ui/library/song_table.h"
#include "ui/library/tag_edit_dialog.h"
#include "ui/library/tag_edit_flow.h"

namespace orlun {
namespace {

using test::waitUntil;

// One start of the program: the host's window and channels, then the App.
struct ProgramRun {
    ChannelHub hub;
    MainWindow* window = nullptr;
    AppStart* start = nullptr;

    ProgramRun() {
        window = new MainWindow();
        window->setChannelHub(&hub);
        installHostChannels(hub, window);
        start = new AppStart();
        test::waitFor(start->run(AppHostContext{&hub, window, nullptr}));
    }
    // Quit as the tray's Quit does: the quit hook, then the services and the window go.
    ~ProgramRun() {
        start->quit();
        delete window;
        delete start;
        QApplication::processEvents();
    }
    DeskShell* shell() const { return qobject_cast<DeskShell*>(start->root()->home()); }
    SongTable* songs() const {
        for (SongTable* t : window->findChildren<SongTable*>()) {
            if (t->isVisible()) return t;
        }
        return nullptr;
    }
};

QAbstractButton* button(QWidget* in, const QString& text) {
    for (auto* b : in->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && b->text() == text) return b;
    }
    return nullptr;
}

QStringList titles(const QList<Track>& tracks) {
    QStringList out;
    for (const Track& t : tracks) out << t.title;
    out.sort();
    return out;
}

TEST(EndToEnd, FirstRunPlayEditQuitAndStartAgain) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const char* sub : {"home", "config", "data", "cache", "runtime"}) QDir(home.path()).mkpath(QLatin1String(sub));
    QFile::setPermissions(home.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", (home.path() + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toUtf8());
    const QString music = home.path() + "/home/Music";
    const QString album = music + "/Fixture Band/First Album";
    ASSERT_TRUE(QDir().mkpath(album));
    const QStringList files{"tone.flac", "tone.ogg", "vbr-xing.mp3"};
    for (int i = 0; i < files.size(); ++i) {
        const QString to = album + QStringLiteral("/%1 %2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(files[i]);
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORLUN_FIXTURES_DIR "/audio/") + files[i], to));
        QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QString edited = QStringLiteral("Edited In The Player");
    QString editedPath;
    QString oldTitle;
    QStringList firstTitles;
    {
        ProgramRun run;
        ASSERT_TRUE(waitUntil([&] { return run.window->isVisible(); }));
        // The welcome flow, by its buttons.
        auto* welcome = qobject_cast<WelcomeView*>(run.start->root()->home());
        ASSERT_NE(welcome, nullptr);
        QPointer<WelcomeView> alive(welcome);
        for (int guard = 0; alive && guard < 10; ++guard) {
            const int step = welcome->step();
            if (step == 3 && !run.start->folders()->musicDirs().contains(music)) {
                test::waitFor(welcome->onDrop({music}));
            }
            QWidget* next = step == 5 ? button(welcome, QStringLiteral("Later"))
                                      : welcome->findChild<QWidget*>(QStringLiteral("welcomePrimary"));
            ASSERT_NE(next, nullptr) << "step " << step;
            QTest::mouseClick(next, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return !alive || welcome->step() != step; })) << "step " << step;
        }
        ASSERT_TRUE(waitUntil([&] { return run.shell() != nullptr; }));
        EXPECT_TRUE(run.start->desktopPrefs()->welcomeDone());
        EXPECT_EQ(run.start->folders()->musicDirs(), QStringList{music});

        // The songs are listed.
        ASSERT_TRUE(waitUntil([&] { return run.start->library()->tracks().size() == 3; }));
        ASSERT_TRUE(waitUntil([&] { return run.songs() && run.songs()->shown().size() == 3; }));
        firstTitles = titles(run.start->library()->tracks());

        // Play the first row with a double click, then pause with the space bar.
        SongTable* table = run.songs();
        int y = 0;
        while (y < 400 && table->rowAt(y) != 0) ++y;
        ASSERT_EQ(table->rowAt(y), 0);
        const Track first = table->shown().first();
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, QPoint(table->viewport()->width() / 3, y + 4));
        Player* player = run.start->player();
        ASSERT_TRUE(waitUntil([&] { return player->current() && player->isPlaying() && !player->isStarting(); }));
        EXPECT_EQ(player->current()->path, first.path);
        QTest::keyClick(run.window, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }));

        // Edit the title of the playing song through the tag editor.
        editedPath = first.path;
        oldTitle = first.title;
        startDetached(openTagEditor(table, {first}));
        TagEditDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = run.window->findChild<TagEditDialog*>()) != nullptr; }));
        QLineEdit* title = dialog->field(TagField::title);
        ASSERT_NE(title, nullptr);
        title->setText(edited);
        ASSERT_TRUE(dialog->saveEnabled());
        dialog->save();
        ASSERT_TRUE(waitUntil([&] { return readTags(editedPath).title == edited; }));
        ASSERT_TRUE(waitUntil([&] {
            const auto t = run.start->library()->byPath(editedPath);
            return t && t->title == edited;
        }));
        // The player still holds the song, paused.
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->current()->path, editedPath);
    }
    // The next start: no welcome, the same folders, the edited song.
    {
        ProgramRun run;
        ASSERT_TRUE(waitUntil([&] { return run.shell() != nullptr; }));
        EXPECT_EQ(run.start->folders()->musicDirs(), QStringList{music});
        ASSERT_TRUE(waitUntil([&] { return run.start->library()->tracks().size() == 3; }));
        const auto again = run.start->library()->byPath(editedPath);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->title, edited);
        QStringList expected = firstTitles;
        expected.removeOne(oldTitle);
        expected.append(edited);
        expected.sort();
        EXPECT_EQ(titles(run.start->library()->tracks()), expected);
        ASSERT_TRUE(waitUntil([&] { return run.songs() && run.songs()->shown().size() == 3; }));

        // The window's quit shortcut ends the program through the App's quit path: sync
        // stopped (awaited) and keep-awake released before the event loop is asked to end.
        ASSERT_TRUE(waitUntil([&] { return run.start->syncReady(); }));
        int exits = 0;
        run.start->desktop()->exitHook = [&] {
            EXPECT_FALSE(run.start->sync()->stack().started);
            EXPECT_EQ(run.start->desktop()->keepAwakeOn(), std::optional<bool>(false));
            ++exits;
        };
        QAction* quit = nullptr;
        for (QAction* action : run.window->actions()) {
            if (action->shortcut() == QKeySequence(QKeySequence::Quit)) quit = action;
        }
        ASSERT_NE(quit, nullptr);
        quit->trigger();
        ASSERT_TRUE(waitUntil([&] { return exits == 1; }));
        EXPECT_TRUE(run.start->desktop()->quitting());
    }
}

}  // namespace
}  // namespace orlun
