/*
 * Draws the two ends and the text lines of a transfer and drives the animals between them.
 * setLook() passes the look to the motion model, which owns the lanes and runners, and to one
 * child view per lane. follow() subscribes to the frame clock or leaves it according to visibility
 * and the animation gate; each tick then advances the model and has the views rebuild from it.
 * Lane views refer to lanes by index, so both must be replaced together, and layoutLanes() must
 * run afterwards to give the new lanes their width.
 */
#include "ui/animal_courier/animal_courier.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/animal_courier/courier_lane_view.h"
#include "widgets/animation_gate.h"
#include "widgets/frame_clock.h"
#include "widgets/or_icon.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {
constexpr double kLabelGap = 2;
constexpr double kLineHeight = 1.2;

// Replaces the alpha of the colour; an alpha it already had is not multiplied in.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}
}  // namespace

AnimalCourier::AnimalCourier(QWidget* parent, std::optional<quint64> seed) : CourierView(parent), _motion(seed) {
    setObjectName(QStringLiteral("animalCourier"));
    _look.color = QColor::fromRgba(0xFF7FD6FF);
    _look.textColor = QColor::fromRgba(0xFFE8F2F8);
    // The direction has to be set before makeLaneViews(), which creates one view for each lane the
    // motion has at that moment.
    _motion.setDirection(_look.direction);
    _motion.setState(_look.state);
    _motion.setHeight(_look.height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _noMotion = AnimationGate::instance().reducedMotion();
    makeLaneViews();
    // follow() runs on every notice, since the gate's permission may have changed. The lanes are
    // laid out again only when reduced motion flipped, because place() is what hands that flag to
    // the views.
    connect(&AnimationGate::instance(), &Observable::changed, this, [this] {
        const bool still = AnimationGate::instance().reducedMotion();
        const bool changed = still != _noMotion;
        _noMotion = still;
        follow();
        if (changed) layoutLanes();
    });
    setFixedHeight(int(std::ceil(totalHeight())));
}

AnimalCourier::~AnimalCourier() {
    // The tick callback captures this, so the subscription must not outlive the widget.
    if (_frames && _tickId) _frames->unsubscribe(_tickId);
}

CourierFactory AnimalCourier::factory() {
    return [](QWidget* parent) -> CourierView* { return new AnimalCourier(parent); };
}

// Scales 11 down in proportion to the overflow: a label 80 wide gives 11 * 68 / 80 = 9.35, while
// one 100 wide would give 7.48 and stays at 9. textScale enlarges only the measured text; the
// returned size does not include it.
double AnimalCourier::endFontSize(const QString& label, double textScale) {
    if (label.isEmpty()) return 11;
    const double width = textWidth(label, ds(11 * textScale).withHeight(kLineHeight));
    if (width <= endWidth) return 11;
    return std::max(9.0, 11 * endWidth / width);
}

// Goes by index, not by direction: a courier that only receives has its single lane at index 0 and
// so still shows its title.
std::optional<QString> AnimalCourier::titleOf(int lane) const {
    if (lane > 0 || _look.title.isEmpty()) return std::nullopt;
    return _look.title;
}

std::optional<QString> AnimalCourier::detailOf(int lane) const {
    if (lane > 0 || _look.detail.isEmpty()) return std::nullopt;
    return _look.detail;
}

// With a road of 72, a title and a detail this is 72 + 20 + 16 = 108; a missing line takes no
// space.
double AnimalCourier::laneHeight(int lane) const {
    return _look.height + (titleOf(lane) ? titleHeight : 0) + (detailOf(lane) ? detailHeight : 0);
}

double AnimalCourier::totalHeight() const {
    double sum = 0;
    for (int i = 0; i < int(_motion.lanes().size()); ++i) sum += laneHeight(i);
    return sum;
}

QString AnimalCourier::spokenText() const {
    QStringList parts;
    if (!_look.spokenLabel.isEmpty()) parts << _look.spokenLabel;
    for (int i = 0; i < int(_motion.lanes().size()); ++i) {
        if (auto t = titleOf(i)) parts << *t;
        if (auto d = detailOf(i)) parts << *d;
    }
    return parts.join(QStringLiteral("、"));
}

QSize AnimalCourier::sizeHint() const { return {360, int(std::ceil(totalHeight()))}; }
QSize AnimalCourier::minimumSizeHint() const { return {int(2 * endWidth), int(std::ceil(totalHeight()))}; }

void AnimalCourier::setLook(const CourierLook& look) {
    if (look == _look) return;
    // Has to be compared before _look is overwritten, or a new direction would go unnoticed.
    const bool newLanes = look.direction != _look.direction;
    _look = look;
    _motion.setHeight(look.height);
    _motion.setState(look.state);
    if (newLanes) {
        _motion.setDirection(look.direction);
        // The old views hold indexes into the replaced lanes; one whose lane no longer exists
        // would fail in lanes().at().
        makeLaneViews();
    }
    setAccessibleName(spokenText());
    setFixedHeight(int(std::ceil(totalHeight())));
    // Follows setDirection(), since fresh lanes have width 0 and the motion skips them until a
    // width is set here. follow() comes after it and puts new views into the held state if the
    // courier is hidden.
    layoutLanes();
    follow();
    update();
}

void AnimalCourier::makeLaneViews() {
    // The views are children of this widget but are deleted by hand, as the old ones would
    // otherwise stay on screen until the courier itself goes.
    for (CourierLaneView* view : _laneViews) delete view;
    _laneViews.clear();
    for (int i = 0; i < int(_motion.lanes().size()); ++i) {
        auto* view = new CourierLaneView(_motion, i, this);
        // Qt does not show a child by itself when it is added to a parent that is already visible.
        view->show();
        _laneViews.push_back(view);
    }
}

void AnimalCourier::layoutLanes() {
    // A courier 360 wide leaves 360 - 2 * 68 = 224 for the lanes; one narrower than both ends
    // gives 0, which stops the motion of the lanes.
    const double columnWidth = std::max(0.0, width() - 2 * endWidth);
    CourierLaneView::Look look;
    look.color = _look.color;
    look.roadColor = withAlpha(_look.textColor, 0.22);
    look.height = _look.height;
    look.noMotion = _noMotion;
    double top = 0;
    for (int i = 0; i < int(_laneViews.size()); ++i) {
        _motion.lanes()[std::size_t(i)].width = columnWidth;
        _laneViews[std::size_t(i)]->place(QRectF(endWidth, top, columnWidth, _look.height), look);
        // The view gets the road area alone, while the next lane starts below this lane's text
        // lines as well.
        top += laneHeight(i);
    }
}

void AnimalCourier::resizeEvent(QResizeEvent* event) {
    CourierView::resizeEvent(event);
    layoutLanes();
}

void AnimalCourier::showEvent(QShowEvent* event) {
    CourierView::showEvent(event);
    follow();
}

void AnimalCourier::hideEvent(QHideEvent* event) {
    CourierView::hideEvent(event);
    follow();
}

// Brings the subscription in line with the present conditions. _tickId is 0 while there is none,
// so repeated calls neither subscribe twice nor unsubscribe twice.
void AnimalCourier::follow() {
    // Hidden, the runners' own views ask for no frames either.
    for (CourierLaneView* view : _laneViews) view->setHeld(!isVisible());
    const bool run = !_noMotion && isVisible() && AnimationGate::instance().allowed();
    if (run && !_tickId) {
        _frames = &FrameClock::shared();
        // Taken anew with each subscription, so that the time handed to the motion counts from the
        // start of this run and not from the clock's own start.
        _tickStartMs = _frames->clock().elapsedMs();
        _motion.restart();
        _tickId = _frames->subscribe(this, [this](qint64 nowMs) { onTick(nowMs); });
    } else if (!run && _tickId) {
        _frames->unsubscribe(_tickId);
        _tickId = 0;
        _frames = nullptr;
    }
}

void AnimalCourier::onTick(qint64 nowMs) {
    // The model moves first, because rebuild() reads the runners' new positions from it.
    _motion.frame(nowMs - _tickStartMs);
    for (CourierLaneView* view : _laneViews) view->rebuild();
}

// Icon and label form one block, with a label at size 11 it is 24 + 2 + 13.2 = 39.2 high. With one
// lane it stands on the bottom of the road, at 72 - 39.2 = 32.8 for a road of 72; with two lanes
// it is centred over the full height of the courier.
void AnimalCourier::paintEnd(QPainter& p, const CourierEnd& end, double x) {
    const double size = endFontSize(end.label);
    const double content = iconSize + (end.label.isEmpty() ? 0 : kLabelGap + size * kLineHeight);
    const bool oneLane = _motion.lanes().size() < 2;
    const double column = oneLane ? _look.height : totalHeight();
    const double top = oneLane ? column - content : (column - content) / 2;
    // Rendered in device pixels and drawn into a rectangle of logical ones, so it stays sharp: at
    // a ratio of 1.5 the image is 36 pixels wide.
    const int pixels = int(std::ceil(iconSize * devicePixelRatioF()));
    p.drawImage(QRectF(x + (endWidth - iconSize) / 2, top, iconSize, iconSize),
                renderIcon(end.icon, pixels, _look.textColor));
    if (end.label.isEmpty()) return;
    paintText(p, QRectF(x, top + iconSize + kLabelGap, endWidth, size * kLineHeight), end.label,
              ds(size).withHeight(kLineHeight), _look.textColor, Qt::AlignCenter);
}

// Paints the ends and texts; roads and animals belong to the lane views, which as children are
// drawn over this and may overlap the text lines.
void AnimalCourier::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintEnd(p, _look.first, 0);
    paintEnd(p, _look.second, width() - endWidth);

    const double columnWidth = std::max(0.0, width() - 2 * endWidth);
    const TextStyle titleStyle = ds(12).withWeight(600).withHeight(kLineHeight).withTabular();
    const TextStyle detailStyle = ds(11).withHeight(kLineHeight).withTabular();
    double top = 0;
    for (int i = 0; i < int(_motion.lanes().size()); ++i) {
        double y = top + _look.height;
        if (auto title = titleOf(i)) {
            paintText(p, QRectF(endWidth, y, columnWidth, titleHeight), *title, titleStyle,
                      withAlpha(_look.textColor, 0.9), Qt::AlignCenter);
            // Advances only when there is a title, so a detail without one moves up directly under
            // the road.
            y += titleHeight;
        }
        if (auto detail = detailOf(i)) {
            paintText(p, QRectF(endWidth, y, columnWidth, detailHeight), *detail, detailStyle,
                      withAlpha(_look.textColor, 0.6), Qt::AlignCenter);
        }
        top += laneHeight(i);
    }
}

}  // namespace orlun
