#pragma once
// DiscIntroLayer: the first half of the disc intro over the whole window: the disc slides
// out of its source and falls away, seen only inside the band and never over the cover flow's
// central cover it comes out of. Ignores the pointer; repaints at every tick of the intro.
// Thread: main thread.

#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "ui/nowplaying/player_look.h"

namespace orlun {

class DiscIntro;

class DiscIntroLayer : public QWidget {
    Q_OBJECT
public:
    // `target`: the landing centre and diameter in window coordinates; `bandClip`: the band.
    DiscIntroLayer(DiscIntro* intro, PlayerLook look, QPointF targetCentre,
                   double targetDiameter, QRectF bandClip, QWidget* parent = nullptr);
    void setInputs(PlayerLook look, QPointF targetCentre, double targetDiameter, QRectF bandClip);

    // The band minus the central cover (rounded by 0.08 of its width), even-odd.
    static QPainterPath bandOnly(const QRectF& band, const std::optional<QRectF>& cover);
    // Whether anything is drawn now.
    bool active() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<DiscIntro> _intro;
    PlayerLook _look;
    QPointF _target;
    double _diameter;
    QRectF _band;
};

}  // namespace orlun
