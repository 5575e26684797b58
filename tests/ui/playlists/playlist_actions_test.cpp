// The playlist actions: a new playlist through the name dialog, songs dropped on it, its
// export (the file's bytes, a name from another device kept inside the export folder) and
// re-import; the import flow's file checks and messages; the playlist menu's items.

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>

#include "core/async.h"
#include "playlists/m3u_export.h"
#include "widgets/desk_os.h"
#include "widgets/desk_menu_item.h"
#include "ui/library/song_table.h"
#include "ui/playlists/playlist_drop_target.h"
#include "ui/playlists/playlist_import_text.h"
#include "playlists_fixture.h"

namespace orlun::test {
namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class PlaylistActionsTest : public PlaylistsFixture {};

// A file that can't be opened reads as empty, so a missing export shows up as a failed comparison
// of bytes.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sending the events directly bypasses Qt's drag handling, so the enter event has to be sent by
// hand before the drop. sendEvent returns only after delivery, which is why the drag data and both
// events can live on the stack.
void dropOn(QWidget* target, const QList<Track>& songs) {
    TrackDrag data(songs);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

TEST_F(PlaylistActionsTest, CreateDropExportAndImportAgain) {
    show();
    // The second song is given a length of 61 s, which tells it apart from the 180 s of the others
    // in the exported file.
    loadLibrary({musicSong(1, QStringLiteral("One")), musicSong(2, QStringLiteral("Two"), 0, 61),
                 musicSong(3, QStringLiteral("Three"))});
    // New playlist: the name dialog, then its page.
    startDetached(actions->newPlaylist(window.get()));
    // The spaces around the typed name must be gone from the stored one.
    ASSERT_TRUE(answerName(QStringLiteral("  Road trip  ")));
    ASSERT_EQ(playlists->playlists().size(), 1);
    const PlaylistPtr made = playlists->playlists().first();
    EXPECT_EQ(made->name, QStringLiteral("Road trip"));
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::playlist, made->id));

    // Songs dropped on a drop target join once; a drop of songs already there adds none.
    auto* target = new QWidget(window.get());
    // Starts at a value that no hover reports, so the later 0 proves that the callback ran and
    // that the drop ended the hover.
    int hovered = -1;
    new PlaylistDropTarget(target, made->id, [&](bool, int count) { hovered = count; });
    // Two is dropped before One. The playlist keeps that order, and the export and re-import below
    // both rely on it.
    dropOn(target, {library->byPath(musicDir() + "/2.mp3").value(), library->byPath(musicDir() + "/1.mp3").value()});
    ASSERT_TRUE(settle([&] { return made->rows.size() == 2; }));
    EXPECT_EQ(hovered, 0);
    EXPECT_EQ(snack(), QStringLiteral("Added 2 songs to \"Road trip\""));
    dropOn(target, {library->byPath(musicDir() + "/1.mp3").value()});
    // The row count doesn't change this time, so the message is the only sign that the drop has
    // been handled.
    ASSERT_TRUE(settle([&] { return snack() == QStringLiteral("Added 0 songs to \"Road trip\""); }));
    EXPECT_EQ(made->rows.size(), 2);

    // Export: the file's exact bytes, paths relative to the export folder.
    orlun::test::waitFor(actions->exportPlaylist(window.get(), made->id));
    const QString file = musicDir() + QStringLiteral("/Playlists/Road trip.m3u8");
    EXPECT_EQ(snack(), QStringLiteral("Exported: ") + DeskOs::showPath(file));
    // The file lies in the Playlists folder inside the music folder, so each song is one step up.
    // Lines end in CRLF, and the number after EXTINF is the length in seconds.
    EXPECT_EQ(readFile(file), QByteArray("#EXTM3U\r\n#EXTINF:61,A - Two\r\n../2.mp3\r\n"
                                         "#EXTINF:180,A - One\r\n../1.mp3\r\n"));
    EXPECT_EQ(lastExport(store, made->id), file);

    // Re-import of the written file gives the same songs under a unique name.
    picked = PickedPlaylistFile{readFile(file), musicDir() + QStringLiteral("/Playlists"),
                                QStringLiteral("Road trip.m3u8")};
    // The flow takes its file from picked, which stands in for the file dialog. The folder given
    // there is what the relative song paths are resolved against.
    const PlaylistPtr again = orlun::test::waitFor(actions->importM3uFlow(window.get()));
    ASSERT_TRUE(again);
    // The first playlist still holds the plain name, so the import gets a number, in full-width
    // brackets.
    EXPECT_EQ(again->name, QStringLiteral("Road trip（2）"));
    EXPECT_EQ(titles(playlists->tracksOf(*again)), QStringLiteral("Two One"));
    EXPECT_EQ(snack(), QStringLiteral("Imported \"Road trip（2）\" (2 songs)"));
}

TEST_F(PlaylistActionsTest, AnExportedNameNeverLeavesTheExportFolder) {
    loadLibrary({musicSong(1, QStringLiteral("One"))});
    // Covers steps to a parent folder, both kinds of separator, a bare parent reference and an
    // absolute path.
    const QStringList names{QStringLiteral("../../escape"), QStringLiteral("a/b\\c"), QStringLiteral(".."),
                            QStringLiteral("/etc/passwd")};
    const QString dir = musicDir() + QStringLiteral("/Playlists");
    for (const QString& name : names) {
        const PlaylistPtr p = playlists->create(name, {library->allTracks().first()});
        // A peer may set the name directly, bypassing any cleaning of create().
        p->name = name;
        orlun::test::waitFor(actions->exportPlaylist(window.get(), p->id));
        // The recorded path is used because the cleaned file name isn't known here; without a
        // record there is nothing to check, so the test stops.
        const std::optional<QString> path = lastExport(store, p->id);
        ASSERT_TRUE(path) << name.toStdString();
        const QFileInfo info(*path);
        EXPECT_EQ(info.absolutePath(), QDir(dir).absolutePath()) << name.toStdString();
        EXPECT_FALSE(info.fileName().contains(QLatin1Char('/'))) << name.toStdString();
        // On systems where a backslash is an ordinary character, QFileInfo leaves it in the file
        // name, so it needs a check of its own.
        EXPECT_FALSE(info.fileName().contains(QLatin1Char('\\'))) << name.toStdString();
        EXPECT_TRUE(info.exists()) << name.toStdString();
    }
    // Nothing was written beside or above the export folder.
    EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/escape.m3u8")));
    // The name with two parent steps would land in the temp folder, checked just above; this
    // covers the case where only one of the steps takes effect.
    EXPECT_FALSE(QFileInfo::exists(musicDir() + QStringLiteral("/escape.m3u8")));
}

TEST_F(PlaylistActionsTest, ImportChecksTheFileAndReportsWhatItFound) {
    loadLibrary({musicSong(1, QStringLiteral("One")), musicSong(2, QStringLiteral("曲"))});
    // One entry of each outcome: an absolute path that is in the library, a relative one that
    // isn't, and a stream. That gives the three counts in the expected message, one each.
    const QByteArray utf8 = (QStringLiteral("#EXTM3U\n#EXTINF:10,曲\n") + musicDir() +
                             QStringLiteral("/2.mp3\nmissing.mp3\nhttp://radio.example/stream\n"))
                                .toUtf8();
    // Holds no song at all, so the import must end without a playlist and report both skipped
    // streams.
    const QByteArray streams("#EXTM3U\nhttp://a.example/1\nhttps://b.example/2\n");
    struct Case {
        const char* what;
        QByteArray bytes;
        QString name;
        QString message;
        QString created;  // empty: no playlist
    } cases[] = {
        {"utf-8 m3u8", utf8, QStringLiteral("日本語.m3u8"),
         QStringLiteral("Imported \"日本語\" (1 song) 1 song wasn't found on this device 1 internet stream was skipped"),
         QStringLiteral("日本語")},
        {"upper-case extension", QByteArray("../Music/1.mp3\n"), QStringLiteral("LOUD.M3U"),
         QStringLiteral("Imported \"LOUD\" (1 song)"), QStringLiteral("LOUD")},
        {"streams only", streams, QStringLiteral("radio.m3u8"),
         QStringLiteral("None of the songs were found on this device (2 internet streams were skipped)"), {}},
        {"text file", QByteArray("../Music/1.mp3\n"), QStringLiteral("list.txt"),
         QStringLiteral("Please choose an m3u or m3u8 file"), {}},
    };
    for (const Case& c : cases) {
        // Cases that succeed add playlists along the way, so a refused file is measured against
        // the count just before it.
        const auto before = playlists->playlists().size();
        picked = PickedPlaylistFile{c.bytes, temp.path() + QStringLiteral("/Lists"), c.name};
        const PlaylistPtr p = orlun::test::waitFor(actions->importM3uFlow(window.get()));
        EXPECT_EQ(snack(), c.message) << c.what;
        if (c.created.isEmpty()) {
            EXPECT_FALSE(p) << c.what;
            EXPECT_EQ(playlists->playlists().size(), before) << c.what;
        } else {
            ASSERT_TRUE(p) << c.what;
            EXPECT_EQ(p->name, c.created) << c.what;
            // The playlist's name drops the extension, but its source keeps the file name in full,
            // including upper case.
            EXPECT_EQ(p->importedFrom, c.name) << c.what;
        }
    }
    // A cancelled pick says nothing; an unreadable one says so.
    DeskSnack* last = DeskSnack::current();
    // An empty pick is what a cancelled file dialog gives. The same snack object must still be
    // current afterwards, which shows that no new message replaced it.
    picked.reset();
    EXPECT_FALSE(orlun::test::waitFor(actions->importM3uFlow(window.get())));
    EXPECT_EQ(DeskSnack::current(), last);
    pickFails = true;
    EXPECT_FALSE(orlun::test::waitFor(actions->importM3uFlow(window.get())));
    EXPECT_EQ(snack(), QStringLiteral("Couldn't read this file. Please choose a file saved on this device."));
    // Importing through the page's action opens the new playlist.
    pickFails = false;
    picked = PickedPlaylistFile{QByteArray("../Music/1.mp3\n"), temp.path() + QStringLiteral("/Lists"),
                                QStringLiteral("go.m3u8")};
    // Unlike the bare flow used above, this action also navigates. The page is compared with the
    // first playlist in the list, so a new import is expected at the front.
    orlun::test::waitFor(actions->importPlaylist(window.get()));
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::playlist, playlists->playlists().first()->id));
}

TEST_F(PlaylistActionsTest, TheNameDialogTrimsAndRefusesBlankNames) {
    show();
    // Holds a value from the start, so an empty answer later can only have been written by the
    // dialog.
    std::optional<QString> answer = QStringLiteral("unset");
    bool done = false;
    auto ask = [&] {
        done = false;
        // The coroutine outlives the temporary lambda, and captures would die with it. Parameters
        // are copied into the coroutine frame, so the pointers go in that way; the variables they
        // point to last until the test ends.
        startDetached([](std::optional<QString>* out, bool* flag, QWidget* w) -> QCoro::Task<> {
            *out = co_await PlaylistActions::askName(w);
            *flag = true;
        }(&answer, &done, window.get()));
    };
    ask();
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("nameField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->maxLength(), 60);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Playlist name"));
    // The counter under the field follows the text against the 60-character limit.
    auto* counter = window->findChild<QLabel*>(QStringLiteral("nameCounter"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->text(), QStringLiteral("0/60"));
    field->setText(QStringLiteral("Road trip"));
    // The name has 9 characters, counting the space.
    EXPECT_EQ(counter->text(), QStringLiteral("9/60"));
    EXPECT_NE(button(dialog(), QStringLiteral("Create")), nullptr);
    // After trimming nothing is left, which must come back as no answer, not as an empty name.
    ASSERT_TRUE(answerName(QStringLiteral("   ")));
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_FALSE(answer);
    ask();
    // The field cuts the 70 characters at its limit, so 60 arrive.
    ASSERT_TRUE(answerName(QString(70, QLatin1Char('x'))));
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(answer, QString(60, QLatin1Char('x')));
}

TEST_F(PlaylistActionsTest, TheMenuFollowsSongsAndSyncState) {
    loadLibrary({musicSong(1, QStringLiteral("One"))});
    const PlaylistPtr empty = playlists->create(QStringLiteral("Empty"));
    const PlaylistPtr full = playlists->create(QStringLiteral("Full"), {library->allTracks().first()});
    // Flattens a menu into text, with "-" for a separator and " (off)" for a disabled item, so one
    // comparison covers order, wording and state.
    auto labels = [](const QList<DeskMenuItem>& items) {
        QStringList out;
        for (const DeskMenuItem& i : items) out << (i.separator ? QStringLiteral("-") : i.label + (i.enabled ? "" : " (off)"));
        return out;
    };
    // An empty playlist can't be played, shuffled or queued, but it can still be renamed, exported
    // and deleted.
    EXPECT_EQ(labels(actions->menu(window.get(), *empty)),
              (QStringList{"Play (off)", "Shuffle (off)", "Add to queue (off)", "Rename…", "Export m3u8",
                           "Accept automatically", "-", "Delete playlist…"}));
    // The single-playlist set puts a tick on item 5, and tapping that item takes the playlist out
    // of the set again.
    changes.one.insert(full->id);
    QList<DeskMenuItem> items = actions->menu(window.get(), *full);
    EXPECT_EQ(labels(items)[0], QStringLiteral("Play"));
    EXPECT_EQ(labels(items)[5], QStringLiteral("✓ Accept automatically"));
    items[5].onTap();
    EXPECT_FALSE(changes.one.contains(full->id));
    // Accepting for all playlists takes over the item: it stays ticked but is disabled, since the
    // choice is no longer made for this playlist alone.
    changes.all = true;
    EXPECT_EQ(labels(actions->menu(window.get(), *full))[5], QStringLiteral("✓ Auto (all playlists) (off)"));
    // The switch for all playlists is still on here, so the local-only state has to win over it
    // for this label to appear.
    playlists->markLocalOnly(full->id, QStringLiteral("s1"));
    EXPECT_EQ(labels(actions->menu(window.get(), *full))[5], QStringLiteral("Sync again…"));
    // Playing from the menu names the playlist.
    actions->menu(window.get(), *full)[1].onTap();
    // Item 1 is Shuffle, so the recorded play must be marked as shuffled.
    ASSERT_EQ(plays.size(), 1);
    EXPECT_TRUE(plays[0].options.shuffled);
    EXPECT_EQ(plays[0].options.label, QStringLiteral("プレイリストから再生"));
    EXPECT_EQ(plays[0].options.name, QStringLiteral("Full"));
}

TEST_F(PlaylistActionsTest, DeletingThePlaylistWhosePageIsOpenGoesToThePlaylists) {
    show();
    const PlaylistPtr p = playlists->create(QStringLiteral("Gone"));
    const PlaylistPtr other = playlists->create(QStringLiteral("Stays"));
    nav->go(DeskPlace(DeskSection::playlist, p->id));
    // Started without waiting, because the action can't finish until the test has clicked a button
    // in its dialog.
    startDetached(actions->deletePlaylist(window.get(), p->id));
    ASSERT_TRUE(settle([&] { return button(dialog(), QStringLiteral("Delete")) != nullptr; }));
    EXPECT_TRUE(texts(dialog()).contains(QStringLiteral("Delete \"Gone\"?")));
    button(dialog(), QStringLiteral("Delete"))->click();
    // The removal happens after the click returns, so the test waits for the playlist to disappear
    // before it looks at the page.
    ASSERT_TRUE(settle([&] { return !playlists->byId(p->id); }));
    EXPECT_EQ(nav->place(), DeskPlace(DeskSection::playlists));
    // The id stays recorded as deleted after the playlist itself is gone.
    EXPECT_TRUE(playlists->deletedIds().contains(p->id));
    // From elsewhere the navigation stays; Cancel keeps the playlist.
    startDetached(actions->deletePlaylist(window.get(), other->id));
    ASSERT_TRUE(settle([&] { return button(dialog(), QStringLiteral("Cancel")) != nullptr; }));
    button(dialog(), QStringLiteral("Cancel"))->click();
    // Waits until the dialog has closed, so that the check below sees the state after the cancel
    // and not before it.
    ASSERT_TRUE(settle([&] { return dialog() == nullptr; }));
    EXPECT_TRUE(playlists->byId(other->id));
}

}  // namespace
}  // namespace orlun::test
