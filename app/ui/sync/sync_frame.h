#pragma once
// A plain box of the sync screen: a fill, an optional border and a corner radius behind
// whatever its layout holds. Thread: main thread.

#include <QColor>
#include <QWidget>
#include <optional>

namespace orlun {

class SyncFrame : public QWidget {
public:
    SyncFrame(QColor fill, std::optional<QColor> border, double radius, double borderWidth = 1,
              QWidget* parent = nullptr)
        : QWidget(parent), _fill(fill), _border(border), _radius(radius), _width(borderWidth) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _fill;
    std::optional<QColor> _border;
    double _radius;
    double _width;
};

}  // namespace orlun
