#pragma once
// One lane of the animal courier: the road over the lane's area and one animal view per
// runner (kept per runner id, so each keeps its own motion while it moves), or one still
// cat in the middle while motion is off. The widget reaches 3a above and below the lane's
// area so that leaping animals are cut only at the lane's two ends. Rebuilt by the courier
// after every frame step. Thread: main thread. Nothing throws beyond allocation.

#include <QColor>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

#include "ui/animal_courier/courier_motion.h"
#include "ui/animal_courier/courier_road.h"

namespace orlun {

class AnimalView;

class CourierLaneView : public QWidget {
    Q_OBJECT
public:
    static constexpr double feetLift = 9;  // the animals' feet above the lane's bottom

    CourierLaneView(const CourierMotion& motion, int lane, QWidget* parent);
    ~CourierLaneView() override;

    struct Look {
        QColor color;
        QColor roadColor;
        double height = 72;  // the lane's road area
        bool noMotion = false;
    };
    // Places the lane's area (in the parent's coordinates) and takes the look.
    void place(const QRectF& area, const Look& look);
    // Shows the runners of the lane as they stand now.
    void rebuild();
    // While held (the courier is hidden) the runners' views stand still and ask for no
    // frames; they go on from their poses when released.
    void setHeld(bool held);

    // The animal view of a runner id, or the still cat (-1); null when none (tests).
    AnimalView* animal(int id) const;
    int animalCount() const noexcept { return int(_shown.size()); }
    // The opacity the animal of a runner at x is shown with in a lane `width` wide.
    static double opacityAt(double x, double width, double animalSize) noexcept;
    CourierRoad road() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Shown {
        AnimalView* view = nullptr;
        std::shared_ptr<AnimalController> ctl;
    };
    void placeAnimal(Shown& shown, double x, bool forward);
    Shown make(const QString& kindId, std::shared_ptr<AnimalController> ctl, bool still);

    const CourierMotion& _motion;
    int _lane;
    Look _look;
    double _top = 0;    // the lane area's top in this widget
    double _width = 0;  // the lane area's width
    bool _held = false;
    std::map<int, Shown> _shown;  // by runner id; -1 the still cat
};

}  // namespace orlun
