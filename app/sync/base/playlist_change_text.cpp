/*
 * Turns the fields of a PlaylistChange, or a plain name, flag or count, into finished labels and
 * sentences. Wording goes through t(), which hands the Japanese literal to dtKey() as the lookup
 * key, with {name}, {n} and {m} filled from named arguments. Where a deletion and an edit need
 * different words, the change's kind picks the sentence. No state is kept, so the calls have no
 * required order.
 */
#include "sync/base/playlist_change_text.h"

#include "settings/l10n.h"

#include <QStringList>

namespace orlun {

namespace {

// The literal itself is the key: editing its wording here without the shared table leaves the two
// out of step.
QString t(const char* key, const TrArgs& args = {}) { return dtKey(QString::fromUtf8(key), args); }

bool isDeletion(const PlaylistChange& c) { return c.kind == PlaylistChangeKind::deleted; }

QString missingNote(const PlaylistChange& c) {
    return c.missing > 0 ? QStringLiteral("\n") + t("まだ無い曲は、届いてから出ます。") : QString();
}

// Three wordings by how many added songs lack a file. With added 5: missing 0 gives the plain
// count, missing 5 says that none is here yet, and missing 2 gives both numbers.
QString addedText(const PlaylistChange& c) {
    if (c.missing < 1) return t("{n} 曲追加", {{QStringLiteral("n"), c.added}});
    if (c.missing >= c.added) {
        return t("{n} 曲追加（この端末にまだ無い曲です）", {{QStringLiteral("n"), c.added}});
    }
    return t("{n} 曲追加（うち {m} 曲は、この端末にまだ無い曲です）",
             {{QStringLiteral("n"), c.added}, {QStringLiteral("m"), c.missing}});
}

}  // namespace

QString playlistDiffersShortLabel() { return t("違いあり"); }
QString playlistPendingLabel() { return t("確認待ち"); }
QString playlistChangeDontAskHint() { return t("ほかの端末がさらに変えるまで聞きません"); }
QString playlistChangeDontAskLabel() { return t("この変更は今後聞かない"); }
QString playlistLocalOnlyLabel() { return t("この端末のみ"); }
QString autoApplyPlaylistLabel() { return t("自動で取り込む"); }
QString autoApplyPlaylistViaAllLabel() { return t("全体の設定で自動"); }
QString playlistReturned() { return t("同期に戻しました"); }
QString playlistReturnSendLabel() { return t("この端末の内容を送る"); }
QString playlistReturnMatchLabel() { return t("ほかの端末の内容に合わせる"); }
QString autoApplyAllTitle() { return t("プレイリストを自動で取り込む"); }
QString autoApplyAllDesc() {
    return t("ほかの端末での書き換え・削除を、聞かずにこの端末にも反映します");
}

QString playlistChangeTitle(const PlaylistChange& c) {
    const TrArgs args{{QStringLiteral("name"), c.name}};
    return isDeletion(c) ? t("「{name}」が、ほかの端末で削除されました", args)
                         : t("「{name}」が、ほかの端末で書き換えられました", args);
}

QString playlistChangeAcceptLabel(const PlaylistChange& c) {
    return isDeletion(c) ? t("削除する") : t("取り込む");
}

QString playlistChangeKeepLabel(const PlaylistChange& c) {
    return isDeletion(c) ? t("残す") : t("今のまま残す");
}

QString playlistChangeBody(const PlaylistChange& c) {
    if (isDeletion(c)) {
        return t("削除すると、この端末からもこのプレイリストが消えます（曲のファイルは消えません）。"
                 "残すと、この端末のみのプレイリストになります（あとで「同期に戻す」ができます）。\n"
                 "設定で、自動で取り込むようにできます。");
    }
    return t("取り込むと、この端末も同じ内容になります。残しても、同期は続きます。\n"
             "設定やメニューで、自動で取り込むようにできます。") +
           missingNote(c);
}

// The parts keep a fixed order: added, removed, reordered, renamed. A change with none of them,
// such as a deletion with its default counts, gives an empty string.
QString playlistChangeSummary(const PlaylistChange& c) {
    QStringList parts;
    if (c.added > 0) parts.append(addedText(c));
    if (c.removed > 0) parts.append(t("{n} 曲外す", {{QStringLiteral("n"), c.removed}}));
    if (c.reordered) parts.append(t("並べ替え"));
    if (c.renamedTo) parts.append(t("名前を「{name}」に変更", {{QStringLiteral("name"), *c.renamedTo}}));
    return parts.join(QStringLiteral("・"));
}

// dontAsk matters only for an edit that was kept; accepting, or keeping a deleted playlist,
// ignores it.
QString playlistChangeAnswered(const PlaylistChange& c, bool accept, bool dontAsk) {
    if (accept) return isDeletion(c) ? t("削除しました") : t("取り込みました");
    if (c.kind != PlaylistChangeKind::edited) {
        return t("残しました。このプレイリストはこの端末のみになります");
    }
    return dontAsk ? t("今のまま残しました。この変更は今後聞きません") : t("今のまま残しました");
}

QString playlistReturnTitle(const QString& name) {
    return t("「{name}」を同期に戻しますか", {{QStringLiteral("name"), name}});
}

QString playlistReturnBody(bool remoteGone) {
    return remoteGone
               ? t("ほかの端末ではこのプレイリストが削除されています。この端末の内容を送ると、"
                   "新しいプレイリストとしてほかの端末に届きます（削除は元に戻りません）。")
               : t("どちらかを選んでください。「この端末の内容を送る」と、"
                   "ほかの端末では書き換えとして確認が出ます。");
}

QString playlistChangesBanner(int n) {
    return t("プレイリストの確認待ち {n} 件", {{QStringLiteral("n"), n}});
}

}  // namespace orlun
