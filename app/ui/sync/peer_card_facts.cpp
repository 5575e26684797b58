/*
 * Works out what a device card shows in two steps. peerCardInputOf copies the state of one device
 * out of the sync service into a plain struct, and peerCardFacts turns that struct into texts and
 * flags without touching the service. Time and zone come in as arguments, so the rules can be run
 * on made-up input. The device's role splits much of the logic: a computer ("base") gets a state
 * line, a base-files row and sync controls, while other devices are treated as phones and get a
 * summary of their selection.
 */
#include "ui/sync/peer_card_facts.h"

#include "sync/base/sync_base.h"
#include "sync/node/peer.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "ui/library/song_filter.h"
#include "ui/sync/sync_helpers.h"
#include "widgets/desk_snack.h"
#include "widgets/desk_text.h"

namespace orlun {

namespace {

QString songs(qint64 n) { return enN(int(n), QStringLiteral("song"), std::nullopt, countText(n)); }

QString stateLineOf(const PeerCardInput& in, bool& warn) {
    const QString& name = in.name;
    const bool holdsNothing = !in.heldBy || *in.heldBy == QLatin1String("awaiting_choice");
    // An error, or a hold other than "awaiting_choice", sets the warning, and waiting for a code
    // overrides both. With error "network" the result is true, but with the same error while
    // awaiting it is false.
    warn = !(in.awaiting || (!in.error && holdsNothing));
    if (in.awaiting && in.codeExpired) {
        return dt(QStringLiteral("確認コードの期限が切れました。「今すぐ同期」を押してみてください。つながらなければ、もう一度 QR を読むか、ペアリングを解除してください"),
                  QStringLiteral("The pairing code expired. Try Sync now. If it still fails, scan the QR code again or remove the pairing"));
    }
    // The awaiting cases return before the error is looked at, so an error kept from an earlier
    // sync doesn't hide the request for the code.
    if (in.awaiting) {
        return dt(QStringLiteral("確認コードの入力待ちです（ペアリングを始めたパソコンでコードを入力してください）"),
                  QStringLiteral("Waiting for the pairing code to be entered"));
    }
    if (!in.error) {
        // Comparing an empty optional with a string gives false, so this needs no separate check
        // that a hold exists. It must come before the next test, which takes whatever other hold
        // is set to mean that sync is off there.
        if (in.heldBy == QStringLiteral("awaiting_choice") && !in.paused) {
            return dt(name + QStringLiteral(" で、このパソコンの曲も置くかを選んでいます。選ぶと曲の同期が始まります"),
                      name + QStringLiteral(" is choosing whether to keep this PC's songs. Song sync starts once they choose"));
        }
        if (in.heldBy && !in.paused) {
            return dt(name + QStringLiteral(" で同期がオフになっています"), QStringLiteral("Sync is turned off on ") + name);
        }
        return dt(QStringLiteral("5 分ごとに自動で同期します。曲・プレイリスト・再生回数がそろいます"),
                  QStringLiteral("Syncs automatically every 5 minutes"));
    }
    // Only "network" has its own wording; another error string is put between the brackets as it
    // is, so "abc" would read "Last sync failed (abc)".
    const bool network = *in.error == QLatin1String("network");
    const QString reason = network ? dt(QStringLiteral("接続できません。同じ Wi-Fi で Orlun Player が起動しているか確認してください"),
                                        QStringLiteral("can't reach it"))
                                   : *in.error;
    return dt(QStringLiteral("前回の同期に失敗しました（") + reason + QStringLiteral("）"),
              QStringLiteral("Last sync failed (") + reason + QStringLiteral(")"));
}

}  // namespace

PeerCardFacts peerCardFacts(const PeerCardInput& in, const QDateTime& now, const QTimeZone& zone) {
    PeerCardFacts f;
    const QString& name = in.name;
    f.connected = in.connected;
    f.connection = in.connected ? dt(QStringLiteral("接続中"), QStringLiteral("Connected"))
                                : dt(QStringLiteral("最終接続: "), QStringLiteral("Last seen ")) + syncWhen(in.stats.lastSeen, now, zone);
    f.lastSync = syncWhen(in.stats.lastSync, now, zone);
    f.sent = dt(countText(in.stats.lastSent) + QStringLiteral(" 曲"), songs(in.stats.lastSent));
    f.sentBytes = deskBytes(in.stats.lastSentBytes);
    f.received = dt(countText(in.stats.lastReceived) + QStringLiteral(" 曲"), songs(in.stats.lastReceived));
    f.receivedBytes = deskBytes(in.stats.lastReceivedBytes);

    f.showCancel = in.canCancel;
    // The explanation appears only when a paused sync is left and no run is live. In the other
    // cancellable cases showCancel is true and cancelText stays empty.
    if (in.canCancel && in.hasPausedLeft && !in.hasLiveRun) {
        f.cancelText = dt(QStringLiteral("一時停止中の同期があります。キャンセルすると、受け取りの途中のデータを消します（曲は次回の同期で受け取ります）"),
                          QStringLiteral("A paused sync is waiting. Cancel to delete the partly received data (songs come over at the next sync)"));
    }

    // For a computer past the code step exactly one of the two is shown: the open question while
    // the choice is missing, or the row with the stored choice afterwards. Other devices get
    // neither.
    if (in.base && !in.awaiting) {
        f.showBaseChoice = in.needsBaseChoice;
        f.showKeepRow = !in.needsBaseChoice;
        if (f.showKeepRow) {
            f.keepRow = in.keepsFiles ? dt(QStringLiteral("このパソコンに置く: 置く"), QStringLiteral("Keep on this PC: Yes"))
                                      : dt(QStringLiteral("このパソコンに置く: 置かない"), QStringLiteral("Keep on this PC: No"));
        }
    }

    // A version mismatch on either side replaces the state line with the update note. stateLineOf
    // is then not called, so stateWarn keeps its default of false.
    const bool update = in.compat == SyncCompat::updateSelf || in.compat == SyncCompat::updatePeer;
    if (update) {
        f.showUpdateNote = true;
    } else if (in.base) {
        f.stateLine = stateLineOf(in, f.stateWarn);
    }

    // Limited to phones, because a computer's hold is already told by the state line. It is also
    // left out while this computer is itself paused.
    if (!in.base && in.pausedNote && !in.paused) {
        f.notes.append(dt(QStringLiteral("一時停止: ") + name + QStringLiteral(" で同期がオフになりました"),
                          QStringLiteral("Paused: Sync was turned off on ") + name));
    }
    if (in.cancelledNote) {
        f.notes.append(dt(name + QStringLiteral(" でキャンセルされました"), QStringLiteral("Cancelled on ") + name));
    }

    QStringList held;
    if (in.heldBack.stopped == QStringLiteral("no_space")) {
        held.append(dt(name + QStringLiteral(" の空き容量が足りません"), QStringLiteral("Not enough free space on ") + name));
    }
    int waiting = 0;
    // Only tracks held for "needs_permission" are counted; those with other reasons add nothing to
    // the text.
    for (const auto& [id, reason] : in.heldBack.tracks) {
        if (reason == QLatin1String("needs_permission")) ++waiting;
    }
    if (waiting > 0) {
        held.append(dt(name + QStringLiteral(" で許可待ち（") + QString::number(waiting) + QStringLiteral(" 曲）"),
                       QStringLiteral("Waiting for permission on ") + name + QStringLiteral(" (") +
                           enN(waiting, QStringLiteral("song")) + QStringLiteral(")")));
    }
    // Joining an empty list gives an empty string, which the header defines as no text. With
    // "no_space" and two tracks awaiting permission the result is two lines, space first.
    f.heldBack = held.join(QLatin1Char('\n'));

    if (in.base) {
        f.getsTitle = dt(QStringLiteral("送信する曲"), QStringLiteral("Songs to send"));
        const QString count = countText(in.giveCount);
        const QString bytes = deskBytes(in.giveBytes);
        f.getsSummary = dt((in.giveAll ? QStringLiteral("すべて") : QStringLiteral("選んだ曲のみ")) + QStringLiteral("（") + count +
                               QStringLiteral(" 曲・") + bytes + QStringLiteral("）"),
                           (in.giveAll ? QStringLiteral("All") : QStringLiteral("Only chosen")) + QStringLiteral(" (") +
                               songs(in.giveCount) + QStringLiteral(" · ") + bytes + QStringLiteral(")"));
    } else {
        f.getsTitle = dt(QStringLiteral("同期する曲"), QStringLiteral("Songs to sync"));
        const bool all = in.mode == SelectionMode::all;
        const QString mode = all ? dt(QStringLiteral("曲: ライブラリのすべて"), QStringLiteral("all songs in the library"))
                                 : dt(QStringLiteral("曲: 選んだ曲のみ"), QStringLiteral("only chosen songs"));
        const QString bytes = deskBytes(in.sendBytes);
        f.getsSummary = dt(QStringLiteral("プレイリスト ") + QString::number(in.playlists) + QStringLiteral(" 個・") + mode +
                               QStringLiteral("（") + countText(in.sendCount) + QStringLiteral(" 曲・") + bytes + QStringLiteral("）"),
                           enN(in.playlists, QStringLiteral("playlist")) + QStringLiteral(" · ") + mode + QStringLiteral(" (") +
                               songs(in.sendCount) + QStringLiteral(" · ") + bytes + QStringLiteral(")"));
    }

    if (in.base && in.paused && !in.awaiting) {
        f.status = dt(QStringLiteral("同期はオフです"), QStringLiteral("Sync is off"));
        f.statusWarn = true;
    }
    f.showSyncNow = in.base && !in.awaiting;
    // The button can be visible but disabled: a paused computer past the code step has showSyncNow
    // true and syncNowEnabled false, next to the "Sync is off" status.
    f.syncNowEnabled = f.showSyncNow && !in.paused && !update;
    return f;
}

PeerCardInput peerCardInputOf(SyncBase& base, const Peer& peer, const QString& name) {
    PeerCardInput in;
    const QString& id = peer.deviceId;
    in.name = name;
    in.base = peer.role == QLatin1String("base");
    in.paused = base.stack().paused;
    // Until the stack has started, only name, role and pause state are filled in. The rest keeps
    // the struct's defaults, such as not connected, no error and zero counts, and the reads below,
    // some of which go through the stack's node and store, are skipped.
    if (!base.stack().started) return in;
    // Either source is enough: the pairing reports that it awaits a code, or readerCodes has an
    // entry for this device. A phone never counts as awaiting, so its codeExpired has no effect on
    // the facts.
    in.awaiting = in.base && (base.pairing().awaitingCode(id) || base.pairing().readerCodes.count(id) > 0);
    in.codeExpired = base.pairing().codeExpired(id);
    if (in.base) {
        const auto error = base.activity().peerErrors().find(id);
        // A device without an entry leaves the optional empty, which stateLineOf reads as no
        // failure.
        if (error != base.activity().peerErrors().end()) in.error = error->second;
    }
    in.heldBy = base.sessions().heldByPeer(id);
    in.compat = base.stack().node().compatibilityWith(id);
    in.connected = base.sessions().isConnected(id);
    const auto stats = base.activity().stats().find(id);
    // Without an entry the default PeerStats stays in place.
    if (stats != base.activity().stats().end()) in.stats = stats->second;
    in.needsBaseChoice = base.pairing().needsBaseChoice(id);
    in.keepsFiles = base.pairing().keepsFilesOf(id);
    in.canCancel = base.sessions().canCancel(id);
    in.hasPausedLeft = base.sessions().hasPausedLeft(id);
    in.hasLiveRun = base.sessions().liveRun(id) != nullptr;
    in.pausedNote = base.activity().pausedNotes().contains(id);
    in.cancelledNote = base.activity().cancelledNotes().contains(id);
    in.heldBack = base.selections().heldBackBy(id);
    // Only the fields for the device's role are filled. peerCardFacts branches on the same flag,
    // so the two must stay in step, or a summary would be built from defaults.
    if (in.base) {
        const DeviceSelections::GiveSummary give = base.selections().giveSummary(id);
        in.giveBytes = give.bytes;
        in.giveCount = give.count;
        in.giveAll = give.all;
    } else {
        in.playlists = int(base.stack().store().selection().selectionSummary(id).playlistIds.size());
        in.mode = base.stack().store().selection().selectionMode(id);
        // The pair holds bytes first and count second; swapping the names would still compile and
        // show the wrong figures.
        const auto [bytes, count] = base.selections().sendableSummary(id);
        in.sendBytes = bytes;
        in.sendCount = count;
    }
    return in;
}

}  // namespace orlun
