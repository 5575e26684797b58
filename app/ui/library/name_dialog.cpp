/*
 * Asks for a name in an overlay dialog and hands the text back through a coroutine. The widgets
 * are built and shown first, then the coroutine waits for the dialog's answer: the primary button
 * and Return give the field's text, Cancel gives no value. The answer is trimmed only after that
 * wait, so blank text ends up the same as Cancel.
 */
#include "ui/library/name_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "widgets/desk_button.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_text.h"
#include "widgets/field_counter.h"
#include "widgets/overlay_dialog.h"
#include "widgets/text_style.h"

namespace orlun {

// The strings are taken by value because the coroutine needs its own copies over the wait; the
// context is used only before it.
QCoro::Task<std::optional<QString>> askPlaylistName(QWidget* context, QString title, QString button,
                                                    QString hint, QString initial) {
    auto* dialog = new OverlayDialog(context);
    dialog->setPanelWidth(380);
    addDialogTexts(dialog, title, {});
    auto* field = new QLineEdit(initial, dialog->panel());
    field->setObjectName(QStringLiteral("nameField"));
    // An initial text longer than 60 characters is cut here too.
    field->setMaxLength(60);
    field->setPlaceholderText(hint);
    field->setFont(ds(13.5).font());
    dialog->panelLayout()->addWidget(field);
    auto* counter = makeFieldCounter(field, dialog->panel());
    counter->setObjectName(QStringLiteral("nameCounter"));
    dialog->panelLayout()->addWidget(counter);
    QPointer<OverlayDialog> d(dialog);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")),
                                  [d] { if (d) d->done(); }, {}, false, false, std::nullopt, dialog->panel()));
    row->addWidget(new DeskButton(button, [d, field] { if (d) d->done(field->text()); }, {}, true, false,
                                  std::nullopt, dialog->panel()));
    dialog->panelLayout()->addLayout(row);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [d, field] { if (d) d->done(field->text()); });
    dialog->open();
    field->setFocus();
    auto ending = dialogResult(dialog);
    const QVariant answer = co_await std::move(ending);
    if (answer.isNull()) co_return std::nullopt;
    const QString text = answer.toString().trimmed();
    // "  Mix " answers "Mix", while three spaces answer nothing.
    if (text.isEmpty()) co_return std::nullopt;
    co_return text;
}

}  // namespace orlun
