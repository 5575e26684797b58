/*
 * Turns what sync knows about a track into the text, colour and explanation shown in table cells,
 * and applies a change of the phone choice. The cell functions only read: each tests the possible
 * states in a fixed order and the first match wins, so reordering the tests changes what users
 * see. A null sync is accepted by all of them. changePhone() is the one writer, and it may pause
 * for a question before it writes.
 */
#include "ui/library/sync_cells.h"

#include <QPointer>
#include <QWidget>

#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "ui/library/library_hooks.h"
#include "ui/library/song_col.h"
#include "ui/library/table_sync.h"

namespace orlun {

namespace {
QString reading() {
    return dt(QStringLiteral("解析中（完了すると選べます）"), QStringLiteral("Reading the file…"));
}
QString transferring(int pct) {
    return dt(QStringLiteral("転送中（") + QString::number(pct) + QStringLiteral("%）"),
              QStringLiteral("Transferring (") + QString::number(pct) + QStringLiteral("%)"));
}
// The visible text is the same for each failure; the code only affects the reason text in the last
// field.
CellText failed(const QString& code) {
    return {dt(QStringLiteral("前回失敗・次回に再送"), QStringLiteral("Failed · retries next sync")),
            CellInk::danger, failReasonText(code)};
}
QString joinNames(const QStringList& names) {
    return names.join(dt(QStringLiteral("・"), QStringLiteral(", ")));
}
}  // namespace

// Inks without a case of their own get the normal text colour.
QColor inkColor(CellInk ink, const OrPalette& p) {
    switch (ink) {
    case CellInk::textDim: return p.textDim;
    case CellInk::accent: return p.accent;
    case CellInk::danger: return p.danger;
    case CellInk::warn: return p.warn;
    case CellInk::ok: return p.ok;
    default: return p.text;
    }
}

// Gathers the sets for a whole list at once, so that missingNotes() needs only lookups for these
// parts of each row. Without sync the sets stay empty, which leaves a row with just its first
// note.
ArrivalInputs ArrivalInputs::fetch(const TableSync* sync, const QList<Track>& songs) {
    ArrivalInputs in;
    if (sync == nullptr) return in;
    in.wanted = sync->wantedHereIds();
    QSet<QString> ids;
    for (const Track& t : songs) {
        if (isMissingTrack(t)) ids.insert(missingSyncId(t).value_or(QString()));
    }
    in.sources = sync->expectedSourcesOf(ids);
    in.pending = sync->reclaimPendingIds();
    return in;
}

std::optional<QString> tablePhone(const TableSync* sync) {
    if (sync == nullptr) return std::nullopt;
    return sync->tablePeer();
}

BoxCell phoneCell(const TableSync* sync, const Track& track, const std::optional<QString>& peer) {
    if (sync == nullptr || !peer) {
        return {std::nullopt, QStringLiteral("–"),
                dt(QStringLiteral("ペアリング済みの端末がありません"), QStringLiteral("No paired device"))};
    }
    const auto wanted = sync->wantedOn(track, *peer);
    // An empty optional means the answer is not known yet, which differs from a known "no": the
    // cell shows "…" in place of a box.
    if (!wanted) return {std::nullopt, QStringLiteral("…"), reading()};
    return {*wanted, {},
            *wanted ? dt(QStringLiteral("スマホと同期します（クリックで解除）"),
                         QStringLiteral("Synced to the phone (click to remove)"))
                    : dt(QStringLiteral("スマホと同期しません（クリックで同期）"),
                         QStringLiteral("Not synced (click to sync)"))};
}

CellText syncStateCell(const TableSync* sync, const Track& track,
                       const std::optional<QString>& peer) {
    if (sync == nullptr || !peer) return {};
    // A running transfer is tested first, so its percentage shows even while the track's choice is
    // still unknown.
    if (const auto pct = sync->transferPct(track, *peer)) {
        return {transferring(*pct), CellInk::accent, {}};
    }
    const auto wanted = sync->wantedOn(track, *peer);
    if (!wanted) return {dt(QStringLiteral("解析中"), QStringLiteral("Reading…")), CellInk::textDim, {}};
    // Tested before failures, so a song taken off the phone no longer shows an old failed
    // transfer.
    if (!*wanted) return {dt(QStringLiteral("対象外"), QStringLiteral("Not synced")), CellInk::textDim, {}};
    // A recorded failure hides the delivered mark below.
    if (const auto code = sync->lastFailure(track, *peer)) return failed(*code);
    if (sync->deliveredTo(track, *peer)) {
        return {dt(QStringLiteral("✓ 転送済み"), QStringLiteral("✓ Delivered")), CellInk::ok, {}};
    }
    // From here the song is wanted but neither failed nor delivered. Only a file present on this
    // PC can be promised for the next sync.
    if (!isMissingTrack(track)) {
        return {dt(QStringLiteral("次回の同期で転送"), QStringLiteral("At next sync")), CellInk::warn, {}};
    }
    return {dt(QStringLiteral("このパソコンからは送れません"), QStringLiteral("Can’t send from this PC")),
            CellInk::textDim,
            dt(QStringLiteral("このパソコンにファイルが無いので、このパソコンからは転送できません"),
               QStringLiteral("This PC does not have the file, so it cannot send it"))};
}

BoxCell thisPcBox(const TableSync* sync, const Track& track) {
    const auto keeps = sync != nullptr ? sync->keepsHere(track) : std::nullopt;
    // A null sync and an undecided track look the same here: both give "…" and the reading text.
    if (!keeps) return {std::nullopt, QStringLiteral("…"), reading()};
    return {*keeps, {},
            *keeps ? dt(QStringLiteral("ペアリング済みの端末と同期します（クリックで解除）"),
                        QStringLiteral("Synced with paired devices (click to stop)"))
                   : dt(QStringLiteral("このパソコンでは同期しません（クリックで同期）"),
                        QStringLiteral("Not synced on this PC (click to sync)"))};
}

std::optional<CellText> thisPcNote(const TableSync* sync, const Track& track) {
    if (sync == nullptr) return std::nullopt;
    const QStringList excluding = sync->basesExcluding(track);
    // An exclusion outranks transfers and failures, and one note names all the PCs concerned.
    if (!excluding.isEmpty()) {
        const QString names = joinNames(excluding);
        return CellText{dt(QStringLiteral("同期解除（") + names + QStringLiteral("にはありません）"),
                           QStringLiteral("Not on ") + names),
                        CellInk::warn,
                        dt(names + QStringLiteral(" では、この曲の同期が解除されています（そのパソコンにはありません）"),
                           QStringLiteral("Not synced on ") + names)};
    }
    const QStringList bases = sync->pairedBases();
    // Two separate loops let a transfer to any PC win over a failure on another. If the first PC
    // failed and the second is at 40%, the note says 40%; a single loop would have returned the
    // failure.
    for (const QString& base : bases) {
        if (const auto pct = sync->transferPct(track, base)) {
            return CellText{transferring(*pct), CellInk::accent, {}};
        }
    }
    for (const QString& base : bases) {
        if (const auto code = sync->lastFailure(track, base)) return failed(*code);
    }
    return std::nullopt;
}

// Gives one or two notes: the first is always that the song is not here, the second says whether
// and how it may arrive.
QList<CellText> missingNotes(const TableSync* sync, const Track& track,
                             const ArrivalInputs& in) {
    QList<CellText> notes{{dt(QStringLiteral("このパソコンに無い"), QStringLiteral("Not on this PC")),
                           CellInk::textDim, {}}};
    const QStringList withholding = sync != nullptr ? sync->withholdingPeers(track) : QStringList();
    if (!withholding.isEmpty()) {
        const QString names = joinNames(withholding);
        const QString verb = withholding.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are");
        notes.append({dt(names + QStringLiteral(" が渡さない設定"),
                         names + verb + QStringLiteral(" set not to share this")),
                      CellInk::textDim,
                      dt(names + QStringLiteral(" の設定で、このパソコンに渡さない曲になっています"),
                         names + verb + QStringLiteral(" set not to share this song with this PC"))});
        // Returning here keeps a promise of arrival from appearing beside a note that a device
        // withholds the song.
        return notes;
    }
    const QString id = missingSyncId(track).value_or(QString());
    // A song not wanted on this PC gets no arrival note.
    if (!in.wanted.contains(id)) return notes;
    // Pending comes before the known sources, so a song being fetched back says so even if a
    // source is also expected.
    if (in.pending.contains(id)) {
        notes.append({dt(QStringLiteral("取り戻し待ち"), QStringLiteral("Getting back")), CellInk::textDim,
                      dt(QStringLiteral("この曲を持っている端末と次に同期したときに受け取ります。スマホは "
                                        "Orlun を開いて同期してください。やめるときは右クリックの「取り戻しをやめる」。"),
                         QStringLiteral("It will be received the next time you sync with a device "
                                        "that has this song. On your phone, open Orlun and sync. To "
                                        "stop, right-click and choose \"Stop getting back\"."))});
    } else if (!in.sources.value(id).isEmpty()) {
        notes.append({dt(QStringLiteral("次回の同期で届きます"), QStringLiteral("Arrives at next sync")),
                      CellInk::textDim,
                      dt(QStringLiteral("ペアリングしている端末から、次の同期で受け取ります"),
                         QStringLiteral("It will be received from a paired device at the next sync"))});
    } else {
        notes.append({dt(QStringLiteral("ペアの端末からは届きません"),
                         QStringLiteral("Not available from paired devices")),
                      CellInk::textDim,
                      dt(QStringLiteral("これまでの同期で分かった範囲では、ペアリングしている端末からこの曲は自動では"
                                        "届きません。右クリックの「スマホから取り戻す」で、持っている端末から受け取れます"),
                         QStringLiteral("As far as past syncs show, no paired device sends this song "
                                        "automatically. Right-click and choose \"Get back from "
                                        "phone\" to receive it from a device that has it"))});
    }
    return notes;
}

// The songs and the peer are taken by value because the coroutine can be suspended while the
// question is open, and references might not outlive the caller.
QCoro::Task<> changePhone(QWidget* table, QList<Track> songs, QString peer, bool on) {
    TableSync* sync = TableSync::current();
    if (sync == nullptr || songs.isEmpty()) co_return;
    // The table or sync may be destroyed during that wait; these guarded pointers turn null when
    // it happens.
    QPointer<QWidget> alive(table);
    QPointer<TableSync> syncAlive(sync);
    QList<Track> change = songs;
    // Only removal needs the question, since it can affect songs that chosen playlists contain.
    if (!on) {
        QList<Track> held;
        QStringList names;
        for (const Track& t : songs) {
            // Skips both "not wanted" and "not known yet", as an empty optional does not equal
            // true either.
            if (sync->wantedOn(t, peer) != true) continue;
            const QStringList lists = sync->chosenPlaylistsWith(t, peer);
            if (lists.isEmpty()) continue;
            held.append(t);
            for (const QString& n : lists) {
                if (!names.contains(n)) names.append(n);
            }
        }
        if (!held.isEmpty()) {
            const auto ask = LibraryHooks::get().confirmPlaylistDrop;
            // With no way to ask, nothing is changed, not even the songs outside playlists.
            if (!ask) co_return;
            auto asking = ask(table, static_cast<int>(held.size()), names, songs.size() == 1);
            const auto answer = co_await std::move(asking);
            // No answer cancels the whole change, and so does the loss of the table or sync during
            // the wait.
            if (!answer || !alive || !syncAlive) co_return;
            // Keeps the held songs on the phone and removes the rest: with 5 songs of which 2 are
            // held, 3 are changed. Any other answer leaves `change` as the full list.
            if (*answer == PlaylistDropChoice::keepPlaylistSongs) {
                QSet<qint64> heldIds;
                for (const Track& t : held) heldIds.insert(t.id);
                change.clear();
                for (const Track& t : songs) {
                    if (!heldIds.contains(t.id)) change.append(t);
                }
            }
        }
    }
    // The list is empty when every song was held and the user chose to keep them.
    if (!change.isEmpty()) syncAlive->setWantedOn(change, peer, on);
}

}  // namespace orlun
