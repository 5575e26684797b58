/*
 * Holds the icon and logo as SVG text and renders them at the size asked for. The strings are
 * built on first use and kept, so the returned references stay valid. appIconImage rasterises the
 * icon into an image, while LogoView draws the logo straight into its widget.
 */
#include "widgets/logo_view.h"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "widgets/or_palette.h"

namespace orlun {

const QString& appIconSvg() {
    static const QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\">"
        "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
        "<stop offset=\"0\" stop-color=\"#38B6FF\"/><stop offset=\"1\" stop-color=\"#1565D8\"/>"
        "</linearGradient></defs>"
        "<rect width=\"64\" height=\"64\" rx=\"14\" fill=\"url(#g)\"/>"
        "<circle cx=\"32\" cy=\"32\" r=\"21\" fill=\"#0B141D\"/>"
        "<circle cx=\"32\" cy=\"32\" r=\"15\" fill=\"none\" stroke=\"#24344D\" stroke-width=\"1.5\"/>"
        "<circle cx=\"32\" cy=\"32\" r=\"7\" fill=\"#7CC2E6\"/>"
        "<circle cx=\"32\" cy=\"32\" r=\"2\" fill=\"#0B141D\"/></svg>");
    return svg;
}

const QString& logoSvg(bool dark) {
    // A record above the word mark, on a 1024 x 1351 canvas.
    static const auto make = [](const char* disc, const char* ink) {
        // The disc colour is used twice, for the record and for the hole at its centre, so the
        // hole looks cut through the blue label.
        return QStringLiteral(
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1024 1351\">"
                   "<circle cx=\"512\" cy=\"512\" r=\"440\" fill=\"") +
               QLatin1String(disc) +
               QStringLiteral("\"/><circle cx=\"512\" cy=\"512\" r=\"330\" fill=\"none\" "
                              "stroke=\"#38B6FF\" stroke-opacity=\"0.35\" stroke-width=\"12\"/>"
                              "<circle cx=\"512\" cy=\"512\" r=\"150\" fill=\"#38B6FF\"/>"
                              "<circle cx=\"512\" cy=\"512\" r=\"36\" fill=\"") +
               QLatin1String(disc) +
               QStringLiteral("\"/><text x=\"512\" y=\"1200\" text-anchor=\"middle\" "
                              "font-family=\"sans-serif\" font-size=\"190\" font-weight=\"bold\" "
                              "fill=\"") +
               QLatin1String(ink) + QStringLiteral("\">Orlun</text></svg>");
    };
    static const QString darkSvg = make("#13212D", "#E8F2F8");
    static const QString lightSvg = make("#0F2433", "#0F2433");
    return dark ? darkSvg : lightSvg;
}

QImage appIconImage(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it is cleared first; the area outside the icon's
    // rounded corners stays transparent.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(appIconSvg().toUtf8());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, pixels, pixels));
    return image;
}

LogoView::LogoView(double height, QWidget* parent) : QWidget(parent), _height(height) {
    // The widget takes whole pixels, rounded up so that nothing is cut off: a height of 200 gives
    // a width of 151.6, hence 152. The painting uses the exact width and keeps the proportions.
    setFixedSize(int(std::ceil(widthFor(height))), int(std::ceil(height)));
    setAccessibleName(QStringLiteral("Orlun Player"));
}

double LogoView::splashHeight(double available) {
    // 500 available gives 210; 200 would give 84 and is raised to 120; 1000 would give 420 and is
    // lowered to 320.
    return std::clamp(available * 0.42, 120.0, 320.0);
}

void LogoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The brightness is read at each paint, so a repaint after a theme switch picks the matching
    // logo.
    QSvgRenderer renderer(logoSvg(OrPalette::of(this).isDark).toUtf8());
    renderer.render(&p, QRectF(0, 0, widthFor(_height), _height));
}

}  // namespace orlun
