/*
 * Runs one animal from its options, a beat source and the shared frame clock, and paints it on a
 * widget larger than its box. Spectrum frames feed the tracker as they arrive; each tick turns its
 * beat, tempo and energy, or a beat counted here, into a gait, lets an optional controller
 * override it and steps the motion that paintEvent draws. Changes of the options or the animation
 * gate end in sync, which opens or closes the frame subscription as wantRun decides.
 */
#include "ui/animal_view/animal_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <random>

#include "widgets/animation_gate.h"
#include "widgets/frame_clock.h"
#include "ui/animal_view/animal_painter.h"
#include "ui/animals/quadruped_pose.h"
#include "ui/animals/rig_table.h"

namespace orlun {

namespace {

const QString kSit = QStringLiteral("sit");
const QString kWalk = QStringLiteral("walk");
const QString kGallop = QStringLiteral("gallop");

// The one generator of stop acts, shared by all views.
std::mt19937_64& sharedRandom() {
    static std::mt19937_64 random(QRandomGenerator::global()->generate64());
    return random;
}

}  // namespace

// The clock's origin comes first, since the spectrum callback that listen installs reads it. A
// step of zero length then poses the motion for a paint before the first frame; still comes last,
// as it replaces those parts.
AnimalView::AnimalView(AnimalViewOptions options, QWidget* parent)
    : QWidget(parent), _o(std::move(options)), _frames(FrameClock::shared()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _clockStartMs = _frames.clock().elapsedMs();
    listen();
    _demoBeat = 0;
    makeMotion();
    AnimalController* c = _o.controller;
    if (c) {
        _m->poseOverride = c->poseOverride;
        _m->overrideGlitch = c->glitch;
    }
    if (c && c->startInGait && c->gait && _o.running && !_o.still) {
        _m->settle(*c->gait);
        _m->step(false, *c->gait, true, 0, 0, 120, false);
    } else {
        _m->step(false, kSit, false, 0, 0, 120, false);
    }
    if (_o.still) still();

    connect(&AnimationGate::instance(), &Observable::changed, this, [this] {
        readPlatform();
        sync();
    });
    readPlatform();
    sync();
}

AnimalView::~AnimalView() {
    if (_tickId) _frames.unsubscribe(_tickId);
    disconnect(_subscription);
}

void AnimalView::makeMotion() { _m = std::make_unique<AnimalMotion>(animalKindOf(_o.kindId)); }

void AnimalView::readPlatform() {
    const AnimationGate& gate = AnimationGate::instance();
    _reduceMotion = gate.reducedMotion();
    _gateAllows = gate.allowedIn(this);
}

double AnimalView::clockSeconds() const {
    return double(_frames.clock().elapsedMs() - _clockStartMs) / 1000.0;
}

// Drops the old subscription and tracker, so beat tracking starts over. Without a source, in demo
// or still there is no tracker, which onTick takes as the sign to count its own beat.
void AnimalView::listen() {
    disconnect(_subscription);
    _subscription = {};
    _tracker.reset();
    if (!_o.spectrum || !_o.spectrum->listen || _o.demo || _o.still) return;
    _tracker = std::make_unique<BeatTracker>();
    _subscription = _o.spectrum->listen(this, [this](const QVector<float>& frame) {
        if (!_tracker || frame.size() < 2) return;
        _lastFrame = std::vector<float>(frame.begin(), frame.end());
        _tracker->add(*_lastFrame, clockSeconds());
    });
}

// After a stop the frames go on for at least stopMinMs and for less than stopMaxMs; in between
// they last as long as an act plays or is pending, so the animal can finish it.
bool AnimalView::wantRun() const {
    if (_o.still || _reduceMotion || !_gateAllows) return false;
    if (_o.running || _o.demo) return true;
    if (!_stoppedAt) return false;
    const qint64 since = _frames.clock().elapsedMs() - *_stoppedAt;
    if (since >= stopMaxMs) return false;
    if (since < stopMinMs) return true;
    return _m->act.has_value() || _m->pendingAct.has_value();
}

void AnimalView::sync() {
    const bool want = wantRun();
    if (want && !_tickId) {
        _lastTickMs = 0;
        _tickStartMs = _frames.clock().elapsedMs();
        _tickId = _frames.subscribe(this, [this](qint64 nowMs) { onTick(nowMs - _tickStartMs); });
    } else if (!want && _tickId) {
        _frames.unsubscribe(_tickId);
        _tickId = 0;
    }
    if (want) return;
    // No further frames will come, so the motion is put in its sitting pose instead of freezing in
    // mid-stride. A still view keeps the pose from still.
    if (!_o.still) {
        _m->cancelAct();
        _m->settle(kSit);
        _m->step(false, kSit, false, 0, _lastBeat, 120, false);
    }
    ++_frame;
    update();
}

void AnimalView::still() {
    const AnimalKind& kind = _m->kind;
    const RigShape& shape = rigTable().shape(kind.shape);
    const RigClip& clip = rigTable().clip(shape.bird ? kind.sitClip : std::string("WALK"));
    _m->parts = pose(clip, shape, 0);
}

void AnimalView::onTick(qint64 elapsedMs) {
    // A stall is not made up: after 300 ms without a frame the motion moves on by 50 ms. The first
    // tick gives 0.
    double dt = _lastTickMs == 0 ? 0 : std::clamp((elapsedMs - _lastTickMs) / 1000.0, 0.0, 0.05);
    // A first frame at elapsed 0 must not count as "no previous frame" again.
    _lastTickMs = std::max<qint64>(elapsedMs, 1);

    double beat, tempo;
    if (_o.demo || !_tracker) {
        _demoBeat += 2 * dt;
        beat = _demoBeat;
        tempo = 120;
        if (_o.demo) {
            // At two beats a second _demoBeat / 2 is in seconds, so a round of 10 s has 4 s of
            // gallop, 3 s of walk and 3 s of sitting.
            const double t = std::fmod(_demoBeat / 2, 10.0);
            _ownGait = t < 4 ? kGallop : t < 7 ? kWalk : kSit;
        } else {
            _ownGait = kGallop;
        }
    } else {
        _tracker->tick(clockSeconds());
        beat = _tracker->phase;
        tempo = _tracker->tempo;
        const double e = _tracker->energy;
        const QString proposal = e < 15 ? kSit : e < 50 ? kWalk : kGallop;
        if (proposal == _ownGait) {
            _gaitHold = 0;
        } else {
            // Disagreement must add up to more than 1.2 s before the latest proposal is taken, and
            // one frame that agrees with the current gait clears the count, so energy wavering
            // around 15 or 50 does not flip the gait.
            _gaitHold += dt;
            if (_gaitHold > 1.2) {
                _ownGait = proposal;
                _gaitHold = 0;
            }
        }
    }

    AnimalController* c = _o.controller;
    if (c) {
        // The controller gets this frame's beat before onTick and is read after it, so what the
        // callback sets acts in the same frame.
        c->beatDriven = _tracker && !_o.demo;
        c->beatPhase = beat;
        c->tempo = tempo;
        c->confidence = _tracker ? _tracker->confidence : 0;
        c->energy = _tracker ? _tracker->energy : 0;
        if (_tracker)
            c->spectrum = _lastFrame;
        else
            c->spectrum.reset();
        if (c->onTick) c->onTick(dt);
        _m->speed = c->speed;
        _m->poseOverride = c->poseOverride;
        _m->overrideGlitch = c->glitch;
        _m->look = c->look;
        _m->wantIntensity = c->intensity;
        if (c->requestedAct) {
            // A request is used up even when it is not played, as happens after a stop.
            if (_o.running || !_stoppedAt) _m->play(*c->requestedAct);
            c->requestedAct.reset();
        }
    }
    const bool ownActs = c ? !c->driven : true;
    const QString gait = c && c->gait ? *c->gait : _ownGait;
    _m->step(ownActs, gait, _o.running, dt, beat, tempo);
    ++_frame;
    update();
    _lastBeat = beat;
    if (!wantRun()) sync();
}

void AnimalView::setOptions(AnimalViewOptions next) {
    const AnimalViewOptions prev = std::exchange(_o, std::move(next));
    if (prev.kindId != _o.kindId) {
        makeMotion();
        _m->step(false, kSit, false, 0, 0, 120, false);
    }
    if (!(prev.spectrum == _o.spectrum) || prev.demo != _o.demo || prev.still != _o.still) listen();
    if (_o.still) still();
    if (prev.running && !_o.running && !_o.still && !_reduceMotion) {
        _stoppedAt = _frames.clock().elapsedMs();
        const AnimalKind& kind = _m->kind;
        const auto& acts = kind.stopActs.empty() ? kind.sitActs : kind.stopActs;
        if (!acts.empty()) {
            std::uniform_int_distribution<size_t> pick(0, acts.size() - 1);
            _m->play(acts[pick(sharedRandom())]);
        }
    }
    // Needs _stoppedAt from the stop, so it stands before the reset below.
    if (!prev.running && _o.running && _stoppedAt) _m->fadeOutAct();
    if (_o.running) _stoppedAt.reset();
    if (prev.color != _o.color) update();
    sync();
}

void AnimalView::setRunning(bool running) {
    AnimalViewOptions o = _o;
    o.running = running;
    setOptions(std::move(o));
}

void AnimalView::setColor(QColor color) {
    AnimalViewOptions o = _o;
    o.color = color;
    setOptions(std::move(o));
}

void AnimalView::setMirrored(bool mirrored) {
    if (mirrored == _mirrored) return;
    _mirrored = mirrored;
    update();
}

QMarginsF AnimalView::spriteMargins(QSizeF box) {
    // Whole pixels, so that a box on whole pixels keeps its size.
    const double h = box.height();
    // A box 64 px high gets 33 px at each side, 88 above and 27 below.
    const double side = std::ceil(0.45 * h + 4);
    return QMarginsF(side, std::ceil(1.3 * h + 4), side, std::ceil(0.35 * h + 4));
}

void AnimalView::placeBox(const QRectF& b) {
    _margins = spriteMargins(b.size());
    setGeometry(b.marginsAdded(_margins).toRect());
    update();
}

QRectF AnimalView::box() const { return QRectF(rect()).marginsRemoved(_margins); }

void AnimalView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_mirrored) {
        // Mirrors about the widget's middle; as both side margins are equal, the box falls on
        // itself.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    const QRectF b = box();
    if (b.width() <= 0 || b.height() <= 0) return;
    p.translate(b.topLeft());
    AnimalPainter(_m.get(), _o.color, calm()).paint(p, b.size());
}

}  // namespace orlun
