/*
 * Finishes a one-field dialog the caller has built: it adds the two buttons below the panel's
 * contents, opens the dialog and waits as a coroutine until it closes. The answer travels through
 * the dialog as a QVariant, where Save and Return pass a one-item list and Cancel passes nothing,
 * and the code after the wait turns it into an optional text.
 */
#include "ui/settings/field_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

#include "widgets/desk_button.h"
#include "widgets/desk_text.h"
#include "widgets/overlay_dialog.h"

namespace orlun {

QCoro::Task<std::optional<QString>> askFieldText(OverlayDialog* dialog, QLineEdit* field) {
    // The button handlers hold this weak pointer, so a press after the dialog is destroyed does
    // nothing.
    QPointer<OverlayDialog> d(dialog);
    // The answer is a one-item list, so that an empty text is an answer too.
    auto save = [d, field] { if (d) d->done(QStringList{field->text()}); };
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")),
                                      [d] { if (d) d->done(); }, {}, false, false, std::nullopt, dialog->panel()));
    buttons->addWidget(new DeskButton(dt(QStringLiteral("保存"), QStringLiteral("Save")), save, {}, true, false,
                                      std::nullopt, dialog->panel()));
    dialog->panelLayout()->addSpacing(6);
    dialog->panelLayout()->addLayout(buttons);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, save);
    dialog->open();
    field->setFocus();
    auto ending = dialogResult(dialog);
    const QVariant answer = co_await std::move(ending);
    if (answer.isNull()) co_return std::nullopt;
    const QStringList text = answer.toStringList();
    // A closing value that is not a list converts to an empty list; without this test front()
    // would be undefined.
    if (text.isEmpty()) co_return std::nullopt;
    co_return text.front();
}

}  // namespace orlun
