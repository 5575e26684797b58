#pragma once
// The start splash's row of eight running animals, one per kind in table order, each
// galloping at 120 BPM under its own controller (driven: no idle acts of its own).
// Thread: main thread.

#include <array>

#include "widgets/splash_animals.h"
#include "ui/animal_view/animal_view.h"

namespace orlun {

class SplashAnimalRow : public SplashAnimals {
public:
    explicit SplashAnimalRow(QWidget* parent);

    void placeCells(QPointF topLeft, double cellWidth, double cellHeight) override;
    void setAnimalColor(QColor color) override;
    void setStill(bool still) override;

    const std::array<AnimalView*, 8>& views() const noexcept { return _views; }

private:
    std::array<AnimalController, 8> _controllers;
    std::array<AnimalView*, 8> _views{};
};

}  // namespace orlun
