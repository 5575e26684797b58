/*
 * Creates one view per animal kind, steered by the controller at the same index, and passes
 * placement, colour and stillness on to them. Stillness has two independent sources, setStill()
 * and setVisible(), which applyStill() joins, so showing the row again does not undo a requested
 * stillness.
 */
#include "ui/animal_view/running_animal_row.h"

#include <algorithm>
#include <cmath>

namespace orlun {

RunningAnimalRow::RunningAnimalRow(QWidget* parent, AnimalRowGait gait) : AnimalRow(parent) {
    setObjectName(gait == AnimalRowGait::gallop ? QStringLiteral("splashAnimals") : QStringLiteral("welcomeAnimals"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto kinds = animalKinds();
    // With fewer kinds than views the remaining pointers stay null, which is why the other methods
    // test them.
    for (size_t i = 0; i < _views.size() && i < kinds.size(); ++i) {
        AnimalController& c = _controllers[i];
        c.gait = gait == AnimalRowGait::gallop ? QStringLiteral("gallop") : QStringLiteral("walk");
        c.driven = true;
        AnimalViewOptions o;
        o.kindId = kinds[i].id;
        o.running = true;
        o.controller = &c;
        _views[i] = new AnimalView(o, this);
    }
}

void RunningAnimalRow::placeCells(QPointF topLeft, double cellWidth, double cellHeight) {
    if (!_views[0]) return;
    // The animals draw beyond their cells: the row covers the cells and their margins.
    const QMarginsF m = AnimalView::spriteMargins(QSizeF(cellWidth, cellHeight));
    const QRectF cells(topLeft, QSizeF(8 * cellWidth, cellHeight));
    // Rounding outward keeps the margins inside the row and gives it a whole-pixel corner.
    const QRect area = cells.marginsAdded(m).toAlignedRect();
    setGeometry(area);
    for (size_t i = 0; i < _views.size(); ++i) {
        if (!_views[i]) continue;
        // Cells are given in the parent's coordinates, views in the row's. With topLeft x 100.4,
        // width 60 and a left margin of 20, the row starts at 80 and cell 1 at 80.4, rounded to
        // 80.
        const QPointF at = topLeft + QPointF(double(i) * cellWidth, 0) - QPointF(area.topLeft());
        _views[i]->placeBox(QRectF(QPointF(std::round(at.x()), std::round(at.y())),
                                   QSizeF(std::round(cellWidth), std::round(cellHeight))));
    }
}

void RunningAnimalRow::setAnimalColor(QColor color) {
    for (AnimalView* v : _views)
        if (v && v->options().color != color) v->setColor(color);
}

void RunningAnimalRow::setStill(bool still) {
    _still = still;
    applyStill();
}

void RunningAnimalRow::setVisible(bool visible) {
    AnimalRow::setVisible(visible);
    _hidden = !visible;
    applyStill();
}

void RunningAnimalRow::applyStill() {
    const bool still = _still || _hidden;
    for (AnimalView* v : _views) {
        // Views already in the wanted state are skipped, so repeated calls do not hand them new
        // options.
        if (!v || v->options().still == still) continue;
        AnimalViewOptions o = v->options();
        o.still = still;
        v->setOptions(o);
    }
}

void RunningAnimalRow::wake(int index) {
    if (index < 0 || index >= int(_views.size()) || !_views[size_t(index)]) return;
    const AnimalKind& kind = animalKindOf(_views[size_t(index)]->options().kindId);
    // front() on an empty list is undefined, so a kind without run acts ignores the wake.
    if (kind.runActs.empty()) return;
    _controllers[size_t(index)].requestedAct = kind.runActs.front();
}

}  // namespace orlun
