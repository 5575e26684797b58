#pragma once
// Draws one posed animal as a flat silhouette: the soft parts melted into one body, the
// sharp parts crisp on top, fine horizontal scan lines, and either a glow that pulses with
// the beat or a colour-split glitch with displaced slices; an accent part (the acorn) in a
// second colour shows only where the body does not cover it.
//
// The animal stands on the bottom of the box, centred across it, sized by the box height
// alone; whatever reaches beyond the box (leaps, the glow) is drawn all the same, so hosts
// leave margins. A value that a widget's paintEvent uses; main thread (paintParts: any
// thread painting on its own image). Nothing throws beyond allocation.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

#include "ui/animals/animal_kind.h"
#include "ui/animals/rig_part.h"

namespace orlun {

class AnimalMotion;

class AnimalPainter {
public:
    // Bands of the scan lines: 2.4 px tall, opaque for their top 1.32 px, at alpha 140/255
    // below.
    static constexpr double scanPeriod = 2.4;
    static constexpr double scanOpaque = 1.32;
    static constexpr int scanDimAlpha = 0x8C;

    AnimalPainter(const AnimalMotion* motion, QColor color, bool calm,
                  std::function<void()> onPaint = {});

    // Calls onPaint, then draws the motion's parts; glitch and flash count as 0 when calm.
    void paint(QPainter& painter, QSizeF size) const;
    // False only for the very same motion, an equal colour and the same calm flag.
    bool shouldRepaint(const AnimalPainter& old) const noexcept;

    // The whole drawing. nowMs (wall-clock milliseconds since the epoch) seeds the glitch
    // pattern, which holds for 45 ms.
    static void paintParts(QPainter& painter, QSizeF size, const RigParts& parts,
                           const AnimalKind& kind, QColor color, double glitch, double flash,
                           qint64 nowMs);
    // The body's bounds in pixels with room for the silhouette blur; none for no parts or
    // a box without height.
    static std::optional<QRectF> bodyRect(QSizeF size, const RigParts& parts, const AnimalKind& kind);
    // The accent colour for a body colour: a golden hue turned with the body's hue.
    static QColor acornColor(QColor color);
    // Draws the parts whose acorn and sharp flags match, body units mapped to pixels as
    // (cx + x s, base - y s).
    static void drawParts(QPainter& painter, const RigParts& parts, QColor color, bool acorn,
                          bool sharp, double cx, double base, double s);

    const AnimalMotion* motion() const noexcept { return _motion; }
    QColor color() const noexcept { return _color; }
    bool calm() const noexcept { return _calm; }

private:
    const AnimalMotion* _motion;
    QColor _color;
    bool _calm;
    std::function<void()> _onPaint;
};

}  // namespace orlun
