/*
 * Checks the wording shown for playlist changes made on another device, in Japanese and in
 * English. The texts are kept as callables and run only after setEnglish has chosen the language,
 * since that choice is shared state read at call time. One test pins exact strings for sample
 * changes; the other takes texts without inserted names or counts and looks them up whole in the
 * English table. Both end in Japanese, so that tests run later start from it.
 */
#include "settings/english_table.h"
#include "settings/l10n.h"
#include "sync/base/playlist_change_text.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

// missing counts songs among the added ones, not on top of them: edit(3, 2, 0, true) reads as 3
// songs added, 2 of them not on this device yet. kind keeps its default, which the texts treat as
// an edit.
PlaylistChange edit(int added, int missing, int removed, bool reordered,
                    std::optional<QString> renamedTo = std::nullopt) {
    PlaylistChange c;
    c.appId = "A";
    c.syncId = "S";
    c.name = "Drive";
    c.added = added;
    c.missing = missing;
    c.removed = removed;
    c.reordered = reordered;
    c.renamedTo = std::move(renamedTo);
    return c;
}

// Sets kind and leaves the counts at their defaults; kind alone switches the title, the labels and
// the answer to the deletion wording.
PlaylistChange deletion() {
    PlaylistChange c;
    c.appId = "A";
    c.syncId = "S";
    c.name = "Drive";
    c.kind = PlaylistChangeKind::deleted;
    return c;
}

struct TextCase {
    const char* what;
    std::function<QString()> text;
    const char* ja;
    const char* en;
};

TEST(PlaylistChangeText, BothLanguages) {
    const std::vector<TextCase> cases = {
        {"differs", playlistDiffersShortLabel, "違いあり", "Differs"},
        {"pending", playlistPendingLabel, "確認待ち", "Waiting for review"},
        {"local only", playlistLocalOnlyLabel, "この端末のみ", "This device only"},
        {"returned", playlistReturned, "同期に戻しました", "Syncing again"},
        {"title deleted", [] { return playlistChangeTitle(deletion()); },
         "「Drive」が、ほかの端末で削除されました", "\"Drive\" was deleted on another device"},
        {"title edited", [] { return playlistChangeTitle(edit(1, 0, 0, false)); },
         "「Drive」が、ほかの端末で書き換えられました", "\"Drive\" was changed on another device"},
        {"accept", [] { return playlistChangeAcceptLabel(deletion()); }, "削除する", "Delete"},
        {"keep", [] { return playlistChangeKeepLabel(edit(1, 0, 0, false)); }, "今のまま残す",
         "Keep as it is"},
        {"summary some missing", [] { return playlistChangeSummary(edit(3, 2, 0, true)); },
         "3 曲追加（うち 2 曲は、この端末にまだ無い曲です）・並べ替え",
         "3 songs added (2 not on this device yet)・Reordered"},
        {"summary all missing", [] { return playlistChangeSummary(edit(2, 2, 0, false)); },
         "2 曲追加（この端末にまだ無い曲です）", "2 songs added (not on this device yet)"},
        {"summary all parts", [] { return playlistChangeSummary(edit(2, 0, 4, true, "Road")); },
         "2 曲追加・4 曲外す・並べ替え・名前を「Road」に変更",
         "2 songs added・4 songs removed・Reordered・Renamed to \"Road\""},
        {"summary empty", [] { return playlistChangeSummary(edit(0, 0, 0, false)); }, "", ""},
        {"body missing",
         [] { return playlistChangeBody(edit(1, 1, 0, false)).section(u'\n', 2); },
         "まだ無い曲は、届いてから出ます。", "Songs not here yet appear once they arrive."},
        {"answered keep deletion", [] { return playlistChangeAnswered(deletion(), false, true); },
         "残しました。このプレイリストはこの端末のみになります",
         "Kept. This playlist is now on this device only"},
        {"answered keep dontAsk",
         [] { return playlistChangeAnswered(edit(1, 0, 0, false), false, true); },
         "今のまま残しました。この変更は今後聞きません",
         "Kept as it is. You won't be asked about this change again"},
        {"answered accept", [] { return playlistChangeAnswered(edit(1, 0, 0, false), true, false); },
         "取り込みました", "Accepted"},
        {"return title", [] { return playlistReturnTitle("Drive"); }, "「Drive」を同期に戻しますか",
         "Sync \"Drive\" again?"},
        {"banner", [] { return playlistChangesBanner(3); }, "プレイリストの確認待ち 3 件",
         "3 playlist changes are waiting for your answer"},
    };
    // Each row is asked in Japanese and then in English, so a text that kept its first result
    // would fail the second check.
    for (const TextCase& c : cases) {
        setEnglish(false);
        EXPECT_EQ(c.text(), QString::fromUtf8(c.ja)) << c.what;
        setEnglish(true);
        EXPECT_EQ(c.text(), QString::fromUtf8(c.en)) << c.what;
    }
    // A body without missing songs has two lines, hence one line break, and missing songs add a
    // third line. That is why the "body missing" row above can pick out the note alone with
    // section(u'\n', 2).
    setEnglish(false);
    EXPECT_EQ(playlistChangeBody(edit(1, 0, 0, false)).count(u'\n'), 1);
    EXPECT_EQ(playlistChangeBody(edit(1, 1, 0, false)).count(u'\n'), 2);
}

TEST(PlaylistChangeText, EveryTextHasAnEnglishEntry) {
    const std::vector<std::function<QString()>> fixed = {
        playlistDiffersShortLabel, playlistPendingLabel,     playlistChangeDontAskHint,
        playlistChangeDontAskLabel, playlistLocalOnlyLabel,  autoApplyPlaylistLabel,
        autoApplyPlaylistViaAllLabel, playlistReturned,      playlistReturnSendLabel,
        playlistReturnMatchLabel,  autoApplyAllTitle,        autoApplyAllDesc,
        [] { return playlistChangeBody(deletion()); },
        [] { return playlistChangeBody(edit(1, 0, 0, false)); },
        [] { return playlistChangeKeepLabel(deletion()); },
        [] { return playlistChangeAcceptLabel(edit(1, 0, 0, false)); },
        [] { return playlistChangeAnswered(deletion(), true, false); },
        [] { return playlistChangeAnswered(edit(1, 0, 0, false), false, false); },
        [] { return playlistReturnBody(true); },
        [] { return playlistReturnBody(false); },
    };
    // The Japanese text is itself the key of the table, so rewording it without changing the table
    // entry fails here.
    for (const auto& text : fixed) {
        setEnglish(false);
        const QString ja = text();
        // The check comes before value(), which would give an empty string for an absent key. When
        // it ends the test early, the language is already Japanese again, because it was set just
        // before the lookup.
        ASSERT_TRUE(englishTable().contains(ja)) << ja.toStdString();
        setEnglish(true);
        EXPECT_EQ(text(), englishTable().value(ja));
    }
    setEnglish(false);
}

}  // namespace
}  // namespace orlun
