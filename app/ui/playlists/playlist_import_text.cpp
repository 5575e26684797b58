/*
 * Recognises playlist files by name and words the outcome of an import. importMessage collects its
 * notes first, since success and failure both append them, but with different separators.
 */
#include "ui/playlists/playlist_import_text.h"

#include <QStringList>

#include "settings/l10n.h"

namespace orlun {

bool isPlaylistFileName(const QString& name) {
    const QString lower = name.toLower();
    // Both endings need a test, as "mix.m3u8" does not end with ".m3u". Only the end counts:
    // "mix.m3u.bak" is refused.
    return lower.endsWith(QLatin1String(".m3u")) || lower.endsWith(QLatin1String(".m3u8"));
}

QString importMessage(const M3uImportResult& result) {
    QStringList notes;
    const int unmatched = int(result.unmatched.size());
    if (unmatched > 0) {
        // English needs a separate form for one song while the Japanese text does not; the number
        // is filled in after the language is chosen.
        notes.append(dt(QStringLiteral("{n} 曲はこの端末に見つかりませんでした"),
                        unmatched == 1 ? QStringLiteral("{n} song wasn't found on this device")
                                       : QStringLiteral("{n} songs weren't found on this device"))
                         .replace(QStringLiteral("{n}"), QString::number(unmatched)));
    }
    if (result.skippedUrls > 0) {
        notes.append(dt(QStringLiteral("インターネット上の曲 {n} 件はインポートしません"),
                        result.skippedUrls == 1 ? QStringLiteral("{n} internet stream was skipped")
                                                : QStringLiteral("{n} internet streams were skipped"))
                         .replace(QStringLiteral("{n}"), QString::number(result.skippedUrls)));
    }
    // Must stay ahead of the success text, which reads the playlist's name. Three unmatched songs
    // and one stream give "None of the songs were found on this device (3 songs weren't found on
    // this device / 1 internet stream was skipped)".
    if (!result.playlist) {
        QString text = dt(QStringLiteral("この端末の曲が 1 曲も見つかりませんでした"), QStringLiteral("None of the songs were found on this device"));
        if (!notes.isEmpty()) text += QStringLiteral(" (") + notes.join(QStringLiteral(" / ")) + QStringLiteral(")");
        return text;
    }
    QString text = dt(QStringLiteral("「{name}」をインポートしました（{n} 曲）"),
                      result.matchedCount == 1 ? QStringLiteral("Imported \"{name}\" ({n} song)")
                                               : QStringLiteral("Imported \"{name}\" ({n} songs)"))
                       .replace(QStringLiteral("{name}"), result.playlist->name)
                       .replace(QStringLiteral("{n}"), QString::number(result.matchedCount));
    if (!notes.isEmpty()) text += QLatin1Char(' ') + notes.join(QLatin1Char(' '));
    return text;
}

}  // namespace orlun
