/*
 * Computes where each animal of the courier is and what it does, without drawing anything. frame()
 * turns clock time into a bounded step, and step() moves each lane by the rule for the current
 * state. Runners share their controllers with the views, so a gait or jump set here reaches the
 * animal shown. A lane needs a width from outside before anything happens in it.
 */
#include "ui/animal_courier/courier_motion.h"

#include <QRandomGenerator>
#include <algorithm>

namespace orlun {

namespace {
const QString kGallop = QStringLiteral("gallop");
const QString kWalk = QStringLiteral("walk");
const QString kSit = QStringLiteral("sit");

void dropGone(CourierLaneState& lane, double limit) {
    std::erase_if(lane.runners, [limit](const CourierRunner& r) { return r.x > limit; });
}
}  // namespace

CourierMotion::CourierMotion(std::optional<quint64> seed)
    : _lanes(makeLanes(_direction)), _rnd(seed.value_or(QRandomGenerator::global()->generate64())) {}

std::vector<CourierLaneState> CourierMotion::makeLanes(CourierDirection direction) {
    std::vector<CourierLaneState> lanes;
    // The forward lane comes first, so index 0 is the forward one whenever there are two.
    if (direction != CourierDirection::receive) lanes.push_back(CourierLaneState{true, {}, 0, 0});
    if (direction != CourierDirection::send) lanes.push_back(CourierLaneState{false, {}, 0, 0});
    return lanes;
}

void CourierMotion::setDirection(CourierDirection direction) {
    if (direction == _direction) return;
    _direction = direction;
    // Runners of the old lanes are dropped, and the new lanes have width 0 until the owner sets
    // it.
    _lanes = makeLanes(direction);
}

void CourierMotion::frame(qint64 elapsedMs) {
    double dt = 0;
    // The first frame yields 0, having nothing to measure from. A gap of 200 ms counts as 0.05 s,
    // so animals do not leap ahead after a stall, and time running backwards counts as 0.
    if (_lastElapsed) dt = std::clamp(double(elapsedMs - *_lastElapsed) / 1000.0, 0.0, 0.05);
    _lastElapsed = elapsedMs;
    step(dt);
}

void CourierMotion::step(double dt) {
    for (CourierLaneState& lane : _lanes) {
        if (lane.width <= 0) continue;
        if (_state == CourierState::running) lane.phase += dt;
        if (_state == CourierState::paused) stepPaused(lane, dt);
        else stepMoving(lane, dt);
    }
}

// Sends each runner to a parking place or off the lane. With size 40 and width 224, m is 52:
// runners beyond 172 gallop out, those from 52 on sit down where they are, and the rest walk up to
// 52. At width 100 there is no room for both margins, so the place is the middle, 50, and nobody
// is sent out.
void CourierMotion::stepPaused(CourierLaneState& lane, double dt) {
    const double a = animalSize();
    const double m = 1.3 * a;
    const bool roomy = lane.width - m > m;
    const double exit = roomy ? lane.width - m : lane.width + a;
    const double park = roomy ? m : lane.width / 2;
    for (CourierRunner& r : lane.runners) {
        const double at = r.parkAt.value_or(park);
        if (r.x > exit) {
            r.ctl->gait = kGallop;
            r.x += 3 * a * dt;
        } else if (r.x >= at) {
            r.ctl->gait = kSit;
        } else {
            r.ctl->gait = kWalk;
            // The min() lands exactly on the place, so the next step finds the runner there and
            // seats it.
            r.x = std::min(at, r.x + 1.5 * a * dt);
        }
    }
    dropGone(lane, lane.width + a);
    // A paused lane is not left empty: one animal gets the middle as its own place, and its jump
    // is cancelled.
    if (lane.runners.empty()) {
        CourierRunner& r = spawn(lane);
        r.jumpAt.reset();
        r.parkAt = lane.width / 2;
    }
}

void CourierMotion::stepMoving(CourierLaneState& lane, double dt) {
    const double a = animalSize();
    if (_state == CourierState::running) {
        // Places given during a pause are forgotten, so a later pause chooses them by the lane's
        // width at that time.
        for (CourierRunner& r : lane.runners) r.parkAt.reset();
        // A new animal starts only when the lane is empty, and only while running; in other states
        // handled here the last one runs off.
        if (lane.runners.empty()) spawn(lane);
    }
    for (CourierRunner& r : lane.runners) {
        r.ctl->gait = kGallop;
        r.x += 3 * a * dt;
        // jumpAt is a fraction of the width, so it holds after a resize: 0.5 in a lane of 224
        // triggers at 112. The reset makes it happen once.
        if (r.jumpAt && r.x >= *r.jumpAt * lane.width) {
            r.ctl->requestedAct = r.kind->actClip(QStringLiteral("jump")) ? QStringLiteral("jump") : QStringLiteral("hop");
            r.jumpAt.reset();
        }
    }
    dropGone(lane, lane.width + a);
}

CourierRunner& CourierMotion::spawn(CourierLaneState& lane) {
    CourierRunner r;
    r.id = _nextId++;
    r.kind = &pick();
    // A draw of 0.4 for the position gives 0.25 + 0.14 = 0.39 of the lane.
    if (uniform() < 0.6) r.jumpAt = 0.25 + 0.35 * uniform();
    r.ctl = std::make_shared<AnimalController>();
    r.ctl->gait = kGallop;
    r.ctl->startInGait = true;
    r.ctl->driven = true;
    lane.runners.push_back(std::move(r));
    // The reference is valid only until the lane's runners are next added to or erased.
    return lane.runners.back();
}

const AnimalKind& CourierMotion::pick() {
    std::vector<const AnimalKind*> pool;
    for (const AnimalKind& kind : animalKinds()) pool.push_back(&kind);
    // Leaves out the kind picked last, in whichever lane, so that it does not come twice in a row.
    // A single kind must stay in, as an empty pool would make size() - 1 wrap around.
    if (pool.size() >= 2) {
        std::erase_if(pool, [this](const AnimalKind* k) { return k->id == _lastKind; });
    }
    const auto i = std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(_rnd);
    _lastKind = pool[i]->id;
    return *pool[i];
}

}  // namespace orlun
