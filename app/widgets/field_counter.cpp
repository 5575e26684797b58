/*
 * Builds a label showing the field's length against its maximum, filled once at creation and again
 * at each text change.
 */
#include "widgets/field_counter.h"

#include <QLabel>
#include <QLineEdit>

#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

QLabel* makeFieldCounter(QLineEdit* field, QWidget* parent) {
    auto* counter = new QLabel(parent);
    counter->setFont(ds(11).font());
    counter->setAlignment(Qt::AlignRight);
    QPalette cp = counter->palette();
    cp.setColor(QPalette::WindowText, OrPalette::of(parent).textDim);
    counter->setPalette(cp);
    auto count = [counter, field] {
        counter->setText(QStringLiteral("%1/%2").arg(field->text().size()).arg(field->maxLength()));
    };
    count();
    // With the counter as context, the connection ends when the label is destroyed, so the handler
    // never writes to a dead label.
    QObject::connect(field, &QLineEdit::textChanged, counter, count);
    return counter;
}

}  // namespace orlun
