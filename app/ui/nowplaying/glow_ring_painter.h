#pragma once
// The glow ring around the platter in the 400 x 400 design space fitted to the canvas;
// follows the play state (35 % while stopped) and the accent of the current glow colour.
// Thread: main thread.

#include <QSizeF>

class QPainter;

namespace orlun {

struct GlowRingPainter {
    bool dark = true;
    bool playing = false;

    bool operator==(const GlowRingPainter& o) const noexcept {
        return dark == o.dark && playing == o.playing;
    }
    bool operator!=(const GlowRingPainter& o) const noexcept { return !(*this == o); }
    void paint(QPainter& painter, QSizeF size) const;
};

}  // namespace orlun
