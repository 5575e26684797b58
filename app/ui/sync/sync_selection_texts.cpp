/*
 * Builds the selection page's texts in Japanese and English: the functions compose both versions
 * and let dt() choose, Japanese first. Where there is a `computer` flag, it switches between the
 * wording for another computer and that for a phone, which differ in what happens to songs and
 * when. The functions keep no state, so a text must be asked for again when its numbers change.
 * The exception is syncSummaryWidth(), which answers a layout width.
 */
#include "ui/sync/sync_selection_texts.h"

#include <algorithm>

#include "ui/sync/sync_helpers.h"
#include "widgets/desk_text.h"

namespace orlun {

namespace {
QString num(qint64 n) { return QString::number(n); }
}  // namespace

// Commas go in from the right, so each insertion leaves the positions still to come unchanged:
// 1234567 becomes 1234,567 and then 1,234,567. Stopping at 0 keeps 123 from becoming ,123. The
// sign is taken off first, because -123 would otherwise turn into -,123.
QString syncCommas(qint64 n) {
    const bool negative = n < 0;
    QString digits = QString::number(negative ? -n : n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString syncSelectionTitle(bool computer, const QString& name) {
    // The name is joined on in each language separately because it opens the Japanese title and
    // closes the English one.
    if (computer) return dt(name + QStringLiteral(" に送信する曲"), QStringLiteral("Songs to send to ") + name);
    return dt(name + QStringLiteral(" と同期する曲"), QStringLiteral("Songs to sync with ") + name);
}

QString syncChosenCount(int count) {
    // enN() gets the plain count and, separately, the text with commas to show for it.
    return dt(syncCommas(count) + QStringLiteral(" 曲"),
              enN(count, QStringLiteral("song"), std::nullopt, syncCommas(count)));
}

QString syncChosenBytes(qint64 bytes, int playlists) {
    return dt(syncBytes(bytes) + QStringLiteral(" · プレイリスト ") + num(playlists) + QStringLiteral(" 個"),
              syncBytes(bytes) + QStringLiteral(" · ") + enN(playlists, QStringLiteral("playlist")));
}

// A fragment to stand beside the chosen count, not a full sentence: the Japanese ends in "out of"
// and the English starts with "of".
QString syncLibraryShare(int count, qint64 bytes) {
    return dt(QStringLiteral("ライブラリ ") + syncCommas(count) + QStringLiteral(" 曲（") + syncBytes(bytes) +
                  QStringLiteral("）のうち"),
              QStringLiteral("of ") + enN(count, QStringLiteral("song"), std::nullopt, syncCommas(count)) +
                  QStringLiteral(" (") + syncBytes(bytes) + QStringLiteral(")"));
}

// `at` shows up only in the Japanese text, converted to local time; the English text leaves it
// out.
QString syncFreeSpace(qint64 freeBytes, const QDateTime& at) {
    return dt(QStringLiteral("スマホの空き容量: ") + syncBytes(freeBytes) + QStringLiteral("（") +
                  syncWhen(at.toLocalTime()) + QStringLiteral(" 時点）"),
              QStringLiteral("Free on phone: ") + syncBytes(freeBytes));
}

QStringList syncSelectionNotes(bool computer, const QString& name, bool mirrors) {
    // `mirrors` plays no part for a phone, which gets three notes in any case. A computer gets
    // two, and a third when it does not keep this PC's songs.
    if (!computer) {
        return {dt(QStringLiteral("スマホへの反映は、次回このスマホが同期したときです"),
                   QStringLiteral("It reaches the phone on its next sync")),
                dt(QStringLiteral("追加した曲はスマホに転送されます。除外した曲は、スマホで削除するか残すかを選べます"),
                   QStringLiteral("Added items arrive on the phone. For removed items, the phone asks whether to "
                                  "delete or keep them.")),
                dt(QStringLiteral("この設定は、スマホの Orlun Player からも変更できます"),
                   QStringLiteral("The phone can change the same choices"))};
    }
    QStringList out{dt(name + QStringLiteral(" に送信する曲を選びます。"),
                       QStringLiteral("Choose the songs to send to ") + name + QStringLiteral(".")),
                    dt(QStringLiteral("外した曲は送信しません。相手にある曲は消えません。"),
                       QStringLiteral("Unchecked songs are not sent. Songs already on the other device stay there."))};
    if (!mirrors) {
        out.append(dt(name + QStringLiteral(" では「もう 1 台のパソコンの曲もこのパソコンに置く」がオフなので、曲のファイルは送りません"),
                      name + QStringLiteral(" does not keep this PC's songs, so no song files are sent")));
    }
    return out;
}

QString syncNoteBullet() { return dt(QStringLiteral("・"), QStringLiteral("• ")); }

// `n` is the playlist's size and `m` how many of its songs are left out: 12 and 3 give "9 / 12
// songs" for a chosen playlist. With nothing left out, or for a playlist that is not chosen, only
// the size is shown.
QString syncPlaylistCount(int n, int m, bool chosen) {
    if (chosen && m > 0) {
        return dt(num(n - m) + QStringLiteral(" / ") + num(n) + QStringLiteral(" 曲"),
                  num(n - m) + QStringLiteral(" / ") + enN(n, QStringLiteral("song")));
    }
    return dt(num(n) + QStringLiteral(" 曲"), enN(n, QStringLiteral("song")));
}

// Only the Japanese text carries the unit; the English is the bare pair, such as "3 / 10".
QString syncGroupCount(int chosen, int total) {
    const QString both = num(chosen) + QStringLiteral(" / ") + num(total);
    return dt(both + QStringLiteral(" 曲"), both);
}

QString syncMoreRows(int more) {
    return dt(QStringLiteral("ほか ") + num(more) + QStringLiteral(" 件（絞り込んでください）"),
              num(more) + QStringLiteral(" more"));
}

QString syncRemovalTitle(int n) {
    return dt(QStringLiteral("スマホの ") + num(n) + QStringLiteral(" 曲が同期する曲から外れます"),
              enN(n, QStringLiteral("song")) + QStringLiteral(" will no longer sync to the phone"));
}

QString syncRemovalBody(int n) {
    return dt(QStringLiteral("保存すると、次の同期でスマホの ") + num(n) +
                  QStringLiteral(" 曲が同期する曲から外れます。スマホで削除するか残すかを選べます（ほかの端末の曲と、"
                                 "スマホで追加した曲はそのままです）"),
              QStringLiteral("After saving, ") + enN(n, QStringLiteral("song")) +
                  QStringLiteral(" will stop syncing to the phone at its next sync. The phone asks whether to "
                                 "delete or keep ") +
                  (n == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
                  QStringLiteral(" (songs on other devices and songs added on the phone stay)."));
}

QString syncSavedNote(bool computer, bool changed) {
    // Tested before the kind of device, since with nothing written there is no later sync to
    // announce.
    if (!changed) return dt(QStringLiteral("変更はありません"), QStringLiteral("Nothing changed"));
    if (computer) {
        return dt(QStringLiteral("保存しました。次回の同期から反映されます"),
                  QStringLiteral("Saved. It applies from the next sync"));
    }
    return dt(QStringLiteral("保存しました。次回このスマホが同期したときに反映されます"),
              QStringLiteral("Saved. It reaches the phone on its next sync"));
}

// No value means the page is too narrow for a summary of its own width. From 900 on it takes 30
// percent, so 900 gives 270, and the cap of 280 is reached at about 933.
std::optional<double> syncSummaryWidth(double pageWidth) {
    if (pageWidth < 900) return std::nullopt;
    return std::min(0.3 * pageWidth, 280.0);
}

}  // namespace orlun
