/*
 * Formats spots as text, with each number going through shortestText(), which adds ".0" only to
 * finite values without a point or exponent, so inf and nan stay as they are.
 */
#include "ui/animal_escape/animal_spot.h"

#include <QLocale>
#include <cmath>

namespace orlun {

QString shortestText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) &&
        !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

QString AnimalSpot::toString() const {
    return QStringLiteral("AnimalSpot(QPointF(%1, %2), h %3, a %4)")
        .arg(shortestText(position.x()), shortestText(position.y()), shortestText(size),
             shortestText(angle));
}

}  // namespace orlun
