/*
 * Renders the embedded SVG once into pixmaps of several sizes and hands out copies of that one
 * cached icon.
 */
#include "desktop/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace orlun {

// The SVG text, generated at configure time from data/orlun-player.svg.
extern const char kAppIconSvg[];

QIcon appIcon() {
    static const QIcon icon = [] {
        QIcon out;
        QSvgRenderer renderer{QByteArray(kAppIconSvg)};
        // An SVG that does not parse gives a null icon, and the static keeps that result for the
        // whole run.
        if (!renderer.isValid()) return out;
        for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
            QPixmap pixmap(side, side);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
            // Painting must end before the pixmap is copied into the icon.
            painter.end();
            out.addPixmap(pixmap);
        }
        return out;
    }();
    return icon;
}

}  // namespace orlun
