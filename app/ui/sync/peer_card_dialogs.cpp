/*
 * Puts questions about a paired device on screen as coroutines, so a caller awaits the answer
 * instead of wiring callbacks. The unpair question goes through the shared askQuestion, while the
 * keep-files question lays out its own dialog and reads how it ended. changeBaseFiles awaits that
 * second question and hands a real answer to the pairing part of the sync service. The widget and
 * the service may be gone by the time an answer arrives, so it checks both again after the wait.
 */
#include "ui/sync/peer_card_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "sync/base/sync_base.h"
#include "widgets/desk_button.h"
#include "widgets/desk_confirm.h"
#include "widgets/overlay_dialog.h"
#include "widgets/or_palette.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"
#include "core/dual_text.h"

namespace orlun {

// `base` only picks the wording of the body: true speaks of "This PC", false of "This phone".
QCoro::Task<bool> askUnpair(QWidget* context, QString name, bool base) {
    DeskQuestion q;
    q.title = dt(QStringLiteral("「") + name + QStringLiteral("」とのペアリングを解除しますか？"),
                 QStringLiteral("Unpair \"") + name + QStringLiteral("\"?"));
    q.body = base ? dt(QStringLiteral("解除すると、このパソコンとは同期しなくなります（曲や再生回数は残ります）"),
                       QStringLiteral("This PC will no longer sync. Songs and play counts are kept."))
                  : dt(QStringLiteral("解除すると、このスマホとは同期しなくなります（曲や再生回数は残ります）"),
                       QStringLiteral("This phone will no longer sync. Songs and play counts are kept."));
    q.cancel = dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel"));
    q.action = dt(QStringLiteral("解除"), QStringLiteral("Unpair"));
    q.danger = true;
    auto asking = askQuestion(context, std::move(q));
    const std::optional<bool> answer = co_await std::move(asking);
    // An empty answer means the question closed without a choice, and it must not unpair anything.
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<bool>> askKeepBaseFiles(QWidget* context, QString name) {
    auto* dialog = new OverlayDialog(context);
    dialog->setPanelWidth(420 + 44);
    dialog->setObjectName(QStringLiteral("keepBaseDialog"));
    const OrPalette& pal = OrPalette::of(context);
    QVBoxLayout* column = dialog->panelLayout();
    column->addWidget(styledLabel(dt(name + QStringLiteral(" の曲もこのパソコンに置きますか？"),
                                     QStringLiteral("Keep ") + name + QStringLiteral("'s songs on this PC too?")),
                                  ds(16).withWeight(700), pal.text, dialog->panel(), true));
    column->addSpacing(10);
    QLabel* body = styledLabel(dt(QStringLiteral("「置かない」を選ぶと、曲のファイルはやり取りせず、曲の一覧・プレイリスト・再生回数だけそろえます"),
                                  QStringLiteral("If you choose Don't keep, no song files are exchanged; only the song list, playlists and play counts are kept in sync")),
                               ds(12.5).withHeight(1.5), pal.textDim, dialog->panel(), true);
    body->setFixedWidth(420);
    column->addWidget(body);
    column->addSpacing(16);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    // The button callbacks hold a guarded pointer, so a click that arrives after the dialog is
    // deleted does nothing.
    QPointer<OverlayDialog> d(dialog);
    // done() without a value is what tells Cancel apart from "Don't keep", which passes false.
    row->addWidget(new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")), [d] { if (d) d->done(); }, {},
                                  false, false, std::nullopt, dialog->panel()));
    row->addWidget(new DeskButton(dt(QStringLiteral("置かない"), QStringLiteral("Don't keep")), [d] { if (d) d->done(false); },
                                  {}, false, false, std::nullopt, dialog->panel()));
    row->addWidget(new DeskButton(dt(QStringLiteral("置く"), QStringLiteral("Keep")), [d] { if (d) d->done(true); }, {}, true,
                                  false, std::nullopt, dialog->panel()));
    column->addLayout(row);
    dialog->open();
    auto ending = dialogResult(dialog);
    const QVariant answer = co_await std::move(ending);
    // The null test has to come before toBool(), which turns a null QVariant into false and would
    // make Cancel count as "Don't keep".
    if (answer.isNull()) co_return std::nullopt;
    co_return answer.toBool();
}

QCoro::Task<> changeBaseFiles(QWidget* context, SyncBase* base, QString deviceId, QString name) {
    // Both raw pointers are wrapped before the first suspension, because a QPointer made after the
    // wait could be built from a dangling pointer.
    QPointer<QWidget> alive(context);
    QPointer<SyncBase> sync(base);
    auto asking = askKeepBaseFiles(context, std::move(name));
    const std::optional<bool> keep = co_await std::move(asking);
    // `!keep` tests for a missing answer, not for a "no": "Don't keep" arrives as an optional
    // holding false and is still stored.
    if (!keep || !alive || !sync) co_return;
    sync->pairing().chooseBaseFiles(deviceId, *keep);
}

}  // namespace orlun
