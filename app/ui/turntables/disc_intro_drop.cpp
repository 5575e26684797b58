/*
 * Draws the landing part of the intro by converting the band to the player's design units and
 * asking introFrames for the discs at the current time, with the emerging part switched off.
 */
#include "ui/turntables/disc_intro_drop.h"

#include <QPainter>

#include "ui/turntables/disc_intro.h"
#include "ui/turntables/intro_disc.h"

namespace orlun {

bool DiscIntroDrop::active() const noexcept {
    if (!intro || !intro->running()) return false;
    const double ms = intro->ms();
    return ms >= DiscIntro::dropMs && ms < DiscIntro::landMs;
}

QRectF DiscIntroDrop::bandInDesign() const noexcept {
    const double s = playerSize / 400;
    if (s <= 0) return {};
    // The player's corner is the design origin, so the band starts at negative coordinates: at
    // playerSize 200 the scale is 0.5 and the offset (12, 8) becomes (-24, -16).
    return QRectF(QPointF(-bandOffset.x() / s, -bandOffset.y() / s),
                  QPointF(bandSize.width() / s - bandOffset.x() / s,
                          bandSize.height() / s - bandOffset.y() / s));
}

void DiscIntroDrop::paint(QPainter& p) const {
    if (!active()) return;
    IntroFrameArgs args;
    args.band = bandInDesign();
    args.targetCentre = QPointF(180, 206);
    args.targetDiameter = 316;
    args.ms = intro->ms();
    args.emerge = false;
    for (const IntroDisc& d : introFrames(args))
        paintIntroDisc(p, d, intro->sprite(), intro->artwork());
}

}  // namespace orlun
