/*
 * Checks, with real files in a temporary folder, how the folder for received songs is chosen, what
 * makes a folder count as holding songs, and which folders to offer when the choice changes. The
 * first two parts are linked: an older folder is kept if songs lie in it or if received copies are
 * on record there. Expected paths are built from the same temporary root as the files.
 */
#include "library/receive_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "library_test_util.h"

using namespace orlun;

namespace {

class ReceiveFolderTest : public ::testing::Test {
protected:
    QString p(const QString& rel) const { return tmp.path() + "/" + rel; }
    // The content is the same text for every file, even cover.jpg, so the names and folders must
    // decide what counts as a song.
    void song(const QString& rel) { test::writeFile(p(rel), "audio"); }

    QTemporaryDir tmp;
};

TEST_F(ReceiveFolderTest, DecidesBetweenTheConfiguredTheOldAndTheDefaultFolder) {
    song("Songs/Orlun/a.mp3");
    QDir().mkpath(p("Empty/Orlun"));
    // Four files, none of which counts: one in a skipped folder, two work files and a picture.
    song("Quiet/Orlun/.git/a.mp3");
    song("Quiet/Orlun/b.orlun-new-12ab.mp3");
    song("Quiet/Orlun/.orlun-edit-1-2-3.mp3");
    song("Quiet/Orlun/cover.jpg");
    song("music/Orlun/x.flac");  // below the case-different twin of the default folder

    struct Case {
        const char* name;
        std::optional<QString> first;
        QString configured;
        QStringList received;  // path-key prefixes sync has received copies under
        QString dir;
        // True in the rows where an older folder is kept, false for the configured and the default
        // folder.
        bool persist;
    };
    const QString fresh = p("Music/Orlun");
    // The second row has a song in the old folder as well, which shows that the configured folder
    // takes precedence. In the row for the default folder, received copies change nothing, because
    // that is where the choice would fall anyway.
    const std::vector<Case> cases = {
        {"no music folder, nothing set", std::nullopt, "", {}, fresh, false},
        {"configured wins", p("Songs"), "/x/Inbox", {}, "/x/Inbox", false},
        {"an old Orlun folder with a song stays", p("Songs"), "", {}, p("Songs/Orlun"), true},
        {"also when written with trailing slashes", p("Songs//"), "", {}, p("Songs/Orlun"), true},
        {"an empty old folder is left", p("Empty"), "", {}, fresh, false},
        {"received copies recorded there keep it", p("Empty"), "", {p("Empty/Orlun/")},
         p("Empty/Orlun"), true},
        {"skipped folders and work files are no songs", p("Quiet"), "", {}, fresh, false},
        {"the default folder itself", p("Music/"), "", {p("Music/Orlun/")}, fresh, false},
        {"letter case names another folder", p("music"), "", {}, p("music/Orlun"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        const auto received = [&](const QString& prefix) {
            asked.append(prefix);
            return c.received.contains(prefix);
        };
        const ReceiveDirDecision d =
            decideReceiveDir(c.first, received, p("Music"), c.configured, p("support"));
        EXPECT_EQ(d.dir, c.dir);
        EXPECT_EQ(d.persist, c.persist);
        // The closing slash matters for a prefix: without it, copies under a folder like "Orlun2"
        // would match too.
        for (const QString& prefix : asked) EXPECT_TRUE(prefix.endsWith("/Orlun/"));
    }
}

TEST_F(ReceiveFolderTest, NoMusicFolderLooksInTheSupportFolder) {
    song("support/music/Orlun/a.mp3");
    // With no music folder given, "music" inside the support folder takes its place. The song
    // found there is enough to keep it.
    const auto d = decideReceiveDir(std::nullopt, {}, p("Music"), "", p("support"));
    EXPECT_EQ(d, (ReceiveDirDecision{p("support/music/Orlun"), true}));
}

TEST_F(ReceiveFolderTest, DirHasSongs) {
    song("a/x/song.OPUS");
    // ".git" is skipped, but ".partial" below is searched, so a leading dot alone does not hide a
    // folder.
    song("b/.git/song.mp3");
    song("b/readme.txt");
    // A name consisting of nothing but the extension still counts as a song.
    song("c/.mp3");
    song("d/.partial/song.mp3");
    const std::vector<std::pair<QString, bool>> cases = {
        {p("a"), true}, {p("b"), false}, {p("c"), true},
        {p("d"), true}, {p("none"), false}, {p("b/readme.txt"), false},
    };
    for (const auto& [dir, has] : cases) EXPECT_EQ(dirHasSongs(dir), has) << dir.toStdString();
}

TEST_F(ReceiveFolderTest, FoldersToOfferWhenTheReceiveFolderChanges) {
    song("Out/Old/a.mp3");
    QDir().mkpath(p("Out/Bare"));
    // One entry ends in a slash, yet "Songs" and "Songs/In" must both be recognised as covered by
    // it.
    const QStringList music{p("Music"), p("Songs/")};
    struct Case {
        const char* name;
        QString newDir;
        QString oldDir;
        QStringList expected;
    };
    // The new folder is offered unless a music folder covers it. The old one follows if it lies
    // outside the music folders, holds songs and is not inside the new one: "Out" already covers
    // "Out/Old".
    const std::vector<Case> cases = {
        {"from inside a music folder to outside", p("Out/New"), p("Music/Orlun"), {p("Out/New")}},
        {"from an outside folder with songs", p("Out/New"), p("Out/Old"),
         {p("Out/New"), p("Out/Old")}},
        {"from an outside folder without songs", p("Out/New"), p("Out/Bare"), {p("Out/New")}},
        {"nothing set before", p("Out/New"), "", {p("Out/New")}},
        {"into a music folder", p("Songs/In"), "", {}},
        {"a music folder itself", p("Songs"), p("Out/Old"), {p("Out/Old")}},
        {"the old folder lies in the new one", p("Out"), p("Out/Old"), {p("Out")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dirsToAddOnReceiveChange(music, c.newDir, c.oldDir), c.expected) << c.name;
    }
}

}  // namespace
