#pragma once
// Logo: the maker's mark on the player bodies, a circular emblem split into a right and a
// left half disc followed by the word mark, drawn from our own SVG (view box origin (16, 18),
// 188 x 28) in one of four colourings, with two emboss copies 0.8 units below and 0.7 units
// above it. Placed in the design space horizontally (left x, top y) or turned a quarter turn
// clockwise (centre line x, top y). Kept as a cached picture per document and scale.
// Thread: main thread.

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <optional>

class QPainter;

namespace orlun {

struct Logo {
    double x = 0;
    double y = 0;
    double length = 76;
    // [0] the plain colouring's colour, [1] the lower emboss copy, [2] the upper one.
    std::array<QColor, 3> emboss;
    std::optional<QColor> main;
    std::optional<QColor> left;
    std::optional<QColor> right;
    std::optional<QColor> word;
    bool vertical = false;

    bool operator==(const Logo& o) const noexcept;
    bool operator!=(const Logo& o) const noexcept { return !(*this == o); }

    static constexpr double viewX = 16;
    static constexpr double viewY = 18;
    static constexpr double viewWidth = 188;
    static constexpr double viewHeight = 28;

    // Height of the mark across its reading direction: 28 x length / 188. noexcept.
    double height() const noexcept { return viewHeight * length / viewWidth; }
    // Where the mark lies in the design space.
    QRectF bounds() const noexcept;

    // "#rrggbb" of a colour (lower-case, zero-padded).
    static QString hexOf(const QColor& c);
    // The SVG fill attributes of a colour: fill="#rrggbb" fill-opacity="0.800".
    static QString fillOf(const QColor& c);
    // The SVG translate moving a copy v design units down the screen.
    QString shift(double v) const;

    // The path data: the whole mark, the two half discs and the word mark (the part of the
    // whole mark after the two half discs, taken out once at first use).
    static const QString& wholePath();
    static const QString& rightHalfPath();
    static const QString& leftHalfPath();
    static const QString& wordPath();

    // The SVG document of this mark.
    QString svg() const;

    // Draws the mark in design coordinates.
    void paint(QPainter& painter) const;
    // Draws it with the 400 design square fitted into `size`.
    void paint(QPainter& painter, QSizeF size) const;
};

}  // namespace orlun
