#pragma once
// RingAnimal: the record's animal placed in the ring-shaped mini view: a runner in a box of
// 2h x h (h = radius / sqrt(1.25)), centred in the widget, whose corners lie on the circle of
// the given radius. Deaf to the pointer. Thread: main thread.

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QWidget>

namespace orlun {

class AnimalRunner;

class RingAnimal : public QWidget {
    Q_OBJECT
public:
    RingAnimal(QString kind, bool running, QColor color, double radius, QWidget* parent = nullptr);
    void setInputs(QString kind, bool running, QColor color, double radius);

    // The runner's box for a radius. noexcept.
    static QSizeF runnerBox(double radius) noexcept;
    AnimalRunner* runner() const noexcept { return _runner; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    double _radius;
    AnimalRunner* _runner;
};

}  // namespace orlun
