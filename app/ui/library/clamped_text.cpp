/*
 * Breaks a text into a limited number of lines with QTextLayout and paints them one below the
 * other. heightForWidth and paintEvent both go through linesFor, so the height reported for a
 * width and the lines drawn at it come from the same computation. No line is kept between calls;
 * the text is broken again for each height query and each paint.
 */
#include "ui/library/clamped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace orlun {

// A limit below 1 is raised to 1, since linesFor needs room for one line to return any text.
ClampedText::ClampedText(QString text, TextStyle style, int maxLines, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _style(std::move(style)), _maxLines(std::max(1, maxLines)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    // The new text may wrap to another number of lines, so the layout has to ask for the size
    // again; update() alone would only repaint.
    updateGeometry();
    update();
}

QStringList ClampedText::linesFor(double width) const {
    QStringList lines;
    if (_text.isEmpty() || width <= 0) return lines;
    const QFont font = _style.font();
    QTextLayout layout(_text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < _maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With a limit of 2, the second QTextLine serves only for its start position: everything
        // from there on is joined into one line by simplified() and gets an ellipsis only if it is
        // wider than `width`.
        if (lines.size() == _maxLines - 1) {
            // The last line allowed takes the rest of the text, cut to fit.
            const QString rest = _text.mid(line.textStart());
            lines.append(QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int ClampedText::heightForWidth(int width) const {
    // An empty text or a width of 0 gives no lines but still takes the height of one.
    const auto n = std::max<qsizetype>(1, linesFor(width).size());
    return int(std::ceil(_style.lineHeight() * double(n)));
}

QSize ClampedText::sizeHint() const {
    return {int(std::ceil(textWidth(_text, _style))), int(std::ceil(_style.lineHeight()))};
}

QSize ClampedText::minimumSizeHint() const { return {0, int(std::ceil(_style.lineHeight()))}; }

void ClampedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const OrPalette& palette = OrPalette::of(this);
    const double line = _style.lineHeight();
    double y = 0;
    for (const QString& text : linesFor(width())) {
        paintText(p, QRectF(0, y, width(), line), text, _style, palette.text);
        y += line;
    }
}

}  // namespace orlun
