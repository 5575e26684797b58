#pragma once
// Drawing of one icon (an SVG text on a 24 x 24 grid) at a size and colour, optionally with
// a glow. IconPainter is the value class a widget paints with and a test renders into a
// QImage; OrIcon is the widget. Thread: main thread.

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace orlun {

struct IconPainter {
    QString icon;
    double size = 16;
    QColor color;
    bool glow = false;

    // Draws the icon in a size x size square at the painter's origin; the glow may overflow
    // it. `canvas` is ignored beyond its origin.
    void paint(QPainter& painter, QSizeF canvas = {}) const;
};

// The icon text with "currentColor" standing for `color`, drawn into an ARGB image of
// `pixels` x `pixels` device pixels. Kept in a small cache.
QImage renderIcon(const QString& svg, int pixels, const QColor& color);

// A Gaussian blur of an ARGB32 premultiplied image (edges not extended: the outside counts
// as transparent).
QImage gaussianBlur(const QImage& image, double sigma);

class OrIcon : public QWidget {
    Q_OBJECT
public:
    // `glow` unset: glows on the dark palette only.
    OrIcon(QString icon, double size, QColor color, std::optional<bool> glow = std::nullopt,
           QWidget* parent = nullptr);

    void setColor(const QColor& color);
    void setIcon(const QString& icon);
    // Whether the glow is drawn under the present theme.
    bool glowing() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _icon;
    double _size;
    QColor _color;
    std::optional<bool> _glow;
};

}  // namespace orlun
