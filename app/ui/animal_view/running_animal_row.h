#pragma once
// A row of eight running animals, one per kind in table order, each under its own driven
// controller (no acts of its own) at 120 BPM, galloping or walking. Thread: main thread.

#include <array>

#include "widgets/animal_row.h"
#include "ui/animal_view/animal_view.h"

namespace orlun {

class RunningAnimalRow : public AnimalRow {
public:
    explicit RunningAnimalRow(QWidget* parent, AnimalRowGait gait = AnimalRowGait::gallop);

    void placeCells(QPointF topLeft, double cellWidth, double cellHeight) override;
    void setAnimalColor(QColor color) override;
    void setStill(bool still) override;
    void wake(int index) override;
    // A hidden row asks for no frames: its animals stand still until it shows again.
    void setVisible(bool visible) override;

    const std::array<AnimalView*, 8>& views() const noexcept { return _views; }
    const std::array<AnimalController, 8>& controllers() const noexcept { return _controllers; }

private:
    void applyStill();

    bool _still = false;
    bool _hidden = false;
    std::array<AnimalController, 8> _controllers;
    std::array<AnimalView*, 8> _views{};
};

}  // namespace orlun
