/*
 * Hashes normalised texts into ids, so spellings that differ only in what pathKey or lower-casing
 * removes agree.
 */
#include "library/track_ids.h"

#include "core/path_key.h"

namespace orlun {

qint64 textId(const QString& text) noexcept {
    quint32 h1 = 0x811C9DC5u;
    quint32 h2 = 0x050C5D1Fu;
    for (const QChar c : text) {
        const quint32 u = c.unicode();
        h1 = (h1 ^ u) * 0x01000193u;
        h2 = (h2 ^ u) * 0x01000193u;
    }
    // Widening before the shift keeps the upper 31 bits; the largest result is 2^62 - 1.
    return qint64((quint64(h1 & 0x7FFFFFFFu) << 31) | quint64(h2 & 0x7FFFFFFFu));
}

qint64 trackIdOf(const QString& path) { return textId(pathKey(path)); }

QString folderPathOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? path : path.left(slash);
}

qint64 albumIdOf(const QString& album, const QString& albumArtist, const QString& path) {
    const QString owner =
        albumArtist.isEmpty() ? pathKey(folderPathOf(pathKey(path))) : albumArtist.toLower();
    // U+0001 keeps the parts apart: "ab" with "c" is hashed as a different text from "a" with
    // "bc".
    return textId(album.toLower() + QChar(0x0001) + owner);
}

}  // namespace orlun
