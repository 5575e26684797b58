/*
 * Paints a fading title strip and crossfades between two song titles. The owner pushes the whole
 * state through setContent, which stores it and schedules a repaint when something differs;
 * paintEvent then derives colours, padding and text style from that stored state. heightFor uses
 * the same padding and style, so a strip given that height holds exactly one line.
 */
#include "ui/mini_view/mini_title_strip.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {

TextStyle styleFor(double m, const QColor& color) { return ds(MiniTitleStrip::textSize(m)).withWeight(700).withColor(color); }

}  // namespace

MiniTitleStrip::MiniTitleStrip(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

// At m = 160 the size is 12; from 120 down it stays at 9, and from about 187 up at 14.
double MiniTitleStrip::textSize(double m) noexcept { return std::clamp(0.075 * m, 9.0, 14.0); }

double MiniTitleStrip::heightFor(double m) {
    // White is arbitrary here: just the line height of the style is read.
    const QMarginsF pad = padding(m);
    return pad.top() + styleFor(m, Qt::white).lineHeight() + pad.bottom();
}

void MiniTitleStrip::setContent(double m, bool darkText, QString text, QString previousText,
                                double progress) {
    // Clamping comes before the comparison, so repeated values past 1 count as unchanged and cause
    // no repaint.
    progress = std::clamp(progress, 0.0, 1.0);
    if (m == _m && darkText == _darkText && text == _text && previousText == _previous &&
        progress == _progress)
        return;
    _m = m;
    _darkText = darkText;
    _text = std::move(text);
    _previous = std::move(previousText);
    _progress = progress;
    update();
}

QColor MiniTitleStrip::stripColor() const { return argb(_darkText ? 0xCC0F1A2A : 0xE6E8EEF9); }

QColor MiniTitleStrip::textColor() const { return _darkText ? QColor(Qt::white) : argb(0xFF0F2433); }

void MiniTitleStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, height());
    const QColor top = stripColor();
    QColor clear = top;
    clear.setAlpha(0);
    shade.setColorAt(0, top);
    shade.setColorAt(1, clear);
    p.fillRect(rect(), shade);

    const QMarginsF pad = padding(_m);
    const TextStyle style = styleFor(_m, textColor());
    // On a widget narrower than its side padding the line gets width 0 instead of a negative one.
    const QRectF line(pad.left(), pad.top(), std::max(0.0, width() - pad.left() - pad.right()),
                      style.lineHeight());
    const auto draw = [&](const QString& text, double opacity) {
        if (text.isEmpty() || opacity <= 0) return;
        p.setOpacity(opacity);
        paintText(p, line, text, style, textColor(), Qt::AlignHCenter | Qt::AlignVCenter, true);
    };
    // At progress 0.25 the old text has opacity 0.75 and the new one 0.25. The painter keeps the
    // last opacity, so the gradient has to be filled before this.
    if (_progress < 1) draw(_previous, 1 - _progress);
    draw(_text, _progress);
}

}  // namespace orlun
