/*
 * Builds the JSON map of a song from its path and tags. Display members get fallbacks from the
 * path, while the tag members and the album id are not given those fallbacks, so Track::fromMap
 * can tell a real tag from a substitute.
 */
#include "library/track_map.h"

#include <QStringList>

#include "core/trim_text.h"
#include "library/track_ids.h"

namespace orlun {

namespace {

Json nullableText(const QString& raw, bool unknownIsNull) {
    const QString t = trimText(raw);
    if (t.isEmpty() || (unknownIsNull && t == QLatin1String("<unknown>"))) return nullptr;
    return toStd(t);
}

}  // namespace

Json buildTrackMap(const QString& path, const TagInfo& tags, qint64 added) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString fileName = path.mid(slash + 1);
    QString title = tags.title;
    if (title.isEmpty()) {
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        // Only the last extension goes: "a.b.flac" gives "a.b".
        title = dot < 0 ? fileName : fileName.left(dot);
    }
    QString album = tags.album;
    if (album.isEmpty()) {
        const QStringList parts = path.split(QLatin1Char('/'));
        album = parts.size() < 2 ? QString() : parts.at(parts.size() - 2);
    }
    Json m = Json::object();
    m["id"] = trackIdOf(path);
    m["path"] = toStd(path);
    m["title"] = toStd(title);
    m["artist"] = toStd(tags.artist);
    m["album"] = toStd(album);
    // The raw album tag goes in here, not the folder name that may stand in for it above.
    m["albumId"] = albumIdOf(tags.album, tags.albumArtist, path);
    m["durationMs"] = qint64(tags.durationMs);
    m["mime"] = toStd(tags.mime);
    m["track"] = qint64(tags.track);
    m["year"] = qint64(tags.year);
    m["albumArtist"] = toStd(tags.albumArtist);
    m["added"] = added;
    m["sampleRate"] = qint64(tags.sampleRate);
    // Null is written rather than leaving the key out, because fromMap replaces a missing tag key
    // with the display member.
    m["tagTitle"] = nullableText(tags.title, false);
    m["tagArtist"] = nullableText(tags.artist, true);
    m["tagAlbum"] = nullableText(tags.album, true);
    return m;
}

}  // namespace orlun
