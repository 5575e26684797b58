#pragma once
// Helpers of the shell tests: a themed window and image rendering of painters.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>

#include "widgets/desk_theme.h"

namespace orlun::test {

// A top-level window carrying a theme, shown offscreen at `size`.
struct ThemedWindow {
    std::unique_ptr<QWidget> window;
    DeskTheme* theme;

    explicit ThemedWindow(QSize size = {800, 600}, bool dark = false)
        : window(std::make_unique<QWidget>()), theme(new DeskTheme(window.get(), dark)) {
        window->resize(size);
    }
    void show() {
        window->show();
        QApplication::setActiveWindow(window.get());
    }
};

// Counts pixels close to `color` (ignoring alpha differences below `tolerance`).
inline int countNear(const QImage& image, const QColor& color, int tolerance = 40) {
    int n = 0;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() < 128) continue;
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <=
                tolerance) {
                ++n;
            }
        }
    }
    return n;
}

inline QImage transparentImage(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

}  // namespace orlun::test
