/*
 * Builds question dialogs from shared text and button helpers and waits for the answer in a
 * coroutine. askQuestion() assembles the panel from top to bottom, opens it and suspends until it
 * ends. confirmBroadMusicDir() uses it with ready-made wording, and only for folders judged too
 * broad.
 */
#include "widgets/desk_confirm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/desk_button.h"
#include "widgets/desk_os.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_layer.h"
#include "widgets/text_style.h"
#include "widgets/styled_label.h"

namespace orlun {
namespace {


}  // namespace

void addDialogTexts(OverlayDialog* dialog, const QString& title, const QString& body) {
    const OrPalette& pal = OrPalette::of(dialog);
    dialog->panelLayout()->addWidget(
        styledLabel(title, ds(16).withWeight(700), pal.text, dialog->panel(), true));
    // An empty body adds no label, so it leaves no blank row in the panel.
    if (!body.isEmpty()) {
        dialog->panelLayout()->addWidget(
            styledLabel(body, ds(13).withHeight(1.6), pal.textDim, dialog->panel(), true));
    }
}

void addDialogButtons(OverlayDialog* dialog, const QString& cancel, const QString& action,
                      bool danger) {
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    // The click handlers hold a guarded pointer, which turns null if the dialog is destroyed
    // first.
    QPointer<OverlayDialog> d(dialog);
    row->addWidget(new DeskButton(cancel, [d] { if (d) d->done(false); }, {}, false, false,
                                  std::nullopt, dialog->panel()));
    std::optional<QColor> accent;
    // Without danger the accent stays unset, and the button falls back to the palette's.
    if (danger) accent = OrPalette::of(dialog).danger;
    row->addWidget(new DeskButton(action, [d] { if (d) d->done(true); }, {}, true, false, accent,
                                  dialog->panel()));
    dialog->panelLayout()->addSpacing(6);
    dialog->panelLayout()->addLayout(row);
}

QCoro::Task<std::optional<bool>> askQuestion(QWidget* context, DeskQuestion question) {
    auto* dialog = new OverlayDialog(context);
    // The panel is 44 px wider than the question's width: the default 420 gives 464.
    dialog->setPanelWidth(question.width + 44);
    addDialogTexts(dialog, question.title, question.body);
    // Runs between the texts and the buttons, since the layout shows items in the order they are
    // added.
    if (question.extra) question.extra(dialog, dialog->panelLayout());
    addDialogButtons(dialog, question.cancel, question.action, question.danger);
    dialog->open();
    auto ending = dialogResult(dialog);
    const QVariant answer = co_await std::move(ending);
    // A null answer means the dialog ended without a choice. It is kept apart from false, because
    // toBool() would turn both into false.
    if (answer.isNull()) co_return std::nullopt;
    co_return answer.toBool();
}

QCoro::Task<bool> confirmBroadMusicDir(QWidget* context, QString path, bool forReceive) {
    // An ordinary folder is accepted at once, with no dialog.
    if (!DeskOs::isTooBroadMusicDir(path)) co_return true;
    const QString shown = DeskOs::showPath(path);
    DeskQuestion q;
    q.title = forReceive ? dt(QStringLiteral("ここに保存しますか？"), QStringLiteral("Save here?"))
                         : dt(QStringLiteral("このフォルダを追加しますか？"), QStringLiteral("Add this folder?"));
    q.body = dt(QStringLiteral("「") + shown +
                    QStringLiteral("」の中の全部が対象になります。曲ではない音も入り、読み込みに時間がかかることがあります。"),
                QStringLiteral("Everything inside \"") + shown +
                    QStringLiteral("\" will be included. Sounds that are not music may come in too, "
                                   "and loading can take a while."));
    q.cancel = dt(QStringLiteral("やめる"), QStringLiteral("Cancel"));
    q.action = forReceive ? dt(QStringLiteral("ここに保存する"), QStringLiteral("Save here"))
                          : dt(QStringLiteral("追加する"), QStringLiteral("Add"));
    q.width = 440;
    auto asking = askQuestion(context, q);
    const std::optional<bool> answer = co_await std::move(asking);
    // Closing the dialog without a choice counts as a refusal, so the folder is used only after an
    // explicit yes.
    co_return answer.value_or(false);
}


}  // namespace orlun
