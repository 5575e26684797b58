/*
 * Keeps a runner's view centred in this widget by computing its box from the radius and placing it
 * again on construction, on new inputs and on each resize.
 */
#include "ui/turntables/ring_animal.h"

#include <QResizeEvent>
#include <cmath>

#include "ui/animal_view/animal_view.h"
#include "ui/turntables/animal_runner.h"

namespace orlun {

RingAnimal::RingAnimal(QString kind, bool running, QColor color, double radius, Player* player,
                       QWidget* parent)
    : QWidget(parent), _radius(radius),
      _runner(std::make_unique<AnimalRunner>(std::move(kind), running, color, player, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    _runner->view().setAttribute(Qt::WA_TransparentForMouseEvents);
    place();
}

RingAnimal::~RingAnimal() = default;

QSizeF RingAnimal::runnerBox(double radius) noexcept {
    // The half diagonal of a 2h x h box is h * sqrt(1.25), so dividing puts the corners on the
    // circle: radius 100 gives about 178.9 x 89.4. A negative radius gives an empty box.
    const double h = std::max(0.0, radius) / std::sqrt(1.25);
    return QSizeF(2 * h, h);
}

void RingAnimal::setInputs(QString kind, bool running, QColor color, double radius, Player* player) {
    _radius = radius;
    _runner->setInputs(std::move(kind), running, color, player);
    // The radius can change without a resize event, so the view must be placed here too.
    place();
}

QRectF RingAnimal::box() const {
    const QSizeF box = runnerBox(_radius);
    return QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
}

void RingAnimal::place() { _runner->view().placeBox(box()); }

void RingAnimal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

}  // namespace orlun
