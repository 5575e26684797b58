/*
 * Offers the ways to pair with another computer and runs the chosen one. refresh() turns the sync
 * state into tap handlers, empty ones while pairing is not possible, so it has to run again when
 * that state changes. copy() finishes without waiting, while paste() and scan() both go through
 * the warning, a dialog and pairedSnack(). The widget or the SyncBase can vanish during those
 * waits, so the two check their guarded pointers again before going on.
 */
#include "ui/sync/pc_pair_buttons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>

#include "core/async.h"
#include "widgets/desk_button.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_snack.h"
#include "widgets/desk_text.h"
#include "sync/base/sync_base.h"
#include "ui/library/wrap_row.h"
#include "ui/sync/desk_qr_scan.h"
#include "ui/sync/paste_invite_dialog.h"
#include "ui/sync/scan_invite_dialog.h"

namespace orlun {

namespace {
// Stays silent in three cases: the buttons are gone, the dialog ended without a peer, or the
// pairing still needs its code confirmed and "Paired" would come too early.
void pairedSnack(QWidget* view, const std::optional<Peer>& peer) {
    // A peer with a confirmation code waits for the other computer; its code shows among
    // the pairing notices.
    if (!view || !peer || peer->confirmCode) return;
    deskSnack(view, dt(QStringLiteral("ペアリングしました"), QStringLiteral("Paired")));
}
}  // namespace

QCoro::Task<bool> confirmPcPairing(QWidget* context) {
    DeskQuestion q;
    q.title = dt(QStringLiteral("パソコン同士は、同じ内容に同期されます"), QStringLiteral("Paired PCs stay in step"));
    q.body = dt(QStringLiteral("ペアリングしたパソコン同士は、曲・プレイリスト・再生回数が同じになります。片方で削除した曲は、"
                               "もう片方からも削除されます。\n片方だけから削除するときは、曲の一覧の見出しを右クリックして"
                               "「このパソコン」の列を出し、チェックを外してから削除してください。"),
                QStringLiteral("Paired PCs share the same songs, playlists and play counts. A song removed on one PC is "
                               "removed on the other too.\nTo remove a song from one PC only, right-click the song list "
                               "header, show the \"This PC\" column and uncheck it first."));
    q.cancel = dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel"));
    q.action = dt(QStringLiteral("続ける"), QStringLiteral("Continue"));
    q.width = 440;
    auto asking = askQuestion(context, q);
    const std::optional<bool> answer = co_await std::move(asking);
    // A question closed without a choice gives no value and counts as a refusal.
    co_return answer.value_or(false);
}

PcPairButtons::PcPairButtons(SyncBase& base, const DeskQrScan* scan, QWidget* parent)
    : QWidget(parent), _base(&base), _scanner(scan) {
    QList<QWidget*> items;
    // Decided once, at construction: without a scanner _scan stays null, and a scanner that
    // becomes available later adds no button to this widget.
    if (scan && scan->available()) {
        _scan = new DeskButton(dt(QStringLiteral("QR コードを読み取る"), QStringLiteral("Scan a QR code")), {}, {}, true,
                               true, std::nullopt, this);
        items.append(_scan);
    }
    _copy = new DeskButton(dt(QStringLiteral("招待リンクをコピー"), QStringLiteral("Copy invite link")), {}, {}, false, true,
                           std::nullopt, this);
    _paste = new DeskButton(dt(QStringLiteral("招待リンクを貼り付け"), QStringLiteral("Paste invite link")), {}, {}, false,
                            true, std::nullopt, this);
    items.append(_copy);
    items.append(_paste);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WrapRow(items, 8, this), 1);
    refresh();
}

void PcPairButtons::refresh() {
    // Computed once per refresh() and copied into the handlers. Listening while paused gives
    // false, as does a SyncBase that is gone.
    const bool on = _base && _base->stack().listening && !_base->stack().paused;
    QPointer<PcPairButtons> self(this);
    // Builds the handler for one of the three member coroutines. The empty function switches a
    // button off; otherwise the widget is checked at the moment of the tap, because the handler
    // holds a guarded pointer and not `this`.
    auto action = [self, on](QCoro::Task<> (PcPairButtons::*run)()) -> std::function<void()> {
        if (!on) return {};
        return [self, run] {
            if (self) startDetached((self.data()->*run)());
        };
    };
    if (_scan) _scan->setOnTap(action(&PcPairButtons::scan));
    _copy->setOnTap(action(&PcPairButtons::copy));
    _paste->setOnTap(action(&PcPairButtons::paste));
}

// Nothing is awaited here, so `this` stays usable throughout; an added co_await would need the
// QPointer guard that paste() and scan() use.
QCoro::Task<> PcPairButtons::copy() {
    if (!_base) co_return;
    QString text;
    // A failure leaves the clipboard as it was and shows no message.
    try {
        text = _base->pairing().inviteText();
    } catch (const std::exception&) {
        co_return;  // paused or not started: the button is off then
    }
    QGuiApplication::clipboard()->setText(text);
    deskSnack(this, dt(QStringLiteral("招待リンクをコピーしました。ペアにする端末に貼ってください（10 分間・1 回だけ有効）"),
                       QStringLiteral("Invite link copied. Paste it on the device you want to pair (valid once, for 10 "
                                      "minutes)")));
}

QCoro::Task<> PcPairButtons::paste() {
    QPointer<PcPairButtons> self(this);
    auto asking = confirmPcPairing(this);
    const bool go = co_await std::move(asking);
    if (!go || !self || !self->_base) co_return;
    // Read after the warning was answered, so a link copied while the question was open is still
    // picked up.
    const QString clip = QGuiApplication::clipboard()->text();
    auto pasting = pasteInvite(self, *self->_base, pasteInitialText(clip));
    const std::optional<Peer> peer = co_await std::move(pasting);
    // The buttons may have been destroyed while the dialog was open; the pointer is then null and
    // pairedSnack() does nothing.
    pairedSnack(self, peer);
}

QCoro::Task<> PcPairButtons::scan() {
    QPointer<PcPairButtons> self(this);
    auto asking = confirmPcPairing(this);
    const bool go = co_await std::move(asking);
    // The scanner is asked again because it may have become unavailable since the button was made
    // or while the warning was open.
    if (!go || !self || !self->_base || !self->_scanner || !self->_scanner->available()) co_return;
    auto scanning = scanInvite(self, *self->_base, *self->_scanner);
    const std::optional<Peer> peer = co_await std::move(scanning);
    pairedSnack(self, peer);
}

}  // namespace orlun
