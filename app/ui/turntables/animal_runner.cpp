/*
 * Keeps one set of rules and one view in step with the host's inputs. The constructor, setInputs()
 * and a change of the animation gate all end in build(), which updates the rules first and then
 * hands the view fresh options with the same controller. paint() draws the view's current motion
 * through a foreign painter.
 */
#include "ui/turntables/animal_runner.h"

#include <QPainter>

#include "playback/player.h"
#include "ui/animal_music/animal_rules.h"
#include "ui/animal_view/animal_painter.h"
#include "ui/animal_view/animal_view.h"
#include "widgets/animation_gate.h"
#include "widgets/frame_clock.h"

namespace orlun {

AnimalRunner::AnimalRunner(QString kind, bool running, QColor color, Player* player, QWidget* host)
    : _kind(std::move(kind)), _running(running), _color(color), _player(player),
      _rules(std::make_unique<AnimalRules>(FrameClock::shared().clock(), true)) {
    AnimalViewOptions o;
    o.kindId = _kind;
    o.color = _color;
    o.controller = &_rules->controller();
    _view = new AnimalView(std::move(o), host);
    connect(&AnimationGate::instance(), &Observable::changed, this, [this] { build(); });
    build();
}

AnimalRunner::~AnimalRunner() {
    // The host may have deleted its child already; the guarded pointer is then null and the delete
    // does nothing.
    delete _view.data();
    _rules->dispose();
}

AnimalView& AnimalRunner::view() const noexcept { return *_view; }

AnimalRules& AnimalRunner::rules() const noexcept { return *_rules; }

void AnimalRunner::setInputs(QString kind, bool running, QColor color, Player* player) {
    _kind = std::move(kind);
    _running = running;
    _color = color;
    _player = player;
    build();
}

void AnimalRunner::build() {
    Player* player = _player.data();
    _rules->update(!AnimationGate::instance().reducedMotion(), _kind, player, _running);
    // The rules are updated even when the host has taken the view down.
    if (!_view) return;
    AnimalViewOptions o;
    o.kindId = _kind;
    o.running = _running;
    o.color = _color;
    if (player) o.spectrum = SpectrumStream::of(player, &Player::fft);
    o.controller = &_rules->controller();
    _view->setOptions(std::move(o));
}

void AnimalRunner::paint(QPainter& p, const QRectF& box, double pixelsPerUnit) const {
    if (!_view || box.isEmpty() || pixelsPerUnit <= 0) return;
    p.save();
    p.translate(box.topLeft());
    // At 2 pixels per unit a box 50 high is painted as 100 high and scaled by 0.5, so it still
    // fills the box.
    p.scale(1 / pixelsPerUnit, 1 / pixelsPerUnit);
    AnimalPainter(&_view->motion(), _color, _view->calm()).paint(p, box.size() * pixelsPerUnit);
    p.restore();
}

}  // namespace orlun
