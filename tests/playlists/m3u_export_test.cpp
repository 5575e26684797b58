// Exporting playlists as M3U8 files, on demand and automatically, and importing them back.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/pref_store.h"
#include "playlist_test_support.h"
#include "playlists/m3u_auto_export.h"
#include "playlists/m3u_export.h"
#include "playlists/playlist_store.h"
#include "settings/desktop_prefs.h"

using namespace orlun;
using namespace orlun::test;

namespace {

// Runs real exports from a PlaylistStore over a fake library and checks the files on disk and the
// path remembered for each playlist. SetUp names the folders and loads the store before a test
// creates playlists. Tests then change library.songs to make songs vanish, exportDir to redirect
// the next export, or prefs to fake an earlier one. The auto-export test instead drives
// M3uAutoExport through the shared ManualClock, so its delay passes only when the test advances
// it.
class M3uExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        music = tmp.filePath(QStringLiteral("Music"));
        exportDir = playlistDir({music}, QStringLiteral("/unused"));
        // Lengths are in milliseconds: 61'999 is exported as 62 seconds, so it is rounded and not
        // cut to 61. The leading "#" in "#1 c.mp3" would make a line look like a comment if the
        // name stood alone.
        library.songs = {song(music + QStringLiteral("/Artist/a.mp3"), 1, "Artist", "A", 61'999),
                         song(music + QStringLiteral("/Artist/b.mp3"), 2, "Artist", "B", 500),
                         song(music + QStringLiteral("/Other/#1 c.mp3"), 3, "O", "C", 0)};
        QCoro::waitFor(store.load(tmp.filePath(QStringLiteral("data"))));
    }

    // No write of the store may outlive the temporary folder.
    void TearDown() override { waitForWrites(store); }

    // Reads exportDir at the time of the call, so a test can point the next export elsewhere. A
    // failed export leaves here as an exception.
    QString exportNow(const PlaylistPtr& p) {
        return waitOrThrow(exportM3u8(prefs, exportDir, *p, store.tracksOf(*p)));
    }
    QString in(const QString& name) const { return exportDir + u'/' + name; }

    QTemporaryDir tmp;
    QString music;
    QString exportDir;
    FakeLibrary library;
    ManualClock clock;
    // Has to stay below library and clock: members are built in order of declaration, so both
    // exist when this initializer uses them, and they are destroyed after the store.
    PlaylistStore store{library.view(), clock};
    MemoryPrefStore prefs;
};

}  // namespace

TEST(PlaylistDir, FirstMusicFolderElseTheDefault) {
    EXPECT_EQ(playlistDir({QStringLiteral("/a/Music"), QStringLiteral("/b")}, QStringLiteral("/d")),
              QStringLiteral("/a/Music/Playlists"));
    EXPECT_EQ(playlistDir({}, QStringLiteral("/home/u/Music")),
              QStringLiteral("/home/u/Music/Playlists"));
}

TEST_F(M3uExportTest, KeepsItsOwnFileAndNeverTakesAnothers) {
    ASSERT_TRUE(QDir().mkpath(exportDir));
    // The existing name differs from "Rock.m3u8" only in case, and still counts as taken, even
    // where the file system would allow both. The export therefore goes to "Rock (2).m3u8".
    ASSERT_TRUE(writeBytes(in("rock.m3u8"), "other playlist"));
    auto rock = store.create(QStringLiteral("Rock"), library.songs);

    EXPECT_EQ(exportNow(rock), in("Rock (2).m3u8"));
    EXPECT_EQ(lastExport(prefs, rock->id), in("Rock (2).m3u8"));
    EXPECT_EQ(exportNow(rock), in("Rock (2).m3u8"));  // the same file on every later export

    store.rename(rock->id, QStringLiteral("ROCK"));  // still matches in lower case
    EXPECT_EQ(exportNow(rock), in("Rock (2).m3u8"));

    // The remembered "Rock (2).m3u8" no longer fits the name, so a new file is chosen instead of
    // the old one being reused or renamed.
    store.rename(rock->id, QStringLiteral("Jazz"));
    EXPECT_EQ(exportNow(rock), in("Jazz.m3u8"));
    EXPECT_TRUE(QFileInfo::exists(in("Rock (2).m3u8")));  // the old file stays
    EXPECT_EQ(readAll(in("rock.m3u8")), QByteArray("other playlist"));
}

TEST_F(M3uExportTest, APreviousFileElsewhereOrClaimedIsNotReused) {
    ASSERT_TRUE(QDir().mkpath(exportDir));
    auto rock = store.create(QStringLiteral("Rock"));
    auto other = store.create(QStringLiteral("Other"));

    // Remembered from an earlier music folder; the current folder holds an unrelated file
    // of the same name.
    const QString oldDir = tmp.filePath(QStringLiteral("OldMusic/Playlists"));
    ASSERT_TRUE(QDir().mkpath(oldDir));
    ASSERT_TRUE(writeBytes(oldDir + QStringLiteral("/Rock.m3u8"), "old"));
    ASSERT_TRUE(writeBytes(in("Rock.m3u8"), "unrelated"));
    // Setting this key by hand has the effect of an earlier export to that path.
    prefs.setString(QStringLiteral("win.m3u.") + rock->id, oldDir + QStringLiteral("/Rock.m3u8"));
    EXPECT_EQ(exportNow(rock), in("Rock (2).m3u8"));
    EXPECT_EQ(readAll(oldDir + QStringLiteral("/Rock.m3u8")), QByteArray("old"));
    EXPECT_EQ(readAll(in("Rock.m3u8")), QByteArray("unrelated"));

    // A folder that is gone: a free name here ("Rock (2).m3u8" is no longer known as ours).
    prefs.setString(QStringLiteral("win.m3u.") + rock->id, tmp.filePath(QStringLiteral("gone/Rock.m3u8")));
    // "Rock.m3u8" is the unrelated file and "Rock (2).m3u8" came from the export above, so 3 is
    // the first free number. The vanished folder must not be created again.
    EXPECT_EQ(exportNow(rock), in("Rock (3).m3u8"));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("gone"))));

    // Another playlist remembers the same file: neither writes over the other's.
    prefs.setString(QStringLiteral("win.m3u.") + other->id, in("Rock (3).m3u8"));
    // "Rock (3).m3u8" is remembered for both playlists now, so this one gives it up and takes 4.
    // The second call keeps 4, since only this playlist remembers it.
    EXPECT_EQ(exportNow(rock), in("Rock (4).m3u8"));
    EXPECT_EQ(exportNow(rock), in("Rock (4).m3u8"));
}

TEST_F(M3uExportTest, WritesTheVisibleSongsRelativeToTheFolder) {
    auto p = store.create(QStringLiteral("Mix"), library.songs);
    // The playlist still has three rows; tracksOf() leaves out the one whose song the library no
    // longer has.
    library.songs.removeAt(1);  // b.mp3 goes missing
    const QString path = exportNow(p);
    EXPECT_EQ(readAll(path), QByteArray("#EXTM3U\r\n"
                                        "#EXTINF:62,Artist - A\r\n"
                                        "../Artist/a.mp3\r\n"
                                        "#EXTINF:0,O - C\r\n"
                                        "../Other/#1 c.mp3\r\n"));

    // With no visible song the export still succeeds and leaves the header alone, replacing the
    // earlier entries.
    library.songs.clear();
    EXPECT_EQ(readAll(exportNow(p)), QByteArray("#EXTM3U\r\n"));
}

TEST_F(M3uExportTest, ExportThenImportGivesTheSameSongs) {
    // These three paths are hard to write as a line: one lies in the export folder itself, so its
    // bare relative name would start with "#" and be read as a comment; one contains a line break;
    // one lies outside the music folder.
    library.songs.append(song(music + QStringLiteral("/Playlists/#2 here.mp3"), 4));
    library.songs.append(song(music + QStringLiteral("/Odd/line\nbreak.mp3"), 5));
    library.songs.append(song(tmp.filePath(QStringLiteral("Elsewhere/z.flac")), 6));
    QList<Track> order = library.songs;
    order.append(library.songs.first());  // a repeat
    auto p = store.create(QStringLiteral("Round/Trip"), order);

    const QString path = exportNow(p);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Round_Trip.m3u8"));
    // The export folder is passed as the base, because the relative entries only resolve from
    // there.
    const M3uImportResult r =
        store.importM3u(readAll(path), exportDir, QFileInfo(path).fileName());
    ASSERT_TRUE(r.playlist);
    EXPECT_TRUE(r.unmatched.isEmpty());
    QStringList want, got;
    for (const PlaylistRow& row : p->rows) want.append(row.path);
    for (const PlaylistRow& row : r.playlist->rows) got.append(row.path);
    EXPECT_EQ(got, want);
    // The slash cannot be in a file name and became "_". An import takes its name from the file,
    // so the original "Round/Trip" does not come back.
    EXPECT_EQ(r.playlist->name, QStringLiteral("Round_Trip"));
}

TEST_F(M3uExportTest, FailuresReachTheCallerAndLeaveNoPreference) {
    ASSERT_TRUE(writeBytes(tmp.filePath(QStringLiteral("file")), "x"));
    auto p = store.create(QStringLiteral("P"));
    exportDir = tmp.filePath(QStringLiteral("file/Playlists"));  // under a plain file
    EXPECT_THROW(exportNow(p), M3uExportError);
    exportDir.clear();  // never the working folder
    EXPECT_THROW(exportNow(p), M3uExportError);
    // The path is remembered only after a successful export, so two failures leave nothing behind.
    EXPECT_FALSE(lastExport(prefs, p->id));
}

TEST_F(M3uExportTest, AutoExportWritesOnce1500msAfterTheLastChange) {
    DesktopPrefs win(nullptr);
    QCoro::waitFor(win.load(prefs));
    QString dirNow = exportDir;
    // The switch and the folder are passed as functions, so later changes to win and dirNow reach
    // the running exporter.
    M3uAutoExport auto_(store, win, [&] { return win.autoExportM3u(); }, prefs, [&] { return dirNow; }, clock);
    auto_.start();
    int passes = 0;
    // Passes finish asynchronously. The test waits for this count after moving the clock instead
    // of looking at the files at once.
    QObject::connect(&auto_, &M3uAutoExport::passFinished, [&] { ++passes; });

    auto a = store.create(QStringLiteral("A"), library.songs);
    EXPECT_EQ(clock.pendingTimers(), 0);  // off: nothing happens

    win.setAutoExportM3u(true);  // a change of the preferences starts the timer
    auto b = store.create(QStringLiteral("B"), library.songs);
    clock.advance(1000);
    store.move(b->id, 0, 1);
    clock.advance(1000);
    store.rename(a->id, QStringLiteral("A2"));
    // Each change restarts the delay: the move at 1000 ms and the rename at 2000 ms push the pass
    // to 3500 ms. This step stops at 3499, when not even the folder exists.
    clock.advance(1499);
    EXPECT_FALSE(QFileInfo::exists(exportDir));
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return passes == 1; }));
    // A was created while the export was off, and is still written in the first pass, under its
    // new name.
    EXPECT_TRUE(QFileInfo::exists(in("A2.m3u8")));
    EXPECT_TRUE(QFileInfo::exists(in("B.m3u8")));

    // Only the playlist whose songs changed is written again.
    QFile::remove(in("A2.m3u8"));
    // With both files removed, a file that exists after the next pass must have been written by
    // it.
    QFile::remove(in("B.m3u8"));
    store.move(b->id, 2, 0);
    clock.advance(1500);
    ASSERT_TRUE(waitUntil([&] { return passes == 2; }));
    EXPECT_TRUE(QFileInfo::exists(in("B.m3u8")));
    EXPECT_FALSE(QFileInfo::exists(in("A2.m3u8")));

    // A failed export is tried again after the next change.
    dirNow = tmp.filePath(QStringLiteral("data/playlists.json/x"));  // under a plain file
    store.rename(a->id, QStringLiteral("A3"));
    clock.advance(1500);
    // The pass counts as finished even though its export failed.
    ASSERT_TRUE(waitUntil([&] { return passes == 3; }));
    dirNow = exportDir;
    // B needs no new export, but the notification starts another pass, which still has A3 to
    // write.
    store.commit(b->id);  // a change that alters nothing of B
    clock.advance(1500);
    ASSERT_TRUE(waitUntil([&] { return passes == 4; }));
    EXPECT_TRUE(QFileInfo::exists(in("A3.m3u8")));
    EXPECT_FALSE(QFileInfo::exists(in("A2.m3u8")));
    EXPECT_EQ(clock.pendingTimers(), 0);
}
