#pragma once
// The drawing operations every record player style shares, in the turntable's 400 x 400
// design space (x right, y down, rotations clockwise; the record centred at (180, 206)):
// the accent colours, inset and drop shadows, the platter, the glow ring around it, the 160
// degree body gradient. Blurs are Gaussian masks given by sigma; an operation that takes a
// blur value uses half of it as sigma. Free functions without state, except the one
// process-wide current glow colour that every turntable build writes.
// Thread: main thread.

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <optional>

#include "ui/nowplaying/box_shadow.h"

class QPainter;

namespace orlun {

// The accent colours of the glowing parts.
struct Acc {
    QColor base;    // the accent itself
    QColor light;   // 45 % of the way to white
    QColor lamp;    // 25 % of the way to white
    QColor runner;  // 12 % of the way to white: the animal on the record
    bool operator==(const Acc& o) const noexcept {
        return base == o.base && light == o.light && lamp == o.lamp && runner == o.runner;
    }
};

inline constexpr QPointF recordCentre{180, 206};
inline constexpr double recordRadius = 158;
inline constexpr double platterRadius = 168;

// The user's glow colour for the painters of the next paint (last writer wins).
void setCurrentGlowColor(std::optional<QColor> color) noexcept;
std::optional<QColor> currentGlowColor() noexcept;

// `c` blended per channel (alpha included) toward opaque white by t.
QColor towardWhite(const QColor& c, double t) noexcept;

// The accents for the current glow colour and the mode.
Acc acc(bool dark) noexcept;

// Gaussian sigma of a blur value.
constexpr double blurSigma(double blur) noexcept { return blur * 0.5; }

// A rounded rectangle as a path (circles: radius half the side).
QPainterPath rrectPath(const QRectF& rect, double radius);

// A shadow inside `shape`: clipped to it, the shape's bounds grown by 2 x blur + 20 minus the
// shape moved by `offset`, filled with `color`, blurred with sigma blur / 2 when blur > 0.
void insetShadow(QPainter& p, const QPainterPath& shape, const QColor& color, QPointF offset,
                 double blur);

// `path` moved by `offset`, filled with `color`, blurred with sigma blur / 2.
void dropShadow(QPainter& p, const QPainterPath& path, const QColor& color, QPointF offset,
                double blur);

// The platter under the record of the standard and wood styles: the shadows (colour, offset,
// blur; spread ignored), the radial-filled disc of radius 168 at (180, 206) and its inset
// shadow. Kept as one cached layer.
void paintPlatter(QPainter& p, const QColor& insetColor, const QList<BoxShadow>& shadows,
                  double insetBlur);

// The glow ring around the platter: three blurred halo strokes, a blurred core and a sharp
// line, dimmed to 35 % while not playing. Kept as one cached layer.
void paintGlowRing(QPainter& p, bool dark, bool playing);
// The same drawn directly (what the cached layer holds).
void drawGlowRing(QPainter& p, bool dark, bool playing);

// The body gradient of the standard and DJ bases: over (4, 4)-(396, 396) along the
// direction 160 degrees clockwise from straight up.
QLinearGradient lin160(const QList<QColor>& colors, const QList<double>& stops);

}  // namespace orlun
