#pragma once
// IntroDisc: one flying record of the disc intro for one frame (centre, diameter, opacity
// and its squash), the list of them for a moment of the intro's clock (`introFrames`), and
// their drawing: the record alone (shadow, record, sheen) of a turntable of size
// S = D x 400 / 316, squashed about the record's centre. Thread: main thread; the frame
// maths is pure and noexcept.

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>

#include "ui/turntables/cubic_curve.h"

class QPainter;

namespace orlun {

class RecordSprite;

struct IntroDisc {
    QPointF centre;
    double diameter = 0;
    double opacity = 1;
    double xScale = 1;
    double yScale = 1;
    std::optional<QRectF> clip;  // the band rectangle of the drop part

    bool operator==(const IntroDisc&) const = default;
};

struct IntroFrameArgs {
    QRectF band;                  // band rectangle
    std::optional<QRectF> source; // where the disc comes out of
    QPointF targetCentre;
    double targetDiameter = 0;
    double ms = 0;
    bool emerge = true;
    bool drop = true;
    bool down = false;  // out of the cover's lower edge (the cover flow)
};

// `curve` at clamp((ms - a) / (b - a), 0, 1). noexcept.
double introSegment(const CubicCurve& curve, double ms, double a, double b) noexcept;

// The discs of one frame.
QList<IntroDisc> introFrames(const IntroFrameArgs& args);

// Draws one disc with the given label picture.
void paintIntroDisc(QPainter& painter, const IntroDisc& disc, RecordSprite& sprite,
                    const QImage& label);

}  // namespace orlun
