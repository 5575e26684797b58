/*
 * Builds a QLabel with the font of the style and the given colour; the style's own colour, line
 * height and tabular flag are not applied.
 */
#include "widgets/styled_label.h"

#include <QLabel>
#include <QPalette>

#include "widgets/text_style.h"

namespace orlun {

QLabel* styledLabel(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent, bool wrap) {
    auto* l = new QLabel(text, parent);
    // QLabel would otherwise guess the format and could render markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setFont(style.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

}  // namespace orlun
