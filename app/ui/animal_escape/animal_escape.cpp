#include "ui/animal_escape/animal_escape.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>
#include <stdexcept>

#include "ui/animal_view/animal_painter.h"
#include "ui/animal_view/animal_view.h"
#include "ui/animals/animal_kind.h"
#include "widgets/animation_gate.h"
#include "widgets/frame_clock.h"

namespace orlun {

namespace {

AnimalEscapeOptions checked(AnimalEscapeOptions o) {
    if (!o.link) throw std::invalid_argument("AnimalEscape needs the escape link");
    return o;
}

// The frame's box (twice as wide as high, standing on its bottom centre) turned by its
// angle and mirrored by its scaleX about that bottom centre.
QTransform frameTransform(const EscapeFrame& f) {
    QTransform t;
    t.translate(f.position.x(), f.position.y());
    t.rotateRadians(f.angle);
    t.scale(f.scaleX, 1);
    t.translate(-f.size, -f.size);
    return t;
}

}  // namespace

AnimalEscape::AnimalEscape(AnimalEscapeOptions options, QWidget* parent)
    : QWidget(parent),
      _o(checked(std::move(options))),
      _link(_o.link),
      _frames(FrameClock::shared()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    _ctl.driven = true;
    _ctl.onTick = [this](double dt) { tick(dt); };

    connect(&AnimationGate::instance(), &Observable::changed, this, [this] { readPlatform(); });
    readPlatform();

    if (parent) {
        parent->installEventFilter(this);
        followParent();
    }
    // A newly built overlay plays no trip: the animal is simply shown in its place.
    if (_link->value() != target()) later(&AnimalEscape::finish);
}

AnimalEscape::~AnimalEscape() {
    ++_generation;
    if (_laterId) _frames.unsubscribe(_laterId);
    _ctl.onTick = nullptr;
    delete _view.data();
}

AnimalView* AnimalEscape::view() const noexcept { return _view.data(); }

AnimalPlace AnimalEscape::target() const noexcept {
    return _o.animalInBand ? AnimalPlace::band : AnimalPlace::record;
}

void AnimalEscape::setOptions(AnimalEscapeOptions next) {
    const AnimalEscapeOptions prev = std::exchange(_o, checked(std::move(next)));
    _link = _o.link;
    if (prev.kindId != _o.kindId || prev.link != _o.link) {
        _plan.reset();
        _ctl.poseOverride.reset();
        later(&AnimalEscape::finish);
    } else if (prev.animalInBand == _o.animalInBand) {
        if (_plan && (!_o.recordSpot || !_o.bandSpot)) later(&AnimalEscape::finish);
    } else {
        // A change while a trip runs reverses it.
        later(&AnimalEscape::start);
    }
    if (prev.color != _o.color && _frame) update(paintRect(*_frame).toAlignedRect());
}

void AnimalEscape::readPlatform() {
    _animationsOff = !AnimationGate::instance().allowed();
    if (_animationsOff && _plan) later(&AnimalEscape::finish);
}

void AnimalEscape::later(void (AnimalEscape::*action)()) {
    const quint64 mine = ++_generation;
    // Only the newest action can run: an older pending one needs no frame of its own.
    if (_laterId) _frames.unsubscribe(_laterId);
    _laterId = _frames.subscribe(this, [this, mine, action](qint64) {
        _frames.unsubscribe(_laterId);
        _laterId = 0;
        if (_generation == mine) (this->*action)();
    });
}

void AnimalEscape::setLink(AnimalPlace place) {
    if (_link) _link->setValue(place);
}

void AnimalEscape::start() {
    if (_animationsOff || !_o.recordSpot || !_o.bandSpot) {
        finish();
        return;
    }
    const bool running = _plan && _frame;
    if (!running && _link && _link->value() == target()) return;
    const AnimalKind& kind = animalKindOf(_o.kindId);
    // A reversed trip starts where the animal is, facing as it faces.
    if (running)
        _plan.emplace(kind, _frame->spot(), _o.animalInBand, _frame->scaleX);
    else
        _plan.emplace(kind, std::nullopt, _o.animalInBand, 1.0);
    _elapsed = 0;
    showFrame(_plan->at(*_o.recordSpot, *_o.bandSpot, 0));
    setLink(AnimalPlace::moving);
}

void AnimalEscape::tick(double dt) {
    if (!_plan) return;
    if (_o.recordSpot && _o.bandSpot) {
        // The spots of this tick: the trip follows the band while it is resized.
        _elapsed += dt;
        if (_elapsed < _plan->duration(*_o.recordSpot, *_o.bandSpot)) {
            showFrame(_plan->at(*_o.recordSpot, *_o.bandSpot, _elapsed));
            return;
        }
    }
    finish();
}

void AnimalEscape::showFrame(EscapeFrame frame) {
    _ctl.poseOverride = frame.poses;
    _ctl.glitch = frame.glitch;
    setFrame(std::move(frame));
}

void AnimalEscape::finish() {
    _plan.reset();
    setFrame(std::nullopt);
    setLink(target());
}

void AnimalEscape::setFrame(std::optional<EscapeFrame> frame) {
    QRect dirty = _frame ? paintRect(*_frame).toAlignedRect() : QRect();
    _frame = std::move(frame);
    if (_frame) {
        dirty |= paintRect(*_frame).toAlignedRect();
        if (!_view) {
            // The animal of this trip: built with the pose override already set, so its
            // first drawing shows the trip's pose.
            AnimalViewOptions o;
            o.kindId = _o.kindId;
            o.running = true;
            o.color = _o.color;
            o.controller = &_ctl;
            _view = new AnimalView(std::move(o), this);
            _view->hide();
        }
    } else if (_view) {
        // The trip is over. This may run inside the view's own frame callback: stop its
        // ticks and unhook the controller now, delete it once the callback has returned.
        AnimalView* old = _view.data();
        _view.clear();
        AnimalViewOptions o = old->options();
        o.controller = nullptr;
        o.still = true;
        old->setOptions(std::move(o));
        old->deleteLater();
    }
    if (!dirty.isEmpty()) update(dirty);
    Q_EMIT frameChanged();
}

QRectF AnimalEscape::paintRect(const EscapeFrame& f) {
    const QRectF box(0, 0, 2 * f.size, f.size);
    return frameTransform(f).mapRect(box.marginsAdded(AnimalView::spriteMargins(box.size())));
}

void AnimalEscape::paintEvent(QPaintEvent*) {
    if (!_frame || !_view || !(_frame->size > 0)) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(frameTransform(*_frame));
    AnimalPainter(&_view->motion(), _o.color, _view->calm()).paint(p, QSizeF(2 * _frame->size, _frame->size));
}

bool AnimalEscape::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) followParent();
    return QWidget::eventFilter(watched, event);
}

void AnimalEscape::followParent() {
    if (QWidget* p = parentWidget()) setGeometry(p->rect());
}

}  // namespace orlun
