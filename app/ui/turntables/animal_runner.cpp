#include "ui/turntables/animal_runner.h"

#include <QResizeEvent>

#include "ui/turntables/animal_stand_in.h"

namespace orlun {

AnimalRunner::AnimalRunner(QString kind, bool running, QColor color, QWidget* parent)
    : QWidget(parent), _kind(std::move(kind)), _running(running), _color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    makeBody();
}

void AnimalRunner::makeBody() {
    _body = new AnimalStandIn(_kind, _color, this);
    _body->setGeometry(rect());
}

QWidget* AnimalRunner::body() const noexcept { return _body; }

void AnimalRunner::setInputs(QString kind, bool running, QColor color) {
    _kind = std::move(kind);
    _running = running;
    _color = color;
    _body->setLook(_kind, _color);
}

void AnimalRunner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _body->setGeometry(rect());
}

}  // namespace orlun
