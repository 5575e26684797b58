#pragma once
// The dashed outline of the import card: a rounded rectangle (radius 10) of the whole
// canvas stroked 2 px wide, 5 px on and 5 px off, each contour starting with a dash.
// Thread: main thread (any thread for painting into an image).

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QSizeF>

class QPainter;

namespace orlun {

class DashPainter {
public:
    explicit DashPainter(QColor color) : _color(color) {}

    // The separate contours of a path, each starting at its own first point.
    static QList<QPainterPath> contours(const QPainterPath& path);

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const DashPainter& old) const { return old._color != _color; }
    QColor color() const { return _color; }

private:
    QColor _color;
};

}  // namespace orlun
