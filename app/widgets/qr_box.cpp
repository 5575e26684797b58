/*
 * Drives a QrCodeView and a time line from the state of a SyncBase. The service comes from the
 * constructor or from the first show; attach then starts the one-second timer and listens for
 * changes. Timer ticks, change signals and shows all lead to refresh, which reads the service anew
 * instead of keeping a copy of its state.
 */
#include "widgets/qr_box.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/errors.h"
#include "widgets/desk_scope.h"
#include "widgets/desk_text.h"
#include "widgets/desk_theme.h"
#include "widgets/or_palette.h"
#include "widgets/qr_code_view.h"
#include "widgets/scope_lookup.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"
#include "sync/base/sync_base.h"

namespace orlun {

QString inviteLeftText(qint64 leftMs) {
    // Negative time counts as zero and part seconds are dropped: 65400 ms gives 65 s, shown as
    // 1:05, and 999 ms gives 0:00.
    const qint64 totalSeconds = std::max<qint64>(0, leftMs) / 1000;
    const QString clock = QStringLiteral("%1:%2").arg(totalSeconds / 60).arg(totalSeconds % 60, 2, 10, QLatin1Char('0'));
    return dt(QStringLiteral("残り ") + clock, clock + QStringLiteral(" left"));
}

// refresh dereferences the invite on the strength of this test, so the has_value check must stay.
bool inviteLive(const SyncBase& base) {
    return base.stack().listening && base.pairing().invite().has_value() && base.pairing().inviteLeftMs() > 0;
}

QrBox::QrBox(int size, QWidget* parent, SyncBase* base) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _code = new QrCodeView(size, 10, ds(11.5), OrPalette::light().border, this);
    column->addWidget(_code);
    _time = styledLabel(QString(), ds(11.5), OrPalette::light().textDim, this);
    _time->setObjectName(QStringLiteral("qrBoxTime"));
    column->addWidget(_time);
    if (base) attach(base);
    refresh();
}

// Defined here because the header only forward-declares ClockTimer, and destroying the unique_ptr
// needs the complete type.
QrBox::~QrBox() = default;

QString QrBox::timeText() const { return _time->text(); }

void QrBox::attach(SyncBase* base) {
    // Set before the null check, so a box shown outside any DeskScope does not search again on
    // later shows.
    _attached = true;
    _base = base;
    if (!base) return;
    _timer = std::make_unique<ClockTimer>(base->stack().clock());
    _timer->startRepeating(1000, [this] { tick(); });
    connect(base, &Observable::changed, this, [this] { refresh(); });
}

void QrBox::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_attached) {
        const DeskScope* scope = findScope<DeskScope>(this);
        attach(scope ? scope->sync() : nullptr);
    }
    refresh();
}

void QrBox::tick() {
    // The QPointer turns null when the service is destroyed, so it is tested on every tick while
    // the timer may still be running.
    SyncBase* base = _base;
    if (base && base->stack().started && base->stack().listening && !base->stack().paused && base->pairing().inviteLeftMs() == 0) {
        try {
            base->pairing().newInvite();
        } catch (const std::exception&) {
            // Not possible now (paused meanwhile): the next tick tries again.
        }
    }
    refresh();
}

void QrBox::refresh() {
    // Before the box is placed under a theme it draws in the light palette.
    const OrPalette& pal = findScope<DeskTheme>(this) ? OrPalette::of(this) : OrPalette::light();
    _code->setBorder(pal.border);
    // palette() gives a const reference, so the colour is changed in a copy and set back.
    QPalette labelPalette = _time->palette();
    labelPalette.setColor(QPalette::WindowText, pal.textDim);
    _time->setPalette(labelPalette);
    SyncBase* base = _base;
    if (base && inviteLive(*base)) {
        _code->showInvite(*base->pairing().invite());
        _time->setText(inviteLeftText(base->pairing().inviteLeftMs()));
        return;
    }
    // No live invite: a missing service and one that has not started both read as starting.
    _code->showMessage(base && base->stack().started ? dt(QStringLiteral("接続を受け付けていません"), QStringLiteral("Not listening"))
                                               : dt(QStringLiteral("準備中…"), QStringLiteral("Starting…")));
    _time->setText(QString());
}

}  // namespace orlun
