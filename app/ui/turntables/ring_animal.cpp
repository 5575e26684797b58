#include "ui/turntables/ring_animal.h"

#include <QResizeEvent>
#include <cmath>

#include "ui/turntables/animal_runner.h"

namespace orlun {

RingAnimal::RingAnimal(QString kind, bool running, QColor color, double radius, QWidget* parent)
    : QWidget(parent), _radius(radius), _runner(new AnimalRunner(std::move(kind), running, color, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    place();
}

QSizeF RingAnimal::runnerBox(double radius) noexcept {
    const double h = std::max(0.0, radius) / std::sqrt(1.25);
    return QSizeF(2 * h, h);
}

void RingAnimal::setInputs(QString kind, bool running, QColor color, double radius) {
    _radius = radius;
    _runner->setInputs(std::move(kind), running, color);
    place();
}

void RingAnimal::place() {
    const QSizeF box = runnerBox(_radius);
    const QPointF topLeft((width() - box.width()) / 2, (height() - box.height()) / 2);
    _runner->setGeometry(QRectF(topLeft, box).toRect());
}

void RingAnimal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

}  // namespace orlun
