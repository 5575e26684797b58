// The folder tree: which folders become nodes, their order, trails, collapsing, and the
// songs of a folder. Paths that differ only in letter case are different folders here.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "widgets/desk_os.h"
#include "ui/library/folder_tree.h"

namespace orlun {
namespace {

QStringList rowsText(const QList<FolderRowRef>& rows) {
    QStringList out;
    for (const auto& r : rows) {
        out << QString(r.depth * 2, QLatin1Char(' ')) + r.node->name + QLatin1Char(' ') +
                   QString::number(r.node->allCount());
    }
    return out;
}

TEST(FolderTree, SongsOfATemporaryLibraryFormOneTreePerVolume) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString music = tmp.path() + QStringLiteral("/Music");
    // Two real folders whose names differ only in case, a song directly in the music
    // folder, and a song outside every scan folder.
    for (const char* dir : {"/Music/Album", "/Music/album", "/Music/Ｚｅｔａ", "/Other"}) {
        ASSERT_TRUE(QDir().mkpath(tmp.path() + QString::fromUtf8(dir)));
    }
    QStringList songs;
    for (const char* file : {"/Music/Album/1.flac", "/Music/album/2.flac", "/Music/top.mp3",
                             "/Music/Album/3.flac", "/Music/Ｚｅｔａ/z.mp3", "/Other/x.mp3"}) {
        const QString path = tmp.path() + QString::fromUtf8(file);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        songs << path;
    }
    songs << QStringLiteral("/Volumes/Ext/Rock/r.mp3");

    const FolderEntries folders = songFolders(songs, {music, QStringLiteral("/Volumes/Ext/")});
    const auto roots = buildFolderTree(folders);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->path, QStringLiteral("/"));
    EXPECT_EQ(roots[1]->path, QStringLiteral("/Volumes/Ext"));
    EXPECT_EQ(roots[1]->name, QStringLiteral("Ext"));

    // The chain down to the music folder, then its sub folders: "Album" and "album" stay
    // two nodes; full-width letters sort as their plain forms.
    const QStringList chain = tmp.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const int n = int(chain.size());
    const auto rows = visibleFolderRows(roots, {});
    QStringList expected{QStringLiteral("/ 5")};
    for (int i = 0; i < n; ++i) {
        expected << QString((i + 1) * 2, QLatin1Char(' ')) + chain[i] + QStringLiteral(" 5");
    }
    const QString pad((n + 1) * 2, QLatin1Char(' '));
    expected << pad + QStringLiteral("Music 5") << pad + QStringLiteral("  Album 2")
             << pad + QStringLiteral("  album 1") << pad + QStringLiteral("  Ｚｅｔａ 1")
             << QStringLiteral("Ext 1") << QStringLiteral("  Rock 1");
    EXPECT_EQ(rowsText(rows), expected);

    // The song directly in the music folder is that folder's own entry.
    EXPECT_EQ(rows[n + 1].node->ids, QStringList{music + QStringLiteral("/top.mp3")});
    EXPECT_EQ(rows[n + 2].node->ids,
              (QStringList{music + QStringLiteral("/Album/1.flac"),
                           music + QStringLiteral("/Album/3.flac")}));

    // Trails follow the exact path; the other case is another folder.
    QStringList trail = folderTrail(roots, music + QStringLiteral("/album"));
    EXPECT_EQ(trail.last(), QStringLiteral("album"));
    EXPECT_EQ(trail.first(), QStringLiteral("/"));
    EXPECT_EQ(folderTrail(roots, QStringLiteral("/Volumes/Ext/Rock")),
              (QStringList{QStringLiteral("Ext"), QStringLiteral("Rock")}));
    EXPECT_TRUE(folderTrail(roots, music + QStringLiteral("/ALBUM")).isEmpty());
    EXPECT_TRUE(folderTrail(roots, QStringLiteral("/nowhere/else")).isEmpty());

    // Collapsing the music folder hides everything below it; its count keeps them.
    const auto collapsed = visibleFolderRows(roots, {music});
    EXPECT_EQ(collapsed.size(), rows.size() - 3);
    EXPECT_EQ(collapsed[n + 1].node->path, music);
    EXPECT_EQ(collapsed[n + 1].node->allCount(), 5);
    EXPECT_EQ(collapsed[n + 1].node->allIds().size(), 5);
    EXPECT_EQ(collapsed[n + 2].node->name, QStringLiteral("Ext"));
    // A folder of another case is not collapsed by it.
    EXPECT_EQ(visibleFolderRows(roots, {music.toUpper()}).size(), rows.size());

    // Songs of a folder include its sub folders, by exact path.
    EXPECT_TRUE(isInFolder(music + QStringLiteral("/Album/1.flac"), music));
    EXPECT_TRUE(isInFolder(music + QStringLiteral("/Album/1.flac"), music + QStringLiteral("/Album")));
    EXPECT_FALSE(isInFolder(music + QStringLiteral("/Album/1.flac"), music + QStringLiteral("/album")));
    EXPECT_FALSE(isInFolder(music + QStringLiteral("2/x.mp3"), music));
}

TEST(FolderTree, VolumesBelowAFolderAlreadyInTheTreeStillBecomeRoots) {
    // "/media/u" holds songs itself; a volume mounted below it is a root of its own, in
    // whatever order the folders come.
    const FolderEntries folders{
        {QStringLiteral("/media/u"), {QStringLiteral("a")}},
        {QStringLiteral("/media/u/usb/Jazz"), {QStringLiteral("b")}},
        {QStringLiteral("/media/u/usb"), {QStringLiteral("c")}},
        {QStringLiteral("/home/u/M/x"), {QStringLiteral("d")}},
        {QStringLiteral("/home/u/M/x/y"), {QStringLiteral("e")}},
        {QStringLiteral("/home/u/M/x"), {QStringLiteral("f")}},
        {QStringLiteral("C:\\Music\\Pop"), {QStringLiteral("g")}},
        {QStringLiteral("C:/Music/Pop/Old"), {QStringLiteral("h")}},
    };
    const auto roots = buildFolderTree(folders);
    QStringList paths;
    for (const auto& r : roots) paths << r->path;
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/"), QStringLiteral("/media/u/usb"),
                                  QStringLiteral("C:")}));
    EXPECT_EQ(roots[1]->ids, QStringList{QStringLiteral("c")});
    EXPECT_EQ(roots[1]->children.front()->name, QStringLiteral("Jazz"));
    EXPECT_EQ(roots[2]->allIds(), (QStringList{QStringLiteral("g"), QStringLiteral("h")}));
    EXPECT_EQ(folderTrail(roots, QStringLiteral("/home/u/M/x")),
              (QStringList{QStringLiteral("/"), QStringLiteral("home"), QStringLiteral("u"),
                           QStringLiteral("M"), QStringLiteral("x")}));
    const auto rows = visibleFolderRows(roots, {});
    const auto x = std::find_if(rows.begin(), rows.end(), [](const FolderRowRef& r) {
        return r.node->path == QStringLiteral("/home/u/M/x");
    });
    ASSERT_NE(x, rows.end());
    EXPECT_EQ(x->node->ids, (QStringList{QStringLiteral("d"), QStringLiteral("f")}));
    EXPECT_EQ(x->node->allIds(),
              (QStringList{QStringLiteral("d"), QStringLiteral("f"), QStringLiteral("e")}));
}

TEST(FolderTree, EmptyInputGivesNoRoots) {
    EXPECT_TRUE(buildFolderTree({}).empty());
    EXPECT_TRUE(songFolders({QStringLiteral("/a/b.mp3")}, {QStringLiteral("/c")}).empty());
}

}  // namespace
}  // namespace orlun
