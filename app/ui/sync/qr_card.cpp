/*
 * Presents this computer's pairing state. The constructor lays out fixed widgets, and refresh()
 * alone fills them from the sync base: the square, the time left, the action of the new-code
 * button and the refusal note. Only the note is created and destroyed later, controlled by a key
 * of the refusal it was made for. The tooltip runs separately, through an event filter and a
 * one-shot timer. The base is held by guarded pointer, so refreshes and callbacks do nothing once
 * it is gone.
 */
#include "ui/sync/qr_card.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_os.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/qr_box.h"
#include "widgets/qr_code_view.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"
#include "sync/base/sync_base.h"
#include "ui/sync/pc_pair_buttons.h"
#include "ui/sync/sync_helpers.h"
#include "ui/sync/sync_update_note.h"

namespace orlun {

// Builds both languages and lets dt() choose. The port appears only along with addresses: without
// addresses it is left out even if known, and addresses without a port show "-".
QString pairingTooltip(const QStringList& addresses, std::optional<quint16> port) {
    const QString portText = port ? QString::number(*port) : QStringLiteral("-");
    QString en = DeskOs::firewallHelp() + QStringLiteral(" Cafe and hotel Wi-Fi may block devices from talking to each other.");
    QString ja = DeskOs::firewallHelp() + QStringLiteral("カフェやホテルの Wi-Fi では、端末間の通信が制限されていることがあります。");
    if (!addresses.isEmpty()) {
        en += QStringLiteral("\nThis PC: ") + addresses.join(QStringLiteral(", ")) + QStringLiteral(" (port ") + portText +
              QStringLiteral(")");
        ja += QStringLiteral("\nこのパソコン: ") + addresses.join(QStringLiteral("・")) + QStringLiteral("（ポート ") + portText +
              QStringLiteral("）");
    }
    return dt(ja, en);
}

QrCard::QrCard(SyncBase& base, const DeskQrScan* scan, QWidget* parent) : QWidget(parent), _base(&base) {
    const OrPalette& pal = OrPalette::of(parent ? parent : this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* card = syncCard(this, &_column);
    outer->addWidget(card);
    _column->addWidget(styledLabel(dt(QStringLiteral("ペアリング"), QStringLiteral("Pairing")), ds(15).withWeight(800),
                                   pal.text, card));
    _column->addSpacing(4);
    _column->addWidget(styledLabel(dt(QStringLiteral("他の端末の Orlun Player と同期することができます。"),
                                      QStringLiteral("Sync with Orlun Player on your other devices.")),
                                   ds(12), pal.textDim, card, true));
    _column->addSpacing(14);

    auto* row = new QHBoxLayout();
    row->setSpacing(14);
    _code = new QrCodeView(156, 9, ds(12), std::nullopt, card);
    _code->setObjectName(QStringLiteral("qrSquare"));
    // Enter, leave and tooltip events are delivered to the square itself, so the card has to watch
    // them through a filter.
    _code->installEventFilter(this);
    row->addWidget(_code, 0, Qt::AlignTop);
    auto* side = new QVBoxLayout();
    side->setSpacing(8);
    _time = styledLabel(QString(), ds(14).withWeight(700), pal.text, card);
    _time->setObjectName(QStringLiteral("qrTime"));
    side->addWidget(_time);
    _newCode = new DeskButton(dt(QStringLiteral("QR コードを更新"), QStringLiteral("New code")), {}, DeskIcons::sync(), false,
                              true, std::nullopt, card);
    side->addWidget(_newCode, 0, Qt::AlignLeft);
    side->addStretch(1);
    row->addLayout(side, 1);
    _column->addLayout(row);
    _column->addSpacing(12);
    // Reserves the note's place above the buttons and carries the gap below it; while hidden it
    // takes up no space.
    _noteHolder = new QWidget(card);
    auto* holder = new QVBoxLayout(_noteHolder);
    holder->setContentsMargins(0, 0, 0, 12);
    _noteHolder->hide();
    _column->addWidget(_noteHolder);
    _buttons = new PcPairButtons(base, scan, card);
    _column->addWidget(_buttons);

    _tipTimer = new QTimer(this);
    _tipTimer->setSingleShot(true);
    _tipTimer->setInterval(kTooltipDelayMs);
    connect(_tipTimer, &QTimer::timeout, this, [this] {
        // Checked again because the pointer or the base may have gone during the delay. Addresses
        // and port are read now, so the tip shows the current ones.
        if (!_base || !_code->underMouse()) return;
        QToolTip::showText(QCursor::pos(), pairingTooltip(_base->startState().addresses, _base->startState().port), _code);
    });
    connect(&base, &Observable::changed, this, [this] { refresh(); });
    // Comes last because refresh() uses the widgets created above, including the buttons and the
    // note holder.
    refresh();
}

QrCard::~QrCard() = default;

// A hidden label keeps its last text, so the hidden state is tested rather than the text.
QString QrCard::timeText() const { return _time->isHidden() ? QString() : _time->text(); }

bool QrCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _code) {
        // Entering starts the full delay again, and leaving before it ends cancels the tip.
        if (event->type() == QEvent::Enter) _tipTimer->start();
        if (event->type() == QEvent::Leave) {
            _tipTimer->stop();
            QToolTip::hideText();
        }
        if (event->type() == QEvent::ToolTip) return true;  // only after our own delay
    }
    return QWidget::eventFilter(watched, event);
}

void QrCard::refresh() {
    SyncBase* base = _base;
    if (!base) return;
    // The order of these tests decides the message: a live invite comes first, then paused even if
    // the stack also reports listening, then listening without a live invite, which means expired.
    // The invite is dereferenced only in the first branch, so inviteLive() must imply that one
    // exists.
    const bool live = inviteLive(*base);
    if (live) {
        _code->showInvite(*base->pairing().invite());
        _time->setText(inviteLeftText(base->pairing().inviteLeftMs()));
    } else if (base->stack().paused) {
        _code->showMessage(dt(QStringLiteral("同期はオフです"), QStringLiteral("Sync is off")));
    } else if (base->stack().listening) {
        _code->showMessage(dt(QStringLiteral("QR コードの有効期限が切れました"), QStringLiteral("This code has expired")));
    } else {
        _code->showMessage(dt(QStringLiteral("接続を受け付けていません"), QStringLiteral("Not listening")));
    }
    _time->setVisible(live);
    QPointer<SyncBase> guarded = _base;
    if (base->stack().listening && !base->stack().paused) {
        // The action is set again at each refresh to match the current state, and is empty when
        // the stack is paused or not listening.
        _newCode->setOnTap([guarded] {
            if (!guarded) return;
            try {
                guarded->pairing().newInvite();
            } catch (const std::exception&) {
                // Paused meanwhile: the card shows it at the next refresh.
            }
        });
    } else {
        _newCode->setOnTap({});
    }

    // The refusal note follows the last refused pairing.
    const std::optional<PairingRefusal>& refusal = base->pairing().refusal();
    // The key holds the values that tell one note from another. While it is unchanged the widget
    // stays, so the regular refreshes do not recreate it; a repeated refusal with the same name,
    // platform and verdict also keeps the existing note.
    std::optional<std::tuple<std::optional<QString>, std::optional<QString>, int>> key;
    if (refusal) key = std::make_tuple(refusal->name, refusal->platform, int(refusal->compat));
    if (key != _noteFor) {
        _noteFor = key;
        // Deferred because dismissing starts from the note's own callback; if that leads to a
        // refresh, the note must survive until the callback returns.
        if (_note) _note->deleteLater();
        _note = nullptr;
        if (refusal) {
            UpdateNoteFacts facts;
            facts.verdict = refusal->compat;
            facts.name = refusal->name;
            facts.platform = refusal->platform;
            facts.pairing = true;
            facts.inviter = true;
            _note = new SyncUpdateNote(facts, [guarded] { if (guarded) guarded->pairing().dismissRefusal(); }, false, _noteHolder);
            _note->setObjectName(QStringLiteral("refusalNote"));
            _noteHolder->layout()->addWidget(_note);
        }
        // Also hidden when the note has no text to give, as the holder's margin would otherwise
        // leave a blank gap.
        _noteHolder->setVisible(_note && _note->text());
    }
    _buttons->refresh();
}

}  // namespace orlun
