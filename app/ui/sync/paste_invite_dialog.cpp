/*
 * Takes a pasted link through one pairing attempt and hands back the peer it yields. The
 * constructor builds the widgets once; after that refresh() copies _busy, _error and _updateSelf
 * onto them, so code that changes one of the three has to call it. pair() checks the text, goes
 * busy, awaits the attempt and ends in a closed dialog or an error line. The peer leaves through a
 * shared slot that pasteInvite() takes before it waits, because the dialog may be gone by the end.
 */
#include "ui/sync/paste_invite_dialog.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/async.h"
#include "widgets/desk_button.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"
#include "sync/base/sync_base.h"
#include "ui/sync/pair_error_text.h"
#include "ui/sync/sync_update_note.h"

namespace orlun {

QString pasteInitialText(const QString& clipboard) {
    const QString trimmed = clipboard.trimmed();
    return trimmed.startsWith(QStringLiteral("orlun")) ? trimmed : QString();
}

PasteInviteDialog::PasteInviteDialog(QWidget* context, SyncBase& base, const QString& initial)
    : OverlayDialog(context), _where(context), _base(&base) {
    setPanelWidth(440 + 44);
    const OrPalette& pal = colors();
    addDialogTexts(this, dt(QStringLiteral("招待リンクを貼り付け"), QStringLiteral("Paste invite link")), {});
    panelLayout()->addWidget(
        styledLabel(dt(QStringLiteral("もう 1 台のパソコンでコピーした招待リンクを貼り付けてください"),
                       QStringLiteral("Paste the invite link copied on the other PC")),
                    ds(12.5), pal.textDim, panel(), true));
    _field = new QPlainTextEdit(panel());
    _field->setObjectName(QStringLiteral("inviteField"));
    // Set before textChanged is connected, so edited() cannot run while the error line and the
    // buttons do not exist yet.
    _field->setPlainText(initial);
    _field->setFont(ds(12).font());
    QPalette fieldPalette = _field->palette();
    fieldPalette.setColor(QPalette::Text, pal.text);
    _field->setPalette(fieldPalette);
    _field->setTabChangesFocus(true);
    // Up to three lines; longer text scrolls.
    const double line = QFontMetricsF(_field->font()).lineSpacing();
    // With a line spacing of 16, a document margin of 4 and a frame of 1 this gives 48 + 8 + 2 =
    // 58 px; rounding up keeps the third line from being cut.
    _field->setFixedHeight(int(std::ceil(line * 3 + 2 * _field->document()->documentMargin() + 2 * _field->frameWidth())));
    panelLayout()->addWidget(_field);
    connect(_field, &QPlainTextEdit::textChanged, this, [this] { edited(); });

    _errorLine = styledLabel(QString(), ds(12.5), pal.danger, panel(), true);
    _errorLine->setObjectName(QStringLiteral("pasteError"));
    panelLayout()->addWidget(_errorLine);
    QPointer<PasteInviteDialog> self(this);
    // The inner coroutine gets its widget as a parameter, which is copied into the coroutine's
    // frame. A capture would live in the temporary lambda and be gone after the first suspension.
    _update = new DeskButton(selfUpdateLabel(), [self] {
        if (!self) return;
        startDetached([](QPointer<QWidget> where) -> QCoro::Task<> {
            auto opening = openSelfUpdate(where);
            co_await std::move(opening);
        }(self->_where));
    }, {}, false, true, std::nullopt, panel());
    panelLayout()->addWidget(_update, 0, Qt::AlignLeft);
    _connecting = styledLabel(dt(QStringLiteral("接続中…"), QStringLiteral("Connecting…")), ds(12.5), pal.textDim, panel());
    panelLayout()->addWidget(_connecting);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    // Both buttons start without an action; the refresh() at the end of the constructor supplies
    // them and hides the error, update and connecting widgets.
    _cancel = new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")), {}, {}, false, false,
                             std::nullopt, panel());
    _pair = new DeskButton(dt(QStringLiteral("ペアリング"), QStringLiteral("Pair")), {}, {}, true, false, std::nullopt,
                           panel());
    row->addWidget(_cancel);
    row->addWidget(_pair);
    panelLayout()->addSpacing(6);
    panelLayout()->addLayout(row);
    refresh();
}

const OrPalette& PasteInviteDialog::colors() const { return _where ? OrPalette::of(_where) : OrPalette::light(); }

// Reads the button's own hidden flag, so the answer also holds before the dialog is on screen,
// when isVisible() would be false.
bool PasteInviteDialog::offersUpdate() const { return !_update->isHidden(); }

void PasteInviteDialog::edited() {
    if (!_error) return;
    _error.reset();
    _updateSelf = false;
    refresh();
}

QCoro::Task<> PasteInviteDialog::pair() {
    const QString text = _field->toPlainText().trimmed();
    if (text.isEmpty()) {
        _error = dt(QStringLiteral("招待リンクを貼り付けてください"), QStringLiteral("Paste the invite link first"));
        refresh();
        co_return;
    }
    if (!text.startsWith(QStringLiteral("orlun://pair"))) {
        _error = dt(QStringLiteral("招待リンクではありません。「招待リンクをコピー」でコピーしたリンクを貼り付けてください"),
                    QStringLiteral("This is not an invite link. Paste the text copied with \"Copy invite link\""));
        _updateSelf = false;
        refresh();
        co_return;
    }
    // Going busy before the wait takes the handlers off both buttons and locks the field. That is
    // what stops a second press from starting another attempt, as pair() does not test _busy
    // itself.
    _busy = true;
    _error.reset();
    _updateSelf = false;
    refresh();
    QPointer<PasteInviteDialog> self(this);
    auto trying = pairWithInviteText(_base, text, false);
    const InviteAttempt attempt = co_await std::move(trying);
    // A dialog closed meanwhile is not touched again; the pairing itself stands.
    if (!self || !self->isOpen()) co_return;
    if (attempt.peer) {
        *self->_peer = attempt.peer;
        // The slot must be filled before done(), since pasteInvite() reads it as soon as the
        // dialog has ended.
        self->done(true);
        co_return;
    }
    self->_busy = false;
    self->_error = attempt.failure.text;
    self->_updateSelf = attempt.failure.updateSelf;
    self->refresh();
}

void PasteInviteDialog::refresh() {
    const OrPalette& pal = colors();
    _errorLine->setText(_error.value_or(QString()));
    QPalette linePalette = _errorLine->palette();
    linePalette.setColor(QPalette::WindowText, _updateSelf ? pal.warn : pal.danger);
    _errorLine->setPalette(linePalette);
    _errorLine->setVisible(_error.has_value());
    // An error alone does not bring up the update button: the failure must ask for an update of
    // this app, and canOpenSelfUpdate() must agree.
    _update->setVisible(_error.has_value() && _updateSelf && canOpenSelfUpdate(_where));
    _connecting->setVisible(_busy);
    _field->setEnabled(!_busy);
    QPointer<PasteInviteDialog> self(this);
    if (_busy) {
        _cancel->setOnTap(nullptr);
        _pair->setOnTap(nullptr);
    } else {
        _cancel->setOnTap([self] { if (self) self->done(); });
        _pair->setOnTap([self] { if (self) startDetached(self->pair()); });
    }
    if (isOpen()) setPanelWidth(440 + 44);
}

QCoro::Task<std::optional<Peer>> pasteInvite(QWidget* context, SyncBase& base, QString initial) {
    auto* dialog = new PasteInviteDialog(context, base, initial);
    // This copy of the pointer keeps the slot alive after the dialog is deleted. A cancelled
    // dialog leaves it empty, which becomes the "none" answer.
    const std::shared_ptr<std::optional<Peer>> result = dialog->peerSlot();
    dialog->open();
    dialog->field()->setFocus();
    auto ending = dialogResult(dialog);
    co_await std::move(ending);
    co_return *result;
}

}  // namespace orlun
