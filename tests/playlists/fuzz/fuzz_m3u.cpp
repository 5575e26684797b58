// Playlist files from anywhere: decode, read, resolve, match, and write the entries back.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "playlists/m3u_document.h"
#include "playlists/m3u_match.h"
#include "playlists/m3u_paths.h"
#include "playlists/m3u_writer.h"
#include "playlists/playlist_file_name.h"
#include "playlists/track_path_index.h"

using namespace orlun;

// Reads arbitrary bytes as a playlist and sends each entry through the path functions. Most
// results are ignored, since a crash is what counts there; the two traps check rules on the
// output.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const M3uDocument doc = parseM3u(bytes);

    // Two of the songs end in Album/01.mp3, so inputs can also reach the case of an ambiguous
    // tail.
    TrackPathIndex index;
    index.add(QStringLiteral("/home/u/Music/Artist/Album/01.mp3"), QStringLiteral("1"));
    index.add(QStringLiteral("/home/u/Music/Other/Album/01.mp3"), QStringLiteral("2"));
    index.add(QStringLiteral("/c.mp3"), QStringLiteral("3"));
    matchM3u(doc, QStringLiteral("/home/u/Music/Lists"), index);
    matchM3u(doc, QStringLiteral("C:\\Music\\Lists"), index);

    QList<M3uWriteItem> items;
    for (const M3uEntry& e : doc.entries) {
        e.isUrl();
        fileUrlToPath(e.path, true);
        fileUrlToPath(e.path, false);
        const QString key = normalizePathKey(e.path);
        relativeForM3u(e.path, QStringLiteral("/home/u/Music/Playlists"));
        relativeForM3u(e.path, QStringLiteral("D:\\Lists"));
        // Here the entry serves as the folder, so both arguments get to see arbitrary text.
        relativeForM3u(QStringLiteral("/home/u/Music/a.mp3"), e.path);
        const QString name = playlistFileName(e.path, {e.path + QStringLiteral(".m3u8")});
        if (name.contains(u'/') || name.contains(u'\\')) __builtin_trap();
        // The duration depends on the input size and goes below zero for small inputs: 501 bytes
        // give -503 ms, 502 bytes give 494 ms.
        items.append(M3uWriteItem{key, qint64(size) * 997 - 500'000, e.path, name});
        // Bounds the work done for one input.
        if (items.size() >= 64) break;
    }
    const QByteArray out = buildM3u8(QStringLiteral("/home/u/Music/Playlists/x.m3u8"), items);
    // What we write reads back as one entry per item.
    if (parseM3u(out).entries.size() != items.size()) __builtin_trap();
    return 0;
}
