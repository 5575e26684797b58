#pragma once
// The row of eight running animals under the splash logo. The animals are drawn by a
// screen area above the kit; the composition root hands the window frame a maker for the
// row. Thread: main thread.

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <functional>

namespace orlun {

class SplashAnimals : public QWidget {
public:
    using QWidget::QWidget;
    // Places the eight cells side by side from `topLeft` (the parent's coordinates).
    virtual void placeCells(QPointF topLeft, double cellWidth, double cellHeight) = 0;
    virtual void setAnimalColor(QColor color) = 0;
    // Still animals when the desktop asks for reduced motion.
    virtual void setStill(bool still) = 0;
};
using SplashAnimalsMaker = std::function<SplashAnimals*(QWidget* parent)>;

}  // namespace orlun
