#include "ui/playlists/playlist_import_text.h"

#include <QStringList>

#include "settings/l10n.h"

namespace orlun {

bool isPlaylistFileName(const QString& name) {
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".m3u")) || lower.endsWith(QLatin1String(".m3u8"));
}

QString importMessage(const M3uImportResult& result) {
    QStringList notes;
    const int unmatched = int(result.unmatched.size());
    if (unmatched > 0) {
        notes.append(tr(QStringLiteral("{n} 曲はこの端末に見つかりませんでした"), {{QStringLiteral("n"), unmatched}}));
    }
    if (result.skippedUrls > 0) {
        notes.append(tr(QStringLiteral("インターネット上の曲 {n} 件はインポートしません"),
                        {{QStringLiteral("n"), result.skippedUrls}}));
    }
    if (!result.playlist) {
        QString text = tr(QStringLiteral("この端末の曲が 1 曲も見つかりませんでした"));
        if (!notes.isEmpty()) text += QStringLiteral(" (") + notes.join(QStringLiteral(" / ")) + QStringLiteral(")");
        return text;
    }
    QString text = tr(QStringLiteral("「{name}」をインポートしました（{n} 曲）"),
                      {{QStringLiteral("name"), result.playlist->name}, {QStringLiteral("n"), result.matchedCount}});
    if (!notes.isEmpty()) text += QLatin1Char(' ') + notes.join(QLatin1Char(' '));
    return text;
}

}  // namespace orlun
