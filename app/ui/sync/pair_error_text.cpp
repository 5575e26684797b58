/*
 * Runs one pairing attempt from an invite and turns whatever goes wrong into a line the dialog can
 * show. pairWithInviteText catches every exception of the attempt, and describePairFailure
 * rethrows the stored one to sort it by type, using pairErrorText for plain reason codes. The
 * caller therefore gets either a peer or a filled failure, not an exception from the pairing call.
 */
#include "ui/sync/pair_error_text.h"

#include "widgets/desk_text.h"
#include "sync/base/sync_base.h"
#include "sync/transport/sync_exception.h"
#include "ui/sync/update_note_text.h"

namespace orlun {

QString pairErrorText(const QString& reason, bool scanned) {
    if (reason == QLatin1String("bad_invite")) {
        return scanned ? dt(QStringLiteral("QR コードを正しく読み取れませんでした。もう一度読み取ってください"),
                            QStringLiteral("The QR code could not be read correctly. Scan it again"))
                       : dt(QStringLiteral("招待リンクが正しくありません。コピーし直してください"),
                            QStringLiteral("This invite link is not valid. Copy it again"));
    }
    if (reason == QLatin1String("bad_code")) {
        return scanned ? dt(QStringLiteral("QR コードが期限切れか使用済みです。もう 1 台のパソコンで「QR コードを更新」を押してください"),
                            QStringLiteral("This QR code has expired or was used. Choose \"New code\" on the other PC"))
                       : dt(QStringLiteral("招待リンクが期限切れか使用済みです。コピーし直してください"),
                            QStringLiteral("This invite link has expired or was used. Copy a new one"));
    }
    if (reason == QLatin1String("network") || reason == QLatin1String("tls")) {
        return dt(QStringLiteral("もう 1 台のパソコンに接続できません。同じ Wi-Fi で Orlun Player が起動しているか確認してください"),
                  QStringLiteral("Cannot reach the other PC. Check it is on the same Wi-Fi and Orlun Player is running"));
    }
    // A code without wording of its own is shown as it is, for example "Could not pair (busy)" for
    // the reason "busy".
    return dt(QStringLiteral("ペアリングできませんでした（") + reason + QStringLiteral("）"),
              QStringLiteral("Could not pair (") + reason + QStringLiteral(")"));
}

// A null failure skips the rethrow and lands in the general texts at the end, as does any
// exception that is not a sync one.
PairFailure describePairFailure(std::exception_ptr failure, bool scanned, bool syncPaused) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const UpdateRequiredException& e) {
        // This handler stands before the SyncException one so that a version mismatch gets the
        // update note; the reason text serves only when no note results.
        UpdateNoteFacts facts;
        facts.verdict = e.compat();
        facts.name = e.name();
        facts.platform = e.platform();
        facts.pairing = true;
        const std::optional<QString> note = updateNoteText(facts);
        return {note ? *note : pairErrorText(e.reason(), scanned), e.compat() == SyncCompat::updateSelf};
    } catch (const SyncException& e) {
        return {pairErrorText(e.reason(), scanned), false};
    } catch (...) {
    }
    // Reached only when no sync exception explained the failure, so a paused sync does not hide a
    // more exact reason.
    if (syncPaused) {
        return {dt(QStringLiteral("同期はオフです。同期をオンにしてから、もう一度お試しください"),
                   QStringLiteral("Sync is off. Turn Sync on, then try again")),
                false};
    }
    return {scanned ? dt(QStringLiteral("QR コードを正しく読み取れませんでした。もう一度読み取ってください"),
                         QStringLiteral("The QR code could not be read correctly. Scan it again"))
                    : dt(QStringLiteral("招待リンクが正しくありません。もう 1 台のパソコンでコピーし直してください"),
                         QStringLiteral("This invite link is not valid. Copy it again on the other PC")),
            false};
}

// The parameters are taken by value because the coroutine's frame must keep them across the
// suspension; references could dangle by then.
QCoro::Task<InviteAttempt> pairWithInviteText(QPointer<SyncBase> base, QString text, bool scanned) {
    std::exception_ptr failure;
    InviteAttempt attempt;
    try {
        if (!base) throw std::runtime_error("sync has gone");
        auto pairing = base->pairing().pairWithInvite(text);
        attempt.peer = co_await std::move(pairing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The base may have been destroyed during the wait, so the guarded pointer is tested again
    // before paused is read.
    if (!attempt.peer) attempt.failure = describePairFailure(failure, scanned, base && base->stack().paused);
    co_return attempt;
}

}  // namespace orlun
