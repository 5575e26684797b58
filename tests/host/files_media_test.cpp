// "orlun/files" and "orlun/media": real panels (Qt's own dialog, offscreen), the real
// Trash under the test's XDG data folder, real files for the bounded reads.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <sys/stat.h>

#include "core/channel_hub.h"
#include "core/errors.h"
#include "files_channel.h"
#include "host_test_support.h"
#include "media_channel.h"
#include "open_panel.h"
#include "host_bridge.h"

using namespace orlun;
using test::call;

namespace {

// The hub is declared before the window so that it is destroyed after it: the host bridge is given
// both, and nothing here deletes the bridge itself.
struct Bridge {
    ChannelHub hub;
    QMainWindow window;
    HostBridge* mac = new HostBridge(hub, &window, test::noBus(), nullptr, &window);

    // Calls a picker; `user` acts on the panel once it is open.
    QVariant pick(const char* channel, const char* method, const QVariant& argument,
                  std::function<void(QFileDialog*)> user) {
        bool seen = false;
        // Queued before the call because call() returns only when the picker has its answer. The
        // zero timer therefore fires while call() waits, and the panel is found as a child of the
        // window. A failed ASSERT leaves only this lambda, so seen stays false and the check after
        // the call fails too.
        QTimer::singleShot(0, &window, [this, user, &seen] {
            auto* dialog = window.findChild<QFileDialog*>();
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(dialog->isVisible());
            seen = true;
            user(dialog);
        });
        QVariant answer = call(hub, channel, method, argument);
        EXPECT_TRUE(seen);
        return answer;
    }
};

// Void because gtest's ASSERT macros return without a value. A failed open ends only this helper,
// not the calling test. The file is closed, and so flushed, when f goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Answers like the Open button: the name is set first, then accept takes it up.
// QFileDialog::accept is protected, so it is invoked by name as a slot.
void choose(QFileDialog* dialog, const QString& path) {
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
}

}  // namespace

TEST(OpenPanel, FilterPatternsGiveExtensions) {
    // The filter is split at semicolons, blanks and tabs round each piece are dropped, and so are
    // empty pieces: " *.lrc\t; ;*.txt " gives lrc and txt. "*" and "*.*" name no extension, so
    // they give an empty list, which stands for every file. A bare "flac" is taken as the
    // extension itself.
    const struct {
        const char* filter;
        QStringList extensions;
    } cases[] = {
        {"*.m3u8;*.m3u", {"m3u8", "m3u"}},
        {"*.jpg;*.jpeg;*.png", {"jpg", "jpeg", "png"}},
        {" *.lrc\t; ;*.txt ", {"lrc", "txt"}},
        {"*", {}},
        {"*.*", {}},
        {"", {}},
        {";;", {}},
        {"flac", {"flac"}},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenPanel::filterExtensions(QString::fromUtf8(c.filter)), c.extensions) << c.filter;
}

TEST(FilesChannel, PickersShowTheirPanelAndAnswerTheChoice) {
    Bridge b;
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("cover.jpg"));
    writeFile(image, "x");

    QVariant answer = b.pick("orlun/files", "pickFiles",
                             QVariantMap{{"title", QStringLiteral("Choose artwork")},
                                         {"filter", QStringLiteral("*.jpg;*.jpeg;*.png")},
                                         {"filterName", QStringLiteral("Images")}},
                             [&](QFileDialog* d) {
                                 EXPECT_EQ(d->windowTitle(), QStringLiteral("Choose artwork"));
                                 EXPECT_EQ(d->directory().absolutePath(), QDir::homePath());
                                 EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
                                 EXPECT_TRUE(d->testOption(QFileDialog::ReadOnly));
                                 // Each extension appears in lower and upper case, because name
                                 // patterns can be case-sensitive on Linux and COVER.JPG must stay
                                 // selectable.
                                 EXPECT_EQ(d->nameFilters(),
                                           QStringList{QStringLiteral("*.jpg *.JPG *.jpeg *.JPEG *.png *.PNG")});
                                 choose(d, image);
                             });
    EXPECT_EQ(answer.toStringList(), QStringList{image});

    // A filter that is no text, or "*": every file.
    for (const QVariant& filter : {QVariant(QVariantList{QStringLiteral("*.jpg")}), QVariant(QStringLiteral("*"))}) {
        answer = b.pick("orlun/files", "pickFiles", QVariantMap{{"filter", filter}}, [&](QFileDialog* d) {
            EXPECT_FALSE(d->nameFilters().join(u' ').contains(QStringLiteral("*.")));
            d->reject();
        });
        EXPECT_FALSE(answer.isValid());  // cancelled: null, never an empty list
    }

    answer = b.pick("orlun/files", "pickFolder", QVariant(), [&](QFileDialog* d) {
        EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(d->directory().absolutePath(), QDir::homePath());  // not the working folder
        EXPECT_FALSE(d->testOption(QFileDialog::ReadOnly));  // folders can be made
        choose(d, dir.path());
    });
    EXPECT_EQ(answer.toString(), dir.path());
    answer = b.pick("orlun/files", "pickFolder", QVariant(), [](QFileDialog* d) { d->close(); });
    EXPECT_FALSE(answer.isValid());
}

TEST(FilesChannel, RecycleMovesToTheTrashAndReportsEachPath) {
    Bridge b;
    QTemporaryDir dir;
    // The data folder does not exist yet: it is made, and files really reach the Trash.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // Two missing levels, one with a space in its name. Pointing the variable into the temporary
    // folder also keeps the test out of the user's own Trash.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data/not yet"))));
    QDir work(dir.filePath(QStringLiteral("work")));
    ASSERT_TRUE(work.mkpath(QStringLiteral(".")));
    const QString a = work.filePath(QStringLiteral("a.mp3")), c = work.filePath(QStringLiteral("c.mp3"));
    const QString gone = work.filePath(QStringLiteral("gone.mp3"));
    writeFile(a, "a");
    writeFile(c, "c");

    // One missing path makes the whole answer false, yet c.mp3 has been moved: a partial failure
    // undoes nothing.
    EXPECT_EQ(call(b.hub, "orlun/files", "recycle", QVariantMap{{"paths", QStringList{c, gone}}}), QVariant(false));
    EXPECT_FALSE(QFile::exists(c));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("data/not yet/Trash/files/c.mp3"))));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("c.mp3"))));

    // A path listed twice keeps the result of its first move.
    const QVariantMap each =
        call(b.hub, "orlun/files", "recycleEach", QVariantMap{{"paths", QVariantList{a, a, gone}}}).toMap();
    // A second move of a.mp3 would fail because the file has already gone. The map has one entry
    // per path, so a later false must not replace the first true: three paths give two entries.
    EXPECT_EQ(each, (QVariantMap{{a, true}, {gone, false}}));

    // An empty list is no success, and neither is a text in place of a list; recycleEach without
    // an argument gives an empty map.
    EXPECT_EQ(call(b.hub, "orlun/files", "recycle", QVariantMap{{"paths", QStringList{}}}), QVariant(false));
    EXPECT_EQ(call(b.hub, "orlun/files", "recycle", QVariantMap{{"paths", QStringLiteral("/x")}}), QVariant(false));
    EXPECT_EQ(call(b.hub, "orlun/files", "recycleEach"), QVariant(QVariantMap()));
    // Restored for the tests that follow in this process. If it was unset it becomes empty, which
    // the XDG rules treat the same way.
    qputenv("XDG_DATA_HOME", oldData);
}

TEST(MediaChannel, LyricsFileBesideTheSong) {
    const struct {
        const char* song;
        const char* lyrics;
    } paths[] = {
        {"/music/a/song.flac", "/music/a/song.lrc"},
        {"/music/a.b/track", "/music/a.b/track.lrc"},
        {"/music/.hidden", "/music/.hidden.lrc"},
        {"/music/x.tar.gz", "/music/x.tar.lrc"},
        {"song.mp3", "song.lrc"},
    };
    // Only the last suffix of the file name is replaced: x.tar.gz becomes x.tar.lrc. A dot in a
    // folder name, as in a.b/track, or at the start of the name, as in .hidden, begins no suffix,
    // so .lrc is appended.
    for (const auto& p : paths) EXPECT_EQ(MediaChannel::lyricsPathFor(QString::fromUtf8(p.song)), QString::fromUtf8(p.lyrics));

    Bridge b;
    QTemporaryDir dir;
    auto read = [&](const QString& song) {
        return call(b.hub, "orlun/media", "readLyricsFile", QVariantMap{{"path", song}});
    };
    writeFile(dir.filePath(QStringLiteral("one.lrc")), "[00:01.00]hello");
    EXPECT_EQ(read(dir.filePath(QStringLiteral("one.flac"))).toMap().value("bytes").toByteArray(),
              QByteArray("[00:01.00]hello"));
    EXPECT_EQ(read(dir.filePath(QStringLiteral("one.flac"))).toMap().value("bytes").typeId(), QMetaType::QByteArray);
    // The limit is inclusive: exactly lyricsLimit bytes are read, and one byte more, in big.lrc
    // below, is refused.
    writeFile(dir.filePath(QStringLiteral("max.lrc")), QByteArray(MediaChannel::lyricsLimit, 'x'));
    EXPECT_EQ(read(dir.filePath(QStringLiteral("max.mp3"))).toMap().value("bytes").toByteArray().size(),
              MediaChannel::lyricsLimit);
    // Missing, empty, one byte too large, a folder: null, not an error.
    writeFile(dir.filePath(QStringLiteral("empty.lrc")), "");
    writeFile(dir.filePath(QStringLiteral("big.lrc")), QByteArray(MediaChannel::lyricsLimit + 1, 'x'));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.lrc")));
    for (const char* song : {"none.mp3", "empty.mp3", "big.mp3", "folder.mp3"}) {
        EXPECT_FALSE(read(dir.filePath(QString::fromLatin1(song))).isValid()) << song;
    }
    EXPECT_FALSE(read(QString()).isValid());
    EXPECT_FALSE(call(b.hub, "orlun/media", "readLyricsFile").isValid());
    EXPECT_EQ(call(b.hub, "orlun/media", "lyricsFolders"), QVariant(0));
    EXPECT_EQ(call(b.hub, "orlun/media", "pickLyricsFolder"), QVariant(false));
}

TEST(MediaChannel, ReadsNeverGoPastTheLimit) {
    // A file whose size attribute understates its content (0 here) is read only up to the
    // limit plus one byte, and refused.
    EXPECT_FALSE(MediaChannel::readBounded(QStringLiteral("/proc/self/maps"), 16, true));
    // A pipe is no file: refused without blocking.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.lrc"));
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a blocking
    // open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(MediaChannel::readBounded(fifo, 16, true));
}

TEST(MediaChannel, PickPlaylistFile) {
    Bridge b;
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("Road trip.m3u8"));
    // An empty playlist is a valid choice, unlike an empty lyrics file, and answers with empty
    // bytes.
    writeFile(empty, "");
    QVariant answer = b.pick("orlun/media", "pickPlaylistFile", QVariant(), [&](QFileDialog* d) {
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(d->nameFilters(), QStringList{QStringLiteral("*.m3u8 *.M3U8 *.m3u *.M3U")});
        choose(d, empty);
    });
    const QVariantMap map = answer.toMap();
    EXPECT_EQ(map.value("name").toString(), QStringLiteral("Road trip.m3u8"));
    EXPECT_EQ(map.value("dir").toString(), dir.path());
    // A missing entry would also convert to an empty byte array; the type tells empty content from
    // no content.
    EXPECT_EQ(map.value("bytes").typeId(), QMetaType::QByteArray);
    EXPECT_TRUE(map.value("bytes").toByteArray().isEmpty());

    const QString huge = dir.filePath(QStringLiteral("huge.m3u"));
    {
        // resize() sets the length without writing data: 20 * 1024 * 1024 is 20'971'520 bytes. The
        // block closes the file before the panel picks it.
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(20 * 1024 * 1024));  // sparse
    }
    try {
        b.pick("orlun/media", "pickPlaylistFile", QVariant(), [&](QFileDialog* d) { choose(d, huge); });
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("read"));
        EXPECT_EQ(e.message(), QStringLiteral("Cannot read the playlist file"));
        EXPECT_FALSE(e.details().isValid());
    }
    answer = b.pick("orlun/media", "pickPlaylistFile", QVariant(), [](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(answer.isValid());
}
