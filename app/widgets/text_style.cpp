/*
 * Turns a TextStyle into a QFont, measures text with it and draws single lines. Measuring and
 * drawing share digitCell and split text the same way, into digits and the runs between them, so
 * textWidth agrees with what paintText draws when nothing is cut.
 */
#include "widgets/text_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace orlun {

namespace {

// Only ASCII digits get cells; other digit characters, such as full-width ones, stay in the runs.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The widest advance of the ten digits, so that any digit fits the cell.
double digitCell(const QFontMetricsF& fm) {
    double w = 0;
    for (char16_t c = u'0'; c <= u'9'; ++c) w = std::max(w, fm.horizontalAdvance(QChar(c)));
    return w;
}

// Width with digits in equal cells.
double tabularWidth(const QString& text, const QFontMetricsF& fm) {
    // With a cell of 7 and a colon 3 wide, 12:05 measures 4 x 7 + 3 = 31, the same as 11:11.
    const double cell = digitCell(fm);
    double w = 0;
    QString run;
    for (QChar c : text) {
        if (isDigit(c)) {
            // The comma keeps both steps under the if: the run is measured, then emptied.
            if (!run.isEmpty()) w += fm.horizontalAdvance(run), run.clear();
            w += cell;
        } else {
            run.append(c);
        }
    }
    if (!run.isEmpty()) w += fm.horizontalAdvance(run);
    return w;
}

}  // namespace

const QStringList& deskFontFamilies() {
    // The Japanese Noto face stands behind the desktop family on Linux desktops.
    static const QStringList families{deskFontFamily, QStringLiteral("Yu Gothic UI"),
                                      QStringLiteral("Meiryo UI"), QStringLiteral("Segoe UI"),
                                      QStringLiteral("Noto Sans CJK JP")};
    return families;
}

// The size is converted from pixels to points: 12 px becomes 9 pt. A weight outside 100 to 900 is
// clamped.
QFont TextStyle::font() const {
    QFont f;
    f.setFamilies(deskFontFamilies());
    // Logical pixels at the 96 dpi of Qt's logical coordinate system.
    f.setPointSizeF(size * 0.75);
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    if (spacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *spacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double TextStyle::lineHeight() const {
    // A size of 14 with height 1.5 gives 21.
    if (height) return size * *height;
    return QFontMetricsF(font()).height();
}

TextStyle ds(double size) {
    TextStyle s;
    s.size = size;
    return s;
}

double textWidth(const QString& text, const TextStyle& style) {
    const QFontMetricsF fm(style.font());
    return style.tabular ? tabularWidth(text, fm) : fm.horizontalAdvance(text);
}

double paintText(QPainter& painter, const QRectF& rect, const QString& text,
                 const TextStyle& style, const QColor& ambient, Qt::Alignment align,
                 bool elide) {
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    QString shown = text;
    double width = style.tabular ? tabularWidth(shown, fm) : fm.horizontalAdvance(shown);
    if (elide && width > rect.width()) {
        const QString dots = QStringLiteral("…");
        const double dotsW = fm.horizontalAdvance(dots);
        // Room for the dots is kept while cutting: in a 50 px rect with dots 10 px wide,
        // characters go until the rest is at most 40. If nothing fits, the dots alone remain, even
        // in a narrower rect.
        while (!shown.isEmpty() && width + dotsW > rect.width()) {
            shown.chop(1);
            width = style.tabular ? tabularWidth(shown, fm) : fm.horizontalAdvance(shown);
        }
        shown += dots;
        width += dotsW;
    }
    painter.save();
    painter.setFont(font);
    painter.setPen(style.colorOr(ambient));
    double x = rect.left();
    if (align & Qt::AlignRight) x = rect.right() - width;
    else if (align & Qt::AlignHCenter) x = rect.left() + (rect.width() - width) / 2;
    // drawText takes the baseline, not the top. Centred in a 26 px rect, a font 18 high with
    // ascent 14 starts 4 px down and has its baseline at 18.
    double baseline;
    if (align & Qt::AlignTop) baseline = rect.top() + fm.ascent();
    else if (align & Qt::AlignBottom) baseline = rect.bottom() - fm.descent();
    else baseline = rect.top() + (rect.height() - fm.height()) / 2 + fm.ascent();
    if (!style.tabular) {
        painter.drawText(QPointF(x, baseline), shown);
    } else {
        const double cell = digitCell(fm);
        QString run;
        // Draws the collected run as one piece and moves x past it, so it must run before the next
        // digit is placed.
        auto flush = [&] {
            if (run.isEmpty()) return;
            painter.drawText(QPointF(x, baseline), run);
            x += fm.horizontalAdvance(run);
            run.clear();
        };
        for (QChar c : shown) {
            if (!isDigit(c)) {
                run.append(c);
                continue;
            }
            flush();
            const double w = fm.horizontalAdvance(c);
            // The digit is centred in its cell: one 6 px wide in a cell of 8 gets 1 px on either
            // side.
            painter.drawText(QPointF(x + (cell - w) / 2, baseline), QString(c));
            x += cell;
        }
        // Draws what follows the last digit, such as the word after a time.
        flush();
    }
    painter.restore();
    return width;
}

}  // namespace orlun
