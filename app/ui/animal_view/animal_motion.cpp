/*
 * Advances one animal by a frame at a time: step() eases the gait weights, turns the beat count
 * into clip times, moves acts and leaps on, and blends the clips into the parts to paint. Requests
 * wait in members such as pendingAct, leapPending and poseOverride until a step takes them up. The
 * order within a step matters, since the pose is built from weights, timers and clip times that
 * were brought up to date before it. A pose override cuts the step short and builds the parts from
 * its own samples.
 */
#include "ui/animal_view/animal_motion.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "ui/animals/bird_rig.h"
#include "ui/animals/quadruped_pose.h"
#include "ui/animals/rig_table.h"

namespace orlun {

namespace {

constexpr double kPi = std::numbers::pi;

double smooth(double x) noexcept { return x * x * (3 - 2 * x); }

// Moves value toward target by at most step.
double toward(double value, double target, double step) noexcept {
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}

const RigClip& clipOf(const std::string& name) { return rigTable().clip(name); }

}  // namespace

// Crouch and landing shorten as the tempo rises, while the flight lengthens between 120 and 180
// BPM. At 120 BPM the crouch is 0.32 s, the flight 0.455 s and the landing 0.0715 s, 0.8465 s in
// all. The tempo is divided by and must be above zero.
AnimalMotion::LeapTiming AnimalMotion::leapTiming(double tempo) noexcept {
    const double bps = tempo / 60;
    LeapTiming l{};
    l.crouch = std::clamp(0.64 / bps, 0.22, 0.36);
    l.air = 0.455 + 0.145 * std::clamp(bps - 2, 0.0, 1.0);
    // The cap takes hold near the longest flight: 0.6 s would give 1.476 and is held at 1.4.
    l.height = std::min(4.1 * l.air * l.air, 1.4);
    l.landing = (0.13 / bps) * 1.1;
    l.total = l.crouch + l.air + l.landing;
    return l;
}

// The kind is held by reference, so it must outlive this object.
AnimalMotion::AnimalMotion(const AnimalKind& k)
    : kind(k), _random(QRandomGenerator::global()->generate64()) {}

void AnimalMotion::settle(const QString& gait) {
    gallopWeight = gait == QLatin1String("gallop") ? 1 : 0;
    walkWeight = gait == QLatin1String("walk") ? 1 : 0;
    sitWeight = gait == QLatin1String("sit") ? 1 : 0;
    intensity = 0;
}

// Drops the act at once, without a fade; a leap under way is left to finish.
void AnimalMotion::cancelAct() {
    act.reset();
    pendingAct.reset();
    glitch = 0;
}

void AnimalMotion::fadeOutAct() {
    pendingAct.reset();
    // The fade is set only once, so repeated calls do not restart it; step() then runs it from 1
    // to 0 in 0.25 s.
    if (act && !act->fade) act->fade = 1.0;
}

void AnimalMotion::play(const QString& name) {
    // A second request made before the first has started replaces it.
    if (!act) pendingAct = name;
}

QString AnimalMotion::draw(const std::vector<QString>& names) {
    if (names.empty()) return {};
    // With three names, 0.7 gives 2.1 and so index 2. The cap guards the case where rounding
    // brings the product up to the size itself.
    const auto i = std::min(size_t(uniform() * double(names.size())), names.size() - 1);
    return names[i];
}

void AnimalMotion::step(bool ownActs, const QString& gaitIn, bool running, double dt, double beat,
                        double tempo, bool glitches) {
    const RigShape& shape = rigTable().shape(kind.shape);
    const RigClip& gallopClip = clipOf(kind.gallopClip);
    const RigClip& walkClip = clipOf(kind.walkClip);
    const RigClip& sitClip = clipOf(kind.sitClip);
    const RigClip& lookClip = clipOf(kind.lookClip);
    const bool bird = shape.bird.has_value();
    const double bps = tempo / 60;

    // A stopped animal sits, whatever gait the caller passes.
    const QString gait = running ? gaitIn : QStringLiteral("sit");

    // Gait weights ease over 0.6 s and hold while the animal looks.
    if (!look) {
        gallopWeight = std::clamp(toward(gallopWeight, gait == QLatin1String("gallop") ? 1 : 0, dt / 0.6), 0.0, 1.0);
        walkWeight = std::clamp(toward(walkWeight, gait == QLatin1String("walk") ? 1 : 0, dt / 0.6), 0.0, 1.0);
        sitWeight = std::clamp(toward(sitWeight, gait == QLatin1String("sit") ? 1 : 0, dt / 0.6), 0.0, 1.0);
    }
    lookWeight = std::clamp(toward(lookWeight, look ? 1 : 0, dt / 0.35), 0.0, 1.0);
    intensity = std::clamp(toward(intensity, std::clamp(wantIntensity, 0.0, 1.0), dt / 0.3), 0.0, 1.0);

    // Beat motion of head and tail.
    const double bump = std::cos(2 * kPi * beat) * 0.5 + 0.5;
    // bump is 1 on the beat and 0 halfway between beats; squaring it narrows the dip around the
    // beat, where it reaches -0.42 at full intensity.
    const double headDip = -0.42 * intensity * bump * bump;
    const double tailAmp = 0.5 * intensity;

    // The beat flash: set on each new whole beat while running, falling to 2 % a second.
    const bool newBeat = std::floor(beat) != std::floor(lastBeat);
    // Follows the beat even while stopped, so that starting again does not flash for a beat that
    // has long passed.
    if (newBeat) lastBeat = beat;
    if (newBeat && running) flash = 1;
    // Raising to the power dt makes the decay independent of the frame rate: after half a second
    // about 14 % is left.
    flash *= std::pow(0.02, dt);

    if (poseOverride && !poseOverride->empty()) {
        // Gait weights, intensity and flash have already moved on; the act timer, phase, idle time
        // and glitch timer below stand still as long as the override lasts.
        poseOverridden();
        return;
    }

    // Own idle acts.
    if (ownActs && running && !look && !act && !pendingAct && !leap && !leapPending) {
        actTimer -= dt;
        if (actTimer <= 0) {
            const QString name = draw(gait == QLatin1String("sit") ? kind.sitActs : kind.runActs);
            if (!name.isEmpty()) pendingAct = name;
            // Set again even when the list was empty, which avoids a draw on every frame. The
            // timer counts only while no act or leap is playing or waiting, so the 5 to 9 s are
            // free time between acts.
            actTimer = 5 + 4 * uniform();
        }
    }

    // A jump while moving on all fours becomes a leap.
    if (pendingAct && *pendingAct == QLatin1String("jump") && !act && !leap && !bird && running &&
        gait != QLatin1String("sit") && sitWeight < 0.3) {
        leapPending = true;
        pendingAct.reset();
    }

    // Pending acts start on the beat (at once while sitting still).
    if (pendingAct && !act && !leap && !leapPending && (newBeat || !running)) {
        // A name for which the kind has no clip is dropped here, as the request is cleared either
        // way.
        if (const std::string* clipName = kind.actClip(*pendingAct)) {
            const RigClip& clip = clipOf(*clipName);
            if (!clip.dur) throw std::logic_error("act clip " + *clipName + " has no dur");
            // The act borrows the clip by pointer, so the rig table's entry must outlive it.
            act = Act{*pendingAct, &clip, *clip.dur, 0, std::nullopt};
        }
        pendingAct.reset();
    }

    speedNow = toward(speedNow, std::clamp(speed, 0.5, 2.0), dt / 0.4);
    const double deviation = speedNow - 1;
    if (std::abs(deviation) > 0.01) {
        // Gathers the beats gained or lost against the music: speed 1.5 at 120 BPM adds one beat a
        // second.
        if (running) phaseShift += deviation * bps * dt;
    } else if (phaseShift != 0) {
        // Back at normal speed, whole beats are dropped at once and the rest slides to zero at a
        // quarter beat per beat: 2.7 becomes -0.3 and then eases to 0.
        phaseShift -= std::round(phaseShift);
        phaseShift = toward(phaseShift, 0, bps * 0.25 * dt);
    }
    idleTime += kind.idleRate * dt;
    // The lag left by a leap wears off from either side, and the limit at zero keeps it from
    // overshooting and swinging back and forth.
    if (gallopLag > 0)
        gallopLag = std::max(gallopLag - bps * 0.2 * dt, 0.0);
    else if (gallopLag < 0)
        gallopLag = std::min(gallopLag + bps * 0.35 * dt, 0.0);

    const double base = beat + phaseShift;
    // The gallop clip advances by one per beat, the walk clip by one per two beats.
    double gallopTime = gallopLag + 0.86 + base;
    double walkTime = base / 2;

    if (leapPending && !leap) {
        // From a full gallop the leap waits, with leapPending still set, until the stride reaches
        // 0.5 to 0.62 of the clip, so the crouch goes on from the pose being shown. From any other
        // gait it starts at once from 0.55.
        if (gallopWeight > 0.6 && !kind.scurry) {
            const double frac = gallopTime - std::floor(gallopTime);
            if (frac >= 0.5 && frac < 0.62) {
                leap = Leap{frac, true, 0};
                leapPending = false;
            }
        } else {
            leap = Leap{0.55, false, 0};
            leapPending = false;
        }
    }

    const double g = smooth(gallopWeight), w = smooth(walkWeight), s = smooth(sitWeight);
    // Both sums are divisors below; 1 stands in for a zero sum, giving zero shares instead of NaN.
    const double moving = g + w == 0 ? 1 : g + w;
    const double total = g + w + s == 0 ? 1 : g + w + s;
    double L = smooth(lookWeight);
    // With no gait weight left there is no gait pose to blend with, so even a small look weight
    // takes over whole.
    if (g + w + s + L == 0)
        L = 0;
    else if (g + w + s == 0)
        L = 1;
    const double sitShare = s / total;
    const double gallopShare = g / moving;

    double scurryDip = 0;
    if (kind.scurry) {
        // One scurry cycle lasts two beats, with p running from 0 to 2: the walk clip advances by
        // 2 in the first beat and rests in the second. Base 2.5 gives k 1, p 0.5 and walk time 3;
        // base 3.5 gives p 1.5 and holds at 4, where the next cycle begins.
        const double h = base / 2;
        const double k = std::floor(h);
        const double p = (h - k) * 2;
        walkTime = 2 * k + 2 * std::min(p, 1.0);
        if (p > 1) {
            // One head dip during the rest, from p of about 1.05 to 1.55; at p 1.25 it is about
            // 0.29. The factor 0.6 weakens its tail.
            const double d = std::max(std::sin((p - 1) * 2 * kPi - 0.3), 0.0);
            scurryDip = d * d * 0.32 * (p >= 1.5 ? 0.6 : 1.0);
        }
        gallopTime = 2 * base;
    }

    // Act progress: eases in over the first 12 % and out over the last 12 % or a fade.
    double actWeight = 0;
    if (act) {
        act->progress += dt / act->dur;
        if (act->fade) *act->fade -= dt / 0.25;
        // A finished act is removed before it can be blended, leaving actWeight at 0 for this
        // frame.
        if (act->progress >= 1 || (act->fade && *act->fade <= 0)) {
            act.reset();
        } else {
            const double in = std::min({act->progress / 0.12, (1 - act->progress) / 0.12, 1.0});
            actWeight = smooth(in) * smooth(std::clamp(act->fade.value_or(1.0), 0.0, 1.0));
        }
    }

    if (bird) {
        const BirdShape& b = *shape.bird;
        // The act takes J, and the remaining M is split between look and gait, so the weights add
        // up to 1 while a gait has weight. J 0.5 and L 0.2 give act 0.5, look 0.1 and gait 0.4.
        const double J = act ? actWeight : 0;
        const double M = 1 - J;
        const double N = (1 - L) * M;
        const double movingShare = (1 - sitShare) * N;
        std::vector<BirdPose> mix{{walkTime, &walkClip, w * movingShare / moving},
                                  {gallopTime, &gallopClip, g * movingShare / moving},
                                  {idleTime, &sitClip, N * s / total}};
        if (L > 0) mix.push_back({idleTime, &lookClip, L * M});
        if (act) mix.push_back({act->progress, act->clip, J});
        const auto params = duckMix(mix, b, headDip * M, intensity * 0.11 * std::sin(2 * kPi * beat) * M);
        // When the mix yields no parameters, the plain sit clip is drawn instead.
        parts = duckDraw(params ? *params : duckParams(idleTime, sitClip, b), b);
    } else {
        const PoseExtras extras{0, 0, headDip, tailAmp, beat};
        PoseExtras walkExtras = extras;
        walkExtras.exHead += scurryDip;
        const auto movingPose = [&] {
            if (gallopShare <= 0) return pose(walkClip, shape, walkTime, walkExtras);
            if (gallopShare >= 1) return pose(gallopClip, shape, gallopTime, extras);
            return blendParts(pose(walkClip, shape, walkTime, walkExtras),
                              pose(gallopClip, shape, gallopTime, extras), gallopShare);
        };
        RigParts result;
        if (L >= 1) {
            result = pose(lookClip, shape, idleTime, extras);
        } else {
            if (sitShare >= 1)
                result = pose(sitClip, shape, idleTime, extras);
            else if (sitShare > 0)
                result = blendParts(movingPose(), pose(sitClip, shape, idleTime, extras), sitShare);
            else
                result = movingPose();
            if (L > 0) blendPoseInto(result, L, lookClip, shape, idleTime, extras);
        }

        if (leap) {
            const LeapTiming lt = leapTiming(tempo);
            leap->time += dt;
            if (leap->time >= lt.total || !running) {
                if (running) {
                    const double x = 1.3 - (0.86 + base);
                    // The leap ends at clip time 1.3, so the lag is chosen to let the gallop go on
                    // from the same phase. Taking off whole cycles leaves it between -0.8 and 0.2:
                    // x 0.9 gives -0.1.
                    gallopLag = x - std::ceil(x - 0.2);
                }
                leap.reset();
            } else {
                double clipTime, dy, dp;
                const double t = leap->time;
                // The phases share their end values, so nothing jumps between them: the clip time
                // runs from the start to 0.84, 1.17 and 1.3, the height offset is 0 at each
                // change, and the pitch passes through 0.3 and -0.3 back to 0.
                if (t < lt.crouch) {
                    const double u = t / lt.crouch;
                    clipTime = leap->from + (0.84 - leap->from) * u;
                    dy = u < 0.8 ? -0.17 * std::sin(kPi / 2 * u / 0.8) : -0.17 * (1 - (u - 0.8) / 0.2);
                    dp = 0.3 * smooth(std::max((u - 0.5) / 0.5, 0.0));
                } else if (t < lt.crouch + lt.air) {
                    const double u = (t - lt.crouch) / lt.air;
                    clipTime = 0.84 + 0.33 * u;
                    // A parabola that is 0 at take-off and touchdown and reaches the full height
                    // at u 0.5.
                    dy = lt.height * 4 * u * (1 - u);
                    dp = 0.3 * std::cos(kPi * u);
                } else {
                    const double u = (t - lt.crouch - lt.air) / lt.landing;
                    clipTime = 1.17 + 0.13 * u;
                    dy = -0.1 * std::sin(kPi * u);
                    dp = -0.3 * (1 - smooth(u));
                }
                PoseExtras leapExtras;
                leapExtras.exDy = dy;
                leapExtras.exDp = dp;
                const double f = leap->time / lt.total;
                // A leap taken in stride already matches the gallop's phase and needs no easing;
                // the other kind fades in and out over 12 % of its length.
                const double weight =
                    leap->inStride ? 1.0 : smooth(std::min({f / 0.12, (1 - f) / 0.12, 1.0}));
                blendPoseInto(result, weight, clipOf("GALLOP"), shape, clipTime, leapExtras);
            }
        }
        if (act) blendPoseInto(result, actWeight, *act->clip, shape, act->progress);
        parts = std::move(result);
    }

    // Glitch: the hiss act's own, and random bursts.
    double level = 0;
    if (act && act->name == QLatin1String("hiss") && !act->fade) {
        // q passes 0.5 between 10 % and 94 % of the act, so the level switches fully on and off
        // there; a fading hiss gives none.
        const double q = std::min({act->progress / 0.2, (1 - act->progress) / 0.12, 1.0});
        level = q > 0.5 ? 1 : 0;
    }
    if (glitches) {
        glitchTimer -= dt;
        if (glitchTimer <= 0) {
            // Two separate statements fix the order of the draws, so a seeded run repeats. Bursts
            // last 0.15 to 0.35 s, and the timer is set to 2.5 to 7 s.
            const double r1 = uniform();
            const double r2 = uniform();
            glitchLeft = 0.15 + 0.2 * r1;
            glitchTimer = 2.5 + 4.5 * r2;
        }
        if (glitchLeft > 0) {
            glitchLeft -= dt;
            // The larger level wins, so a random burst never weakens the hiss.
            level = std::max(level, 0.45);
        }
    }
    glitch = level;
}

// Needs a non-empty poseOverride, which step() checks, because the first sample serves as the
// fallback. Acts and leaps are cleared so that none resumes halfway once the override ends.
void AnimalMotion::poseOverridden() {
    act.reset();
    pendingAct.reset();
    leap.reset();
    leapPending = false;
    const RigShape& shape = rigTable().shape(kind.shape);
    const auto& samples = *poseOverride;
    if (shape.bird) {
        std::vector<BirdPose> mix;
        for (const auto& p : samples) mix.push_back({p.time, &clipOf(p.clip), p.weight});
        const auto params = duckMix(mix, *shape.bird);
        const auto& first = samples.front();
        parts = duckDraw(params ? *params : duckParams(first.time, clipOf(first.clip), *shape.bird),
                         *shape.bird);
    } else {
        RigParts result;
        double sum = 0;
        for (const auto& p : samples) {
            if (p.weight <= 0) continue;
            PoseExtras extras;
            extras.exDy = p.dy;
            extras.exDp = p.pitch;
            sum += p.weight;
            if (result.empty())
                result = pose(clipOf(p.clip), shape, p.time, extras);
            else
                blendPoseInto(result, p.weight / sum, clipOf(p.clip), shape, p.time, extras);
        }
        // With no positive weight the first sample's clip is shown, without its height or pitch
        // offsets.
        if (result.empty()) result = pose(clipOf(samples.front().clip), shape, samples.front().time);
        parts = std::move(result);
    }
    glitch = overrideGlitch;
}

}  // namespace orlun
