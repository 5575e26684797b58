/*
 * Builds the mark as an SVG text and paints it through a cached layer. svg() puts two shifted
 * emboss copies under the coloured mark, with the path strings made once and shared. paint() moves
 * and turns the painter to the mark's place, so the document is the same horizontal drawing for
 * both directions except for the emboss shift.
 */
#include "ui/turntables/logo.h"

#include <QPainter>
#include <QSvgRenderer>

#include "ui/nowplaying/layer_paint.h"
#include "ui/turntables/body_paint.h"

namespace orlun {

namespace {

// The emblem: a disc of radius 13 at (30, 32) split down the middle, the right half first.
const char rightHalfData[] = "M31 19A13 13 0 0 1 31 45Z";
// The chord of 26 is twice the radius, so each arc is a half circle. The straight edges at 29 and
// 31 leave a gap of 2 units.
const char leftHalfData[] = "M29 19A13 13 0 0 0 29 45Z";
// The word "ORLUN" in geometric capitals, 20 units high, from x 52 to 196.
const char wordData[] =
    "M62 22h4a10 10 0 0 1 10 10a10 10 0 0 1-10 10h-4a10 10 0 0 1-10-10a10 10 0 0 1 10-10Z"
    "M62 27a5 5 0 0 0-5 5a5 5 0 0 0 5 5h4a5 5 0 0 0 5-5a5 5 0 0 0-5-5Z"
    "M82 22h15a7 7 0 0 1 1.6 13.8l6.4 6.2h-7l-6-6h-5v6h-5Z"
    "M87 27v4h10a2 2 0 0 0 0-4Z"
    "M112 22h5v15h19v5h-24Z"
    "M142 22h5v11a4 4 0 0 0 4 4h6a4 4 0 0 0 4-4v-11h5v11a9 9 0 0 1-9 9h-6a9 9 0 0 1-9-9Z"
    "M172 42v-20h5l14 12v-12h5v20h-5l-14-12v12Z";

QString number3(double v) { return QString::number(v, 'f', 3); }

// The even-odd rule makes the inner outlines of the O and the R holes, whichever way they are
// drawn.
QString pathElement(const QString& d, const QColor& c, const QString& transform = {}) {
    QString e = QStringLiteral("<path fill-rule=\"evenodd\" d=\"") + d + QStringLiteral("\" ") +
                Logo::fillOf(c);
    if (!transform.isEmpty()) e += QStringLiteral(" transform=\"") + transform + u'"';
    return e + QStringLiteral("/>");
}

bool sameOptional(const std::optional<QColor>& a, const std::optional<QColor>& b) {
    // Two absent colours are equal, and present ones are compared as 8-bit RGBA.
    return a.has_value() == b.has_value() && (!a || a->rgba() == b->rgba());
}

}  // namespace

bool Logo::operator==(const Logo& o) const noexcept {
    return x == o.x && y == o.y && length == o.length && emboss == o.emboss &&
           sameOptional(main, o.main) && sameOptional(left, o.left) &&
           sameOptional(right, o.right) && sameOptional(word, o.word) &&
           vertical == o.vertical;
}

QRectF Logo::bounds() const noexcept {
    const double h = height();
    // When vertical, x is the centre line, so the box starts half a height to its left. The
    // default length of 76 gives a height of about 11.3.
    if (vertical) return QRectF(x - h / 2, y, h, length);
    return QRectF(x, y, length, h);
}

QString Logo::hexOf(const QColor& c) {
    // The mask drops alpha, which fillOf() writes separately as the opacity.
    return QStringLiteral("#%1").arg(c.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

QString Logo::fillOf(const QColor& c) {
    return QStringLiteral("fill=\"%1\" fill-opacity=\"%2\"").arg(hexOf(c), number3(c.alphaF()));
}

// Converts design units to view box units: 0.8 at length 76 is 0.8 x 188 / 76, about 1.979. In a
// vertical mark the document's x axis points down the screen, so the shift goes along x.
QString Logo::shift(double v) const {
    const double units = length > 0 ? v * viewWidth / length : 0;
    return vertical ? QStringLiteral("translate(%1 0)").arg(number3(units))
                    : QStringLiteral("translate(0 %1)").arg(number3(units));
}

const QString& Logo::rightHalfPath() {
    static const QString d = QString::fromLatin1(rightHalfData);
    return d;
}

const QString& Logo::leftHalfPath() {
    static const QString d = QString::fromLatin1(leftHalfData);
    return d;
}

const QString& Logo::wholePath() {
    // The order is fixed: wordPath() cuts the lengths of the two halves off the front to find the
    // word.
    static const QString d = rightHalfPath() + leftHalfPath() + QString::fromLatin1(wordData);
    return d;
}

const QString& Logo::wordPath() {
    static const QString d = wholePath().mid(rightHalfPath().size() + leftHalfPath().size());
    return d;
}

QString Logo::svg() const {
    QString body;
    // The emboss copies come first so that the mark covers all but their edges.
    body += pathElement(wholePath(), emboss[1], shift(0.8));
    body += pathElement(wholePath(), emboss[2], shift(-0.7));
    // The first match wins: main with right gives three parts, and a missing left takes main's
    // colour. Main alone colours everything, word alone goes with a fixed orange and green emblem,
    // and otherwise emboss[0] is used. Without main, left and right have no effect.
    if (main && right) {
        body += pathElement(rightHalfPath(), *right);
        body += pathElement(leftHalfPath(), left.value_or(*main));
        body += pathElement(wordPath(), *main);
    } else if (main) {
        body += pathElement(wholePath(), *main);
    } else if (word) {
        body += pathElement(rightHalfPath(), argb(0xFFFF9500));
        body += pathElement(leftHalfPath(), argb(0xFF22C55E));
        body += pathElement(wordPath(), *word);
    } else {
        body += pathElement(wholePath(), emboss[0]);
    }
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"%1 %2 %3 %4\">")
               .arg(viewX)
               .arg(viewY)
               .arg(viewWidth)
               .arg(viewHeight) +
           body + QStringLiteral("</svg>");
}

void Logo::paint(QPainter& p) const {
    if (length <= 0) return;
    const QString doc = svg();
    const double h = height();
    p.save();
    if (vertical) {
        // After a clockwise quarter turn the mark's height runs leftward from the origin, so
        // starting at x + h / 2 centres it on x.
        p.translate(x + h / 2, y);
        p.rotate(90);
    } else {
        p.translate(x, y);
    }
    const QRectF rect(0, 0, length, h);
    // The key holds the length and the whole document, so a new colour or size gets its own
    // picture. Position is left out because the painter's transform already carries it.
    paintCachedLayer(p, QStringLiteral("logo/%1/").arg(length) + doc, rect,
                     [&](QPainter& q) {
                         QSvgRenderer renderer(doc.toUtf8());
                         renderer.render(&q, rect);
                     });
    p.restore();
}

void Logo::paint(QPainter& p, QSizeF size) const {
    paintInDesign(p, size, [this](QPainter& q) { paint(q); });
}

}  // namespace orlun
