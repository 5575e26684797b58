#pragma once
// Writing M3U8 files that other players read: "#EXTM3U", then per song an "#EXTINF:" line
// (seconds, "artist - title") and its path relative to the playlist's folder; CR LF line
// ends, UTF-8 without a byte-order mark. Thread: any (pure).

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace orlun {

struct M3uWriteItem {
    QString path;
    qint64 durationMs = 0;
    std::optional<QString> artist;
    std::optional<QString> title;
};

// The bytes of the playlist file that will be kept at `playlistPath`.
//
// Line breaks of any kind (CR, LF, U+0085, U+2028, U+2029) in a title or artist become
// blanks. A path that cannot stand on a line as it is (a line break inside, white space at
// either end) is written as a file URI; a relative path beginning with "#" gets "./" in
// front so that readers do not take it for a directive.
QByteArray buildM3u8(const QString& playlistPath, const QList<M3uWriteItem>& items);

// The "#EXTINF:" line of an item, without its line end.
QString extinfLine(const M3uWriteItem& item);

// A POSIX path as a "file://" URI, every byte outside the unreserved set and "/" escaped.
QString fileUriForPath(const QString& path);

}  // namespace orlun
