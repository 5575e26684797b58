// Library screens: the folder tree of 100,000 folders against inserting the same paths into
// a plain hash map, and re-encoding a chosen 4000 x 3000 PNG cover against a plain
// QImageReader + QImageWriter round trip of the same file.

#include "bench_harness.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include "ui/library/folder_tree.h"
#include "ui/library/tag_edit_dialog.h"

using namespace orlun;

// Inputs are built before any timing: the folder list in memory, the cover as a PNG in a temporary
// folder. Each candidate then alternates with its baseline through bench::compare, and the medians
// are printed against a goal. Missing a goal leaves the exit code alone; that depends only on
// sink, which gathers result sizes from both sides.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);

    FolderEntries folders;
    folders.reserve(100'000);
    for (int artist = 0; artist < 1000; ++artist) {
        for (int album = 0; album < 100; ++album) {
            folders.emplace_back(QStringLiteral("/home/user/Music/Artist %1/Album %2")
                                     .arg(artist)
                                     .arg(album),
                                 QStringList{QStringLiteral("song.flac")});
        }
    }
    size_t sink = 0;
    const auto tree = bench::compare(
        [&] { sink += buildFolderTree(folders).size(); },
        [&] {
            QHash<QString, QStringList> map;
            // A new path starts with an empty list, so a repeated one would append. Here all 1000
            // x 100 paths differ, leaving 100,000 entries.
            for (const auto& [path, ids] : folders) map[path] += ids;
            sink += size_t(map.size());
        });
    bench::report("folder tree, 100,000 folders vs hash-map insertion", tree, 3.0);
    std::printf("folder tree absolute: %.1f ms (goal < 100 ms)\n", tree.candidate * 1e3);

    QTemporaryDir dir;
    QImage picture(4000, 3000, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, and the gradient covers only rows 0 to 2499, so the
    // last 500 rows stay transparent.
    picture.fill(Qt::transparent);
    {
        // The painter's scope ends before the picture is saved.
        QPainter p(&picture);
        QLinearGradient g(0, 0, 4000, 3000);
        g.setColorAt(0, Qt::red);
        g.setColorAt(1, Qt::blue);
        p.fillRect(0, 0, 4000, 2500, g);
    }
    const QString png = dir.filePath(QStringLiteral("cover.png"));
    picture.save(png, "PNG");
    const auto cover = bench::compare(
        [&] { sink += size_t(loadArtworkFileSync(png).size()); },
        [&] {
            // Reading and decoding the PNG are inside the timed baseline, along with the JPEG
            // encoding.
            QImageReader reader(png);
            const QImage image = reader.read();
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            QImageWriter writer(&out, "jpeg");
            writer.write(image);
            sink += size_t(out.size());
        },
        5);
    bench::report("cover re-encoding, 4000x3000 PNG vs QImageReader+QImageWriter", cover, 1.3);
    return sink == 0 ? 1 : 0;
}
