#pragma once
// RingAnimal: the record's animal placed in the ring-shaped mini view: a runner in a box of
// 2h x h (h = radius / sqrt(1.25)), centred in the widget, whose corners lie on the circle of
// the given radius. The runner's view draws beyond its box (leaps, glow) within this widget.
// Deaf to the pointer. Thread: main thread.

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <memory>

namespace orlun {

class AnimalRunner;
class Player;

class RingAnimal : public QWidget {
    Q_OBJECT
public:
    // `player` may be null: the animal runs without music.
    RingAnimal(QString kind, bool running, QColor color, double radius, Player* player,
               QWidget* parent = nullptr);
    ~RingAnimal() override;
    void setInputs(QString kind, bool running, QColor color, double radius, Player* player);

    // The runner's box for a radius. noexcept.
    static QSizeF runnerBox(double radius) noexcept;
    AnimalRunner& runner() const noexcept { return *_runner; }
    // The runner's box in this widget.
    QRectF box() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    double _radius;
    std::unique_ptr<AnimalRunner> _runner;
};

}  // namespace orlun
