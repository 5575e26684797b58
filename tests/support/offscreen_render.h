#pragma once
// Test-only: renders a painter into a transparent ARGB32 premultiplied QImage at a device
// pixel ratio (1, 2, 3 ...), and reads pixels back at logical points.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace orlun::test {

inline QImage renderAt(double dpr, QSizeF logical, const std::function<void(QPainter&)>& paint) {
    QImage img(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    return img;
}

// Renders a painter value (paint(QPainter&, QSizeF)) filling `logical`.
template <typename Painter>
QImage renderPainter(const Painter& painter, double dpr, QSizeF logical) {
    return renderAt(dpr, logical, [&](QPainter& p) { painter.paint(p, logical); });
}

// The colour (not premultiplied) of the device pixel under a logical point.
inline QColor probe(const QImage& img, QPointF logical) {
    const double dpr = img.devicePixelRatio();
    const int x = std::clamp(int(std::floor(logical.x() * dpr)), 0, img.width() - 1);
    const int y = std::clamp(int(std::floor(logical.y() * dpr)), 0, img.height() - 1);
    return img.pixelColor(x, y);
}

// Largest difference of any channel between two colours.
inline int colorDistance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

// The largest difference of any channel of any pixel of two pictures of one size (256 for
// pictures of different sizes).
inline int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            most = std::max({most, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                             std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
        }
    }
    return most;
}

}  // namespace orlun::test
