#pragma once
// Where an animal stands: the bottom centre of its box, the box height (the box is twice as
// wide as high) and its turn about the bottom centre in radians (clockwise on screen). The
// play band, the turntable and the escape overlay exchange it. Value; any thread; nothing
// throws beyond allocation.

#include <QPointF>
#include <QString>

namespace orlun {

struct AnimalSpot {
    // Offset of the record player inside the play band.
    static constexpr QPointF bandOffset{12, 8};

    QPointF position;
    double size = 0;
    double angle = 0;

    // The spot moved by the record player's offset in the band (12, 8): the turntable's
    // spot in band coordinates. noexcept.
    AnimalSpot shift() const noexcept { return {position + bandOffset, size, angle}; }
    // Equal fields; a NaN field is never equal. noexcept.
    bool operator==(const AnimalSpot&) const = default;

    // "AnimalSpot(QPointF(600.0, 280.0), h 56.0, a 0.0)".
    QString toString() const;
};

// A double in its shortest text form that reads back to the same value, whole values with
// ".0" (56.0, -0.5, 1e+21). noexcept beyond allocation.
QString shortestText(double value);

}  // namespace orlun
