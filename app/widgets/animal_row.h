#pragma once
// A row of eight running animals, one per kind in table order: the splash's galloping row
// under the logo and the welcome flow's walking row along the bottom. The animals are drawn
// by a screen area above the kit; the composition root hands the window frame a maker for
// the row. Thread: main thread.

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <functional>

namespace orlun {

enum class AnimalRowGait { gallop, walk };

class AnimalRow : public QWidget {
public:
    using QWidget::QWidget;
    // Places the eight cells side by side from `topLeft` (the parent's coordinates).
    virtual void placeCells(QPointF topLeft, double cellWidth, double cellHeight) = 0;
    virtual void setAnimalColor(QColor color) = 0;
    // Still animals when the desktop asks for reduced motion.
    virtual void setStill(bool still) = 0;
    // Animal `index` (0..7) plays the first of its kind's running acts, when it has any.
    virtual void wake(int index) = 0;
};
using AnimalRowMaker = std::function<AnimalRow*(QWidget* parent, AnimalRowGait gait)>;

}  // namespace orlun
