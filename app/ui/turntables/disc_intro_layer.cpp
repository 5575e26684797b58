/*
 * Draws the emerging part of the intro as a transparent overlay that repaints on each change of
 * the intro or its inputs. Painting asks introFrames for the discs with the drop switched off,
 * because DiscIntroDrop draws that part inside the player, and then clips them to the band.
 */
#include "ui/turntables/disc_intro_layer.h"

#include <QPainter>

#include "ui/turntables/disc_intro.h"
#include "ui/turntables/intro_disc.h"

namespace orlun {

DiscIntroLayer::DiscIntroLayer(DiscIntro* intro, PlayerLook look, QPointF targetCentre,
                               double targetDiameter, QRectF bandClip, QWidget* parent)
    : QWidget(parent), _intro(intro), _look(std::move(look)), _target(targetCentre),
      _diameter(targetDiameter), _band(bandClip) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    if (intro) connect(intro, &Observable::changed, this, [this] { update(); });
}

void DiscIntroLayer::setInputs(PlayerLook look, QPointF targetCentre, double targetDiameter,
                               QRectF bandClip) {
    _look = std::move(look);
    _target = targetCentre;
    _diameter = targetDiameter;
    _band = bandClip;
    update();
}

QPainterPath DiscIntroLayer::bandOnly(const QRectF& band, const std::optional<QRectF>& cover) {
    QPainterPath path;
    // Under the odd-even rule a point inside both shapes counts as outside, so the part of the
    // cover within the band becomes a hole. A cover 200 wide gets corners of radius 16.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(band);
    if (cover) {
        const double r = 0.08 * cover->width();
        path.addRoundedRect(*cover, r, r);
    }
    return path;
}

bool DiscIntroLayer::active() const {
    return _intro && _intro->running() && _intro->ms() < DiscIntro::landMs;
}

void DiscIntroLayer::paintEvent(QPaintEvent*) {
    if (!active()) return;
    IntroFrameArgs args;
    args.band = _band;
    args.source = _intro->source();
    args.targetCentre = _target;
    args.targetDiameter = _diameter;
    args.ms = _intro->ms();
    args.drop = false;
    args.down = _intro->fromCoverFlow();
    const QList<IntroDisc> discs = introFrames(args);
    // The layer counts as active until the landing at 1150, so the list can be empty while the
    // disc is dropping; no painter is opened then.
    if (discs.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The hole is cut only for the cover flow, where the disc must seem to come from behind the
    // cover; with another source it stays visible over it.
    p.setClipPath(bandOnly(_band, _intro->fromCoverFlow() ? _intro->source() : std::nullopt));
    for (const IntroDisc& d : discs) paintIntroDisc(p, d, _intro->sprite(), _intro->artwork());
}

}  // namespace orlun
