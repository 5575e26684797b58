/*
 * Drops files onto a library in a temporary folder and checks how each is sorted, copied,
 * recognised as present or counted as failed. The fixture's drop() runs importDropped() to its
 * end, while a signal handler logs the progress as text. Playlist files are only collected by the
 * drop; importPlaylists() handles them in a second step, with a hook that the test supplies. Other
 * tests call the copy, folder and extension functions directly.
 */
#include "library/file_import.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/import_copy.h"
#include "library/media_library.h"
#include "library/music_dir.h"
#include "library_test_util.h"
#include "support/wait_for.h"

using namespace orlun;

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        music = p("Music");
        QDir().mkpath(music);
        store.setStringList("win.musicDirs", {music});
        folders.load();
        QObject::connect(&folders, &FolderLibrary::importProgressChanged, [this] {
            const auto pr = folders.importProgress();
            progress.append(pr ? QString("%1/%2").arg(pr->done).arg(pr->total) : "none");
        });
    }
    QString p(const QString& rel) const { return tmp.path() + "/" + rel; }
    QString file(const QString& rel, const QByteArray& bytes) { return test::writeFile(p(rel), bytes); }
    // `hidden` holds the paths the import is told are hidden from the library; a song found there
    // is reported as restored, not as already present.
    ImportResult drop(const QStringList& paths, QSet<QString> hidden = {}) {
        return test::waitFor(importDropped(paths, folders, [hidden](const QString& path) {
            return hidden.contains(path);
        }));
    }
    // Files in the import folder, sorted.
    QStringList imported() const {
        // Hidden files are listed too, so names such as ".mp3" and any leftover dot file show up.
        // The sort is case-sensitive, which puts "B.FLAC" before "a.mp3".
        return QDir(music + "/Orlun").entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir tmp;
    QString music;
    MemoryPrefStore store;
    ManualClock clock;
    MediaLibrary media;
    FolderLibrary folders{media, store, clock};
    QStringList progress;
};

TEST_F(ImportTest, SortsADropOfSongsPlaylistsPicturesAndFolders) {
    const QString a = file("Out/a.mp3", "song a");
    const QString flac = file("Out/B.FLAC", "song b");
    const QString list = file("Out/list.m3u8", "#EXTM3U\n" + (music + "/Orlun/a.mp3").toUtf8() +
                                                   "\n/nowhere/z.mp3\n");
    const QString cover = file("Out/cover.jpg", "jpeg");
    const QString inLib = file("Music/x.mp3", "x");
    const QString removed = file("Music/sub/gone.mp3", "gone");
    QDir().mkpath(p("Out/Album"));

    const ImportResult r =
        drop({a, list, cover, p("Out/Album"), inLib, removed, flac}, {removed});
    EXPECT_EQ(r.copied, 2);
    EXPECT_EQ(r.copiedPaths, (QStringList{music + "/Orlun/a.mp3", music + "/Orlun/B.FLAC"}));
    EXPECT_EQ(r.alreadyInLibrary, 1);
    EXPECT_EQ(r.restored, QStringList{removed});
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.skipped, QStringList{cover});
    EXPECT_EQ(r.folders, QStringList{p("Out/Album")});
    EXPECT_EQ(r.playlistFiles, QStringList{list});
    // Four of the seven dropped paths are audio: a.mp3, x.mp3, gone.mp3 and B.FLAC. Songs that
    // need no copy still count as steps, while the playlist, picture and folder do not.
    EXPECT_EQ(progress, (QStringList{"0/4", "1/4", "2/4", "3/4", "none"}));
    EXPECT_EQ(imported(), (QStringList{"B.FLAC", "a.mp3"}));
    EXPECT_EQ(readAll(music + "/Orlun/a.mp3"), "song a");

    // The collected playlist files go to the playlist store's hook, in order.
    ImportResult withLists = r;
    withLists.playlistFiles.append(p("Out/missing.m3u"));
    withLists.playlistFiles.append(p("Out/nothing.m3u"));
    QStringList asked;
    // The path is a by-value parameter so that it lives in the coroutine frame. The throw below is
    // kept in the task and reaches importPlaylists() when it awaits the result.
    PlaylistFileImporter hook = [&asked](QString path) -> QCoro::Task<PlaylistFileOutcome> {
        asked.append(path);
        if (path.endsWith("missing.m3u")) throw std::runtime_error("cannot read");
        PlaylistFileOutcome outcome;
        if (path.endsWith("list.m3u8")) outcome.playlistName = QStringLiteral("list");
        outcome.unmatched = 1;
        co_return outcome;
    };
    const ImportResult done = test::waitFor(importPlaylists(hook, withLists));
    EXPECT_EQ(asked, withLists.playlistFiles);
    EXPECT_EQ(done.playlistNames, QStringList{"list"});
    // list.m3u8 and nothing.m3u each report one unmatched entry, and missing.m3u throws and adds
    // only to `failed`. An outcome without a name gives no entry in `playlistNames`.
    EXPECT_EQ(done.unmatched, 2);
    EXPECT_EQ(done.failed, 1);
    // Without a hook every playlist file counts as failed.
    EXPECT_EQ(test::waitFor(importPlaylists({}, withLists)).failed, 3);
}

TEST_F(ImportTest, NoAudioMeansNoProgress) {
    QDir().mkpath(p("Out/Album"));
    const ImportResult r =
        drop({p("Out/Album"), file("Out/list.m3u8", ""), file("Out/cover.jpg", "")});
    EXPECT_EQ(r.folders.size(), 1);
    EXPECT_EQ(r.playlistFiles.size(), 1);
    EXPECT_EQ(r.skipped.size(), 1);
    // Not even the closing "none" is signalled when there is nothing to copy.
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_FALSE(folders.importProgress().has_value());
}

TEST_F(ImportTest, ASongCountsAsPresentOnlyWhenItsContentIsEqual) {
    struct Step {
        const char* name;
        QString source;
        QByteArray bytes;
        bool hidden;
        std::optional<QString> copiedAs;  // none: counted as present at `presentAt`
        QString presentAt;
    };
    // The steps build on each other's files, so their order matters. "one" and "two" are both
    // three bytes, so only comparing content tells them apart: "two" finds a.mp3 and a (2).mp3
    // taken by other songs and becomes a (3).mp3. "three" later matches a (2).mp3, so the search
    // must go on past the first name that differs.
    const std::vector<Step> steps = {
        {"first copy", "One/a.mp3", "one", false, "a.mp3", {}},
        {"another size gets a counter", "Two/a.mp3", "three", false, "a (2).mp3", {}},
        {"same size, other content is another song", "Three/a.mp3", "two", false, "a (3).mp3", {}},
        {"same content is present", "Four/a.mp3", "one", false, std::nullopt, "a.mp3"},
        {"same content as a later copy", "Five/a.mp3", "three", false, std::nullopt, "a (2).mp3"},
        {"present but hidden is restored", "Six/a.mp3", "two", true, std::nullopt, "a (3).mp3"},
        {"a name that is only an extension", "One/.mp3", "x", false, ".mp3", {}},
        {"... keeps it whole on a collision", "Two/.mp3", "y", false, ".mp3 (2)", {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const QString src = file(s.source, s.bytes);
        QSet<QString> hidden;
        if (s.hidden) hidden.insert(music + "/Orlun/" + s.presentAt);
        const ImportResult r = drop({src}, hidden);
        EXPECT_EQ(r.failed, 0);
        if (s.copiedAs) {
            EXPECT_EQ(r.copiedPaths, QStringList{music + "/Orlun/" + *s.copiedAs});
            EXPECT_EQ(readAll(music + "/Orlun/" + *s.copiedAs), s.bytes);
        } else {
            EXPECT_EQ(r.copied, 0);
            if (s.hidden) {
                EXPECT_EQ(r.restored, QStringList{music + "/Orlun/" + s.presentAt});
            } else {
                EXPECT_EQ(r.alreadyInLibrary, 1);
            }
        }
    }
    // Eight drops leave five files, because the three songs found present were not copied again.
    EXPECT_EQ(imported(), (QStringList{".mp3", ".mp3 (2)", "a (2).mp3", "a (3).mp3", "a.mp3"}));
}

TEST_F(ImportTest, AFailedCopyLeavesNothingBehindAndTheRestGoesOn) {
    const QString src = file("Out/a.mp3", QByteArray(100'000, 'a'));
    const QString target = p("Target");
    const auto halfThenFail = [](const QString&, int fd, const QString& toPath) {
        const QByteArray half(50'000, 'a');
        // The exception below is reached only once 50,000 of the 100,000 bytes are written, so
        // there is a partial file to clean up.
        if (::write(fd, half.constData(), size_t(half.size())) != half.size()) return;
        throw std::filesystem::filesystem_error(
            "Cannot write file", toPath.toStdString(),
            std::make_error_code(std::errc::no_space_on_device));
    };
    EXPECT_THROW(copyIntoFolder(src, target, halfThenFail), std::filesystem::filesystem_error);
    EXPECT_TRUE(QDir(target).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Through a drop: an unreadable song is counted and the next one still copied.
    const QString gone = p("Out/gone.mp3");
    // A link to a file that does not exist has an audio name but cannot be read. It is dropped
    // first, so the copy of a.mp3 shows that the import goes on after a failure.
    QFile::link(p("Out/nowhere.mp3"), gone);
    const ImportResult r = drop({gone, src});
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.copied, 1);
    EXPECT_EQ(imported(), QStringList{"a.mp3"});
    EXPECT_FALSE(folders.importProgress().has_value());
}

TEST_F(ImportTest, ImportFolderAndExtensions) {
    EXPECT_EQ(importDir(folders), music + "/Orlun");
    store.setStringList("win.musicDirs", {});
    folders.load();
    EXPECT_EQ(importDir(folders), defaultMusicDir() + "/Orlun");

    // The extension is the lower-cased text after the last dot of the file name, and a leading dot
    // counts. Only "/" separates folders: "/a.b/c" has no extension, but "/C:\a.b\c" gives "b\c".
    const std::vector<std::pair<QString, QString>> cases = {
        {"/a/b.MP3", "mp3"}, {"/a.b/c", ""},      {"/C:\\a.b\\c", "b\\c"}, {"noext", ""},
        {"/a/.mp3", "mp3"},  {"/a/x.", ""},       {"a.m3u8", "m3u8"},
    };
    for (const auto& [path, ext] : cases) EXPECT_EQ(importExtension(path), ext) << path.toStdString();
}

}  // namespace
