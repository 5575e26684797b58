/*
 * Shows one lane of the motion model as a road with an animal view on it for each runner. place()
 * sets geometry and look, and rebuild() matches the views to the runners by id, creating, moving
 * and deleting them as needed. Positions come from the model, which this widget reads and does not
 * change. Each view is stored with a shared pointer to its runner's controller, so the controller
 * lasts as long as the view that uses it.
 */
#include "ui/animal_courier/courier_lane_view.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/animal_view/animal_view.h"

namespace orlun {

namespace {
constexpr int kStillId = -1;
}

CourierLaneView::CourierLaneView(const CourierMotion& motion, int lane, QWidget* parent)
    : QWidget(parent), _motion(motion), _lane(lane) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

// Must not read _motion: when the courier is destroyed, its QWidget base deletes the lane views
// after the courier's own members, the motion among them, are gone.
CourierLaneView::~CourierLaneView() {
    // The views go before the controllers they read.
    for (auto& [id, shown] : _shown) delete shown.view;
}

// Fades over 0.7 of the animal's size at both ends. For size 40 that is 28, so x = 14 gives 0.5;
// positions outside the lane give 0.
double CourierLaneView::opacityAt(double x, double width, double animalSize) noexcept {
    const double e = std::min(x, width - x);
    return std::clamp(e / (0.7 * animalSize), 0.0, 1.0);
}

void CourierLaneView::place(const QRectF& area, const Look& look) {
    const double margin = 3 * _motion.animalSize();
    const QRect box = QRectF(area.left(), area.top() - margin, area.width(), area.height() + 2 * margin).toAlignedRect();
    // Compared before _look is replaced. Existing views keep their own colour and must be told;
    // new ones receive it in make().
    const bool recolour = look.color != _look.color;
    _look = look;
    // toAlignedRect() rounds outwards to whole pixels, so the offset is measured from the rounded
    // box: an area at 0 with a margin of 10.5 gives a box at -11 and _top = 11.
    _top = area.top() - box.top();
    _width = area.width();
    setGeometry(box);
    if (recolour) {
        for (auto& [id, shown] : _shown) shown.view->setColor(_look.color);
    }
    rebuild();
}

CourierRoad CourierLaneView::road() const {
    const CourierLaneState& lane = _motion.lanes().at(std::size_t(_lane));
    std::optional<double> phase;
    if (!_look.noMotion) phase = lane.phase;
    return CourierRoad(lane.forward, _look.color, _look.roadColor, phase);
}

AnimalView* CourierLaneView::animal(int id) const {
    const auto it = _shown.find(id);
    return it == _shown.end() ? nullptr : it->second.view;
}

CourierLaneView::Shown CourierLaneView::make(const QString& kindId, std::shared_ptr<AnimalController> ctl,
                                             bool still) {
    AnimalViewOptions o;
    o.kindId = kindId;
    o.running = true;
    o.color = _look.color;
    o.demo = false;
    o.still = still;
    // The options carry a plain pointer; the shared one returned in Shown keeps the controller
    // alive, even once the runner has left the lane.
    o.controller = ctl.get();
    auto* view = new AnimalView(std::move(o), this);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->show();
    return {view, std::move(ctl)};
}

// x is the distance run from the sending end. On the backward lane it is counted from the right:
// in a width of 224, x = 50 puts the centre at 174, and the view is mirrored to face that way.
void CourierLaneView::placeAnimal(Shown& shown, double x, bool forward) {
    const double a = _motion.animalSize();
    const double cx = forward ? x : _width - x;
    const double bottom = _top + _look.height - feetLift;
    shown.view->placeBox(QRectF(cx - a, bottom - a, 2 * a, a));
    shown.view->setMirrored(!forward);
    const double opacity = opacityAt(x, _width, a);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(shown.view->graphicsEffect());
    if (opacity >= 1) {
        // The effect is removed, not left at 1, because it would keep drawing the animal through
        // an off-screen pixmap. Qt deletes it when it is replaced by null.
        if (effect) shown.view->setGraphicsEffect(nullptr);
    } else {
        if (!effect) {
            effect = new QGraphicsOpacityEffect(shown.view);
            shown.view->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
}

// Moves the views still needed from _shown into next; what remains in _shown belongs to runners
// that are gone, or to the mode just left.
void CourierLaneView::rebuild() {
    const CourierLaneState& lane = _motion.lanes().at(std::size_t(_lane));
    std::map<int, Shown> next;
    if (_look.noMotion) {
        auto it = _shown.find(kStillId);
        Shown still = it != _shown.end() ? it->second : make(animalKindOf(QStringLiteral("cat")).id, nullptr, true);
        if (it != _shown.end()) _shown.erase(it);
        placeAnimal(still, _width / 2, lane.forward);
        next.emplace(kStillId, still);
    } else {
        for (const CourierRunner& r : lane.runners) {
            auto it = _shown.find(r.id);
            Shown shown = it != _shown.end() ? it->second : make(r.kind->id, r.ctl, _held);
            // Both entries point to the same view, so the old one must go or the loop below would
            // delete a view still in use.
            if (it != _shown.end()) _shown.erase(it);
            placeAnimal(shown, r.x, lane.forward);
            next.emplace(r.id, shown);
        }
    }
    // Views of runners that left: the view goes first, then its controller.
    for (auto& [id, gone] : _shown) delete gone.view;
    _shown = std::move(next);
    update();
}

void CourierLaneView::setHeld(bool held) {
    if (held == _held) return;
    // Remembered for runners that appear while held: rebuild() passes it to make(), so their views
    // start out still.
    _held = held;
    for (auto& [id, shown] : _shown) {
        if (!shown.ctl) continue;  // the still cat stays still
        AnimalViewOptions o = shown.view->options();
        o.still = held;
        shown.view->setOptions(std::move(o));
    }
}

void CourierLaneView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Skips the upper margin, which is there for leaping animals, so that the road covers the
    // lane's area only.
    p.translate(0, _top);
    road().paint(p, QSizeF(_width, _look.height));
}

}  // namespace orlun
