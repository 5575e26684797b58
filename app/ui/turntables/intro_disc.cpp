/*
 * Computes and paints the record that flies during the disc intro. introFrames turns the clock
 * into a list holding at most one disc: it emerges from the source before 700 ms and drops into
 * the band from 700 ms on. paintIntroDisc then draws such a disc by mapping the turntable's design
 * space onto its centre and diameter.
 */
#include "ui/turntables/intro_disc.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/turntables/record_stack.h"

namespace orlun {

// Needs a < b, since the span is the divisor. For a = 0 and b = 380, ms = 190 evaluates the curve
// at 0.5; times outside the span hold its end values.
double introSegment(const CubicCurve& curve, double ms, double a, double b) noexcept {
    return curve.at(std::clamp((ms - a) / (b - a), 0.0, 1.0));
}

QList<IntroDisc> introFrames(const IntroFrameArgs& args) {
    QList<IntroDisc> out;
    const double ms = args.ms;
    if (args.emerge && args.source && ms < 700) {
        const double w = args.source->width();
        const double h = args.source->height();
        const double seg = introSegment(CubicCurve::easeOutCubic, ms, 0, 380);
        const double a = 0.95 * h;
        // A source 100 high grows the disc from 95 to 200, and one 20 high from 19 to 56. With
        // down set the diameter stays constant.
        const double b = args.down ? a : std::max(2 * h, 56.0);
        const double diameter = a + (b - a) * seg;
        QPointF centre = args.source->center();
        centre += args.down ? QPointF(0, 0.75 * h * seg)
                            : QPointF(0.9 * w * seg + 0.3 * (diameter - a), 0);
        const double seg2 = introSegment(CubicCurve::easeInCubic, ms, 380, 700);
        centre.ry() += 120 * seg2;
        IntroDisc d;
        d.centre = centre;
        d.diameter = diameter;
        // Fully faded in at a quarter of the first segment, then faded out over the second while
        // the disc sinks and stretches.
        d.opacity = std::min(4 * seg, 1.0) * (1 - seg2);
        d.xScale = 1 - 0.7 * seg2;
        d.yScale = 1 + 1.4 * seg2;
        out << d;
    }
    if (args.drop && ms >= 700) {
        const QRectF& r = args.band;
        const double c = introSegment(CubicCurve::easeInQuad, ms, 700, 1150);
        // The disc's radius is 0.5 of the diameter, so it starts wholly above the band, 0.1 of a
        // diameter clear of it.
        const double y0 = r.top() - 0.6 * args.targetDiameter;
        // The stretch peaks halfway, with scales of 0.91 and 1.18, and is back to about none on
        // landing. After 1150 ms the disc rests at the target.
        const double q = 0.18 * std::sin(std::numbers::pi * c);
        IntroDisc d;
        d.centre = QPointF(args.targetCentre.x(), y0 + (args.targetCentre.y() - y0) * c);
        d.diameter = args.targetDiameter;
        d.opacity = std::min(5 * c, 1.0);
        d.xScale = 1 - 0.5 * q;
        d.yScale = 1 + q;
        d.clip = r;
        out << d;
    }
    return out;
}

void paintIntroDisc(QPainter& p, const IntroDisc& disc, RecordSprite& sprite,
                    const QImage& label) {
    const double opacity = std::clamp(disc.opacity, 0.0, 1.0);
    if (opacity <= 0 || disc.diameter <= 0) return;
    const double s = disc.diameter * 400 / 316;
    p.save();
    // Set before the transforms below, because the clip is in the caller's coordinates.
    if (disc.clip) p.setClipRect(*disc.clip, Qt::IntersectClip);
    p.setOpacity(p.opacity() * opacity);
    // The turntable's square: its record centre (180, 206) on the disc's centre.
    p.translate(disc.centre);
    p.scale(disc.xScale, disc.yScale);
    // Together with s this scales by diameter / 316: a diameter of 158 gives 0.5.
    p.scale(s / 400, s / 400);
    p.translate(-180, -206);
    paintRecordStack(p, TurntableGeom{}, sprite, label, 0);
    p.restore();
}

}  // namespace orlun
