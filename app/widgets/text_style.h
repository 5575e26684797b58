#pragma once
// Text styles of the desktop screens: `ds` builds one from a size in logical pixels. Every
// style uses the desktop font family with its fallbacks. Qt 6.4 cannot switch on the font's
// tabular digits, so a tabular style is drawn by paintText with every digit in a cell of the
// widest digit's width. Thread: main thread.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

class QPainter;

namespace orlun {

// The family registered from the font file beside the executable.
inline const QString deskFontFamily = QStringLiteral("OrlunNotoSansJP");

// The desktop family followed by its fallbacks, in order; the platform default follows.
const QStringList& deskFontFamilies();

struct TextStyle {
    double size = 14;                  // logical pixels
    std::optional<QColor> color;       // none: the ambient colour
    std::optional<double> height;      // line height factor
    std::optional<double> spacing;     // letter spacing in pixels
    bool tabular = false;              // equal-width digits
    int weight = 400;                  // 100 .. 900

    QFont font() const;
    // The line box height: size x height when given, else the font's own line height.
    double lineHeight() const;
    // The colour to draw with, given the ambient colour.
    QColor colorOr(const QColor& ambient) const { return color.value_or(ambient); }

    TextStyle withColor(const QColor& c) const { auto s = *this; s.color = c; return s; }
    TextStyle withHeight(double h) const { auto s = *this; s.height = h; return s; }
    TextStyle withSpacing(double v) const { auto s = *this; s.spacing = v; return s; }
    TextStyle withTabular(bool on = true) const { auto s = *this; s.tabular = on; return s; }
    TextStyle withWeight(int w) const { auto s = *this; s.weight = w; return s; }
};

// A text style of `size` logical pixels, refined by chaining:
// ds(12).withColor(p.textDim).withWeight(700).
TextStyle ds(double size);

// Width of `text` drawn in `style` (tabular digits counted as equal cells).
double textWidth(const QString& text, const TextStyle& style);

// Draws one line of `text` inside `rect` (vertically centred), cut with an ellipsis when
// `elide` and it does not fit. Answers the width drawn.
double paintText(QPainter& painter, const QRectF& rect, const QString& text,
                 const TextStyle& style, const QColor& ambient,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, bool elide = true);

}  // namespace orlun
