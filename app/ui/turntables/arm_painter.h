#pragma once
// The silver tonearm of the standard and wood players: counterweight, tube, headshell,
// cartridge and finger lift turned by `angle` degrees (clockwise) about the pivot (350, 62),
// and the pivot itself (a lit dark variant or a silver one). Above the record.
// Thread: main thread.

#include <QColor>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace orlun {

struct ArmPainter {
    static constexpr QPointF pivot{350, 62};
    // The tube frame is the arm frame turned this much further.
    static constexpr double tubeTilt = 14.2;
    // The stylus in the tube frame.
    static constexpr QPointF stylus{1.5, 227};

    double angle = 0;  // degrees, clockwise about the pivot
    bool dark = true;
    bool glow = true;
    QColor halo = QColor::fromRgba(0xFF38B6FF);

    bool operator==(const ArmPainter& o) const noexcept {
        return angle == o.angle && dark == o.dark && glow == o.glow && halo == o.halo;
    }
    bool operator!=(const ArmPainter& o) const noexcept { return !(*this == o); }

    // Where the stylus lies in the design space for an arm angle. noexcept.
    static QPointF stylusAt(double angle) noexcept;

    void paint(QPainter& painter, QSizeF size) const;
    // The arm drawn directly in design coordinates.
    void draw(QPainter& painter) const;
};

}  // namespace orlun
