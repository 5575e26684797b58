/*
 * Paints the disc in layers, each over the last: dark fill, gloss fading downwards, rim, then the
 * symbol.
 */
#include "ui/library/glass_play.h"

#include <QLinearGradient>
#include <QPainter>

#include "widgets/desk_icons.h"
#include "widgets/or_icon.h"

namespace orlun {

void paintGlassPlay(QPainter& painter, const QRectF& rect, bool playing) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawEllipse(rect);
    QLinearGradient gloss(rect.topLeft(), rect.bottomLeft());
    gloss.setColorAt(0, QColor(255, 255, 255, 90));
    gloss.setColorAt(0.5, QColor(255, 255, 255, 18));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(gloss);
    painter.drawEllipse(rect);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 120), 1));
    // Half a pixel inward keeps the one pixel pen within rect.
    painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    const double icon = rect.width() * 0.45;
    // A disc 40 wide gets an 18 wide symbol; play is moved 1.08 to the right, since a triangle
    // centred by its box looks off balance.
    painter.translate(rect.center().x() - icon / 2 + (playing ? 0 : icon * 0.06), rect.center().y() - icon / 2);
    IconPainter{playing ? OrIcons::pause() : OrIcons::play(), icon, Qt::white}.paint(painter);
    painter.restore();
}

}  // namespace orlun
